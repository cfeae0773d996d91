// The title screen on the headless menu context over the synthetic data folder and a temporary
// saves folder: its pages and their rows, the typed keys of the main and quit pages, the
// developer keys, loading saves, the beta levels, the options and the title music, the intro,
// the background, the slideshow's first picture, the status texts, a missing title archive and
// a capture run of the whole game.
#include "game/menu/MainMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/render/Renderer.h"
#include "formats/BetaDemo.h"
#include "game/flow/Game.h"
#include "game/flow/GameState.h"
#include "game/flow/SaveGames.h"
#include "game/flow/ScreenFactories.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/ScriptedRandom.h"
#include "tests/game/flow/GameRun.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Flow::Event;
using Flow::MenuPage;
using Flow::SaveGame;
using Flow::SaveKind;
using Tests::CanvasQuad;
using Tests::CaptureStreams;
using Tests::SyntheticGame;
using Tests::Scancode::Down;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;

// One frame at 60 frames per second; Step advances the screen and the audio mix by this much
// unless a test passes its own seconds.
constexpr float TitleDt = 1.0f / 60;

// Joins the headless UI to the state, saves, screen and captured output that one title-screen test
// needs; each test builds its own run, so files written under User or Game don't carry over
// between cases.
struct TitleRun : Tests::HeadlessUi {
    Flow::GameState State;
    // Taking User.Path() here works because the HeadlessUi base is constructed before any member
    // of this struct.
    Flow::SaveGames Saves = Flow::SaveGames::In(User.Path());
    // Points into the ScriptedRandom that Make hands to the screen, so it is valid only while
    // Screen holds that screen, and the next Make replaces it.
    Tests::ScriptedRandom* Random = nullptr; // owned by the screen
    std::unique_ptr<MainMenu> Screen;
    // The BeforePresent hook overwrites it on every present, so after a Step it holds only that
    // frame's quads; tests filter it by texture to see what was drawn.
    std::vector<CanvasQuad> Quads; // of the last frame presented
    // Captures standard output and error from construction on, so the Menu:, Loaded game and error
    // lines of the run can be searched through Out and Err.
    CaptureStreams Streams;

    TitleRun() {
        // Off so that no intro runs; tests that want the intro set it back to true before Make.
        State.Splash = false;
        // Runs just before each frame is presented and copies the renderer's canvas quads, so
        // tests can read what the last frame drew without a real GPU.
        Engine.Renderer->BeforePresent = [this](const Engine::Render::View&, Engine::Vector4,
                                                const std::optional<fs::path>&) {
            Quads = Tests::CanvasQuads(*Engine.Renderer);
        };
    }

    // Builds a fresh screen that opens on page, with a ScriptedRandom that hands out draws in
    // order; calling it again destroys the earlier screen.
    MainMenu& Make(MenuPage page = MenuPage::Main,
                   std::initializer_list<Tests::ScriptedRandom::Value> draws = {}) {
        auto random = std::make_unique<Tests::ScriptedRandom>(draws);
        // Taken before the move, since random is empty once it has been moved into the screen.
        Random = random.get();
        Screen = std::make_unique<MainMenu>(Ui, State, Saves, page, std::move(random));
        return *Screen;
    }
    // One frame of the game loop: the keys pressed and the text typed, the screen's frame, the mix.
    Event Step(std::initializer_list<int> keys = {}, std::string_view typed = {}, float seconds = TitleDt) {
        // The input is pressed first so the frame sees this step's keys and text; the audio is
        // updated after it so voices the frame started or stopped take effect.
        Press(keys, typed);
        const Event e = Screen->Frame(seconds, std::nullopt);
        Engine.Audio.Update(seconds);
        return e;
    }
    // Accepts the row of that text.
    Event Choose(const std::string& text) {
        const std::vector<MenuItems::Entry>& rows = Screen->Items.Rows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Text == text) Screen->Items.Select(static_cast<int>(i));
        EXPECT_EQ(Screen->Items.Rows[static_cast<std::size_t>(Screen->Items.Selected)].Text, text);
        return Step({Enter});
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> texts;
        for (const MenuItems::Entry& row : Screen->Items.Rows)
            texts.push_back(row.Text + (row.Disabled ? " (greyed)" : ""));
        return texts;
    }
    std::string Selected() const {
        return Screen->Items.Rows[static_cast<std::size_t>(Screen->Items.Selected)].Text;
    }
    void WriteSave(const std::string& name, SaveKind kind, std::int32_t level) {
        SaveGame save;
        save.Kind = kind;
        save.Level = level;
        // A failed ASSERT_TRUE leaves only this helper; the calling test carries on.
        ASSERT_TRUE(Saves.Write(name, save));
    }
    // Writes raw text at the save's path without going through Saves.Write, so tests can plant
    // files that don't parse or that no longer match what the page listed.
    void WriteText(const std::string& name, const std::string& text) const {
        // The saves folder may not exist yet if no save has been written.
        fs::create_directories(Saves.Folder());
        std::ofstream(Saves.PathOf(name), std::ios::binary) << text;
    }
    // The quads drawn with the small font's glyphs in the last frame.
    std::vector<CanvasQuad> SmallText() const {
        // The version text is drawn in this font, one quad per character, as the slideshow test
        // checks.
        return Tests::WithTexture(Quads, Screen->Fonts.Small->AtlasTexture);
    }
    // The first status string; at throws if the screen reports none.
    std::string Status() const { return Screen->Status().at(0); }
    // Runs the page's back action as the widget does, through a copy.
    void Back() const {
        // Copied first so the callable stays alive if running it replaces Items.BackAction with
        // the next page's action.
        const MenuItems::Callback back = Screen->Items.BackAction;
        ASSERT_TRUE(back);
        back();
    }
};

