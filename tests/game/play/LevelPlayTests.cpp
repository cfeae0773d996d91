// The scripted synthetic level played end to end on the level play screen, headless: the
// player walks, picks up, throws a grenade, rides the walker, is lifted by the fan, saves and
// loads mid-level, shoots the enemy and the wall and walks into the end of the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/flow/Event.h"
#include "game/play/Viewer.h"
#include "game/play/player/Inventory.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/GameStats.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/TriangleGroups.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelRun.h"
#include "tests/game/play/PlayScreen.h"

using namespace Qel;
using Engine::Key;
using Engine::MenuKey;
using Engine::Vector3;
using Game::Flow::Event;
using Game::Objects::QelObject;
using Tests::CaptureOutput;
using Tests::LevelRun;
using Tests::SyntheticGame;

namespace {

QelObject* Live(const Game::Scripts::ScriptRuntime& runtime, const std::string& type) {
    for (QelObject* o : runtime.Objects)
        if (!o->Dead && o->TypeName == type) return o;
    return nullptr;
}

// ROOM2's south wall (group 1) is hidden.
bool WallHidden(const Game::Play::Viewer& screen) {
    const auto& groups = screen.Groups->Groups;
    return groups.contains("ROOM2") && groups.at("ROOM2").contains(1) &&
           (groups.at("ROOM2").at(1).Flags & Game::Level::TriangleGroups::Hidden) != 0;
}

// What one play of the level showed.
struct Play {
    std::vector<std::string> Captures; // the snapshot at every 600th step where one can be taken
    std::string Saved, Restored;       // the hash lines of the quick save and the quick load
    std::string Log;
    Event End = Event::None;
    std::int64_t Steps = 0;
    int Every600 = 0;              // the 600th steps met
    float FanTop = 0;              // the highest the fan lifted the player
    bool Mounted = false;          // he rode the walker
    bool Grenades = false, Rounds = false, Healed = false, Threw = false;
    bool EnemySeen = false, EnemyFired = false, Debris = false, Shattered = false;
    bool SaveTaken = false;
    Game::Scripts::GameStats Stats;
};

// Faces the point, holding the chain gun's trigger, for up to `steps` steps or until `done`.
template <class Done> void FireAt(LevelRun& run, Vector3 (*where)(LevelRun&), Done done, int steps) {
    run.Keys.Hold(Key::Fire);
    for (int i = 0; i < steps && !done(run); ++i) {
        const Vector3 p = run.Position(), t = where(run);
        const float heading = std::atan2(t.Y - p.Y, t.X - p.X) * 180.0f / 3.1415927f;
        float turn = std::fmod(heading - run.Yaw(), 360.0f);
        if (turn < -180) turn += 360;
        if (turn >= 180) turn -= 360;
        run.Keys.Release(Key::TurnLeft);
        run.Keys.Release(Key::TurnRight);
        if (turn > 3) run.Keys.Hold(Key::TurnLeft);
        if (turn < -3) run.Keys.Hold(Key::TurnRight);
        if (run.Step() != Event::None) break;
    }
    run.Keys.ReleaseAll();
}

Play PlayThrough() {
    Play play;
    LevelRun run;
    CaptureOutput out;
    run.Observer = [&](LevelRun& r) {
        auto& runtime = *r.Screen->Runtime;
        if (r.Steps % 600 == 0 && runtime.CanSnapshot()) play.Captures.push_back(runtime.Capture());
        if (r.Steps % 600 == 0) ++play.Every600;
        if (runtime.CurrentArena == "ROOM1") play.FanTop = std::max(play.FanTop, r.Position().Z);
        if (runtime.Rides.Ridden() && runtime.Rides.Ridden()->TypeName == SyntheticGame::WalkerType) play.Mounted = true;
        if (Live(runtime, "BOLT")) play.EnemyFired = true;
        if (!runtime.Debris.Pieces.empty() && runtime.CurrentArena == "ROOM2") play.Debris = true;
    };
    run.Start();
    auto* screen = run.Screen.get();
    run.Run(30);
    const auto& inventory = [&]() -> const Game::Player::Inventory& { return run.Screen->Vuzo->Inventory; };

    // The pickups of ROOM1.
    run.WalkTo(SyntheticGame::GrenadesAt, 0.5f);
    run.WalkTo(SyntheticGame::RoundsAt, 0.5f);
    run.Run(4);
    for (const auto& slot : inventory().Slots())
        if (slot.Item == Game::Player::Inventory::Item::Grenade && slot.Count > 0) play.Grenades = true;
    play.Rounds = inventory().AmmoOf(1) > 0;
    run.WalkTo({22, 16, 0}, 1);
    run.Screen->Vuzo->Health = 60;
    run.WalkTo({20, 6, 0}, 0.5f);
    run.Run(4);
    play.Healed = run.Screen->Vuzo->Health == 70;

    // A grenade thrown east, then the walker: ridden east until it stops being rideable.
    run.Face(0);
    const auto grenades = [&] {
        for (const auto& slot : inventory().Slots())
            if (slot.Item == Game::Player::Inventory::Item::Grenade) return slot.Count;
        return 0;
    };
    const int before = grenades();
    run.Press(Key::UseItem);
    run.Step();
    run.Run(120);
    play.Threw = grenades() < before;
    run.WalkTo({20, 22, 0}, 1);
    run.WalkTo(SyntheticGame::WalkerAt, 0.5f, 300);
    run.Face(0);
    run.WalkTo({26, 27, 0}, 1, 400);
    run.Run(90);

    // The fan.
    run.WalkTo((SyntheticGame::FanLow + SyntheticGame::FanHigh) * 0.5f, 0.5f);
    run.Run(90);
    run.WalkTo({24, 20, 0}, 1);
    run.Run(60);

    // The quick save half way; the level plays on a little, then the save is loaded into a
    // fresh screen.
    run.Press(Key::QuickSave);
    run.Step();
    play.Saved = out.After("snapshot hash ");
    run.Press(MenuKey::Accept);
    run.Step();
    play.SaveTaken = out.Has("Game saved\n");
    run.WalkTo({32, 20, 0}, 1);
    run.Press(Key::QuickLoad);
    run.Step();
    if (run.Last == Event::Play) {
        CaptureOutput loading;
        run.Screen.reset();
        {
            // Start swallows the load lines: take them here.
            Game::Play::ViewerOptions options = run.Options();
            run.Screen = std::make_unique<Game::Play::Viewer>(*run.Ui, options, run.State, run.Progress);
        }
        play.Restored = loading.After("restored hash ");
    }
    screen = run.Screen.get();

    // Through the door and the corridor into ROOM2.
    run.WalkTo({38, 20, 0}, 1);
    run.WalkTo({50, 20, 0}, 1);
    run.WalkTo({60, 20, 0}, 1);

    // The enemy: it sees him; shoot it dead.
    auto enemy = [](LevelRun& r) {
        const QelObject* o = Live(*r.Screen->Runtime, SyntheticGame::EnemyType);
        return o ? o->Position : r.Position() + Vector3{1, 0, 0};
    };
    for (int i = 0; i < 300 && !play.EnemySeen; ++i) {
        const QelObject* o = Live(*screen->Runtime, SyntheticGame::EnemyType);
        play.EnemySeen = o && o->MoveCommand == 43;
        run.Step();
    }
    FireAt(run, enemy, [](LevelRun& r) { return !Live(*r.Screen->Runtime, SyntheticGame::EnemyType); }, 900);
    run.Run(30);

    // The south wall under the chain gun.
    run.WalkTo({90, 20, 0}, 1);
    run.Face(270);
    auto wall = [](LevelRun& r) { return Vector3{r.Position().X, -10, 0}; };
    FireAt(run, wall, [](LevelRun& r) { return WallHidden(*r.Screen); }, 120);
    play.Shattered = WallHidden(*screen);

    // The end of the level.
    play.Stats = screen->Runtime->Stats;
    run.WalkTo((SyntheticGame::EndLow + SyntheticGame::EndHigh) * 0.5f, 1);
    if (run.Last == Event::None) run.Run(3000);
    play.End = run.Last;
    play.Steps = run.Steps;
    play.Log = out.Text();
    return play;
}

} // namespace

