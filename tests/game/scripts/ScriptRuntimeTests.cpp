/*
 * Tests how ScriptRuntime paces and orders its script ticks, using probe opcodes whose handlers
 * record which objects ran and change them. TickLevel appends one short entry per probe to the
 * play program, then registers the handlers once Start has built the runtime. Each entry runs its
 * probe and then the opcode the entry comment calls end_frame; some entries also run the recording
 * probe. The globals the probes write are shared by every test, so each TickLevel clears them when
 * it is built. Tests cover tick pacing, the town timer, arena activity and visibility,
 * controllers, platforms, targeting, touched groups, damaged scripts and allocation.
 */
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/scripts/Instruction.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptVm.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Game::Objects::QelObject;
using Game::Scripts::ScriptMath;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::ScriptAssembler;
using Tests::PlayRuntime;
using Tests::SyntheticGame;

namespace {

// Half of a tick: two Updates of this step make one tick of ScriptRuntime::TickSeconds, as the
// first test checks.
constexpr float RuntimeStep = 1.0f / 60.0f;

// What the probe rows saw.
std::vector<const QelObject*> runtimeRan;
// Counts runs whose PreviousStep already held the object's current position.
int remembered = 0;
// Counts calls of the spawn probe; only the call that sees zero makes an object.
int spawned = 0;

// 1: notes the run, whether the object's previous step was just remembered, and moves it.
std::int32_t ScriptRuntimeProbeRun(ScriptVm&, QelObject& obj, const Instruction& ins) {
    runtimeRan.push_back(&obj);
    const auto& previous = obj.PreviousStep();
    // Compared before the move below, so a match means the runtime recorded this object's step
    // after its last move and before this run.
    if (previous && previous->Position == obj.Position) ++remembered;
    obj.Position.X += 1;
    // Going on to ins.Next lets the end_frame opcode that follows in each entry close the object's
    // frame.
    return ins.Next;
}
// 6: the first run makes a new object of the same arena that runs the same script.
std::int32_t ScriptRuntimeProbeSpawn(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    if (spawned++ == 0) {
        auto o = std::make_unique<QelObject>();
        // Copying Arena and Restart makes the new object start at the same entry in the same
        // arena.
        o->Arena = obj.Arena;
        o->Restart = obj.Restart;
        // The runtime takes ownership. The tests show the new object at the front of Objects and
        // first to run in the next tick.
        vm.Runtime().Adopt(std::move(o));
    }
    return ins.Next;
}
// 15: moves the object into ROOM2.
std::int32_t ProbeMove(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Arena = "ROOM2";
    return ins.Next;
}
// 19: turns the object by 90 degrees.
std::int32_t ProbeTurn(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Yaw += 90;
    return ins.Next;
}
// 20: moves the object by (1, 2, 3).
std::int32_t ProbeShift(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Position = obj.Position + Vector3{1, 2, 3};
    return ins.Next;
}
// 60: makes the states of forty more arenas.
std::int32_t ProbeArenas(ScriptVm& vm, QelObject&, const Instruction& ins) {
    // GetArenaState makes a state for each unknown name, so one controller run grows ArenaStates
    // by 40.
    for (int i = 0; i < 40; ++i) vm.Runtime().GetArenaState("MORE" + std::to_string(i));
    return ins.Next;
}
// 64: waits for the value's seconds.
std::int32_t ProbeWait(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // The floor keeps a zero or negative value counting as a wait. Returning -1 ends this run, and
    // WaitResume keeps where it goes on.
    obj.WaitTime = std::max(vm.Value(obj, ScriptMath::At(ins.Operands, 0)), 0.00001f);
    obj.WaitResume = ins.Next;
    return -1;
}

// The play level with one entry per probe appended to its program, each ending its frame.
struct TickLevel {
    // Declared before code because code is built from level->CodeBase(), so that assembled offsets
    // match the appended program.
    std::unique_ptr<PlayRuntime> level;
    ScriptAssembler code;
    // Program offsets of the probe entries, used as Restart values or arena entry points.
    int run = 0, spawn = 0, move = 0, turn = 0, shift = 0, grow = 0, wait = 0;

