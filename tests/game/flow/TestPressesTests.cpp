/*
 * Checks TestPresses, which turns a text of comma-separated names, each with an optional "@time",
 * into a list of Press entries, and whose Apply, called once a frame with the current time,
 * presses the keys of the entries whose time has come and removes them from the list. Parsing
 * keeps any name as given. It is Apply that turns names into menu keys or game keys, and it drops
 * entries that have no key.
 */
#include "game/flow/TestPresses.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/Input.h"

namespace Qel::Game::Flow {
namespace {

using Press = TestPresses::Press;

// Empty entries between commas are skipped, no "@" means time 0, spaces around a time are allowed,
// and unknown or empty names survive parsing.
TEST(TestPresses, ParseSplitsEntriesAtCommasAndTimesAtTheFirstAt) {
    const struct {
        const char* Text;
        std::vector<Press> Presses;
    } cases[] = {
        {"Menu.Accept@1,Fire@2", {{"Menu.Accept", 1}, {"Fire", 2}}},
        {"Jump", {{"Jump", 0}}},
        {",,Fire@0.25,,", {{"Fire", 0.25}}},
        {"Fire@ 1.5 ", {{"Fire", 1.5}}},
        {"", {}},
        {"Bogus@1", {{"Bogus", 1}}},
        {"@3", {{"", 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestPresses::Parse(c.Text).Presses, c.Presses) << c.Text;
}

// "Jump@1@2" fails, so everything after the first "@" must read as one number; one bad entry fails
// the whole text.
TEST(TestPresses, ParseRefusesATimeThatIsNoNumber) {
    for (const char* text : {"Fire@", "Fire@soon", "Jump@1@2", "Fire@1,Jump@x"})
        EXPECT_THROW(TestPresses::Parse(text), std::invalid_argument) << text;
}

TEST(TestPresses, EachPressFiresOnceWhenItsTimeHasCome) {
    TestPresses presses = TestPresses::Parse("Menu.Accept@1,Fire@2,Bogus@1,Menu.accept@1,Menu.Back@1,Jump@5");
    Engine::Input input;
    const struct {
        double T;
        std::vector<Engine::MenuKey> Menu;
        std::vector<Engine::Key> Keys;
        bool Any;
    } frames[] = {
        {0.5, {}, {}, false},
        {1.0, {Engine::MenuKey::Accept, Engine::MenuKey::Back}, {}, true},
        {1.5, {}, {}, false},
        {2.0, {}, {Engine::Key::Fire}, true},
        {3.0, {}, {}, false},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.T);
        // BeginFrame clears the last frame's presses, so at 1.5 nothing shows: a press fires in
        // one frame only.
        input.BeginFrame();
        presses.Apply(input, f.T);
        std::vector<Engine::MenuKey> menu(input.MenuPressed.begin(), input.MenuPressed.end());
        std::vector<Engine::Key> keys(input.Pressed.begin(), input.Pressed.end());
        EXPECT_EQ(menu, f.Menu);
        EXPECT_EQ(keys, f.Keys);
        EXPECT_EQ(input.AnyPressed, f.Any);
    }
    // By 3.0 every entry with a time up to 2 has been removed, "Bogus" and "Menu.accept" included,
    // though they pressed nothing.
    EXPECT_EQ(presses.Presses, (std::vector<Press>{{"Jump", 5}})) << "fired and dropped presses are gone";
}

} // namespace
} // namespace Qel::Game::Flow
