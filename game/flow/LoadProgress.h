#pragma once
// The load-progress reporter handed to a level play screen while it loads.
#include <functional>
#include <vector>

namespace Qel::Game::Flow {

class LoadProgress {
public:
    using Show = std::function<void(float)>;

    LoadProgress() = default;
    explicit LoadProgress(Show show) : show_(std::move(show)) {}

    // The fraction clamped to 0..1 (NaN as 0), shown and recorded.
    void Report(float fraction);

    // Every fraction reported, clamped, in order.
    const std::vector<float>& Fractions() const { return fractions_; }

private:
    Show show_;
    std::vector<float> fractions_;
};

} // namespace Qel::Game::Flow