    explicit TickLevel(PlayRuntime::Options options = {})
        : level(std::make_unique<PlayRuntime>(options)), code(level->CodeBase()) {
        run = Entry(1);
        spawn = Entry(6, true);
        move = Entry(15, true);
        turn = Entry(19);
        shift = Entry(20);
        grow = Entry(60, true);
        // The wait entry has no recording probe. Its 1000 seconds outlast every test, so objects
        // started there keep waiting.
        wait = code.Position();
        code.Op(64).Value(1000);
        code.Op(255);
        // The program must be appended before Start, which builds the runtime from it.
        level->Append(code.Finish());
        // Cleared here and not in Start, so a test that builds two TickLevels resets the shared
        // counters twice.
        runtimeRan.clear();
        remembered = spawned = 0;
    }

    // Handlers are registered after Start because the Vm belongs to the runtime that Start
    // returns; they replace whatever those opcodes did before.
    ScriptRuntime& Start() {
        ScriptRuntime& r = level->Start();
        r.Vm.Register(1, ScriptRuntimeProbeRun);
        r.Vm.Register(6, ScriptRuntimeProbeSpawn);
        r.Vm.Register(15, ProbeMove);
        r.Vm.Register(19, ProbeTurn);
        r.Vm.Register(20, ProbeShift);
        r.Vm.Register(60, ProbeArenas);
        r.Vm.Register(64, ProbeWait);
        return r;
    }
    ScriptRuntime& runtime() { return *level->Runtime; }
    Game::Player::Vuzo& vuzo() { return level->Player; }
    QelObject& Add(const std::string& arena, int restart) { return level->Add(arena, restart); }
    // Two steps: one tick.
    void Tick() {
        runtime().Update(RuntimeStep);
        runtime().Update(RuntimeStep);
    }

private:
    // The probe's opcode, then (when asked) the run probe, then end_frame.
    int Entry(int opcode, bool thenRun = false) {
        const int at = code.Position();
        code.Op(opcode);
        if (thenRun) code.Op(1);
        code.Op(255);
        return at;
    }
};

} // namespace

// The first Update only banks half a tick. The second runs tick 1 and leaves TickTime at 0.
TEST(ScriptRuntime, UpdateRunsATickEveryThirtiethOfASecondAfterRememberingEveryObject) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    QelObject& a = t.Add("ROOM1", t.run);
    QelObject& b = t.Add("ROOM1", t.run);

    r.Update(RuntimeStep);
    EXPECT_EQ(r.TickCount, 0);
    EXPECT_TRUE(runtimeRan.empty());
    r.Update(RuntimeStep);
    EXPECT_EQ(r.TickCount, 1);
    EXPECT_EQ(r.TickTime, 0.0f);

    runtimeRan.clear();
    remembered = 0;
    // TickCount goes from 1 to 30, so this second ran 29 ticks, leaving a remainder between 0 and
    // TickSeconds. Two objects over 29 ticks give 58 runs, and every run found its step
    // remembered.
    r.Update(1.0f);
    EXPECT_EQ(r.TickCount, 30);
    EXPECT_EQ(runtimeRan.size(), 58u);
    EXPECT_EQ(remembered, 58);
    EXPECT_GT(r.TickTime, 0.0f);
    EXPECT_LT(r.TickTime, ScriptRuntime::TickSeconds);
    // Both objects ran in every tick, so they moved equally.
    EXPECT_EQ(a.Position.X, b.Position.X);
}

