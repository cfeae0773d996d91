// The developer console driven by input frames as the game loop hands them over: opening and
// closing, typing, the editing keys, running lines and the console's own commands.
#include "game/tools/DevConsole.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/diagnostics/LogRing.h"
#include "engine/platform/Input.h"
#include "game/tools/DevSession.h"
#include "game/tools/DevUi.h"

namespace Qel::Game::Tools {
namespace {

using Engine::MenuKey;
using Engine::RawKey;
using Lines = std::vector<std::string>;

// Scancodes of the keys the console reads.
constexpr int Grave = 53, F3 = 60, Tab = 43, DevConsoleEnter = 40, DevConsoleBackspace = 42, DevConsoleUp = 82, DevConsoleDown = 81, PageUp = 75,
              PageDown = 78, DevConsoleEscape = 41, W = 26;

// A console over its own ring, printing into it, with the command set's shape: map, teleport
// (alias tp), timescale, and the console's help and clear added last.
struct DevConsoleConsole {
    // The log ring holds 500 lines, and Log below reads all of them back.
    Engine::Diagnostics::LogRing Ring{500};
    CommandRegistry Registry;
    CommandHistory History;
    Lines Printed;
    // DevUi's toggle callback flips this flag, so F3 can be observed without a DevSession.
    bool Overlay = false;
    DevConsole C;
    DevUi Ui;
    Engine::Input Input;

    // Each command answers "got" plus its first argument, or an empty string when it has none.
    static Command Make(std::string name, std::string usage, std::vector<std::string> aliases = {}) {
        return {std::move(name), std::move(usage), [](const std::vector<std::string>& args) {
                    return args.empty() ? std::string() : "got " + args.front();
                },
                std::move(aliases)};
    }
    // Registry is declared before C, so it already exists when it is filled inside C's initialiser
    // and returned by reference.
    static CommandRegistry& Filled(CommandRegistry& r) {
        r.Add(Make("map", "map <level> [arena]"));
        r.Add(Make("teleport", "teleport <x> <y> <z>", {"tp"}));
        r.Add(Make("timescale", "timescale <factor>"));
        return r;
    }

    DevConsoleConsole()
        : C(Filled(Registry), History, Ring,
            [this](const std::string& line) {
                // Printed keeps every printed line in order, even after clear empties the ring.
                Printed.push_back(line);
                Ring.Add(line);
            }),
          Ui(C, [this] { Overlay = !Overlay; }) {}

