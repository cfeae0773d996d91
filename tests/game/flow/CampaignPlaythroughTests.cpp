// The synthetic game played from the title as a player plays it, on the test host: New Game,
// every screen of the campaign in its order to the end movies and back to the title, the saves
// offered on the way loaded back from the title, a death that leaves the title's Continue, a
// save cut in half, and the demo's three levels from the beta levels page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/EngineHost.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/SaveGame.h"
#include "game/tools/FrameDump.h"
#include "tests/fixtures/DriverLeaks.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/KeepLibraries.h"
#include "tests/fixtures/SdlWindow.h"
#include "tests/game/flow/CampaignRun.h"

namespace {

using namespace Qel;
using Game::Flow::LevelFlow;
using Game::Flow::SaveGame;
using Game::Flow::SaveKind;
using ActionKind = Tests::Playthrough::TitleAction::Kind;
using Tests::CampaignRun;
using Tests::Playthrough;

// The numbers that follow each appearance of the lead in the text, in order.
std::vector<int> NumbersAfter(const std::string& text, const std::string& lead) {
    std::vector<int> numbers;
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1))
        numbers.push_back(std::atoi(text.c_str() + at + lead.size()));
    return numbers;
}

// The lines of the text that hold the piece.
std::vector<std::string> LinesWith(const std::string& text, const std::string& piece) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(piece) != std::string::npos) lines.push_back(line);
    return lines;
}

// The screens one to a line, for a failure's message (the comparison shows only the first).
std::string Joined(const std::vector<std::string>& screens) {
    std::string text;
    for (const std::string& screen : screens) text += screen + "\n";
    return text;
}

std::optional<SaveGame> ReadSave(const CampaignRun& run, const std::string& name) {
    std::error_code error;
    if (!std::filesystem::exists(run.SavePath(name), error)) return std::nullopt;
    return SaveGame::Parse(Engine::ReadAllText(run.SavePath(name)));
}

// The screens of the campaign from New Game, as its order and its rules have them: briefing,
// fall, level, stream and the statistics with their save before each of the first four levels'
// successors; after the fifth the stream goes through the save prompt straight into the last
// level, whose end plays the end movies and leads back to the title.
std::vector<std::string> CampaignScreens() {
    std::vector<std::string> screens{"title", "briefing 7"};
    const auto& order = LevelFlow::Order;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string n = std::to_string(order[i]);
        if (i < 5) screens.push_back("fall " + n);
        screens.push_back("level " + n);
        if (i < 5) screens.push_back("stream " + n);
        if (i < 4) {
            const std::string next = std::to_string(order[i + 1]);
            for (const char* page : {"intermission ", "debriefing ", "score "}) screens.push_back(page + n);
            screens.push_back("save prompt " + next);
            screens.push_back("briefing " + next);
        } else if (i == 4) {
            screens.push_back("save prompt " + std::to_string(order[5]));
        }
    }
    screens.push_back("end movie 5");
    screens.push_back("title");
    return screens;
}

constexpr int HealthBeforeTheLastLevel = 57;

// What the campaign's run left besides the player's notes.
struct CampaignNotes {
    std::map<std::int32_t, int> Visits;
    bool Done = false; // the end movies were seen
    std::optional<SaveGame> FourBeforeTheCut;
    std::vector<std::pair<std::string, bool>> PageAfterTheCut;
};