// A level's place in the order and the difficulty give the town timer. The last place and these
// programs with Beta set give 0; a number outside the order is timed as well.
TEST(ScriptRuntime, TownTimerByLevelAndProgram) {
    struct Case {
        const char* name;
        std::int32_t level;
        bool beta;
        Game::Flow::Difficulty difficulty;
        std::int32_t total;
    };
    using Game::Flow::Difficulty;
    const Case cases[] = {
        {"the last level of the order", 5, false, Difficulty::Hard, 0},
        {"the first level on Hard", 7, false, Difficulty::Hard, 36000},
        {"the first level on Easy", 7, false, Difficulty::Easy, 81000},
        {"a number outside the order", 42, false, Difficulty::Normal, 54000},
        {"a 1996 demo program", 3, true, Difficulty::Normal, 0},
    };
    for (const Case& c : cases) {
        PlayRuntime::Options options;
        options.LevelNumber = c.level;
        options.Beta = c.beta;
        TickLevel t(options);
        t.vuzo().Inventory.Difficulty = c.difficulty;
        ScriptRuntime& r = t.Start();
        EXPECT_EQ(r.TownTotal, c.total) << c.name;
        // TownTicks starts equal to TownTotal. With no timer, TownTimeLeft reports 1.0 and not
        // 0/0.
        EXPECT_EQ(r.TownTicks, c.total) << c.name;
        if (c.total == 0) {
            EXPECT_EQ(r.TownTimeLeft(), 1.0f) << c.name;
        }
    }
    // PlaceInOrder gives -1 for a level outside the order, as with 42.
    EXPECT_EQ(ScriptRuntime::PlaceInOrder(5), 5);
    EXPECT_EQ(ScriptRuntime::PlaceInOrder(7), 0);
    EXPECT_EQ(ScriptRuntime::PlaceInOrder(42), -1);
}

TEST(ScriptRuntime, TownTimerRunsDownToZeroAndStays) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    // Four ticks of time: after two ticks 2/4 = 0.5 remains. Four more ticks would reach -2, but
    // TownTicks stops at 0.
    r.TownTotal = r.TownTicks = 4;
    EXPECT_EQ(r.TownTimeLeft(), 1.0f);
    t.Tick();
    t.Tick();
    EXPECT_EQ(r.TownTimeLeft(), 0.5f);
    for (int i = 0; i < 4; ++i) t.Tick();
    EXPECT_EQ(r.TownTicks, 0);
    EXPECT_EQ(r.TownTimeLeft(), 0.0f);
}

// The spawned object is placed at the front of Objects. It does not run in the tick that made it,
// then runs before a in the next.
TEST(ScriptRuntime, AnObjectMadeInATickRunsFirstInTheNext) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    QelObject& a = t.Add("ROOM1", t.spawn);
    t.Tick();
    ASSERT_EQ(runtimeRan, (std::vector<const QelObject*>{&a}));
    ASSERT_EQ(r.Objects.size(), 2u);
    QelObject* b = r.Objects.front();
    runtimeRan.clear();
    t.Tick();
    EXPECT_EQ(runtimeRan, (std::vector<const QelObject*>{b, &a}));
}

// The mover turns up in ROOM2 during the ROOM1 pass but is not run again when ROOM2's objects run.
TEST(ScriptRuntime, AnObjectRunsOncePerTickAlsoWhenItChangesArena) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    r.SecondArena = "ROOM2";
    r.SecondActive = true;
    QelObject& mover = t.Add("ROOM1", t.move);
    QelObject& there = t.Add("ROOM2", t.run);
    t.Tick();
    EXPECT_EQ(runtimeRan, (std::vector<const QelObject*>{&mover, &there}));
    EXPECT_EQ(mover.Arena, "ROOM2");
}

// While SecondActive is false, ROOM2 objects neither run nor show. HALL1 is neither arena, so it
// stays hidden even once ROOM2 is active.
TEST(ScriptRuntime, SecondArenaObjectsRunOnlyWhileItIsActive) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    r.SecondArena = "ROOM2";
    QelObject& there = t.Add("ROOM2", t.run);
    QelObject& corridor = t.Add("HALL1", t.run);
    t.Tick();
    EXPECT_TRUE(runtimeRan.empty());
    EXPECT_FALSE(there.Visible);
    r.SecondActive = true;
    t.Tick();
    EXPECT_EQ(runtimeRan, (std::vector<const QelObject*>{&there}));
    EXPECT_TRUE(there.Visible);
    EXPECT_FALSE(corridor.Visible);
}

