#include "game/tools/SniperTest.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Qel::Game::Tools {
namespace {

TEST(SniperTest, SetupReadsZoomAndPitchDroppingEmptyParts) {
    struct Case {
        const char* Text;
        float Zoom;
        float Pitch;
    };
    const std::vector<Case> cases = {
        {"", 1, 0}, {"2", 2, 0}, {"2,,5", 2, 5}, {",,", 1, 0}, {",3", 3, 0}, {" 2.5 ,-10", 2.5f, -10}, {"2,5,7", 2, 5},
    };
    for (const auto& c : cases) {
        const Play::SniperSetup setup = SniperTest::Setup(c.Text);
        EXPECT_EQ(setup.first, c.Zoom) << c.Text;
        EXPECT_EQ(setup.second, c.Pitch) << c.Text;
    }
}

TEST(SniperTest, SetupRefusesAPartThatIsNotADecimal) {
    for (const char* text : {"x", "2,y", "2,,5,z", "1.2.3"}) {
        try {
            SniperTest::Setup(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace Qel::Game::Tools