// The player's plan: New Game and the whole campaign; then from the title each save made
// before a briefing (the fall that follows is left at once through its pause menu), the last
// level's save (dying there by the console), Continue, the save "4" cut in half after the
// saved games page listed it and tried, the page listed again, one more load and Quit.
std::function<void(Playthrough&)> CampaignPlan(CampaignRun& run, CampaignNotes& notes) {
    return [&run, &notes](Playthrough& p) {
        p.Title = {{ActionKind::NewGame},
                   {ActionKind::Load, "2"},
                   {ActionKind::Load, "3"},
                   {ActionKind::Load, "4"},
                   {ActionKind::Load, "5"},
                   {ActionKind::Load, "6"},
                   {ActionKind::Continue},
                   {ActionKind::Saves, "4",
                    [&run, &notes] {
                        notes.FourBeforeTheCut = ReadSave(run, "4");
                        const std::string text = Engine::ReadAllText(run.SavePath("4"));
                        Engine::WriteFileAtomic(run.SavePath("4"), text.substr(0, text.size() / 2));
                    }},
                   {ActionKind::Saves, "", [&notes, &p] { notes.PageAfterTheCut = p.TitleRows(); }},
                   {ActionKind::Load, "5"},
                   {ActionKind::Quit}};
        p.OnLevel = [&notes](std::int32_t level) {
            Playthrough::LevelPlan plan;
            const int visit = ++notes.Visits[level];
            // The scripted level's end lies rooms away: the console takes the player there.
            if (level == 7) plan.Console = {"tp 92 34 0"};
            if (level == 8) plan.Console = {"health " + std::to_string(HealthBeforeTheLastLevel)};
            if (level == 5 && visit == 2) {
                plan.Console = {"health 0"};
                plan.Walk = false;
            }
            if (level == 5 && visit == 3) plan.ToMenu = true;
            return plan;
        };
        p.OnScreen = [&notes](const Playthrough::Seen& seen) {
            if (seen.Name == "end movie") notes.Done = true;
        };
        p.LeaveFall = [&notes](std::int32_t) { return notes.Done; };
    };
}