// Controllers run after all objects, the current arena's first. Asking for HALL1 makes a state
// whose controller has Restart 0, because ArenaScripts has no entry for it.
TEST(ScriptRuntime, ControllersRunAfterTheObjectsCurrentArenaFirst) {
    TickLevel t;
    t.level->Play.Program.ArenaScripts.set("ROOM1", t.run);
    t.level->Play.Program.ArenaScripts.set("ROOM2", t.run);
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    r.SecondArena = "ROOM2";
    r.SecondActive = true;
    QelObject& obj = t.Add("ROOM2", t.run);
    t.Tick();
    const QelObject* first = &r.GetArenaState("ROOM1").Controller;
    const QelObject* second = &r.GetArenaState("ROOM2").Controller;
    EXPECT_EQ(runtimeRan, (std::vector<const QelObject*>{&obj, first, second}));
    EXPECT_EQ(r.GetArenaState("HALL1").Controller.Restart, 0); // no entry point in the program
}

// When both arena names match, objects run once but the controller runs once per slot.
TEST(ScriptRuntime, SecondArenaEqualToTheCurrentRunsItsObjectsOnceAndItsControllerTwice) {
    TickLevel t;
    t.level->Play.Program.ArenaScripts.set("ROOM1", t.run);
    ScriptRuntime& r = t.Start();
    r.CurrentArena = r.SecondArena = "ROOM1";
    r.SecondActive = true;
    QelObject& obj = t.Add("ROOM1", t.run);
    t.Tick();
    const QelObject* controller = &r.GetArenaState("ROOM1").Controller;
    EXPECT_EQ(runtimeRan, (std::vector<const QelObject*>{&obj, controller, controller}));
}

// The controller's address is read after 40 more states were made, so ArenaStates must keep each
// state's address while it grows: 1 + 40 = 41 states.
TEST(ScriptRuntime, AControllerThatMakesArenaStatesStaysWhereItIs) {
    TickLevel t;
    t.level->Play.Program.ArenaScripts.set("ROOM1", t.grow);
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    t.Tick();
    ASSERT_EQ(runtimeRan.size(), 1u);
    EXPECT_EQ(runtimeRan[0], &r.GetArenaState("ROOM1").Controller);
    EXPECT_EQ(r.ArenaStates.size(), 41u);
}

// LoadedArenas holds the current and second arenas whether or not the second is active. A loop
// voice stops, and its LoopSound is cleared, only when its arena leaves that pair.
TEST(ScriptRuntime, LoopVoicesStopWhenTheirArenaLeavesTheLoadedPair) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    using Mixer = Game::Audio::SoundMixer;
    auto hum = [&] {
        return t.level->Play.Mixer.Launch("HUM", Mixer::Start::New, Mixer::Place::None, {}, nullptr, {},
                                      Mixer::Repeat::Loop, 0);
    };
    r.CurrentArena = "ROOM1";
    r.SecondArena = "ROOM2";
    QelObject& here = t.Add("ROOM1", 0);
    here.LoopSound = hum();
    QelObject& there = t.Add("ROOM2", 0);
    there.LoopSound = hum();
    QelObject& thrown = t.Add("ROOM2", 0);
    // The thrown object carries these flags and sits in ROOM2 as Items.Bomb, which the second Tick
    // clears.
    thrown.Flags = 0x1000;
    r.Items.Bomb = &thrown;
    ASSERT_NE(here.LoopSound, 0);
    ASSERT_NE(there.LoopSound, 0);
    const std::int32_t voice = there.LoopSound;
    t.Tick();
    EXPECT_EQ(r.LoadedArenas, (std::vector<std::string>{"ROOM1", "ROOM2"}));
    EXPECT_EQ(there.LoopSound, voice);

    r.SecondArena = "";
    t.Tick();
    EXPECT_EQ(r.LoadedArenas, (std::vector<std::string>{"ROOM1"}));
    EXPECT_EQ(there.LoopSound, 0);
    EXPECT_FALSE(t.level->Play.Mixer.IsVoicePlaying(voice));
    EXPECT_NE(here.LoopSound, 0);
    EXPECT_TRUE(t.level->Play.Mixer.IsVoicePlaying(here.LoopSound));
    EXPECT_EQ(r.Items.Bomb, nullptr); // a thrown item leaves with its arena
}