    // One frame: the keys go down (and the last frame's up), the text is typed; then the
    // developer UI sees it. Gives whether the screen is kept from the input.
    ConsoleState Frame(std::initializer_list<int> keys, const std::string& typed = "", float seconds = 0.1f) {
        // Keys held in the previous call are released before this call's keys go down, so no key
        // stays held between calls.
        Input.BeginFrame();
        for (int k : down_) Input.SetKey(k, false, false);
        down_.assign(keys.begin(), keys.end());
        for (int k : keys) Input.SetKey(k, true, false);
        // Text is appended after the keys, within the same frame that Ui.Update reads.
        Input.Typed += typed;
        return Ui.Update(Input, seconds);
    }
    void Open() {
        Frame({Grave});
        // ASSERT here returns only from Open, so a failure is reported but the test body goes on.
        ASSERT_TRUE(C.IsOpen());
    }
    Lines Log() const {
        Lines lines;
        // Asking for the ring's full capacity copies every line it holds.
        Ring.CopyLast(Ring.Capacity(), lines);
        return lines;
    }

private:
    // The keys pressed in the last Frame call, released at the start of the next.
    std::vector<int> down_;
};

TEST(DevConsole, GraveTogglesAndThatFramesInputReachesNothing) {
    DevConsoleConsole t;
    // The opening frame returns Open and clears the typed text, the raw and mapped presses and the
    // held keys. The backtick and the 'x' therefore never reach the line.
    EXPECT_EQ(t.Frame({Grave, W}, "`x"), ConsoleState::Open) << "the opening frame is withheld";
    EXPECT_TRUE(t.C.IsOpen());
    EXPECT_EQ(t.C.Line, "") << "nothing is typed in the frame that opens";
    EXPECT_TRUE(t.Input.Typed.empty());
    EXPECT_TRUE(t.Input.RawPressed.empty());
    EXPECT_FALSE(t.Input.IsDown(Engine::Key::Forward));
    EXPECT_TRUE(t.Input.Pressed.empty());

    t.Frame({}, "ab");
    EXPECT_EQ(t.C.Line, "ab");
    // The Enter and Backspace in the closing frame neither run nor shorten the line.
    EXPECT_EQ(t.Frame({Grave, DevConsoleEnter, DevConsoleBackspace}, "`cd"), ConsoleState::Open) << "the closing frame is withheld";
    EXPECT_FALSE(t.C.IsOpen());
    EXPECT_EQ(t.C.Line, "ab") << "neither the text nor the keys of the closing frame reach the line";
    EXPECT_TRUE(t.Printed.empty());
    EXPECT_TRUE(t.Input.Typed.empty());

    // Once closed, frames return Closed and the input passes through untouched.
    EXPECT_EQ(t.Frame({W}, "x"), ConsoleState::Closed);
    EXPECT_TRUE(t.Input.IsDown(Engine::Key::Forward)) << "a closed console leaves the input to the screen";
    EXPECT_EQ(t.Input.Typed, "x");
    EXPECT_EQ(t.C.Line, "ab");
}

TEST(DevConsole, EscapeOrAPadsBackClosesAndWithholdsOnlyThatFrame) {
    for (bool pad : {false, true}) {
        DevConsoleConsole t;
        t.Open();
        if (pad) {
            t.Input.BeginFrame();
            // The pad path sets the Back menu key directly, because Frame only handles keyboard
            // scancodes.
            t.Input.SetPadMenu(MenuKey::Back, true);
            EXPECT_EQ(t.Ui.Update(t.Input, 0.1f), ConsoleState::Open) << pad;
        } else {
            EXPECT_EQ(t.Frame({DevConsoleEscape}), ConsoleState::Open);
        }
        EXPECT_FALSE(t.C.IsOpen()) << pad;
        EXPECT_TRUE(t.Input.MenuPressed.empty()) << "the Back of the closing frame is withheld";
        EXPECT_EQ(t.Frame({W}), ConsoleState::Closed) << pad;
        EXPECT_TRUE(t.Input.IsDown(Engine::Key::Forward));
    }
}

TEST(DevConsole, TypingKeepsLatin1AndErasesWholeCharacters) {
    const struct {
        const char* Typed;
        const char* Line;
    } cases[] = {
        {"abc", "abc"},
        {"a\tb\x01\n", "ab"},               // control characters other than U+0008 add nothing
        {"\b", ""},                         // erasing an empty line
        {"\b\b\bx", "x"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},     // é is Latin-1
        {"\xE2\x82\xAC", "?"},              // € is not
        {"\xF0\x9F\x98\x80", "?"},          // nor an emoji: one '?'
        {"a\xC3\xA9\b", "a"},               // DevConsoleBackspace takes the whole é
        {"\xE2\x82\xAC\b", ""},
        {"\xFF", "?"},                      // a malformed byte
        {"a\x7F", "a\x7F"},
    };
    for (const auto& c : cases) {
        DevConsoleConsole t;
        // Each case starts from a fresh, open console, so no line is carried over between cases.
        t.Open();
        t.Frame({}, c.Typed);
        EXPECT_EQ(t.C.Line, c.Line) << c.Typed;
    }
}

TEST(DevConsole, EnterRunsTheLineAndABlankLineNothing) {
    DevConsoleConsole t;
    t.Open();
    // PageUp sets a scroll first, so the blank run can be seen to reset it.
    t.Frame({PageUp});
    t.Frame({DevConsoleEnter}, "   ");
    EXPECT_TRUE(t.Printed.empty()) << "a blank line prints nothing";
    EXPECT_TRUE(t.History.Lines().empty()) << "and is not kept";
    EXPECT_EQ(t.C.Scroll, 0) << "but resets the scroll";
    EXPECT_EQ(t.C.Line, "");

    // The line is trimmed: it is echoed as "] map 3" and kept as "map 3". An unknown command is
    // reported by its first word only.
    t.Frame({DevConsoleEnter}, "  map 3 ");
    EXPECT_EQ(t.Printed, (Lines{"] map 3", "got 3"}));
    EXPECT_EQ(t.History.Lines().back(), "map 3");
    t.Frame({DevConsoleEnter}, "nothing here");
    EXPECT_EQ(t.Printed.back(), "Unknown command: nothing") << "an unknown line still goes to the history";
    EXPECT_EQ(t.History.Lines().back(), "nothing here");
    EXPECT_EQ(t.Log(), t.Printed) << "printing reaches the ring";
}

TEST(DevConsole, UpAndDownWalkTheHistory) {
    DevConsoleConsole t;
    t.Open();
    t.Frame({}, "typed");
    t.Frame({DevConsoleUp});
    // Up on an empty history leaves the line empty rather than keeping "typed".
    EXPECT_EQ(t.C.Line, "") << "Up on an empty history";
    // Run adds directly to the history without going through input frames.
    t.C.Run("map 1");
    t.C.Run("map 2");
    t.Frame({DevConsoleUp});
    EXPECT_EQ(t.C.Line, "map 2");
    // Up stops at the oldest entry, and Down past the newest gives an empty line.
    t.Frame({DevConsoleUp});
    t.Frame({DevConsoleUp});
    EXPECT_EQ(t.C.Line, "map 1");
    t.Frame({DevConsoleDown});
    EXPECT_EQ(t.C.Line, "map 2");
    t.Frame({DevConsoleDown});
    EXPECT_EQ(t.C.Line, "");
}

TEST(DevConsole, PageKeysScrollByFiveWithoutGoingBelowZero) {
    DevConsoleConsole t;
    t.Open();
    t.Frame({PageDown});
    EXPECT_EQ(t.C.Scroll, 0);
    // Each PageUp adds 5, so 300 of them give 1500. PageDown takes 5 and stops at 0, so 3 goes to
    // 0.
    for (int i = 0; i < 300; ++i) t.Frame({PageUp});
    EXPECT_EQ(t.C.Scroll, 1500) << "no upper bound";
    t.Frame({PageDown});
    EXPECT_EQ(t.C.Scroll, 1495);
    t.C.Scroll = 3;
    t.Frame({PageDown});
    EXPECT_EQ(t.C.Scroll, 0);
}

TEST(DevConsole, TabCompletesAndPrintsSeveralCandidates) {
    DevConsoleConsole t;
    t.Open();
    t.Frame({Tab});
    EXPECT_EQ(t.C.Line, "") << "a tab adds nothing to an empty line";
    EXPECT_TRUE(t.Printed.empty());
    // One match completes with a trailing space. Several matches, aliases included, are printed in
    // a row separated by two spaces, and the line is left alone. No match changes nothing and
    // prints nothing.
    t.Frame({Tab}, "ti");
    EXPECT_EQ(t.C.Line, "timescale ");
    EXPECT_TRUE(t.Printed.empty()) << "one candidate completes silently";
    t.C.Line = "t";
    t.Frame({Tab});
    EXPECT_EQ(t.C.Line, "t");
    EXPECT_EQ(t.Printed, (Lines{"teleport  timescale  tp"}));
    t.C.Line = "x";
    t.Frame({Tab});
    EXPECT_EQ(t.C.Line, "x");
    EXPECT_EQ(t.Printed.size(), 1u);
}

TEST(DevConsole, HelpListsTheUsagesWithAliasesAndEndsWithItsOwn) {
    DevConsoleConsole t;
    // Help works on a closed console. Its echo comes first, then each usage in registration order
    // with aliases after "(also", and the console's own help and clear come last.
    t.C.Run("help");
    EXPECT_EQ(t.Printed, (Lines{"] help", "map <level> [arena]", "teleport <x> <y> <z>  (also tp)",
                                "timescale <factor>", "help", "clear"}));
    CommandRegistry r;
    // A command with no handler still appears in Help, and Help joins its lines with newlines.
    r.Add({"spawn", "spawn <kind>", nullptr, {"s", "sp"}});
    CommandHistory h;
    Engine::Diagnostics::LogRing ring(10);
    DevConsole c(r, h, ring, [](const std::string&) {});
    EXPECT_EQ(c.Help(), "spawn <kind>  (also s, sp)\nhelp\nclear");
}

TEST(DevConsole, ClearEmptiesTheLogWithItsOwnEcho) {
    DevConsoleConsole t;
    t.Open();
    t.C.Run("map 1");
    t.C.Scroll = 10;
    // Clear also removes its own "] clear" echo, resets the scroll and still goes into the
    // history.
    t.Frame({DevConsoleEnter}, "clear");
    EXPECT_TRUE(t.Log().empty());
    EXPECT_EQ(t.C.Scroll, 0);
    EXPECT_EQ(t.History.Lines().back(), "clear");
}

TEST(DevConsole, ThePanelSlidesAtFivePerSecondBothWays) {
    DevConsoleConsole t;
    // At five per second, 0.1 s opens the panel halfway and it stops at 1. Closing for 0.04 s
    // takes 0.2 off, and a 5-second frame stops at 0.
    t.Frame({Grave}, "", 0.1f);
    EXPECT_FLOAT_EQ(t.C.Slide, 0.5f);
    t.Frame({}, "", 0.1f);
    EXPECT_FLOAT_EQ(t.C.Slide, 1.0f);
    t.Frame({}, "", 1.0f);
    EXPECT_FLOAT_EQ(t.C.Slide, 1.0f);
    t.Frame({DevConsoleEscape}, "", 0.04f);
    EXPECT_FLOAT_EQ(t.C.Slide, 0.8f);
    // As soon as the close is under way, frames return Closed even though the panel is still
    // visible.
    EXPECT_EQ(t.Frame({}, "", 0.04f), ConsoleState::Closed) << "the screen has its input while the panel slides out";
    EXPECT_FLOAT_EQ(t.C.Slide, 0.6f);
    t.Frame({}, "", 5);
    EXPECT_FLOAT_EQ(t.C.Slide, 0.0f);
}

TEST(DevUi, F3TogglesTheOverlayWithTheConsoleOpenOrClosed) {
    DevConsoleConsole t;
    // F3 toggles the overlay whether the console is open or closed, and on a closed console it
    // leaves the frame to the screen.
    EXPECT_EQ(t.Frame({F3}), ConsoleState::Closed) << "F3 alone keeps the input for the screen";
    EXPECT_TRUE(t.Overlay);
    t.Open();
    t.Frame({F3});
    EXPECT_FALSE(t.Overlay);

    DevSession dev;
    DevConsole console(t.Registry, dev.History, t.Ring, [](const std::string&) {});
    DevUi ui(console, [&dev] { dev.ToggleOverlay(); });
    Engine::Input input;
    // Here the key is set without BeginFrame and with a zero time step, and the press still
    // toggles the session's overlay to On.
    input.SetKey(F3, true, false);
    ui.Update(input, 0);
    EXPECT_EQ(dev.Overlay, Switch::On);
}

} // namespace
} // namespace Qel::Game::Tools
