#include "game/flow/LoadProgress.h"

#include <cmath>

namespace Qel::Game::Flow {

void LoadProgress::Report(float fraction) {
    float f = std::isnan(fraction) ? 0.0f : fraction < 0 ? 0.0f : fraction > 1 ? 1.0f : fraction;
    fractions_.push_back(f);
    if (show_) show_(f);
}

} // namespace Qel::Game::Flow
