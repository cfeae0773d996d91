// The console's command set on the real game side (menu context over the synthetic data,
// campaign state, settings in a temporary user folder), with the level side either a
// recording fake or the level commands of a loaded play layout.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/BetaDemo.h"
#include "game/flow/GameState.h"
#include "game/flow/Program.h"
#include "game/flow/SaveGames.h"
#include "game/flow/ScreenFactories.h"
#include "game/menu/Ui.h"
#include "game/scripts/GameStats.h"
#include "game/tools/CommandRegistry.h"
#include "game/tools/ConsoleCommands.h"
#include "game/tools/GameCommands.h"
#include "game/tools/LevelCommands.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Tests {
namespace {

using namespace Game::Tools;
using Game::Flow::Event;

// A level side that records what it is asked and answers as the test sets it up.
struct FakeLevel final : ILevelTarget {
    // Where always reports this placement, so every teleport reply below prints it whatever was
    // asked.
    Placement Place{3, "CITY1", {12.5f, -3.25f, 40}, 90};
    bool TeleportWorks = true;
    // Holds the last teleport request; empty means the level was never asked.
    std::optional<std::pair<std::string, std::optional<Engine::Vector3>>> Teleported;
    // Give records every name it is asked for but accepts only these two.
    std::set<std::string> Takeable{"SW_GATT", "SW_H150"};
    std::vector<std::string> Given;
    std::int32_t Enemies = 3;
    std::optional<std::string> Snap; // none: the level cannot be captured (a cutscene runs)
    // -1 shows that SetHealth was never called.
    std::int32_t HealthSet = -1;
    bool SaveWorks = true;
    std::vector<std::string> Saved;
    // Each stays empty until its switch is set while in a level.
    std::optional<bool> God, Noclip, OneHit;
    std::optional<Game::Flow::Difficulty> DifficultySet;
    // ModLines returns these lines, which the mods reply adds after its folder line.
    std::vector<std::string> Lines{"mods: none"};

    Placement Where() const override { return Place; }
    bool Teleport(const std::string& arena, std::optional<Engine::Vector3> position) override {
        Teleported.emplace(arena, position);
        return TeleportWorks;
    }
    bool Give(const std::string& name) override {
        Given.push_back(name);
        return Takeable.contains(name);
    }
    std::int32_t KillEnemies() override { return Enemies; }
    std::optional<std::string> Snapshot() override { return Snap; }
    void SetHealth(std::int32_t health) override { HealthSet = health; }
    bool Save(const std::string& slot) override {
        Saved.push_back(slot);
        return SaveWorks;
    }
    void SetGod(bool on) override { God = on; }
    void SetNoclip(bool on) override { Noclip = on; }
    void SetOneHit(bool on) override { OneHit = on; }
    void SetDifficulty(Game::Flow::Difficulty d) override { DifficultySet = d; }
    std::vector<std::string> ModLines() const override { return Lines; }
};

struct Console {
    // One data folder for every console of the run: the menu context only reads it.
    static const SyntheticGame& Data() {
        static const SyntheticGame game;
        return game;
    }
    TempDir User;
    NullRenderer Engine;
    ::Qel::Engine::Input Input;
    Game::Flow::Settings Settings;
    std::unique_ptr<Game::Menu::Ui> Ui;
    Game::Flow::GameState State;
    FakeLevel Fake;
    // Null means not in a level. GameCommands reads the level through the getter lambda, so once
    // InLevel is called, later commands reach the fake.
    ILevelTarget* Level = nullptr; // what the level getter gives
    std::unique_ptr<GameCommands> Commands;
    CommandRegistry Registry;

