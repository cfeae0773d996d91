#pragma once
// The developer overlay's block: the lines in small text over a translucent black backdrop in
// the top-left corner of the canvas, from a given top (just below an opening console).
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/tools/DevTextView.h"

namespace Qel::Game::Tools {

class OverlayView {
public:
    static constexpr Engine::Vector4 Backdrop{0, 0, 0, 0.6f};
    static constexpr float LineStep = 9;

    explicit OverlayView(DevTextView text) : Text(std::move(text)) {}

    // The backdrop as wide as the widest line + 6 and 9 per line + 6 high, then line i at x 3
    // with its baseline at top + 10 + 9i.
    void Draw(const std::vector<std::string>& lines, float top);

    DevTextView Text;
};

} // namespace Qel::Game::Tools