// LiveArenas adds the second arena only while it is active. Visible is set from it for dead
// objects too, so the dead one is shown again.
TEST(ScriptRuntime, VisibleFollowsTheLiveArenasDeadObjectsToo) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    r.SecondArena = "ROOM2";
    QelObject& here = t.Add("ROOM1", 0);
    QelObject& dead = t.Add("ROOM1", 0);
    dead.Dead = true;
    dead.Visible = false;
    QelObject& there = t.Add("ROOM2", 0);
    t.Tick();
    EXPECT_EQ(r.LiveArenas, (std::vector<std::string>{"ROOM1"}));
    EXPECT_TRUE(here.Visible);
    EXPECT_TRUE(dead.Visible);
    EXPECT_FALSE(there.Visible);
    // Without a ride, SolidArenas returns LiveArenas itself; on a snowboard it narrows to the
    // current arena.
    EXPECT_EQ(&r.SolidArenas(), &r.LiveArenas);
    r.SecondActive = true;
    t.Tick();
    EXPECT_EQ(r.LiveArenas, (std::vector<std::string>{"ROOM1", "ROOM2"}));
    EXPECT_TRUE(there.Visible);
    r.Rides.Board = std::make_unique<Game::Scripts::Snowboard>(here, r, r.Vuzo);
    EXPECT_EQ(r.SolidArenas(), (std::vector<std::string>{"ROOM1"}));
}

// Turning: the platform's 90 degree turn carries the player from p+(2,0,0) to p+(0,2,0) and his
// yaw from 10 to 100. In the air over a standable object, the shift (1,2,3) moves X and Y only.
// Over a plain object, nothing is carried.
TEST(ScriptRuntime, PlatformsCarryThePlayerCharacter) {
    struct Case {
        const char* name;
        bool turn;
        bool onGround;
        std::int32_t flags;
        Vector3 start, end;
        float yaw;
    };
    const Vector3 p = SyntheticGame::RoomCentre(1);
    const Case cases[] = {
        {"standing on a turning platform", true, true, 0, p + Vector3{2, 0, 0}, p + Vector3{0, 2, 0}, 100},
        {"in the air over a standable object", false, false, QelObject::FlagStandable, p + Vector3{2, 0, 5},
         p + Vector3{3, 2, 5}, 10},
        {"in the air over a plain object", false, false, 0, p + Vector3{2, 0, 5}, p + Vector3{2, 0, 5}, 10},
    };
    for (const Case& c : cases) {
        TickLevel t;
        ScriptRuntime& r = t.Start();
        r.CurrentArena = "ROOM1";
        QelObject& platform = t.Add("ROOM1", c.turn ? t.turn : t.shift);
        platform.Position = p;
        platform.Flags = c.flags;
        t.vuzo().Position = c.start;
        t.vuzo().Yaw = 10;
        t.vuzo().OnGround = c.onGround;
        t.vuzo().StandingOn = &platform;
        t.Tick();
        EXPECT_NEAR(t.vuzo().Position.X, c.end.X, 1e-4f) << c.name;
        EXPECT_NEAR(t.vuzo().Position.Y, c.end.Y, 1e-4f) << c.name;
        EXPECT_NEAR(t.vuzo().Position.Z, c.end.Z, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(t.vuzo().Yaw, c.yaw) << c.name;
    }
}

// The live decoy wins over the alien target. TargetMode 2 keeps the player's place and yaw, as
// does having no live target.
TEST(ScriptRuntime, SelectTargetAimsAtTheDecoyThenTheAlienTarget) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.VuzoPosition = {1, 2, 3};
    r.VuzoYaw = 45;
    QelObject& decoy = t.Add("ROOM1", 0);
    decoy.Position = {10, 0, 0};
    decoy.Yaw = 90;
    QelObject& alien = t.Add("ROOM1", 0);
    alien.Position = {20, 0, 0};
    alien.Yaw = 180;
    r.Items.Decoy = &decoy;
    r.AlienTarget = &alien;
    QelObject shooter;

    struct Case {
        const char* name;
        std::int32_t mode;
        bool decoyDead, alienDead;
        Vector3 position;
        float yaw;
    };
    const Case cases[] = {
        {"the decoy", 0, false, false, {10, 0, 0}, 90},
        {"target mode 2 keeps the player", 2, false, false, {1, 2, 3}, 45},
        {"a dead decoy is passed over", 0, true, false, {20, 0, 0}, 180},
        {"nothing alive left", 1, true, true, {1, 2, 3}, 45},
    };
    // The same shooter and objects are reused; each case sets only mode and deaths before
    // SelectTarget writes TargetPosition and TargetYaw.
    for (const Case& c : cases) {
        shooter.TargetMode = c.mode;
        decoy.Dead = c.decoyDead;
        alien.Dead = c.alienDead;
        r.SelectTarget(shooter);
        EXPECT_EQ(r.TargetPosition, c.position) << c.name;
        EXPECT_EQ(r.TargetYaw, c.yaw) << c.name;
    }
}