void CheckCampaign(const CampaignRun& run, const CampaignNotes& notes, int code) {
    const Playthrough& player = *run.Player;
    const std::string log = run.Out.substr(run.Out.size() > 6000 ? run.Out.size() - 6000 : 0) + run.Err;
    EXPECT_EQ(code, 0) << log;
    EXPECT_TRUE(player.Failures.empty()) << player.Failures.front() << "\n" << log;
    EXPECT_EQ(run.Out.find("Unhandled exception"), std::string::npos);
    EXPECT_EQ(run.Err.find("Unhandled exception"), std::string::npos) << run.Err;

    // The screens in the order the campaign's rules give, then the loads from the title.
    std::vector<std::string> expected = CampaignScreens();
    for (const char* more : {"briefing 6", "fall 6", "title", "briefing 3", "fall 3", "title", "briefing 4",
                             "fall 4", "title", "briefing 8", "fall 8", "title", "level 5", "title", "level 5",
                             "title", "briefing 8", "fall 8", "title"})
        expected.push_back(more);
    EXPECT_EQ(player.Order(), expected) << Joined(player.Order());
    const std::vector<Playthrough::Seen>& seen = player.Screens;

    // Health: what each fall ends with starts its level; what a level ends with starts its
    // stream; the last stream's health goes through the save prompt into the last level.
    std::vector<int> fallHealth;
    for (const std::string& line : LinesWith(run.Out, "Fall ended"))
        fallHealth.push_back(std::atoi(line.c_str() + line.find(" health ") + 8));
    EXPECT_EQ(fallHealth.size(), 5u);
    // The levels that start with a carried health: the five after their falls, the last level
    // after the stream and from its save, and from "LASTGAME" (saved at the death, full health).
    std::vector<int> carried = fallHealth;
    carried.insert(carried.end(), {HealthBeforeTheLastLevel, HealthBeforeTheLastLevel, 100});
    EXPECT_EQ(NumbersAfter(run.Out, "Level starts with the fall's health "), carried);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        SCOPED_TRACE(player.Order()[i]);
        if (seen[i].Name == "fall" && seen[i + 1].Name == "level") {
            EXPECT_EQ(seen[i + 1].Health, seen[i].EndHealth);
        }
        if (seen[i].Name == "level" && seen[i + 1].Name == "stream") {
            EXPECT_EQ(seen[i + 1].Health, seen[i + 1].Handed);
            EXPECT_EQ(seen[i + 1].Health, seen[i].EndHealth);
        }
        if (seen[i].Name == "stream" && seen[i + 1].Name == "save prompt" && seen[i].Level == 8) {
            EXPECT_EQ(seen[i].Health, HealthBeforeTheLastLevel);
            EXPECT_EQ(seen[i + 1].Health, seen[i].EndHealth);
            ASSERT_LT(i + 2, seen.size());
            EXPECT_EQ(seen[i + 2].Name, "level");
            EXPECT_EQ(seen[i + 2].Health, seen[i].EndHealth);
        }
    }
    EXPECT_EQ(NumbersAfter(run.Out, "Stream ended after LEVEL8: Survived, health "),
              std::vector<int>{HealthBeforeTheLastLevel});

    // Every save offered was written: before the briefing of the next level after each of the
    // first four, the start of the last level before it.
    const std::map<std::string, std::int32_t> offered{{"2", 6}, {"3", 3}, {"5", 8}};
    for (const auto& [name, level] : offered) {
        SCOPED_TRACE(name);
        std::optional<SaveGame> save = ReadSave(run, name);
        ASSERT_TRUE(save);
        EXPECT_EQ(save->Kind, SaveKind::BeforeLevel);
        EXPECT_EQ(save->Level, level);
    }
    ASSERT_TRUE(notes.FourBeforeTheCut);
    EXPECT_EQ(notes.FourBeforeTheCut->Kind, SaveKind::BeforeLevel);
    EXPECT_EQ(notes.FourBeforeTheCut->Level, 4);
    std::optional<SaveGame> last = ReadSave(run, "6");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Kind, SaveKind::LevelStart);
    EXPECT_EQ(last->Level, 5);
    EXPECT_EQ(last->Health, HealthBeforeTheLastLevel);
    for (const char* name : {"2", "3", "4", "5", "6"})
        EXPECT_EQ(LinesWith(run.Out, std::string("Saved game ") + name + ": level").size(), 1u) << name;

    // Loaded from the title: a save made before a briefing shows that level's briefing and its
    // fall starts with full health; the last level's save plays it with the stream's health.
    for (const auto& [name, level] : std::map<std::string, std::int32_t>{{"2", 6}, {"3", 3}, {"4", 4}, {"5", 8}})
        EXPECT_GE(LinesWith(run.Out, "Loaded game " + name + ": level " + std::to_string(level)).size(), 1u) << name;
    EXPECT_EQ(LinesWith(run.Out, "Loaded game 6: level 5").size(), 1u);
    std::vector<std::int32_t> loadedFalls, lastLevels;
    bool afterTheEnd = false;
    for (const Playthrough::Seen& s : seen) {
        afterTheEnd = afterTheEnd || s.Name == "end movie";
        if (afterTheEnd && s.Name == "fall") loadedFalls.push_back(s.Health);
        if (s.Name == "level" && s.Level == 5) lastLevels.push_back(s.Health);
    }
    EXPECT_EQ(loadedFalls, (std::vector<std::int32_t>{100, 100, 100, 100, 100}));
    ASSERT_EQ(lastLevels.size(), 3u);
    EXPECT_EQ(lastLevels[0], HealthBeforeTheLastLevel);
    EXPECT_EQ(lastLevels[1], HealthBeforeTheLastLevel);

    // The death on the last level left "LASTGAME": from then on the title offers Continue,
    // which plays that level again.
    std::optional<SaveGame> lastGame = ReadSave(run, "LASTGAME");
    ASSERT_TRUE(lastGame);
    EXPECT_EQ(lastGame->Kind, SaveKind::LevelStart);
    EXPECT_EQ(lastGame->Level, 5);
    std::vector<bool> continues;
    for (const Playthrough::Seen& s : seen)
        if (s.Name == "title") continues.push_back(s.Continue);
    EXPECT_EQ(continues, (std::vector<bool>{false, false, false, false, false, false, true, true, true}));
    EXPECT_EQ(LinesWith(run.Out, "Loaded game LASTGAME: level 5").size(), 1u);

    // The save cut in half: choosing it after the listing loaded nothing; listed again it is
    // marked bad and cannot be chosen, while the others still load.
    EXPECT_EQ(LinesWith(run.Out, "Loaded game 4").size(), 1u);
    bool marked = false;
    for (const auto& [text, selectable] : notes.PageAfterTheCut)
        if (text.starts_with("4  (")) {
            marked = true;
            EXPECT_EQ(text, "4  (BAD)");
            EXPECT_FALSE(selectable);
        }
    EXPECT_TRUE(marked);
}

TEST(CampaignPlaythrough, NewGameThroughEveryScreenToTheEndMoviesAndItsSavesLoadedBack) {
    CampaignRun run;
    CampaignNotes notes;
    const int code = run.Run({}, CampaignPlan(run, notes));
    CheckCampaign(run, notes, code);
}

