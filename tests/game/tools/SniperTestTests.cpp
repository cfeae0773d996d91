/*
 * Checks SniperTest on the play layout's runtime. Setup parses "zoom,pitch" text, dropping empty
 * parts, and Step drives sniper mode, held keys and the strike over time. Sniper mode starts once,
 * only on the ground and from 0.5 s, and its start time is kept in SniperSince. ZoomIn and Fire
 * are then held in windows measured from that time. With the strike option, the strike is played
 * once at 1 s.
 */
#include "game/tools/SniperTest.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"

namespace Qel::Game::Tools {
namespace {

// Empty parts are dropped before the values are assigned in order, so ",3" gives zoom 3 and "2,,5"
// gives pitch 5. Missing values give zoom 1 and pitch 0, and parts past the second are ignored.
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

// Each bad part throws std::invalid_argument whose message holds the whole text; "1.2.3" fails
// even though it begins like a number.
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

constexpr float SniperStep = 1.0f / 60.0f;

TEST(SniperTest, EntersSniperModeOnGroundFromHalfASecondAndHoldsItsKeys) {
    Tests::PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    Play::ViewerOptions o;
    o.Sniper = Play::SniperSetup{2, 5};
    o.Zoom = 0.5f;
    o.SniperFire = true;
    SniperTest test(o);
    Player::Vuzo& vuzo = level.Player;
    Engine::Input& input = level.Play.Input;

    // In the air nothing happens, whatever the time.
    vuzo.OnGround = false;
    test.Step(vuzo, r, input, 2);
    EXPECT_FALSE(test.SniperSince);
    vuzo.OnGround = true;
    float t = 0;
    // Steps on the ground before 0.5 s leave sniper mode off; the next step, at or past it, enters
    // it.
    for (; t < 0.5f; t += SniperStep) {
        test.Step(vuzo, r, input, t);
        ASSERT_FALSE(test.SniperSince) << t;
    }
    test.Step(vuzo, r, input, t);
    ASSERT_TRUE(test.SniperSince);
    EXPECT_EQ(*test.SniperSince, t);
    EXPECT_EQ(vuzo.Scope.Zoom, 2);
    EXPECT_EQ(vuzo.Scope.Pitch, 5);
    const float since = t;

    // ZoomIn while the zoom time has not run out; Fire in the window from 1 s to 1.1 s.
    for (int i = 0; i < 100; ++i) {
        t += SniperStep;
        test.Step(vuzo, r, input, t);
        const float s = t - since;
        // ZoomIn is held while fewer than Zoom seconds have passed since entering, and with
        // SniperFire, Fire is held only from 1 s to just under 1.1 s.
        EXPECT_EQ(input.TestHeld.contains(Engine::Key::ZoomIn), o.Zoom > s) << s;
        EXPECT_EQ(input.TestHeld.contains(Engine::Key::Fire), 1 <= s && s < 1.1f) << s;
    }
    EXPECT_EQ(*test.SniperSince, since); // entered once
}

// With the strike only, the strike plays on the first step at 1 s or later, and no key is held.
// With Fire set, Fire is held on every step, even at 0.5 s, and ZoomIn never is.
TEST(SniperTest, FireHeldThroughoutWithTheFireOptionAndTheStrikePlayedOnceAtOneSecond) {
    Tests::PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    Play::ViewerOptions o;
    o.Strike = Scripts::StrikeScene::Plane::Only;
    SniperTest strikeOnly(o);
    Engine::Input& input = level.Play.Input;
    strikeOnly.Step(level.Player, r, input, 0.99f);
    EXPECT_FALSE(strikeOnly.StrikePlayed);
    strikeOnly.Step(level.Player, r, input, 1);
    EXPECT_TRUE(strikeOnly.StrikePlayed);
    EXPECT_FALSE(strikeOnly.SniperSince); // no sniper option: nothing more
    EXPECT_TRUE(input.TestHeld.empty());

    o.Sniper = Play::SniperSetup{1, 0};
    o.Fire = true;
    SniperTest firing(o);
    level.Player.OnGround = true;
    for (float t : {0.5f, 1.0f, 2.0f, 3.0f}) {
        firing.Step(level.Player, r, input, t);
        EXPECT_TRUE(input.TestHeld.contains(Engine::Key::Fire)) << t;
        EXPECT_FALSE(input.TestHeld.contains(Engine::Key::ZoomIn)) << t;
    }
}

} // namespace
} // namespace Qel::Game::Tools
