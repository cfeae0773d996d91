// The large scripted level walked for three minutes of play, and the level play screen's
// answers to a cut-short level file and a damaged quick save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/AtomicFile.h"
#include "formats/CaseInsensitivePath.h"
#include "game/flow/Event.h"
#include "game/flow/SaveGames.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ObjectBehaviors.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelRun.h"
#include "tests/game/play/PlayScreen.h"

using namespace Qel;
using Engine::Key;
using Engine::MenuKey;
using Engine::Vector3;
using Game::Flow::Event;
using Tests::CaptureOutput;
using Tests::LevelRun;
using Tests::SyntheticGameSize;

namespace {

// The short part of the soak that runs with the other tests: 30 seconds of play time. Three
// minutes (10,800 steps) took over three minutes in the sanitizer build; the whole half hour
// is bench/LevelSoak.cpp.
constexpr std::int64_t ShortSoak = 1800;

} // namespace

TEST(LevelSoak, TheLargeLevelOnTheWaypointRouteRunsWithoutAProblem) {
    LevelRun run(SyntheticGameSize::Scripted(true));
    CaptureOutput out;
    run.Start();
    EXPECT_EQ(run.Patrol(ShortSoak), Event::None);
    EXPECT_EQ(run.Steps, ShortSoak);
    auto& runtime = *run.Screen->Runtime;
    EXPECT_EQ(runtime.CurrentArena.rfind("ROOM", 0) == 0 || runtime.CurrentArena.rfind("HALL", 0) == 0, true)
        << runtime.CurrentArena;
    EXPECT_GE(run.Screen->Soak->Visited.size(), 3u) << "ROOM1, HALL1 and ROOM2";
    EXPECT_FALSE(out.Has("Soak problem")) << out.Text().substr(0, 3000);
    EXPECT_FALSE(out.Has("Unimplemented")) << out.Text().substr(0, 3000);
    std::cerr << "After " << run.Steps << " steps: " << runtime.Objects.size() << " objects in play, "
              << run.DeadObjects() << " dead objects kept (" << run.DeadObjectBytes() << " bytes), heals "
              << run.Screen->Soak->Heals << "\n";
}

TEST(LevelSoak, AnOpenDoorShowsTheArenaBehindItFromEitherSide) {
    LevelRun run;
    CaptureOutput out;
    // Every step: whether a door in play stands open (not shut) and whether one of them shows
    // an arena that is not drawn, and the longest run of such steps. A door opens after its
    // tick has taken the live arenas, so the arena it shows is drawn from the next tick on.
    int open = 0, undrawn = 0, longest = 0;
    std::string first;
    run.Observer = [&](LevelRun& r) {
        const auto& runtime = *r.Screen->Runtime;
        const auto& live = runtime.LiveArenas;
        bool shows = false;
        for (const auto* door : runtime.Objects) {
            if (door->Dead || !door->Visible || (door->Flags & Game::Objects::QelObject::FlagDoor) == 0) continue;
            if ((door->DoorState & Game::Scripts::ObjectBehaviors::DoorClosed) != 0) continue;
            ++open;
            if (std::find(live.begin(), live.end(), door->Connects) != live.end()) continue;
            shows = true;
            if (first.empty())
                first = "step " + std::to_string(r.Steps) + ": in " + runtime.CurrentArena + " at x " +
                        std::to_string(r.Position().X) + ", " + door->Arena + " to " + door->Connects;
        }
        undrawn = shows ? undrawn + 1 : 0;
        longest = std::max(longest, undrawn);
    };
    run.Start();
    run.Run(30);
    // Up to the door and a second before it, into the corridor, back to the door and away.
    for (const Vector3 stop : {Vector3{38, 20, 0}, Vector3{50, 20, 0}, Vector3{38, 20, 0}, Vector3{16, 20, 0}}) {
        EXPECT_TRUE(run.WalkTo(stop, 1)) << stop.X;
        run.Run(60);
    }
    EXPECT_GT(open, 100) << "the door opened on both ways";
    EXPECT_LE(longest, 2) << "one tick of two steps at most; the first " << first;
    EXPECT_FALSE(out.Has("Soak problem")) << out.Text().substr(0, 3000);
}