TEST(CampaignPlaythrough, TheDemosLevelsPlayToTheirEndsFromTheBetaLevelsPage) {
    CampaignRun run;
    const int code = run.Run({"--menu"}, [&](Playthrough& p) {
        p.Title = {{ActionKind::Beta, "96 Level 1"}, {ActionKind::Beta, "96 Level 3"}, {ActionKind::Beta, "96 Level 6"}, {ActionKind::Quit}};
    });
    const Playthrough& player = *run.Player;
    EXPECT_EQ(code, 0) << run.Err;
    EXPECT_TRUE(player.Failures.empty()) << player.Failures.front() << "\n" << run.Out << run.Err;
    EXPECT_EQ(player.Order(),
              (std::vector<std::string>{"title", "level 961", "title", "level 963", "title", "level 966", "title"}));
    EXPECT_EQ(run.Err.find("Unhandled exception"), std::string::npos) << run.Err;
    // Ended by their scripts, not by a death: no save is left.
    EXPECT_FALSE(ReadSave(run, "LASTGAME"));
    for (const char* level : {"961", "963", "966"})
        EXPECT_EQ(LinesWith(run.Out, std::string("Level ") + level + ":").size(), 1u) << level;
}

// On SDL's real devices (a local SDL3 and Vulkan, for example lavapipe under xvfb-run): the
// same run at a fixed step of 0.1 s on a small hidden window, a frame dumped every two seconds
// of play, each holding more than one colour (the clear colour and what its screen drew)
// unless a fade covers it or its page has nothing on it yet. Skipped where SDL3, a display or a GPU device is missing.
TEST(CampaignPlaythroughSdl, TheSameRunOnTheRealDeviceWithAFrameDumpedEveryFewSeconds) {
    // The whole run is leak-checked: the driver's and the system libraries' own blocks are kept
    // reachable or left out of the report, ours are not.
    Tests::IgnoreDriverLeaks();
    {
        std::string whyNot;
        std::unique_ptr<Engine::Window> window = Tests::TryOpenWindow(320, 240, Engine::Visibility::Hidden, whyNot);
        if (!window) GTEST_SKIP() << whyNot;
        try {
            std::unique_ptr<Engine::Render::Renderer> renderer =
                Game::Flow::SdlHost().MakeRenderer(*window, Engine::Render::GpuBackend::Vulkan);
            Tests::KeepLibrariesLoaded(); // what the driver keeps stays reachable
            renderer->Dispose();
        } catch (const Engine::InvalidOperationError& e) {
            GTEST_SKIP() << "no GPU device: " << e.what();
        }
        window->Dispose();
    }
    constexpr int Every = 20, Width = 320, Height = 240;
    CampaignRun run(CampaignRun::Device::Sdl);
    CampaignNotes notes;
    const std::filesystem::path dumps = run.User.Path() / "frames";
    const int code = run.Run({"--hidden", "--mute", "--gpu=vulkan", "--fps=10", "--size=320x240",
                              "--frames=" + dumps.string() + ",100000," + std::to_string(Every)},
                             CampaignPlan(run, notes));
    CheckCampaign(run, notes, code);

    const std::vector<std::string>& names = run.Player->FrameNames;
    int checked = 0;
    std::map<std::string, int> byScreen;
    for (std::size_t frame = 0; frame < names.size(); frame += Every) {
        const std::filesystem::path path =
            *Game::Tools::FrameDump{dumps.string(), 100000, Every}.PathOf(static_cast<std::int32_t>(frame));
        // A frame without a screen (a level loading) presents nothing to dump.
        if (names[frame].empty()) continue;
        SCOPED_TRACE(path.filename().string() + " of " + names[frame]);
        std::error_code missing;
        if (!std::filesystem::exists(path, missing)) {
            ADD_FAILURE() << "not written";
            continue;
        }
        const Tests::Shot shot{Engine::ReadAllBytes(path), Width};
        ASSERT_EQ(shot.Bytes.size(), 54u + 4u * Width * Height);
        std::set<std::array<int, 3>> colours;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) colours.insert(shot.At(x, y));
        // A fade may cover the whole picture in one colour, and the score page starts empty;
        // else the clear colour is not all.
        if (!names[frame].ends_with(" quiet")) {
            EXPECT_GE(colours.size(), 2u);
        }
        ++checked;
        ++byScreen[names[frame].substr(0, names[frame].find(" quiet"))];
    }
    // The screens that last for seconds, each dumped at least once.
    for (const char* screen : {"title", "fall", "level", "end movie"}) EXPECT_GT(byScreen[screen], 0) << screen;
    EXPECT_GT(checked, 20);
}

} // namespace