// ---- The main page ---------------------------------------------------------------------------

TEST(MainMenu, AValidLastGameLeadsTheMainPageWithContinue) {
    // Each case writes LASTGAME, or no file, and checks the main page's rows, selection, layout,
    // back action and logged menu line.
    const struct {
        const char* Name;
        std::optional<std::string> LastGame; // the file's text; none: no file
        std::vector<std::string> Rows;
    } cases[] = {
        {"no last game", std::nullopt, {"NEW GAME", "Level: 1", "SAVED GAME", "OPTIONS", "QUIT"}},
        {"a valid one",
         R"({"type":3,"level":6})",
         {"CONTINUE", "NEW GAME", "Level: 1", "SAVED GAME", "OPTIONS", "QUIT"}},
        {"one that does not parse",
         "{\"type\":3,",
         {"NEW GAME", "Level: 1", "SAVED GAME", "OPTIONS", "QUIT"}},
        {"a level outside 3..8",
         R"({"type":3,"level":2})",
         {"NEW GAME", "Level: 1", "SAVED GAME", "OPTIONS", "QUIT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TitleRun run;
        // A case without text writes no LASTGAME file at all.
        if (c.LastGame) run.WriteText("LASTGAME", *c.LastGame);
        run.Make();
        EXPECT_EQ(run.Rows(), c.Rows);
        // The first row starts selected, which is CONTINUE whenever it is offered.
        EXPECT_EQ(run.Selected(), c.Rows[0]);
        EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main);
        EXPECT_FALSE(run.Screen->Items.Centred) << "the rows start at the picture's left edge";
        EXPECT_FALSE(run.Screen->Items.BackAction);
        // The page logs its rows as one line: "Menu: " followed by the texts joined by " | ".
        // Searching with the trailing newline makes the match cover the whole line.
        std::string line = "Menu: ";
        for (std::size_t i = 0; i < c.Rows.size(); ++i)
            line += (i > 0 ? " | " : "") + c.Rows[i];
        EXPECT_NE(run.Streams.Out().find(line + "\n"), std::string::npos) << run.Streams.Out();
    }
}

TEST(MainMenu, ContinueLoadsTheLastGame) {
    TitleRun run;
    // A LevelStart save at level 4 puts Continue first and selected, so a single Enter plays.
    run.WriteSave("LASTGAME", SaveKind::LevelStart, 4);
    run.Make();
    EXPECT_EQ(run.Step({Enter}), Event::Play);
    EXPECT_EQ(run.State.Level, 4);
    EXPECT_NE(run.Streams.Out().find("Loaded game LASTGAME: level 4\n"), std::string::npos);
    // Later frames keep returning the chosen event rather than falling back to None.
    EXPECT_EQ(run.Step(), Event::Play) << "the result stays";
}

TEST(MainMenu, TheLevelRowStepsThroughThePlayOrderAndKeepsItsSelection) {
    // The level row sits one lower when Continue leads the page, hence row 2 instead of 1.
    for (const bool lastGame : {false, true}) {
        SCOPED_TRACE(lastGame ? "with Continue" : "without Continue");
        TitleRun run;
        if (lastGame) run.WriteSave("LASTGAME", SaveKind::LevelStart, 3);
        // Trace: level 5 shows as "Level: 6". Two accepts wrap it to "Level: 1" and then "Level:
        // 2", and NEW GAME then starts level 6. The row therefore shows a place in the play order,
        // not a level number.
        run.State.Level = 5; // the sixth of the order
        run.Make();
        const int row = lastGame ? 2 : 1;
        EXPECT_EQ(run.Screen->Items.Rows[static_cast<std::size_t>(row)].Text, "Level: 6");
        EXPECT_EQ(run.Choose("Level: 6"), Event::None);
        // The order has six places, so accepting the sixth wraps to the first; the selection stays
        // on the level row.
        EXPECT_EQ(run.Screen->Items.Rows[static_cast<std::size_t>(row)].Text, "Level: 1");
        EXPECT_EQ(run.Screen->Items.Selected, row);
        EXPECT_EQ(run.Step({Enter}), Event::None);
        EXPECT_EQ(run.Screen->Items.Rows[static_cast<std::size_t>(row)].Text, "Level: 2");

        // A new game starts at the chosen level's briefing.
        run.State.Deaths = 3;
        run.State.StrikeUsed = true;
        // Deaths and the strike flag are set just above so the test can check that NEW GAME clears
        // them. It goes to the briefing of the level at the chosen place.
        EXPECT_EQ(run.Choose("NEW GAME"), Event::Briefing);
        EXPECT_EQ(run.State.Level, 6);
        EXPECT_EQ(run.State.Deaths, 0);
        EXPECT_FALSE(run.State.StrikeUsed);
    }
}

TEST(MainMenu, QuitRowsAndALevelOutsideTheOrderStartAtTheFirst) {
    TitleRun run;
    // 961 is not in the play order, so the row falls back to the first place, index 0.
    run.State.Level = 961;
    run.Make();
    EXPECT_EQ(run.Screen->LevelIndex, 0);
    EXPECT_EQ(run.Choose("QUIT"), Event::Quit);
}

// With the menu texts removed from the text archive, the rows, the quit page and the save labels
// fall back to built-in mixed-case English, and the broken save reads "(Invalid)" instead of
// "(BAD)".
TEST(MainMenu, MissingTextsFallBackToTheirEnglishTexts) {
    TitleRun run;
    // The text archive without the menu texts.
    std::vector<Tests::ArchiveEntry> entries;
    // Copies every archive entry except those whose names are among the synthetic menu texts.
    for (const auto& [name, entry] : run.Ui.Texts.Index.Entries) {
        bool menuText = false;
        for (const auto& [textName, text] : SyntheticGame::MenuTexts())
            menuText = menuText || textName == name;
        if (!menuText) entries.push_back({name, run.Ui.Texts.Index.GetBytes(name)});
    }
    // Replaced before Make, since the screen reads its texts when it is built.
    run.Ui.Texts = Formats::Fti(Tests::WriteArchive(entries, Formats::Fti::NameLength));
    run.WriteSave("LASTGAME", SaveKind::LevelStart, 3);
    run.WriteText("BROKEN", "x");
    run.Make();
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Continue", "New Game", "Level: 1", "Saved Game",
                                                    "Options", "Quit"}));
    run.Step({Escape});
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Really Quit?", "Yes", "No"}));
    // Escape on the quit page returns to the main page before the saves are opened.
    run.Step({Escape});
    run.Choose("Saved Game");
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Saved games", "BROKEN  (Invalid) (greyed)",
                                                    "LASTGAME  (Level 3)", "Back"}));
}