TEST(LevelSoak, TheLevelsEndLiftingThePlayerIsNoProblem) {
    // Started in ROOM2's end box: the level program ends the level at once, and its end set
    // piece lifts him above every arena while he stays frozen as he stood.
    LevelRun run;
    const Vector3 box = (Tests::SyntheticGame::EndLow + Tests::SyntheticGame::EndHigh) * 0.5f;
    run.Teleport = Game::Tools::TeleportTarget{"ROOM2", {box.X, box.Y, 0}};
    CaptureOutput out;
    run.Start();
    float highest = 0;
    run.Observer = [&](LevelRun& r) { highest = std::max(highest, r.Position().Z); };
    EXPECT_EQ(run.Run(60 * 30), Event::LevelEnded) << out.Text().substr(0, 3000);
    EXPECT_NE(run.Screen->Runtime->SetPiece, nullptr);
    EXPECT_GT(highest, 100.0f) << "lifted above the arena";
    EXPECT_FALSE(out.Has("Soak problem")) << out.Text().substr(0, 3000);
    EXPECT_FALSE(out.Has("Soak note")) << out.Text().substr(0, 3000);
}

TEST(LevelSoak, ACutShortLevelProgramOrArenaFileFailsTheScreenWithTheReadersErrorNamingIt) {
    for (const char* file : {"TRAVERSE/LEVEL7/LEVEL7.CMI", "TRAVERSE/LEVEL7/LEVEL7O.MTO"}) {
        SCOPED_TRACE(file);
        LevelRun run;
        const std::string path = Formats::CaseInsensitivePath::Resolve(run.Game.Root().string(), file);
        const std::vector<std::uint8_t> whole = Engine::ReadAllBytes(path);
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        Engine::WriteFileAtomic(path, cut);
        std::string error;
        try {
            run.Start();
        } catch (const std::out_of_range& e) {
            error = e.what(); // the reader's read past the end
        }
        EXPECT_EQ(error.rfind(std::string(file) + ": Read of ", 0), 0u) << error;
        EXPECT_EQ(run.Screen, nullptr);
        EXPECT_FALSE(run.Engine.Window.MouseCaptured());
        // Nothing of it is left: the intact level plays on the same engine objects.
        Engine::WriteFileAtomic(path, whole);
        run.Start();
        EXPECT_EQ(run.Run(30), Event::None);
    }
}

TEST(LevelSoak, ADamagedQuickSaveIsRefusedAndTheLevelPlaysFromItsStart) {
    LevelRun run;
    run.Start();
    run.Run(30);
    run.WalkTo({14, 20, 0}, 0.5f);
    run.Press(Key::QuickSave);
    run.Step();
    run.Press(MenuKey::Accept);
    run.Step();
    const auto saves = Game::Flow::SaveGames::In(run.User.Path());
    ASSERT_TRUE(run.State.QuickSlot);
    const auto path = saves.PathOf(*run.State.QuickSlot);
    ASSERT_TRUE(std::filesystem::exists(path));

    // The snapshot inside the save is damaged: its objects are no list.
    nlohmann::ordered_json save;
    {
        std::ifstream in(path);
        save = nlohmann::ordered_json::parse(in);
    }
    save["snapshot"]["level"]["objects"] = "none";
    {
        std::ofstream outFile(path, std::ios::trunc);
        outFile << save.dump();
    }
    run.Press(Key::QuickLoad);
    EXPECT_EQ(run.Step(), Event::Play);

    CaptureOutput out;
    run.Screen.reset();
    run.Screen = std::make_unique<Game::Play::Viewer>(*run.Ui, run.Options(), run.State, run.Progress);
    EXPECT_TRUE(out.Has("Save could not be loaded\n")) << out.Text();
    EXPECT_FALSE(out.Has("restored hash"));
    auto& screen = *run.Screen;
    EXPECT_EQ(screen.Vuzo->Position, (screen.Level->Dti.StartPosition + Vector3{0, 0, 3}));
    EXPECT_TRUE(screen.Vuzo->Inventory.Slots().empty()) << "the grenades picked up before the save are not back";
    EXPECT_EQ(run.Run(60), Event::None);
    EXPECT_EQ(screen.Runtime->CurrentArena, "ROOM1");
}