TEST(LevelPlay, TheScriptedLevelPlaysToItsEndAndTheSameKeysPlayItAgain) {
    const Play play = PlayThrough();
    const std::string log = play.Log.substr(0, 4000);
    EXPECT_TRUE(play.Grenades) << log;
    EXPECT_TRUE(play.Rounds);
    EXPECT_TRUE(play.Healed);
    EXPECT_TRUE(play.Threw);
    EXPECT_TRUE(play.Mounted);
    EXPECT_GT(play.FanTop, 2.0f);
    EXPECT_TRUE(play.SaveTaken) << log;
    ASSERT_GT(play.Saved.size(), 16u) << log;
    EXPECT_EQ(play.Restored, play.Saved);
    EXPECT_TRUE(play.EnemySeen);
    EXPECT_TRUE(play.EnemyFired);
    EXPECT_TRUE(play.Debris);
    EXPECT_TRUE(play.Shattered);
    EXPECT_EQ(play.End, Event::LevelEnded) << play.Steps;
    EXPECT_GT(play.Stats.Shots, 0);
    EXPECT_GT(play.Stats.ShotHits, 0);
    EXPECT_GE(play.Stats.Kills, 1);
    EXPECT_EQ(play.Stats.Enemies, 2) << "the enemy and the walker";
    EXPECT_GE(play.Captures.size(), 3u) << play.Every600;
    // The same seed and keys: the same level state at every 600th step.
    const Play again = PlayThrough();
    EXPECT_EQ(again.Steps, play.Steps);
    ASSERT_EQ(again.Captures.size(), play.Captures.size());
    for (std::size_t i = 0; i < play.Captures.size(); ++i) EXPECT_EQ(again.Captures[i], play.Captures[i]) << i;
    std::cerr << "steps " << play.Steps << " captures " << play.Captures.size() << " shots " << play.Stats.Shots
              << " hits " << play.Stats.ShotHits << " kills " << play.Stats.Kills << " fan " << play.FanTop << "\n";
}