// The top byte of a triangle's flags is its group. Group 1 touched twice, an ungrouped triangle,
// an index past the end and -1 together mark only group 1.
TEST(ScriptRuntime, TouchedGroupsOfTheCurrentArenaAreHitOncePerTick) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    const Formats::Arena& room = *t.level->Play.Level.ArenaNamed("ROOM1");
    std::vector<std::int32_t> grouped, plain;
    for (std::int32_t i = 0; i < room.TriangleCount(); ++i)
        ((room.TriangleFlags[static_cast<std::size_t>(i)] >> 24) == 1 ? grouped : plain).push_back(i);
    ASSERT_GE(grouped.size(), 2u);
    ASSERT_FALSE(plain.empty());
    auto& contacts = t.vuzo().Contacts;
    for (int k : {0, 1, 0}) contacts.push_back({&room, grouped[static_cast<std::size_t>(k)]});
    contacts.push_back({&room, plain[0]});
    contacts.push_back({&room, room.TriangleCount() + 5});
    contacts.push_back({&room, -1});
    t.Tick();
    EXPECT_EQ(r.TouchedGroups.count(), 1u);
    EXPECT_TRUE(r.TouchedGroups.test(1));
    // The tick consumes the player's contacts, and the next tick, with none, clears TouchedGroups.
    EXPECT_TRUE(t.vuzo().Contacts.empty());
    t.Tick();
    EXPECT_EQ(r.TouchedGroups.count(), 0u);
}

// The tick places the player in ROOM1 and activates the second arena. Yaw -90 is kept as 270.
TEST(ScriptRuntime, TheTickFindsThePlayersArenaAndKeepsHisMotion) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    t.vuzo().Yaw = -90;
    t.Tick();
    EXPECT_EQ(r.CurrentArena, "ROOM1");
    EXPECT_TRUE(r.SecondActive);
    EXPECT_EQ(r.VuzoYaw, 270.0f);
    EXPECT_EQ(r.VuzoVelocity, Vector3(0, 0, 0));
    t.vuzo().Position = t.vuzo().Position + Vector3{0.5f, 0, 0};
    t.Tick();
    // 0.5 units over one tick of 1/30 s gives 15 units per second. The current position then
    // becomes the previous one.
    EXPECT_FLOAT_EQ(r.VuzoVelocity.X, 15.0f);
    EXPECT_EQ(r.VuzoPreviousPosition, t.vuzo().Position);
}