    Console() {
        // The Ui is built first because GameCommands is given *Ui. Register then adds the console
        // commands, each acting through Commands.
        Ui = std::make_unique<Game::Menu::Ui>(Formats::QelData{Data().Root().string()}, Engine.Window,
                                              *Engine.Renderer, Engine.Audio, Input, Settings, User.Path());
        Commands = std::make_unique<GameCommands>(*Ui, State, [this] { return Level; });
        ConsoleCommands::Register(Registry, *Commands);
    }
    void InLevel() { Level = &Fake; }
    // The reply lines of the line, joined by "\n".
    std::string Run(const std::string& line) {
        std::string text;
        // Reply lines are joined by "\n" with none before the first, so a row can compare a
        // multi-line reply as one string.
        for (const std::string& l : Registry.Run(line)) text += (text.empty() ? "" : "\n") + l;
        return text;
    }
};

// Registration order is kept, and Find resolves the alias TP, in any case, to teleport.
TEST(ConsoleCommands, RegistersTheNineteenCommandsInOrder) {
    Console c;
    std::vector<std::string> names;
    for (const Command& command : c.Registry.Commands()) names.push_back(command.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"map", "teleport", "pos", "noclip", "god", "onehit", "give", "health",
                                               "kill", "save", "load", "difficulty", "look", "aa", "stereo",
                                               "timescale", "fps", "mods", "quit"}));
    ASSERT_NE(c.Registry.Find("TP"), nullptr);
    EXPECT_EQ(c.Registry.Find("tp")->Name, "teleport");
}

// One line on the console: the reply, and a check of what it did.
struct ConsoleCommandsRow {
    // InLevel points the console at the fake. Setup runs before the line and Check after it; both
    // may be empty.
    const char* Line;
    bool InLevel;
    const char* Reply;
    std::function<void(Console&)> Check = {};
    std::function<void(Console&)> Setup = {};
};

