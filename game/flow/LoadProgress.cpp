/*
 * Throttles load fractions by a stopwatch and records each fraction shown.
 */
#include "game/flow/LoadProgress.h"

#include <cmath>

namespace Qel::Game::Flow {

void LoadProgress::Report(float fraction) {
    const double now = now_ ? now_() : 0.0;
    // Only a shown report moves Last, so dropped reports never delay the next one.
    if (now_ && Reported && now - Last < Interval) return;
    Reported = true;
    Last = now;
    float f = std::isnan(fraction) ? 0.0f : fraction < 0 ? 0.0f : fraction > 1 ? 1.0f : fraction;
    fractions_.push_back(f);
    if (show_) show_(f);
}

} // namespace Qel::Game::Flow