// ---- The quit question -----------------------------------------------------------------------

TEST(MainMenu, TheQuitQuestionQuitsOnItsLettersAndReturnsOnNoOrBack) {
    // Each case opens the quit page from the main page and answers it once: by typed letters, by a
    // key, or by accepting the No row.
    const struct {
        const char* Name;
        std::vector<int> Keys;
        const char* Typed;
        bool NoRow; // accept the "No" row
        Event Result;
        MainMenu::Page Page;
    } cases[] = {
        {"j (upper-cased)", {}, "j", false, Event::Quit, MainMenu::Page::Quit},
        {"t within other text", {}, "xt", false, Event::Quit, MainMenu::Page::Quit},
        {"n", {}, "n", false, Event::None, MainMenu::Page::Main},
        {"Back", {Escape}, "", false, Event::None, MainMenu::Page::Main},
        {"Accept on No", {}, "", true, Event::None, MainMenu::Page::Main},
        {"Accept on Yes", {Enter}, "", false, Event::Quit, MainMenu::Page::Quit},
        {"other letters", {}, "abc", false, Event::None, MainMenu::Page::Quit},
    };
    // Typed letters are matched regardless of case and anywhere in the frame's text. j or t quits,
    // n returns to the main page, and other letters leave the question open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TitleRun run;
        run.Make();
        // A quit letter typed on the main page does nothing. Escape then opens the quit page with
        // YES selected, so Enter quits.
        EXPECT_EQ(run.Step({}, "j"), Event::None) << "the letters act only on the quit page";
        EXPECT_EQ(run.Step({Escape}), Event::None);
        ASSERT_EQ(run.Screen->CurrentPage, MainMenu::Page::Quit);
        EXPECT_EQ(run.Rows(), (std::vector<std::string>{"REALLY QUIT?", "YES", "NO"}));
        EXPECT_EQ(run.Screen->Items.TopRows, 3);
        EXPECT_EQ(run.Selected(), "YES");
        Event e = Event::None;
        if (c.NoRow) {
            e = run.Choose("NO");
        } else {
            // The keys go down and up inside the same frame, after the typed text and before Frame
            // reads the input.
            run.Press({}, c.Typed);
            for (int key : c.Keys) {
                run.Input.SetKey(key, true, false);
                run.Input.SetKey(key, false, false);
            }
            e = run.Screen->Frame(TitleDt, std::nullopt);
        }
        EXPECT_EQ(e, c.Result);
        EXPECT_EQ(run.Screen->CurrentPage, c.Page);
        // Returning to the main page selects its first row again.
        if (c.Page == MainMenu::Page::Main) {
            EXPECT_EQ(run.Selected(), "NEW GAME");
        }
    }
}