TEST(ConsoleCommands, RepliesAndEffectsOfEachCommand) {
    using Game::Flow::Difficulty;
    using Game::Flow::Graphics;
    // tp with two or four numbers, a NaN, or no words answers this usage and teleports nothing.
    // Outside a level, every tp answers "Not in a level" first.
    const std::string tpUsage = "Usage: tp <x y z | arena [x y z]>";
    // timescale accepts only a number above 0 and up to 10, written with a point. So 0, 11, NaN
    // and "1,5" all answer this usage and leave TimeScale at 1.
    const std::string timeUsage = "Usage: timescale <x> (0 to 10)";
    // Setting Beta makes level 963 loadable, while 962 still is not.
    const auto withBeta = [](Console& c) { c.Ui->Beta = Formats::BetaDemo{}; };
    // Used by rows that must queue nothing, such as a level that does not exist or a save that
    // cannot be found.
    const auto noEvent = [](Console& c) { EXPECT_EQ(c.Commands->PendingEvent, Event::None); };
    // Give all asks the level for every name in GiveList and counts what it accepted, 2 here. A
    // name that is not a pickup never reaches the level, while SW_HOME does and is refused. A
    // health below 0, or one that is not a number, is rejected before SetHealth.
    const std::vector<ConsoleCommandsRow> rows{
        // map
        {"map 3", false, "Loading level 3",
         [](Console& c) {
             // Level 3 alone leaves no start arena and queues Play. The old snapshot and carry
             // from the setup do not stop the load.
             EXPECT_EQ(c.State.Level, 3);
             EXPECT_FALSE(c.State.StartArena.has_value());
             EXPECT_EQ(c.Commands->PendingEvent, Event::Play);
         },
         [](Console& c) {
             // Leftover state from earlier play, set up before the command runs.
             c.State.Snapshot = "old";
             c.State.Carry = Game::Flow::FallCarry{};
         }},
        {"map 3 city2", false, "Loading level 3 CITY2",
         [](Console& c) {
             // The arena word is upper-cased. This row has no setup, so there is no snapshot or
             // carry either way.
             EXPECT_EQ(c.State.StartArena, std::optional<std::string>("CITY2"));
             EXPECT_FALSE(c.State.Snapshot.has_value());
             EXPECT_FALSE(c.State.Carry.has_value());
         }},
        {"map 9", false, "No level 9", noEvent},
        {"map 961", false, "No level 961", noEvent},
        {"map 963", false, "No level 963", noEvent},
        {"map 963", false, "Loading level 963", [](Console& c) { EXPECT_EQ(c.State.Level, 963); }, withBeta},
        {"map 962", false, "No level 962", noEvent, withBeta},
        {"map", false, "Usage: map <level> [arena]", noEvent},
        {"map x", false, "Usage: map <level> [arena]", noEvent},
        // teleport
        {"tp 1 2 3", false, "Not in a level"},
        {"tp", false, "Not in a level"},
        {"tp city2", false, "Not in a level"},
        {"tp 1 2", true, tpUsage.c_str(), [](Console& c) { EXPECT_FALSE(c.Fake.Teleported); }},
        {"tp 1 2 3 4", true, tpUsage.c_str(), [](Console& c) { EXPECT_FALSE(c.Fake.Teleported); }},
        {"tp", true, tpUsage.c_str()},
        {"tp nan 0 0", true, tpUsage.c_str(), [](Console& c) { EXPECT_FALSE(c.Fake.Teleported); }},
        {"tp 100,200,50", true, "level 3 arena CITY1 at 12.50 -3.25 40.00 yaw 90",
         [](Console& c) {
             // Commas separate the numbers as spaces do. An empty arena asks the level to find one
             // by position, and the reply is Where, here the fake's fixed placement.
             ASSERT_TRUE(c.Fake.Teleported);
             EXPECT_EQ(c.Fake.Teleported->first, "");
             EXPECT_EQ(c.Fake.Teleported->second, (Engine::Vector3{100, 200, 50}));
         }},
        {"tp city2", true, "level 3 arena CITY1 at 12.50 -3.25 40.00 yaw 90",
         [](Console& c) {
             // An arena alone is upper-cased and sent with no position.
             ASSERT_TRUE(c.Fake.Teleported);
             EXPECT_EQ(c.Fake.Teleported->first, "CITY2");
             EXPECT_FALSE(c.Fake.Teleported->second.has_value());
         }},
        {"teleport city2 1, 2, 3", true, "level 3 arena CITY1 at 12.50 -3.25 40.00 yaw 90",
         [](Console& c) { EXPECT_EQ(c.Fake.Teleported->second, (Engine::Vector3{1, 2, 3})); }},
        {"tp nowhere", true, "No arena NOWHERE", {}, [](Console& c) { c.Fake.TeleportWorks = false; }},
        // pos
        {"pos", false, "Not in a level"},
        {"pos", true,
         "level 3 arena CITY1 at 12.50 -3.25 40.00 yaw 90\n"
         "--level=3 --at=12.50,-3.25,40.00,90\n"
         "--level=3 --teleport=CITY1,12.50,-3.25,40.00\n"
         "--level=3 --console=\"tp CITY1 12.50 -3.25 40.00\""},
        // give, health, kill, save
        {"give all", false, "Not in a level"},
        {"give all", true, "Took 2 pickups",
         [](Console& c) { EXPECT_EQ(c.Fake.Given.size(), ConsoleCommands::GiveList.size()); }},
        {"give apple", true, "Not a pickup: APPLE", [](Console& c) { EXPECT_TRUE(c.Fake.Given.empty()); }},
        {"give sw_gatt", true, "Took SW_GATT"},
        {"give SW_HOME", true, "Can't take SW_HOME"},
        {"give", true, "Usage: give <all | SW_...>"},
        {"health -1", true, "Usage: health <n>", [](Console& c) { EXPECT_EQ(c.Fake.HealthSet, -1); }},
        {"health x", true, "Usage: health <n>"},
        {"health 500", true, "health 500", [](Console& c) { EXPECT_EQ(c.Fake.HealthSet, 500); }},
        {"health x", false, "Not in a level"},
        {"kill", true, "Killed 3 enemies"},
        {"kill", false, "Not in a level"},
        {"save slot1", true, "Saved slot1",
         [](Console& c) { EXPECT_EQ(c.Fake.Saved, (std::vector<std::string>{"slot1"})); }},
        {"save ../x", true, "Can't save now", {}, [](Console& c) { c.Fake.SaveWorks = false; }},
        {"save", true, "Usage: save <slot>"},
        // load
        {"load nothing", false, "No saved game nothing", noEvent},
        {"load", false, "Usage: load <slot>"},
        // difficulty, look, aa, stereo
        {"difficulty HARD", true, "difficulty hard",
         [](Console& c) {
             // Names ignore case. The setting is stored and, in a level, also passed to the level.
             // Outside a level "2" means hard and "0" easy, while "3" is rejected and leaves
             // Normal.
             EXPECT_EQ(c.Settings.difficulty, Difficulty::Hard);
             EXPECT_EQ(c.Fake.DifficultySet, Difficulty::Hard);
         }},
        {"difficulty 2", false, "difficulty hard", [](Console& c) { EXPECT_EQ(c.Settings.difficulty, Difficulty::Hard); }},
        {"difficulty 0", false, "difficulty easy"},
        {"difficulty 3", false, "Usage: difficulty <easy|normal|hard>",
         [](Console& c) { EXPECT_EQ(c.Settings.difficulty, Difficulty::Normal); }},
        {"look enhanced", true, "look enhanced from the next level",
         [](Console& c) {
             // With no snapshot to take (Snap is empty), the look is stored for the next level and
             // nothing is queued.
             EXPECT_EQ(c.Settings.graphics, Graphics::Enhanced);
             EXPECT_EQ(c.Commands->PendingEvent, Event::None);
         }},
        {"look ENHANCED", true, "look enhanced",
         [](Console& c) {
             // With a snapshot, the current level 3 is reloaded from it at once by queuing Play.
             EXPECT_EQ(c.State.Level, 3);
             EXPECT_EQ(c.State.Snapshot, std::optional<std::string>("SNAP"));
             EXPECT_EQ(c.Commands->PendingEvent, Event::Play);
         },
         [](Console& c) { c.Fake.Snap = "SNAP"; }},
        {"look 1", false, "look enhanced from the next level"},
        {"look sepia", false, "Usage: look <original|enhanced>"},
        {"aa 2X", false, "aa 2x",
         [](Console& c) { EXPECT_EQ(c.Settings.antialiasing, Engine::Render::AntiAliasing::X2); }},
        {"aa 8x", false, "Usage: aa <off|2x|4x>",
         [](Console& c) { EXPECT_EQ(c.Settings.antialiasing, Engine::Render::AntiAliasing::Off); }},
        {"stereo sbs 0.5 99999", false, "stereo sbs",
         [](Console& c) {
             // A convergence of 99999 is cut down to 4000; the separation of 0.5 is kept.
             EXPECT_EQ(c.Settings.stereo, Engine::Render::Stereo::Sbs);
             EXPECT_EQ(c.Settings.stereo_separation, 0.5f);
             EXPECT_EQ(c.Settings.stereo_convergence, 4000);
         }},
        {"stereo sbs 0.5 NaN", false,
         "Usage: stereo <off|sbs|sbsfull|crossview|int|intr|tab|tabr|vr> [separation] [convergence]",
         [](Console& c) {
             // A NaN rejects the whole command, so stereo stays Off and convergence stays at 10.
             EXPECT_EQ(c.Settings.stereo, Engine::Render::Stereo::Off);
             EXPECT_EQ(c.Settings.stereo_convergence, 10);
         }},
        {"stereo wobble", false,
         "Usage: stereo <off|sbs|sbsfull|crossview|int|intr|tab|tabr|vr> [separation] [convergence]"},
        // timescale, fps, quit
        {"timescale 0", false, timeUsage.c_str(), [](Console& c) { EXPECT_EQ(c.Commands->TimeScale, 1); }},
        {"timescale 11", false, timeUsage.c_str()},
        {"timescale NaN", false, timeUsage.c_str(), [](Console& c) { EXPECT_EQ(c.Commands->TimeScale, 1); }},
        {"timescale 1,5", false, timeUsage.c_str()},
        {"timescale 10", false, "timescale 10", [](Console& c) { EXPECT_EQ(c.Commands->TimeScale, 10); }},
        {"timescale 0.5", false, "timescale 0.5", [](Console& c) { EXPECT_EQ(c.Commands->TimeScale, 0.5f); }},
        {"fps", false, "overlay on", [](Console& c) { EXPECT_EQ(c.Ui->Dev.Overlay, Switch::On); }},
        {"quit", false, "", [](Console& c) { EXPECT_EQ(c.Commands->PendingEvent, Event::Quit); }},
        {"map 3; quit", false, "Loading level 3", [](Console& c) { EXPECT_EQ(c.Commands->PendingEvent, Event::Quit); }},
        // mods
        {"mods", false, "No mods in mods/"},
        {"mods", true, "No mods in mods/\nmods: none"},
    };
    for (const ConsoleCommandsRow& row : rows) {
        // The trace names the line in any failure from this row.
        SCOPED_TRACE(row.Line);
        Console c;
        if (row.InLevel) c.InLevel();
        // Setup comes first so that it can change the fake or the state the command reads.
        if (row.Setup) row.Setup(c);
        EXPECT_EQ(c.Run(row.Line), row.Reply);
        if (row.Check) row.Check(c);
    }
}

