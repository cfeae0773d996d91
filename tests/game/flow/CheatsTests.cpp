/*
 * Tests the cheat recogniser as a Typist feeds it text one character at a time. A word toggles its
 * setting when it ends the typed text, and the typed buffer is empty after a match. Lower-case or
 * incomplete words match nothing while the buffer fills to its cap.
 */
#include "game/flow/Cheats.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "game/flow/GameState.h"
#include "game/flow/Settings.h"

namespace Qel::Game::Flow {
namespace {

// settings and state are declared before cheats, so both are built before they are handed to it.
struct Typist {
    Settings settings;
    GameState state;
    Cheats cheats{settings, state};

    // The result of the last character.
    Cheats::Cheat Type(std::string_view text) {
        // Starts at None, so empty text reports no cheat.
        Cheats::Cheat last = Cheats::Cheat::None;
        for (char c : text)
            last = cheats.Type(c);
        return last;
    }
};

TEST(Cheats, TheGoreWordFlipsGoreAtTheEndOfAnyText) {
    Typist t;
    ASSERT_TRUE(t.settings.gore);
    // The XYZ prefix shows that the word still matches when other characters come before it.
    EXPECT_EQ(t.Type(std::string("XYZ") + std::string(Cheats::GoreWord)), Cheats::Cheat::Gore);
    EXPECT_FALSE(t.settings.gore);
    EXPECT_TRUE(t.cheats.Typed().empty());
    EXPECT_EQ(t.Type(Cheats::GoreWord), Cheats::Cheat::Gore);
    EXPECT_TRUE(t.settings.gore) << "typed twice, gore is back";
    EXPECT_FALSE(t.state.DebugKeys);
}

TEST(Cheats, TheDebugWordMatchesOnlyTheWholeBuffer) {
    Typist t;
    EXPECT_EQ(t.Type(Cheats::DebugWord), Cheats::Cheat::DebugKeys);
    EXPECT_TRUE(t.state.DebugKeys);
    // After more than 15 characters only the last 15 are kept, and they are the word.
    EXPECT_EQ(t.Type(std::string("QQ") + std::string(Cheats::DebugWord)), Cheats::Cheat::DebugKeys);
    // The second match toggles the debug keys back off, and gore is never touched by it.
    EXPECT_FALSE(t.state.DebugKeys);
    EXPECT_TRUE(t.settings.gore);
}

TEST(Cheats, OtherTextAndOtherCaseMatchNothing) {
    Typist t;
    std::string lower(Cheats::GoreWord);
    for (char& c : lower)
        c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(t.Type(lower), Cheats::Cheat::None);
    // Fourteen characters of the word, one short, must not match.
    EXPECT_EQ(t.Type(Cheats::DebugWord.substr(0, 14)), Cheats::Cheat::None);
    EXPECT_TRUE(t.settings.gore);
    EXPECT_FALSE(t.state.DebugKeys);
    // More characters have been typed than the buffer keeps, so it sits at exactly Keep.
    EXPECT_EQ(t.cheats.Typed().size(), Cheats::Keep);
}

} // namespace
} // namespace Qel::Game::Flow