// ---- Developer keys --------------------------------------------------------------------------

TEST(MainMenu, DebugKeysJumpFromTheMainPageOnly) {
    // Each case types text on the main page with the developer keys on and the level at 6.
    const struct {
        const char* Typed;
        Event Result;
        std::int32_t Level;
    } cases[] = {
        {"5", Event::Play, 5},   {"3", Event::Play, 3},    {"8", Event::Play, 8}, {"f", Event::Fall, 8},
        {"S", Event::Stream, 7}, {"x9f4", Event::Fall, 8}, // the first that is a key acts
        {"2", Event::None, 6},   {"9", Event::None, 6},
    };
    // Digits 3 to 8 play that level, f falls at level 8 and S streams at level 7; 2 and 9 are not
    // keys and leave level 6. In "x9f4" the x and 9 are passed over and f acts first, so the 4
    // never plays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        TitleRun run;
        run.State.Level = 6;
        run.State.DebugKeys = true;
        run.Make();
        EXPECT_EQ(run.Step({}, c.Typed), c.Result);
        EXPECT_EQ(run.State.Level, c.Level);
    }

    TitleRun run;
    run.State.DebugKeys = false;
    run.Make();
    // Without the flag the 5 is ignored, and the level stays at the state's starting 7.
    EXPECT_EQ(run.Step({}, "5"), Event::None) << "without the developer keys";
    EXPECT_EQ(run.State.Level, 7);
    run.State.DebugKeys = true;
    run.Choose("SAVED GAME");
    EXPECT_EQ(run.Step({}, "5"), Event::None) << "on the saved games page";
    EXPECT_EQ(run.State.Level, 7);
    // The saved-games page has no back action, so Escape keeps it open.
    run.Step({Escape}); // Back does nothing there either
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Other);
}

TEST(MainMenu, DebugKeyDFillsTheFirstSevenCountersFromTheRandomSource) {
    TitleRun run;
    run.State.DebugKeys = true;
    run.State.Stats.TownFlags = 5;
    // Seven scripted values, one per counter, in the order Shots to Kills.
    run.Make(MenuPage::Main, {std::int32_t{1}, std::int32_t{2}, std::int32_t{3}, std::int32_t{4},
                              std::int32_t{5}, std::int32_t{6}, std::int32_t{99}});
    EXPECT_EQ(run.Step({}, "d"), Event::Statistics);
    const Scripts::GameStats& s = run.State.Stats;
    EXPECT_EQ((std::vector<std::int32_t>{s.Shots, s.ShotHits, s.SniperShots, s.SniperHits, s.HeadShots,
                                         s.Enemies, s.Kills}),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 99}));
    // TownFlags keeps its 5, so d writes only the seven counters.
    EXPECT_EQ(s.TownFlags, 5) << "only the seven counters";
    // Nothing is left over, so d draws exactly seven values.
    EXPECT_EQ(run.Random->Left(), 0u);
}

// ---- Saved games -----------------------------------------------------------------------------

TEST(MainMenu, TheSavesPageListsValidAndGreyedSavesAndLeavesOnlyByItsBackRow) {
    TitleRun run;
    // A save is labelled by its level's place in the play order: level 3 shows as "Level 3" but
    // level 6 as "Level 2". The unparsable file is listed greyed as "(BAD)".
    run.WriteSave("ALPHA", SaveKind::LevelStart, 3);
    run.WriteSave("BETA", SaveKind::BeforeLevel, 6);
    run.WriteText("BROKEN", "not json");
    run.Make();
    run.Choose("SAVED GAME");
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Other);
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"LOAD GAME", "ALPHA  (Level 3)", "BETA  (Level 2)",
                                                    "BROKEN  (BAD) (greyed)", "Back"}));
    // There is no back action here: Escape is ignored and only the Back row leaves.
    EXPECT_FALSE(run.Screen->Items.BackAction);
    EXPECT_NE(run.Streams.Out().find(
                  "Menu: LOAD GAME | ALPHA  (Level 3) | BETA  (Level 2) | BROKEN  (BAD) | Back\n"),
              std::string::npos);
    run.Step({Escape});
    EXPECT_EQ(run.Rows().back(), "Back") << "the Back key does nothing";
    // Leaving by the Back row returns to the main page with NEW GAME selected.
    run.Choose("Back");
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main);
    EXPECT_EQ(run.Selected(), "NEW GAME");

    // Without saves the title is the other text.
    TitleRun empty;
    // With no save files the page title becomes NO SAVES and only the Back row follows it.
    empty.Make();
    empty.Choose("SAVED GAME");
    EXPECT_EQ(empty.Rows(), (std::vector<std::string>{"NO SAVES", "Back"}));
}