// Out of a level, each switch flips the stored Dev value and says it takes effect from the next
// level. In a level it also goes to the fake at once, and the stored value follows, so two onehits
// leave both off.
TEST(ConsoleCommands, TheSwitchesHoldForLaterLevelsAndActAtOnceInALevel) {
    Console c;
    EXPECT_EQ(c.Run("god"), "god on from the next level");
    EXPECT_EQ(c.Ui->Dev.God, Switch::On);
    EXPECT_EQ(c.Run("god"), "god off from the next level");
    EXPECT_EQ(c.Ui->Dev.God, Switch::Off);
    c.InLevel();
    EXPECT_EQ(c.Run("god"), "god on");
    EXPECT_EQ(c.Fake.God, true);
    EXPECT_EQ(c.Run("noclip"), "noclip on");
    EXPECT_EQ(c.Fake.Noclip, true);
    EXPECT_EQ(c.Run("onehit; onehit"), "onehit on\nonehit off");
    EXPECT_EQ(c.Fake.OneHit, false);
    EXPECT_EQ(c.Ui->Dev.OneHit, Switch::Off);
}

TEST(ConsoleCommands, LoadQueuesTheBriefingBeforeALevelAndElseThePlay) {
    // The save kind decides what is queued: a save made before a level queues the briefing, and
    // one made at a level start queues play.
    for (const auto& [kind, event] : {std::pair{Game::Flow::SaveKind::BeforeLevel, Event::Briefing},
                                      std::pair{Game::Flow::SaveKind::LevelStart, Event::Play}}) {
        Console c;
        Game::Flow::SaveGame save;
        save.Kind = kind;
        save.Level = 4;
        // load reads the saved game written here under "mine" in the user folder.
        ASSERT_TRUE(Game::Flow::SaveGames::In(c.User.Path()).Write("mine", save));
        EXPECT_EQ(c.Run("load mine"), "Loading mine");
        EXPECT_EQ(c.State.Level, 4);
        EXPECT_EQ(c.Commands->PendingEvent, event);
    }
}