// An object obeys when its ObeyLevel reaches the commander's Priority of 2 (obey 1 fails) and any
// living leader has no higher Priority than his. Leader priority 3 blocks even obey 5; a dead
// leader is ignored.
TEST(ScriptRuntime, MayCommandAndDraws) {
    QelObject commander;
    commander.Priority = 2;
    QelObject rival;
    rival.Priority = 3;
    QelObject weak;
    weak.Priority = 1;
    struct Case {
        const char* name;
        QelObject* leader;
        std::int32_t obey;
        bool may;
    };
    const Case cases[] = {
        {"no leader", nullptr, 2, true},    {"obeys less", nullptr, 1, false},
        {"led by him", &commander, 2, true}, {"led by a stronger one", &rival, 5, false},
        {"led by a weaker one", &weak, 5, true},
    };
    for (const Case& c : cases) {
        QelObject o;
        o.Leader = c.leader;
        o.ObeyLevel = c.obey;
        EXPECT_EQ(ScriptRuntime::MayCommand(commander, o), c.may) << c.name;
    }
    rival.Dead = true;
    QelObject o;
    o.Leader = &rival;
    o.ObeyLevel = 2;
    EXPECT_TRUE(ScriptRuntime::MayCommand(commander, o));

    TickLevel t;
    ScriptRuntime& r = t.Start();
    // Draws with a bound of 1 or less return 0.
    EXPECT_EQ(r.Draw(-3), 0);
    EXPECT_EQ(r.Draw(0), 0);
    EXPECT_EQ(r.Draw(1), 0);
}

// Two levels started the same way draw the same 20 numbers.
TEST(ScriptRuntime, SeededLevelsDrawAlike) {
    TickLevel a, b;
    ScriptRuntime& ra = a.Start();
    ScriptRuntime& rb = b.Start();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ra.Draw(1000), rb.Draw(1000)) << i;
}

// An entry point past the code, a negative restart and a resume label past the code each set that
// Restart to 0 without throwing. The object with a nine-deep gosub stack from a save still runs.
TEST(ScriptRuntime, DamagedScriptsStopWithoutAnythingRaisingOutOfUpdate) {
    TickLevel t;
    const int size = static_cast<int>(t.level->Play.Program.Data->size());
    t.level->Play.Program.ArenaScripts.set("ROOM1", size + 40); // an entry point past the code
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    QelObject& past = t.Add("ROOM1", size + 1);
    QelObject& negative = t.Add("ROOM1", -8);
    QelObject& waiting = t.Add("ROOM1", t.run);
    waiting.WaitTime = 0.01f;
    waiting.WaitResume = size; // a resume label from a save
    QelObject& deep = t.Add("ROOM1", t.run);
    deep.GosubReturns.assign(9, t.run); // stacks from a save
    EXPECT_NO_THROW(t.Tick());
    EXPECT_EQ(past.Restart, 0);
    EXPECT_EQ(negative.Restart, 0);
    EXPECT_EQ(waiting.Restart, 0);
    EXPECT_EQ(r.GetArenaState("ROOM1").Controller.Restart, 0);
    EXPECT_EQ(runtimeRan, (std::vector<const QelObject*>{&deep}));
    EXPECT_NO_THROW(t.Tick());
}

// Forty waiting objects split over both arenas, plus a waiting ROOM1 controller. After three
// warm-up ticks, thirty more allocate nothing, and TickCount is 3 + 30 = 33.
TEST(ScriptRuntime, TicksOfWaitingScriptsAllocateNothingAfterWarmUp) {
    TickLevel t;
    ScriptRuntime& r = t.Start();
    r.CurrentArena = "ROOM1";
    r.SecondArena = "ROOM2";
    r.SecondActive = true;
    t.level->Play.Program.ArenaScripts.set("ROOM1", t.wait);
    for (int i = 0; i < 40; ++i) t.Add(i % 2 == 0 ? "ROOM1" : "ROOM2", t.wait);
    for (int i = 0; i < 3; ++i) t.Tick();
    long allocations = 0;
    {
        Engine::Diagnostics::AllocationCounter counter;
        for (int i = 0; i < 30; ++i) t.Tick();
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(r.TickCount, 33);
}