// The save's kind decides where play resumes: BeforeLevel at the briefing, LevelStart and Snapshot
// in the level. The level and deaths come back from the file, and level 8 is listed as "Level 5".
TEST(MainMenu, LoadingASaveResumesAtTheBriefingOrInTheLevel) {
    const struct {
        SaveKind Kind;
        Event Result;
    } cases[] = {{SaveKind::BeforeLevel, Event::Briefing},
                 {SaveKind::LevelStart, Event::Play},
                 {SaveKind::Snapshot, Event::Play}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Flow::ToString(c.Kind));
        TitleRun run;
        SaveGame save;
        save.Kind = c.Kind;
        save.Level = 8;
        save.Deaths = 2;
        // A snapshot save carries a state text, given here as an empty JSON object.
        if (c.Kind == SaveKind::Snapshot) save.State = "{}";
        ASSERT_TRUE(run.Saves.Write("ONE", save));
        run.Make();
        run.Choose("SAVED GAME");
        EXPECT_EQ(run.Choose("ONE  (Level 5)"), c.Result);
        EXPECT_EQ(run.State.Level, 8);
        EXPECT_EQ(run.State.Deaths, 2);
        EXPECT_NE(run.Streams.Out().find("Loaded game ONE: level 8\n"), std::string::npos);
    }
}

// The page lists the saves when it opens, but choosing one rereads its file. A removed file, or
// one that now holds a JSON array, gives None, keeps the page open and loads nothing.
TEST(MainMenu, ASaveThatVanishesBeforeTheChoiceDoesNothing) {
    TitleRun run;
    run.WriteSave("GONE", SaveKind::LevelStart, 4);
    run.WriteSave("SPOILT", SaveKind::LevelStart, 4);
    run.Make();
    run.Choose("SAVED GAME");
    fs::remove(run.Saves.PathOf("GONE"));
    run.WriteText("SPOILT", "[]");
    EXPECT_EQ(run.Choose("GONE  (Level 4)"), Event::None);
    EXPECT_EQ(run.Choose("SPOILT  (Level 4)"), Event::None);
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Other);
    EXPECT_EQ(run.State.Level, 7);
    EXPECT_EQ(run.Streams.Out().find("Loaded game"), std::string::npos);
}

// ---- Beta levels ------------------------------------------------------------------------------

TEST(MainMenu, TheBetaPageComesOnlyWithTheBetaDemo) {
    TitleRun run;
    // Without a beta demo the BetaLevels start page is refused, the main page opens instead, and
    // no Beta Levels row appears.
    run.Make(MenuPage::BetaLevels);
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main) << "without the demo the main page stays";
    for (const std::string& row : run.Rows())
        EXPECT_NE(row, "Beta Levels");

    for (const int level : {1, 3, 6}) {
        SCOPED_TRACE(level);
        TitleRun beta;
        // A default BetaDemo is enough to offer the page, whose row comes after SAVED GAME.
        beta.Ui.Beta = Formats::BetaDemo{};
        beta.State.Deaths = 4;
        beta.State.StrikeUsed = true;
        beta.State.Carry = Flow::FallCarry{};
        beta.Make();
        EXPECT_EQ(beta.Rows(), (std::vector<std::string>{"NEW GAME", "Level: 1", "SAVED GAME", "Beta Levels",
                                                         "OPTIONS", "QUIT"}));
        beta.Choose("Beta Levels");
        EXPECT_EQ(beta.Rows(),
                  (std::vector<std::string>{"Beta Levels", "96 Level 1: City", "96 Level 3: Wheel Boss",
                                            "96 Level 6: Olympus", "Back"}));
        EXPECT_FALSE(beta.Screen->Items.BackAction);
        // Maps beta levels 1, 3 and 6 to rows 1, 2 and 3, below the title row.
        const std::string name = beta.Rows()[static_cast<std::size_t>(level == 1 ? 1 : level == 3 ? 2 : 3)];
        EXPECT_EQ(beta.Choose(name), Event::Play);
        // A beta level is played as 960 plus its number, with deaths, the strike flag and the fall
        // carry cleared.
        EXPECT_EQ(beta.State.Level, 960 + level);
        EXPECT_EQ(beta.State.Deaths, 0);
        EXPECT_FALSE(beta.State.StrikeUsed);
        EXPECT_FALSE(beta.State.Carry);
    }

    TitleRun start;
    start.Ui.Beta = Formats::BetaDemo{};
    // Opening straight on the beta page still returns to the main page through its Back row.
    start.Make(MenuPage::BetaLevels);
    EXPECT_EQ(start.Rows().at(0), "Beta Levels");
    start.Choose("Back");
    EXPECT_EQ(start.Screen->CurrentPage, MainMenu::Page::Main);
}

// ---- Options and the title music ------------------------------------------------------------

