#include "game/flow/LoadProgress.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Qel::Game::Flow {
namespace {

TEST(LoadProgress, ReportsEveryFractionClampedToZeroToOne) {
    std::vector<float> shown;
    LoadProgress progress([&](float f) { shown.push_back(f); });
    const float inf = std::numeric_limits<float>::infinity();
    for (float f : {0.0f, 0.05f, -0.5f, 1.4f, std::nanf(""), inf, -inf, 0.75f})
        progress.Report(f);
    const std::vector<float> expected = {0.0f, 0.05f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.75f};
    EXPECT_EQ(progress.Fractions(), expected);
    EXPECT_EQ(shown, expected);
}

} // namespace
} // namespace Qel::Game::Flow