// Each subfolder of mods/ in the user folder counts as a mod. sky, with no setting, shows as on
// with priority 0, while water shows as off because the settings say so.
TEST(ConsoleCommands, ModsListsEachModWithItsSwitchAndPriority) {
    Console c;
    std::filesystem::create_directories(c.User.Path() / "mods" / "sky");
    std::filesystem::create_directories(c.User.Path() / "mods" / "water");
    c.Settings.mod.set("water", Game::Mods::ModState::Off);
    const std::string reply = c.Run("mods");
    EXPECT_NE(reply.find("(sky) on, priority 0"), std::string::npos) << reply;
    EXPECT_NE(reply.find("(water) off, priority 0"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("No mods"), std::string::npos);
}

// The level side on the play layout: ROOM1, HALL1, ROOM2 and the side corridor XROOM1.
TEST(LevelCommands, WhereTeleportAndKillEnemiesOnALoadedLevel) {
    // The real level commands run on a started play layout, with the player placed in ROOM1 at
    // (20, 20, 1), yaw 45.
    PlayRuntime r;
    Game::Scripts::ScriptRuntime& runtime = r.Start();
    LevelCommands level(r.Play.Level, r.Player, runtime, r.Play.Space, {}, Game::Mods::ModReport{});
    runtime.TeleportVuzo("ROOM1", {20, 20, 1}, 45);

    Placement where = level.Where();
    EXPECT_EQ(where, (Placement{r.Play.Level.Level, "ROOM1", {20, 20, 1}, 45}));

    // A position finds the arena whose box holds it; one outside every box keeps the current
    // arena; an arena that the level does not have refuses.
    ASSERT_TRUE(level.Teleport("", Engine::Vector3{76, 20, 2}));
    EXPECT_EQ(runtime.CurrentArena, "ROOM2");
    EXPECT_EQ(r.Player.Position, (Engine::Vector3{76, 20, 2}));
    ASSERT_TRUE(level.Teleport("", Engine::Vector3{5000, 5000, 5000}));
    EXPECT_EQ(runtime.CurrentArena, "ROOM2");
    EXPECT_FALSE(level.Teleport("NOWHERE", Engine::Vector3{1, 2, 3}));
    EXPECT_FALSE(level.Teleport("NOWHERE", std::nullopt));
    // An arena alone: a place to stand in it.
    ASSERT_TRUE(level.Teleport("ROOM1", std::nullopt));
    EXPECT_EQ(runtime.CurrentArena, "ROOM1");
    // The place found for the player is above the floor at z 0.
    EXPECT_GT(r.Player.Position.Z, 0);

    // Only live, healthy enemies of the current arena die.
    const std::string enemy = *Game::Scripts::GameStats::EnemyTypes.begin();
    // The type name in lower case still counts as an enemy, so the match ignores case.
    std::string lower = enemy;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Game::Objects::QelObject& a = r.Add("ROOM1", 0, lower);
    Game::Objects::QelObject& b = r.Add("ROOM1", 0, enemy);
    Game::Objects::QelObject& hurt = r.Add("ROOM1", 0, enemy);
    hurt.Health = 0;
    Game::Objects::QelObject& away = r.Add("ROOM2", 0, enemy);
    Game::Objects::QelObject& friendly = r.Add("ROOM1", 0, "NOTANENEMY");
    // a and b die, while hurt, away and friendly do not. A second call finds no one left to kill.
    EXPECT_EQ(level.KillEnemies(), 2);
    EXPECT_TRUE(a.Dead);
    EXPECT_TRUE(b.Dead);
    EXPECT_FALSE(hurt.Dead);
    EXPECT_FALSE(away.Dead);
    EXPECT_FALSE(friendly.Dead);
    EXPECT_EQ(level.KillEnemies(), 0);
}

// A full command-line run in which the console option runs pos in the level. Its four lines go to
// standard output and are checked by how they start.
TEST(ConsoleCommands, ALevelRunWithTheConsoleOptionPrintsWhereThePlayerIs) {
    GameRun run(SyntheticGameSize::Play());
    CaptureStreams streams;
    const std::string level = std::to_string(run.Data.LevelNumber());
    EXPECT_TRUE(run.RunCommandLine({"--level=" + level, "--hidden", "--console=pos", "--wait=0.5",
                                    "--screenshot=" + (run.Work.Path() / "x.bmp").string()}))
        << streams.Err();
    const std::string out = streams.Out();
    EXPECT_NE(out.find("level " + level + " arena "), std::string::npos) << out;
    EXPECT_NE(out.find("--level=" + level + " --at="), std::string::npos) << out;
    EXPECT_NE(out.find("--level=" + level + " --teleport="), std::string::npos) << out;
    EXPECT_NE(out.find("--level=" + level + " --console=\"tp "), std::string::npos) << out;
}

} // namespace
} // namespace Qel::Tests