TEST(MainMenu, OptionsPauseTheTitleMusicAndTheirBackActionRestartsIt) {
    // Opening the options stops the title music's voice, setting MusicVoice to 0, and they play
    // their own song. Leaving them ends that song and starts a new title voice.
    TitleRun run;
    run.Make();
    ASSERT_TRUE(run.Screen->Music);
    const int first = run.Screen->MusicVoice;
    // 0 means no voice, as the checks after opening the options rely on.
    ASSERT_NE(first, 0);
    EXPECT_TRUE(run.Engine.Audio.IsActive(first));

    run.Choose("OPTIONS");
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Other);
    EXPECT_FALSE(run.Engine.Audio.IsActive(first));
    EXPECT_EQ(run.Screen->MusicVoice, 0);
    EXPECT_TRUE(run.Screen->Items.BackAction);
    EXPECT_EQ(run.Rows().at(0), "Display");
    EXPECT_NE(run.Screen->Items.SongVoice, 0) << "the options play their own song";
    EXPECT_EQ(run.Step({}, "j"), Event::None) << "no quit letters on the options";

    // A sub-page and back keeps the music paused.
    run.Choose("Audio");
    run.Step({Escape});
    EXPECT_EQ(run.Screen->MusicVoice, 0);
    EXPECT_EQ(run.Rows().at(0), "Display");

    // A second Escape leaves the options through their back action.
    run.Step({Escape});
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main);
    EXPECT_NE(run.Screen->MusicVoice, 0);
    EXPECT_TRUE(run.Engine.Audio.IsActive(run.Screen->MusicVoice));
    EXPECT_EQ(run.Screen->Items.SongVoice, 0) << "the options song ended with its page";
    EXPECT_EQ(run.Selected(), "NEW GAME");
}

// Starting on an options page opens it as Other while the title music waits. Each Back climbs one
// level until the main page starts the music again.
TEST(MainMenu, TheStartPageOpensTheOptionsPages) {
    const struct {
        MenuPage Page;
        const char* FirstRow; // none for the touch-layout page, which has no rows
    } cases[] = {
        {MenuPage::Options, "Display"},
        {MenuPage::Controls, nullptr},
        {MenuPage::Gamepad, nullptr},
        {MenuPage::TouchLayout, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Flow::ToString(c.Page));
        TitleRun run;
        // Only the touch-layout case sets this, so that the screen opens the touch-layout page.
        run.Ui.TouchLayoutAsked = c.Page == MenuPage::TouchLayout;
        run.Make(c.Page);
        EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Other);
        EXPECT_EQ(run.Screen->MusicVoice, 0) << "the title music waits while the options are open";
        if (c.FirstRow) {
            EXPECT_EQ(run.Rows().at(0), c.FirstRow);
        }
        if (c.Page == MenuPage::TouchLayout) {
            EXPECT_TRUE(run.Screen->Items.TouchPage);
        }
        // Back leads to the options list (the touch layout through the Touch page), then the main page.
        run.Back();
        // Back from the touch layout lands on the Touch page, which lists "Edit touch layout",
        // before the options list.
        if (c.Page == MenuPage::TouchLayout) {
            const std::vector<std::string> rows = run.Rows();
            EXPECT_NE(std::find(rows.begin(), rows.end(), "Edit touch layout"), rows.end());
            run.Back();
        }
        if (c.Page != MenuPage::Options) {
            EXPECT_EQ(run.Rows().at(0), "Display");
            EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Other);
            EXPECT_EQ(run.Screen->MusicVoice, 0);
            run.Back();
        }
        EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main);
        EXPECT_NE(run.Screen->MusicVoice, 0);
    }
}

// ---- Intro, movie, background, slideshow and version ---------------------------------------

TEST(MainMenu, TheIntroRunsOnlyWhenAskedForAndEndsAtAPress) {
    {
        // Splash asks for the intro, and Make consumes the request.
        TitleRun run;
        run.State.Splash = true;
        run.Make();
        EXPECT_FALSE(run.State.Splash) << "the request is used once";
        ASSERT_TRUE(run.Screen->Intro);
        EXPECT_EQ(run.Step(), Event::None);
        EXPECT_EQ(run.Status(), "intro splash");
        EXPECT_FALSE(run.Screen->MovieStarted);
        // Escape during the intro only ends it and doesn't open the quit page; the movie starts on
        // the following frame.
        EXPECT_EQ(run.Step({Escape}), Event::None) << "the press only ends the intro";
        EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main);
        run.Step();
        EXPECT_TRUE(run.Screen->MovieStarted);
        EXPECT_EQ(run.Status(), "main menu: Main, video");
    }
    // Without a request there is no intro, and the first frame already plays the video.
    TitleRun run;
    run.Make();
    EXPECT_FALSE(run.Screen->Intro);
    EXPECT_FALSE(run.State.Splash);
    run.Step();
    EXPECT_EQ(run.Status(), "main menu: Main, video");
}

