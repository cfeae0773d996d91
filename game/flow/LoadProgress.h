#pragma once
// The load-progress reporter handed to a level play screen while it loads: passes the fraction
// done on to the loading picture, at most every 0.1 s of its stopwatch (the first report always
// passes).
#include <functional>
#include <vector>

namespace Qel::Game::Flow {

class LoadProgress {
public:
    using Show = std::function<void(float)>;
    // Seconds on a running stopwatch.
    using Now = std::function<double()>;

    static constexpr double Interval = 0.1; // seconds between two reports shown

    LoadProgress() = default;
    // Without a stopwatch every report is shown.
    explicit LoadProgress(Show show, Now now = {}) : show_(std::move(show)), now_(std::move(now)) {}

    // Shows the fraction clamped to 0..1 (NaN as 0), unless the last report shown is less than
    // Interval ago.
    void Report(float fraction);

    // Every fraction shown, clamped, in order.
    const std::vector<float>& Fractions() const { return fractions_; }

    bool Reported = false; // a report has been shown
    double Last = 0;       // the stopwatch reading of the last report shown

private:
    Show show_;
    Now now_;
    std::vector<float> fractions_;
};

} // namespace Qel::Game::Flow