TEST(MainMenu, TheBackgroundShowsOnlyWithoutAnAttractMovieFrame) {
    for (const bool movie : {true, false}) {
        SCOPED_TRACE(movie ? "with the movie" : "without it");
        TitleRun run;
        // With the attract movie file removed, the title has no movie to play.
        if (!movie) fs::remove(run.Game.Root() / "MISC/FLIC/QEL12.FLC");
        run.Make();
        ASSERT_TRUE(run.Screen->Background);
        EXPECT_EQ(run.Screen->Background->Width, SyntheticGame::TitleWidth);
        EXPECT_EQ(run.Screen->Background->Height, SyntheticGame::TitleHeight);
        const int texture = run.Screen->Background->Texture;
        // Twenty frames of 1/60 s run past the synthetic movie's end.
        for (int i = 0; i < 20; ++i)
            run.Step(); // past the movie's end
        // With the movie, its last frame covers the picture, so the background is not drawn;
        // without the movie the background is one quad.
        EXPECT_EQ(Tests::WithTexture(run.Quads, texture).size(), movie ? 0u : 1u);
        EXPECT_EQ(run.Screen->Slideshow.Running, movie) << "the slideshow follows only a movie that played";
        EXPECT_EQ(run.Status(), "main menu: Main");
        EXPECT_FALSE(run.Screen->Player.Playing());
        // Enough time for the slideshow's first picture.
        for (int i = 0; i < 6; ++i)
            run.Step({}, {}, 1.0f);
        // Six 1 s frames give the slideshow time to reach its first picture, which comes only
        // after a movie has played.
        EXPECT_EQ(run.Screen->FirstSlide(), movie);
    }
}

TEST(MainMenu, TheFirstSlideHidesTheRowsAndTheVersionUntilAPressOrMotion) {
    TitleRun run;
    run.Make();
    run.Step();
    // The version text, one small-font quad per character.
    const std::vector<CanvasQuad> version = run.SmallText();
    ASSERT_FALSE(MainMenu::VersionText().empty());
    ASSERT_EQ(version.size(), MainMenu::VersionText().size());
    const ScreenView& view = run.Ui.View;
    const CanvasQuad& last = version.back();
    // The right edge is at 600 − 6 = 594 picture units, turned into pixels by the view's scale and
    // offset.
    EXPECT_FLOAT_EQ(last.X + last.W, view.Offset.X + 594 * view.Scale)
        << "its right end 6 units from the edge";
    const float ascent = static_cast<float>(SyntheticGame::Fonts()[1].Ascent);
    // The quad's top plus the ascent of the synthetic font at index 1 gives the baseline, 354
    // units.
    EXPECT_FLOAT_EQ(last.Y + ascent * view.Scale, view.Offset.Y + 354 * view.Scale) << "its baseline";
    const int big = run.Screen->Fonts.Big->AtlasTexture;
    EXPECT_FALSE(Tests::WithTexture(run.Quads, big).empty()) << "the rows";

    // After the movie ends, its last frame plus five 1 s frames bring the first slide.
    for (int i = 0; i < 20; ++i)
        run.Step(); // the movie ends: its last frame stays for 5 s
    for (int i = 0; i < 5; ++i)
        run.Step({}, {}, 1.0f);
    ASSERT_TRUE(run.Screen->FirstSlide());
    EXPECT_EQ(run.Status(), "main menu: slideshow");
    run.Step();
    // During the first slide the rows take no input, and neither the rows nor the version is
    // drawn.
    EXPECT_FALSE(run.Screen->Items.InputEnabled);
    EXPECT_TRUE(run.SmallText().empty());
    EXPECT_TRUE(Tests::WithTexture(run.Quads, big).empty());
    // Escape during the slide returns no event and doesn't open the quit page.
    EXPECT_EQ(run.Step({Escape}), Event::None) << "nor usable";
    EXPECT_EQ(run.Screen->CurrentPage, MainMenu::Page::Main);

    // The press ended the first slide: the next frame moves on and the rows come back.
    run.Step();
    // The press seen in the previous frame ends the slide one frame later.
    EXPECT_FALSE(run.Screen->FirstSlide());
    EXPECT_TRUE(run.Screen->Items.InputEnabled);
    EXPECT_EQ(run.Status(), "main menu: Main");
    EXPECT_EQ(run.SmallText().size(), MainMenu::VersionText().size());

    // Mouse motion does the same.
    while (!run.Screen->FirstSlide())
        run.Step({}, {}, 0.5f);
    // Half-second steps until the slideshow comes back round to its first picture.
    run.Press({});
    // Set between Press and Frame so that this frame sees the motion; the following Step shows the
    // slide has ended.
    run.Input.PointerMoved = true;
    run.Screen->Frame(TitleDt, std::nullopt);
    run.Step();
    EXPECT_FALSE(run.Screen->FirstSlide());
}

// Status names the current page (Main, Quit or Other), followed by ", video" while the movie
// plays.
TEST(MainMenu, StatusNamesThePage) {
    TitleRun run;
    run.Make();
    run.Step({Escape});
    EXPECT_EQ(run.Status(), "main menu: Quit, video");
    run.Step({Escape});
    run.Choose("SAVED GAME");
    EXPECT_EQ(run.Status(), "main menu: Other, video");
}

// ---- A missing or damaged title archive ------------------------------------------------------

TEST(MainMenu, WithoutTheTitleArchiveTheMenuStillStartsANewGame) {
    // Each case replaces the title archive; none of them may stop the main page from starting a
    // new game.
    const struct {
        const char* Name;
        std::optional<std::vector<std::uint8_t>> Archive; // none: no file
        bool Reported;
    } cases[] = {
        {"missing", std::nullopt, true},
        {"damaged", std::vector<std::uint8_t>{1, 2, 3, 4, 200, 0, 0, 0}, true}, // 200 entries announced
        {"without its entries", Tests::WriteArchive({{"OTHER", {1, 2, 3}}}, 12), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TitleRun run;
        const fs::path file = run.Game.Root() / MainMenu::TitleFile;
        fs::remove(file);
        if (c.Archive)
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.Archive->data()),
                       static_cast<std::streamsize>(c.Archive->size()));
        // The intro is requested here to check that a bad archive still consumes the request
        // without running an intro.
        run.State.Splash = true;
        run.Make();
        EXPECT_FALSE(run.Screen->Background);
        EXPECT_TRUE(!run.Screen->Intro || run.Screen->Intro->Done());
        EXPECT_FALSE(run.Screen->Music);
        EXPECT_EQ(run.Screen->MusicVoice, 0);
        EXPECT_FALSE(run.State.Splash);
        const std::string errors = run.Streams.Err();
        // An archive without the title entries is not reported. A missing or unreadable one gives
        // one stderr line that names the file.
        if (!c.Reported) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
            EXPECT_NE(errors.find(MainMenu::TitleFile), std::string::npos) << errors;
        }
        // NEW GAME is the selected first row, so Enter opens the briefing at level 7.
        EXPECT_EQ(run.Step({Enter}), Event::Briefing);
        EXPECT_EQ(run.State.Level, 7);
    }
}

TEST(MainMenu, ADamagedBackgroundIsOneLineAndNoPicture) {
    TitleRun run;
    // 774 bytes of 1, whose last six announce more pixels than the picture holds.
    std::vector<std::uint8_t> picture(768 + 6, 1);
    std::ranges::copy(std::initializer_list<std::uint8_t>{200, 0, 200, 0, 1, 2},
                      picture.end() - 6); // 200 x 200 announced, 2 pixels given
    const std::vector<std::uint8_t> archive = Tests::WriteArchive({{"QELOPT", picture}}, 12);
    std::ofstream(run.Game.Root() / MainMenu::TitleFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    run.Make();
    EXPECT_FALSE(run.Screen->Background);
    // The error line names the broken entry.
    EXPECT_NE(run.Streams.Err().find("QELOPT"), std::string::npos) << run.Streams.Err();
    // The menu still works without the background.
    EXPECT_EQ(run.Step({Enter}), Event::Briefing);
}

// ---- In the game ------------------------------------------------------------------------------

TEST(MainMenu, TheFactoryBuildsTheTitleScreenAndDisposeStopsTheMovie) {
    TitleRun run;
    // The standard factories must include the title screen.
    const auto factories = Flow::ScreenFactories::Standard();
    ASSERT_TRUE(factories.MainMenu);
    std::unique_ptr<Flow::IScreen> screen = factories.MainMenu(run.Ui, run.State, run.Saves, MenuPage::Main);
    auto* menu = dynamic_cast<MainMenu*>(screen.get());
    ASSERT_NE(menu, nullptr);
    // The first frame starts the attract movie; Dispose stops it and empties the rows.
    EXPECT_EQ(screen->Frame(TitleDt, std::nullopt), Event::None);
    EXPECT_TRUE(menu->Player.Playing());
    screen->Dispose();
    EXPECT_FALSE(menu->Player.Playing());
    EXPECT_TRUE(menu->Items.Rows.empty());
}

TEST(MainMenu, AHiddenCaptureRunOfTheMenuWritesTheShotAndEnds) {
    // Runs the whole game from the menu, hidden and with a screenshot. It passes when Run returns
    // true, the shot file exists, the menu line and the "Saved" line are printed, and no error
    // contains "in this build".
    Tests::GameRun run; // --menu --hidden --screenshot=menu.bmp
    const fs::path shot = run.Work.Path() / "menu.bmp";
    run.Options.Start = Flow::Start::Menu;
    run.Options.Splash = false;
    run.Options.Display = Flow::Display::Hidden;
    run.Options.Screenshot = shot.string();
    auto services = run.Services();
    services.Factories = Flow::ScreenFactories::Standard();
    CaptureStreams streams;
    // The services are moved into the Game, so their Factories had to be set before this line.
    run.Game = std::make_unique<Flow::Game>(Formats::QelData{run.Data.Root().string()}, run.Options,
                                            std::move(services));
    EXPECT_TRUE(run.Game->Run()) << streams.Err();
    EXPECT_TRUE(fs::exists(shot)) << streams.Out() << streams.Err();
    EXPECT_EQ(streams.Err().find("in this build"), std::string::npos) << streams.Err();
    EXPECT_NE(streams.Out().find("Menu: NEW GAME | Level: 1 | SAVED GAME | OPTIONS | QUIT\n"),
              std::string::npos)
        << streams.Out();
    EXPECT_NE(streams.Out().find("Saved " + shot.string()), std::string::npos) << streams.Out();
}

} // namespace
} // namespace Qel::Game::Menu
