// Spawning, removal and explosions of the runtime's script objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "formats/Model.h"
#include "formats/scripts/Instruction.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "tests/fixtures/ObjectLevel.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::ObjectLevel;
using Tests::ScriptAssembler;

namespace {

constexpr float ObjectsStep = 1.0f / 60.0f;

// Two updates count as one tick here: the runner label (one counted instruction, then the end of
// the frame) is expected to show up once per object per call, as the second half of the first test
// checks.
void ObjectsTick(ScriptRuntime& r) {
    r.Update(ObjectsStep);
    r.Update(ObjectsStep);
}

// What the probe rows saw.
std::vector<const QelObject*> ranObjects;
// Filled by ProbeSpawn with vm.Executed() taken just before and just after each Spawn, two entries
// per probe call; like ranObjects it lives across tests, so SpawnLevel clears both.
std::vector<std::int32_t> countsAround;

// 1: notes the run and goes on.
std::int32_t ObjectsProbeRun(ScriptVm&, QelObject& obj, const Instruction& ins) {
    // Records which object ran opcode 1 and carries on at the instruction's Next, so the order and
    // number of entries show which scripts ran and how often.
    ranObjects.push_back(&obj);
    return ins.Next;
}
// 6: sets Restart to 4242 and ends the run.
std::int32_t ProbeRestart(ScriptVm&, QelObject& obj, const Instruction&) {
    // Ending the run with -1 after writing Restart shows whether Spawn keeps a set-up's own
    // Restart; the first test expects the restart argument 0 to win over 4242.
    obj.Restart = 4242;
    return -1;
}
// 15: spawns an "XB" beside the object, noting the instruction count before and after.
std::int32_t ProbeSpawn(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // If nested set-up scripts counted on this VM, the after value would exceed the before value;
    // the first test expects pairs {2, 2} and {3, 3}, so the probe's own instruction counts but
    // the set-ups it starts do not.
    countsAround.push_back(vm.Executed());
    // Id -1 takes the runtime's NextInstance (1000, then 1001, as the first test checks), and
    // restart 0 is what the new object keeps after its set-up.
    vm.Runtime().Spawn(obj, "XB", obj.Position + Vector3{1, 0, 0}, 0, -1, 0, ScriptRuntime::Spawning::Plain);
    countsAround.push_back(vm.Executed());
    return ins.Next;
}

// A program: at `setUp` nine counted instructions and a Restart probe (ten run); at `spawner`
// a counted instruction, the spawn probe twice and the end of the frame; at `runner` a counted
// instruction and the end of the frame; at `recurse` the spawn probe and the end of the frame.
struct SpawnLevel {
    // Program offsets of the four labels, filled while the script is assembled; tests store them
    // in Restart fields or the second-entry table.
    int setUp = 0, spawner = 0, runner = 0, recurse = 0;
    std::unique_ptr<ObjectLevel> level;

    SpawnLevel() {
        ScriptAssembler a;
        // Eight zero words first keep every label off offset 0, the Restart value the tests use
        // for an object that should not run.
        a.Zeros(8);
        setUp = a.Position();
        // Nine opcode-1 probes and then opcode 6: the set-up notes nine runs and ProbeRestart ends
        // it as the tenth instruction.
        for (int i = 0; i < 9; ++i) a.Op(1);
        a.Op(6);
        spawner = a.Position();
        // Opcode 255 ends the frame in each label; the spawner spawns twice, so one run makes two
        // objects.
        a.Op(1).Op(15).Op(15).Op(255);
        runner = a.Position();
        a.Op(1).Op(255);
        recurse = a.Position();
        // Set as the set-up of XB, this spawns another XB from inside each XB's own set-up.
        a.Op(15).Op(255);
        level = std::make_unique<ObjectLevel>(a.Finish());
        // Spawn needs an "XB" model in the program, else it returns null as "NOMODEL" does below.
        level->AddModel("XB", ObjectLevel::TwoParts());
        // The probe buffers are file-level, so each level starts them empty.
        ranObjects.clear();
        countsAround.clear();
    }
    // The probes are registered on the VM of the runtime that level->Start returns, mapping
    // opcodes 1, 6 and 15 to them.
    ScriptRuntime& Start() {
        ScriptRuntime& r = level->Start();
        r.Vm.Register(1, ObjectsProbeRun);
        r.Vm.Register(6, ProbeRestart);
        r.Vm.Register(15, ProbeSpawn);
        return r;
    }
};

} // namespace

TEST(ScriptRuntime, SpawnPutsTheNewestFirstAndRunsItsSetUpAtOnce) {
    SpawnLevel s;
    // The key joins arena and type, so every XB spawned in ROOM1 runs setUp at once, inside the
    // Spawn call.
    s.level->level.Program.SecondEntries.set("ROOM1$XB", s.setUp);
    ScriptRuntime& r = s.Start();
    QelObject& spawner = s.level->Add("ROOM1", Tests::SyntheticGame::RoomCentre(1));
    spawner.Restart = s.spawner;
    // Only the spawner has a label; its run makes both XB objects within this tick.
    ObjectsTick(r);
    // The spawner's counted instruction, then two set-up runs of ten that leave its count alone.
    EXPECT_EQ(countsAround, (std::vector<std::int32_t>{2, 2, 3, 3}));
    // Two spawned objects plus the spawner, each new object put ahead of all older ones.
    ASSERT_EQ(r.Objects.size(), 3u);
    QelObject* second = r.Objects[0];
    QelObject* first = r.Objects[1];
    EXPECT_EQ(r.Objects[2], &spawner);
    // The first spawn took NextInstance 1000 and the second 1001, leaving the counter at 1002.
    EXPECT_EQ(first->InstanceId, 1000);
    EXPECT_EQ(second->InstanceId, 1001);
    EXPECT_EQ(r.NextInstance, 1002);
    // The set-up's own Restart gives way to the restart argument.
    EXPECT_EQ(first->Restart, 0);
    // One opcode-1 run by the spawner and nine per set-up: 1 + 18 = 19 entries.
    EXPECT_EQ(ranObjects.size(), 1u + 2u * 9u);

    // They first run in the next tick, the newer one first.
    first->Restart = second->Restart = s.runner;
    // Zeroing the spawner's Restart keeps it from spawning again, so only the two XB objects
    // appear in ranObjects.
    spawner.Restart = 0;
    ranObjects.clear();
    ObjectsTick(r);
    EXPECT_EQ(ranObjects, (std::vector<const QelObject*>{second, first}));
}

TEST(ScriptRuntime, ManySpawnsKeepTheNewestFirstThroughRemovalsTicksAndSnapshots) {
    SpawnLevel s;
    ScriptRuntime& r = s.Start();
    QelObject& spawner = s.level->Add("ROOM1", Tests::SyntheticGame::RoomCentre(1));
    std::vector<QelObject*> made;
    for (int i = 0; i < 100; ++i) {
        // Each spawn gets the runner label as its restart and a height of its own; no set-up entry
        // is set for XB in this test.
        made.push_back(r.Spawn(spawner, "XB", spawner.Position + Vector3{0, 0, static_cast<float>(i)}, 0, -1,
                               s.runner, ScriptRuntime::Spawning::Plain));
        ASSERT_NE(made.back(), nullptr);
    }
    // Removals at both ends and amid the list leave the others where they were.
    for (std::size_t at : {0u, 1u, 37u, 70u, 99u}) r.Remove(*made[at]);
    // The expected order is the reverse of creation without the removed ones, with the spawner,
    // the oldest, last.
    std::vector<QelObject*> expected;
    for (auto o = made.rbegin(); o != made.rend(); ++o)
        if (!(*o)->Dead) expected.push_back(*o);
    expected.push_back(&spawner);
    EXPECT_EQ(r.Objects, expected);

    // A tick runs them in that order, the newest first.
    ranObjects.clear();
    ObjectsTick(r);
    // The spawner, last in the list, never reaches opcode 1, so it is left out of the expected
    // runs.
    EXPECT_EQ(ranObjects, std::vector<const QelObject*>(expected.begin(), expected.end() - 1));

    // A snapshot writes them so, and a load lists them so again (the spawner has no model to
    // be made of).
    std::vector<std::int32_t> ids;
    for (const QelObject* o : expected)
        if (o != &spawner) ids.push_back(o->InstanceId);
    // A capture followed by a load rebuilds Objects; the ids must come back in the same
    // newest-first order.
    r.Load(r.Capture());
    std::vector<std::int32_t> loaded;
    for (const QelObject* o : r.Objects) loaded.push_back(o->InstanceId);
    EXPECT_EQ(loaded, ids);
}

TEST(ScriptRuntime, AFullLevelMakesNoMoreObjectsAndSaysSoOnce) {
    SpawnLevel s;
    ScriptRuntime& r = s.Start();
    QelObject& spawner = s.level->Add("ROOM1", Tests::SyntheticGame::RoomCentre(1));
    const auto spawn = [&] { return r.Spawn(spawner, "XB", spawner.Position, 0, -1, 0, ScriptRuntime::Spawning::Plain); };
    while (r.Objects.size() < ScriptRuntime::ObjectLimit) ASSERT_NE(spawn(), nullptr);
    QelObject* newest = r.Objects.front();
    // Two refused spawns are made while stderr is captured, to count their messages.
    testing::internal::CaptureStderr();
    EXPECT_EQ(spawn(), nullptr);
    EXPECT_EQ(spawn(), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("holds " + std::to_string(ScriptRuntime::ObjectLimit) + " objects: no XB of ROOM1 is made"),
              std::string::npos)
        << log;
    // The only newline is the last character, so the two refused spawns wrote a single line.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_EQ(r.Objects.size(), ScriptRuntime::ObjectLimit);
    // A refused spawn leaves the list untouched, the newest object still at the front.
    EXPECT_EQ(r.Objects.front(), newest);

    // Room again once one is gone.
    r.Remove(*newest);
    QelObject* again = spawn();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(r.Objects.front(), again);
}

TEST(ScriptRuntime, RemovedObjectsMakeRoomSoSpawningAndRemovingGoesOnPastTheLimit) {
    SpawnLevel s;
    ScriptRuntime& r = s.Start();
    QelObject& spawner = s.level->Add("ROOM1", Tests::SyntheticGame::RoomCentre(1));
    // Counts the spawner and whatever the level already placed, to compare after the loop.
    const std::size_t before = r.Objects.size();
    testing::internal::CaptureStderr();
    // 2 × ObjectLimit + 1 spawns in all, each removed before the next; none may fail or write to
    // stderr.
    for (std::size_t i = 0; i < 2 * ScriptRuntime::ObjectLimit + 1; ++i) {
        QelObject* shot = r.Spawn(spawner, "XB", spawner.Position, 0, -1, 0, ScriptRuntime::Spawning::Plain);
        ASSERT_NE(shot, nullptr) << i;
        r.Remove(*shot);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.Objects.size(), before);
}

TEST(ScriptRuntime, SetUpScriptsSpawningTheirOwnTypeStopNestingAtTheCap) {
    SpawnLevel s;
    // The set-up of XB spawns another XB: every spawn would run it again without end.
    s.level->level.Program.SecondEntries.set("ROOM1$XB", s.recurse);
    ScriptRuntime& r = s.Start();
    QelObject& spawner = s.level->Add("ROOM1", Tests::SyntheticGame::RoomCentre(1));
    // The spawner's two opcode-15 probes each start a chain of nested set-ups.
    spawner.Restart = s.spawner;
    testing::internal::CaptureStderr();
    ObjectsTick(r);
    const std::string log = testing::internal::GetCapturedStderr();
    // Each of the spawner's two spawns runs SetUpDepth nested set-ups; the spawn past the cap
    // still makes its object.
    const std::size_t chain = static_cast<std::size_t>(ScriptRuntime::SetUpDepth) + 1;
    EXPECT_EQ(r.Objects.size(), 1u + 2u * chain);
    // Probe calls: the spawner's 2 plus SetUpDepth per chain (the last object of each chain runs
    // no set-up), 2 + 2 × (chain − 1) = 2 × chain calls, each pushing two counts.
    EXPECT_EQ(countsAround.size(), 2u * 2u * chain);
    std::size_t lines = 0;
    // Counts every occurrence of the warning text in the captured log.
    for (std::size_t at = log.find("nested deeper"); at != std::string::npos; at = log.find("nested deeper", at + 1))
        ++lines;
    // Both chains pass the cap, yet the warning is written once.
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("XB of ROOM1"), std::string::npos) << log;
}

TEST(ScriptRuntime, SpawnTakesItsFieldsFromTheArgumentsAndTheProgram) {
    SpawnLevel s;
    // A second model, so the Pickup case has a type of its own to spawn.
    s.level->AddModel("XT", ObjectLevel::TwoParts());
    ScriptRuntime& r = s.Start();
    // The new objects take their arena, HALL1, from this source.
    const QelObject& source = s.level->Add("HALL1", {});

    // An explicit id 7 is used as given and does not advance NextInstance.
    QelObject* placed = r.Spawn(source, "XB", {1, 2, 3}, -90, 7, 55, ScriptRuntime::Spawning::Plain);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->InstanceId, 7);
    EXPECT_EQ(r.NextInstance, 1000);
    EXPECT_EQ(placed->Arena, "HALL1");
    EXPECT_EQ(placed->TypeName, "XB");
    EXPECT_EQ(placed->Model, r.Program.Models.at("XB"));
    EXPECT_EQ(placed->Position, (Vector3{1, 2, 3}));
    EXPECT_EQ(placed->SpawnPosition, (Vector3{1, 2, 3}));
    EXPECT_EQ(placed->PreviousPosition, (Vector3{1, 2, 3}));
    // A yaw of -90 comes back as 270.
    EXPECT_EQ(placed->Yaw, 270.0f);
    EXPECT_EQ(placed->Restart, 55);
    EXPECT_EQ(placed->Flags, 0);
    EXPECT_EQ(r.Stats.Enemies, 1); // "XB" is an enemy type

    QelObject* pickup = r.Spawn(source, "xt", {}, 0, -1, 0, ScriptRuntime::Spawning::Pickup);
    EXPECT_EQ(pickup, nullptr); // model names are exact
    // With id -1 the pickup takes NextInstance 1000, the first id the counter hands out, and
    // counts toward Stats.Enemies as XB did.
    pickup = r.Spawn(source, "XT", {}, 0, -1, 0, ScriptRuntime::Spawning::Pickup);
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->Flags, 0x2008A6);
    EXPECT_EQ(pickup->InstanceId, 1000);
    EXPECT_EQ(r.Stats.Enemies, 2);

    const std::size_t before = r.Objects.size();
    // A missing model returns null before anything is added, and NextInstance, now 1001, is not
    // consumed.
    EXPECT_EQ(r.Spawn(source, "NOMODEL", {}, 0, -1, 0, ScriptRuntime::Spawning::Plain), nullptr);
    EXPECT_EQ(r.Objects.size(), before);
    EXPECT_EQ(r.NextInstance, 1001);
}

TEST(ScriptRuntime, SpawnDtiAliensMakesThePlacedObjectsAndPickupsOfTheArena) {
    Tests::SyntheticGame game(Tests::SyntheticGameSize::Play());
    Tests::PlayFixture play(game);
    Game::Player::Vuzo vuzo(play.Space, play.Mixer);
    // The runtime is built straight on the play fixture, so Objects holds only what SpawnDtiAliens
    // places.
    ScriptRuntime r(play.Level, play.Program, play.Sprites, play.Space, play.Groups, play.Mixer, vuzo, 1);
    // ROOM1's descriptor records give the totem, id 1 with the label keyed ROOM1$TOTEM_1, and the
    // pickup, id 1000 from NextInstance.
    r.SpawnDtiAliens("ROOM1");
    ASSERT_EQ(r.Objects.size(), 2u);
    const QelObject& totem = *r.Objects[0];
    const QelObject& pickup = *r.Objects[1];
    // The arena's state holds a controller object tied to ROOM1.
    const QelObject& controller = r.GetArenaState("ROOM1").Controller;
    EXPECT_EQ(controller.Arena, "ROOM1");

    EXPECT_EQ(totem.TypeName, "TOTEM");
    EXPECT_EQ(totem.Arena, "ROOM1");
    EXPECT_EQ(totem.InstanceId, 1);
    // The totem's first-entry key joins arena, type and the suffix _1; the pickup's key has no
    // suffix.
    EXPECT_EQ(totem.Restart, *play.Program.FirstEntries.find("ROOM1$TOTEM_1"));
    EXPECT_NE(totem.Restart, 0);
    EXPECT_EQ(totem.Position, game.Objects()[0].Position);

    EXPECT_EQ(pickup.TypeName, "SW_H25");
    EXPECT_EQ(pickup.InstanceId, 1000);
    EXPECT_EQ(pickup.Restart, *play.Program.FirstEntries.find("ROOM1$SW_H25"));
    // Only these flag bits are checked; the pickup may carry others.
    EXPECT_EQ(pickup.Flags & 0x2008A0, 0x2008A0);
    EXPECT_EQ(pickup.Health, 1);
    EXPECT_EQ(pickup.Position, (Vector3{20, 6, 0}));

    // An arena the descriptor does not have places nothing.
    r.SpawnDtiAliens("NOWHERE");
    EXPECT_EQ(r.Objects.size(), 2u);

    // Showing an arena places its objects the first time only.
    ScriptRuntime shown(play.Level, play.Program, play.Sprites, play.Space, play.Groups, play.Mixer, vuzo, 1);
    shown.ShowArena("ROOM1");
    // The second ShowArena finds the arena already Started and places nothing more.
    shown.ShowArena("ROOM1");
    EXPECT_EQ(shown.Objects.size(), 2u);
    EXPECT_TRUE(shown.GetArenaState("ROOM1").Started);
}

TEST(ScriptRuntime, KillRunsAnUnusedDeathScriptElseExplodes) {
    ObjectLevel o;
    o.AddModel("BOOM", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    QelObject& scripted = o.Add("ROOM1", {10, 10, 0}, r.Program.Models.at("BOOM"));
    // An unused death script makes Kill jump to it instead of exploding.
    scripted.DeathScript = 77;
    scripted.MoveCommand = 15; // alarm mode
    scripted.WaitTime = 2;
    r.Kill(scripted, 0);
    EXPECT_FALSE(scripted.Dead);
    EXPECT_EQ(scripted.Health, 0);
    EXPECT_EQ(scripted.Restart, 77);
    EXPECT_EQ(scripted.WaitResume, 77);
    EXPECT_EQ(scripted.WaitTime, 0.0f);
    EXPECT_EQ(scripted.DeathScript, 0);
    EXPECT_EQ(scripted.MoveCommand, 0);
    EXPECT_NE(scripted.Flags & QelObject::FlagNotTarget, 0);
    // With MoveCommand 15 at the kill, AlarmPause is set to 10.
    EXPECT_EQ(r.AlarmPause, 10);
    EXPECT_EQ(r.Objects.size(), 1u);

    // Its death script used, the next kill explodes it into the program's first model.
    o.launches.clear();
    // DeathScript is now 0, so this kill explodes the object.
    r.Kill(scripted, 0);
    EXPECT_TRUE(scripted.Dead);
    // The dead object leaves Objects and its explosion, of the program's first model, takes its
    // place.
    ASSERT_EQ(r.Objects.size(), 1u);
    EXPECT_EQ(r.Objects[0]->TypeName, "BOOM");
    // Only the sound of this second kill is listed, since launches was cleared before it.
    EXPECT_EQ(o.TakeNames(), (std::vector<std::string>{"EXPLODE"}));
}

TEST(ScriptRuntime, ExplodeFlashesByDistanceAndScalesTheExplosionByTheBox) {
    ObjectLevel o;
    Formats::Model flat = ObjectLevel::TwoParts();
    // The flat model is 0.05 high, which the scale check below needs to be under 0.1.
    flat.Bounds = {{-1, -1, 0}, {1, 1, 0.05f}};
    o.AddModel("FLASH", flat);
    ScriptRuntime& r = o.Start();
    const auto model = r.Program.Models.at("FLASH");

    // A box 3 high whose centre is 10 from Vuzo: flash round(1000 / 10) = 100.
    QelObject& far = o.Add("ROOM1", r.VuzoPosition + Vector3{10, 0, -1.5f}, model);
    far.Labels[0] = "BANG";
    // The explosion takes the yaw argument, 45, and its sound is the object's first label, played
    // at a fixed place.
    r.Explode(far, 45);
    EXPECT_EQ(o.vuzo().WhiteFlash, 100.0f);
    ASSERT_FALSE(o.launches.empty());
    EXPECT_EQ(o.launches[0].Name, "BANG");
    EXPECT_EQ(o.launches[0].Place, ObjectLevel::Mix::Place::Fixed);
    // The explosion is the newest object, so it is at the front of the list.
    QelObject* explosion = r.Objects.front();
    EXPECT_EQ(explosion->TypeName, "FLASH");
    EXPECT_EQ(explosion->Yaw, 45.0f);
    // 1.5 x box height 3 / the model's height (0.05, below 0.1).
    EXPECT_FLOAT_EQ(explosion->Scale, 1.5f * 3.0f / 0.1f);

    // The flash stops at 150; once there it stays.
    QelObject& near = o.Add("ROOM1", r.VuzoPosition + Vector3{2, 0, -1.5f}, model);
    // At distance 2 the flash would be 1000 / 2 = 500; it is held at 150.
    r.Explode(near, 0);
    EXPECT_EQ(o.vuzo().WhiteFlash, 150.0f);

    // Vuzo at the centre: no flash.
    o.vuzo().WhiteFlash = 0;
    QelObject& centred = o.Add("ROOM1", r.VuzoPosition - Vector3{0, 0, 1.5f}, model);
    // With Vuzo at the box centre the distance is 0, and no flash is added.
    r.Explode(centred, 0);
    EXPECT_EQ(o.vuzo().WhiteFlash, 0.0f);
}

TEST(ScriptRuntime, TheExplosionFacesTheCameraOnlyForYawZeroAndPitchesWhenOffLevel) {
    ObjectLevel o;
    o.AddModel("FLASH", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    struct Case {
        const char* name;
        Vector3 camera;
        float yaw, aim;
        float expectYaw, expectPitch;
    };
    // The pitch toward a camera 5 above and 10 away from the explosion at the origin.
    const float up = Engine::Degrees(std::atan2(5.0f, 10.0f));
    const Case cases[] = {
        {"yaw 0 turns to the camera", {0, 10, 0}, 0, 0, 90, 0},
        {"yaw 0.001 stays", {0, 10, 0}, 0.001f, 0, 0.001f, 0},
        {"a camera above pitches up", {10, 0, 5}, 0, 0, 0, up},
        {"near and level: no pitch", {3, 0, 7.9f}, 0, 0, 0, 0},
        {"near, the aim height counts", {3, 0, 4}, 0, 5, 0, Engine::Degrees(std::atan2(9.0f, 3.0f))},
        {"far but level pitches 0", {6, 0, 0}, 0, 0, 0, 0},
    };
    // Each case spawns an explosion at the origin with scale 2. A yaw of exactly 0 turns it to the
    // camera (90 for a camera along +y); any other yaw is kept. Near the camera a rise of 7.9 at
    // distance 3 still counts as level, while camera height 4 with aim 5, a rise of 9, pitches by
    // atan2(9, 3).
    for (const Case& c : cases) {
        r.CameraPosition = c.camera;
        QelObject* e = r.SpawnExplosion("ROOM1", {}, 2, c.yaw, c.aim);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_NEAR(e->Yaw, c.expectYaw, 1e-4) << c.name;
        EXPECT_NEAR(e->Pitch, c.expectPitch, 1e-4) << c.name;
        EXPECT_EQ(e->Scale, 2.0f) << c.name;
        EXPECT_EQ(e->TextureFrame, 0) << c.name;
        EXPECT_EQ(e->EffectFrames, 26) << c.name; // no texture of its first material
        EXPECT_EQ(e->Flags & 0x820, 0x820) << c.name;
        EXPECT_EQ(e->Arena, "ROOM1") << c.name;
    }
}

TEST(ScriptRuntime, TheExplosionTakesTheFramesOfItsFirstMaterialsTexture) {
    ObjectLevel o;
    Formats::Model lava = ObjectLevel::TwoParts();
    // The first material names a texture the level animates.
    lava.Materials = {"LAVA"};
    o.AddModel("FLASH", lava);
    ScriptRuntime& r = o.Start();
    // Yaw 10 is not 0, so this explosion does not turn to the camera.
    QelObject* e = r.SpawnExplosion("ROOM1", {}, 1, 10, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EffectFrames, 3); // the level's animated "LAVA"
}

TEST(ScriptRuntime, WithoutAModelTableThereIsNoExplosion) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    // The level was given no models, so there is nothing to make an explosion of.
    EXPECT_EQ(r.SpawnExplosion("ROOM1", {}, 1, 0, 0), nullptr);
    QelObject& plain = o.Add("ROOM1", {5, 5, 0});
    r.Explode(plain, 0); // a model-less object explodes at its position, into nothing
    // The object is still removed, Dead and out of Objects, with no explosion taking its place.
    EXPECT_TRUE(plain.Dead);
    EXPECT_TRUE(r.Objects.empty());
}

TEST(ScriptRuntime, BreakUpDrawsDropsOnlyWithGore) {
    struct Case {
        std::int32_t gore;
        bool debris;
        int draws;
    };
    // Each drop draws its sprite and four numbers; without a "D" model sixteen sparks fly.
    for (const Case c : {Case{1, true, 160}, Case{0, true, 0}, Case{1, false, 0}}) {
        ObjectLevel o;
        o.AddModel("BODY", ObjectLevel::TwoParts());
        // The debris model is named after the body's model with D appended.
        if (c.debris) o.AddModel("BODYD", Formats::Model{});
        ScriptRuntime& r = o.Start();
        r.GoreOption = c.gore;
        QelObject& body = o.Add("ROOM1", {5, 5, 0}, r.Program.Models.at("BODY"));
        // A copy of the generator taken before BreakUp, stepped by the expected draws, must give
        // the same next value as the runtime's own.
        Engine::Random expected = r.Random;
        r.BreakUp(body);
        for (int i = 0; i < c.draws; ++i) expected.Next(32768);
        if (c.debris)
            EXPECT_EQ(r.Random.Next(), expected.Next()) << "gore " << c.gore << " debris " << c.debris;
        else
            EXPECT_EQ(r.Debris.Pieces.size(), 16u);
        // BreakUp scatters pieces but leaves the body alive.
        EXPECT_FALSE(body.Dead);
    }
}

TEST(ScriptRuntime, FallOutRemovesOrRestsTheObjectBelowItsArena) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    QelObject& plain = o.Add("ROOM1", {5, 5, -30});
    // With no death script, falling out removes the object.
    r.FallOut(plain);
    EXPECT_TRUE(plain.Dead);

    QelObject& scripted = o.Add("ROOM1", {5, 5, -30});
    scripted.DeathScript = 40;
    scripted.Flags = QelObject::FlagGravity | QelObject::FlagCollides;
    scripted.Velocity = {1, 2, -9};
    // A death script turns the fall into a rest: the object moves to 150 below its arena's bottom,
    // stops falling and jumps to the script, while its X and Y velocity stay.
    r.FallOut(scripted);
    EXPECT_FALSE(scripted.Dead);
    EXPECT_EQ(scripted.Restart, 40);
    EXPECT_EQ(scripted.Position.Z, r.ArenaBottoms.at("ROOM1") - 150);
    EXPECT_EQ(scripted.Velocity, (Vector3{1, 2, 0}));
    EXPECT_EQ(scripted.Flags & QelObject::FlagGravity, 0);

    QelObject& lost = o.Add("NOWHERE", {});
    lost.DeathScript = 40;
    // An arena with no entry in ArenaBottoms still puts the object at a fixed depth, -1150.
    r.FallOut(lost);
    EXPECT_EQ(lost.Position.Z, -1150.0f);
}

TEST(ScriptRuntime, FireLaunchesFromAReferencePointOrAPart) {
    ObjectLevel o;
    o.AddModel("GUN", ObjectLevel::TwoParts());
    o.AddModel("SHOT", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    // Yaw 90 and pitch 12 are copied to each shot, whatever the origin.
    QelObject& gun = o.Add("ROOM1", {10, 10, 0}, r.Program.Models.at("GUN"));
    gun.Yaw = 90;
    gun.Pitch = 12;
    struct Case {
        const char* name;
        OperandGroup origin;
        Vector3 start;
    };
    const Case cases[] = {
        {"reference point 1", {0, 1}, {10, 12, 1}},
        {"the part HEAD", {1, "head"}, gun.PartCenter(1)},
        {"a part name that is not text", {1, 5}, {10, 10, 0}}, // "" names no part: the position
    };
    // Reference point 1 of the turned gun lies at (10, 12, 1); the part case starts at part 1's
    // centre; a numeric name operand reads as an empty name and falls back to the gun's position.
    for (const Case& c : cases) {
        QelObject* shot = r.Fire(gun, c.origin, "SHOT", 321);
        ASSERT_NE(shot, nullptr) << c.name;
        EXPECT_NEAR(shot->Position.X, c.start.X, 1e-5) << c.name;
        EXPECT_NEAR(shot->Position.Y, c.start.Y, 1e-5) << c.name;
        EXPECT_NEAR(shot->Position.Z, c.start.Z, 1e-5) << c.name;
        EXPECT_EQ(shot->MoveCommand, 61) << c.name;
        EXPECT_EQ(shot->Flags, 0x80820) << c.name;
        EXPECT_EQ(shot->Pitch, 12.0f) << c.name;
        EXPECT_EQ(shot->Yaw, 90.0f) << c.name;
        EXPECT_EQ(shot->Restart, 321) << c.name;
    }
    // A shot type with no model fires nothing.
    EXPECT_EQ(r.Fire(gun, {0, 0}, "NOSHOT", 1), nullptr);
}

TEST(ScriptRuntime, SpawnBoxSharesOneModelPerNameAndSize) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    const QelObject& source = o.Add("ROOM2", {});
    // a and b share the name and size {2, 4, 6}; c differs only in its last size figure, so it
    // gets a model of its own.
    QelObject& a = r.SpawnBox(source, {1, 1, 1}, {2, 4, 6}, "CRATE", 9);
    QelObject& b = r.SpawnBox(source, {2, 2, 2}, {2, 4, 6}, "CRATE", 9);
    QelObject& c = r.SpawnBox(source, {3, 3, 3}, {2, 4, 7}, "CRATE", 9);
    EXPECT_EQ(a.Model, b.Model);
    EXPECT_NE(a.Model, c.Model);
    // Two models: the table is keyed by name and size together.
    EXPECT_EQ(r.BoxModels.size(), 2u);
    EXPECT_EQ(a.Arena, "ROOM2");
    EXPECT_EQ(a.TypeName, "CRATE");
    EXPECT_EQ(a.Restart, 9);
    EXPECT_EQ(a.Position, (Vector3{1, 1, 1}));
    EXPECT_EQ(a.SpawnPosition, (Vector3{1, 1, 1}));
    // Boxes take ids from NextInstance in order and are not counted as enemies.
    EXPECT_EQ((std::vector<std::int32_t>{a.InstanceId, b.InstanceId, c.InstanceId}),
              (std::vector<std::int32_t>{1000, 1001, 1002}));
    EXPECT_EQ(r.Objects.front(), &c);
    EXPECT_EQ(r.Stats.Enemies, 0);

    // Dead boxes leave the list at the next box.
    r.Remove(a);
    EXPECT_EQ(r.SpawnedBoxes.size(), 3u);
    QelObject& d = r.SpawnBox(source, {}, {1, 1, 1}, "OTHER", 0);
    // The surviving boxes keep their order and the new one is appended.
    EXPECT_EQ(r.SpawnedBoxes, (std::vector<QelObject*>{&b, &c, &d}));
}

TEST(ScriptRuntime, BoxModelIsOnePartOfEightCornersAndTwelveTriangles) {
    // The size is the full extent, so the corners sit at half of it: ±1, ±2, ±3.
    const auto model = ScriptRuntime::BoxModel({2, 4, 6}, "BOX");
    EXPECT_EQ(model->Name, "BOX");
    ASSERT_EQ(model->Parts.size(), 1u);
    const Formats::Model::Part& part = model->Parts[0];
    // Corner i takes +X when bit 0 is set, +Y for bit 1 and +Z for bit 2, so corner 6 is (-1, 2,
    // 3).
    const std::vector<Vector3> corners{{-1, -2, -3}, {1, -2, -3}, {-1, 2, -3}, {1, 2, -3},
                                       {-1, -2, 3},  {1, -2, 3},  {-1, 2, 3},  {1, 2, 3}};
    EXPECT_EQ(*part.Vertices, corners);
    // Two triangles per face over six faces: 36 indices into the eight corners.
    EXPECT_EQ(part.Indices, (std::vector<std::int32_t>{0, 1, 2, 1, 2, 3, 0, 4, 6, 0, 2, 6, 0, 1, 5, 0, 5, 4,
                                                       1, 5, 7, 1, 3, 7, 3, 2, 6, 3, 7, 6, 5, 4, 6, 5, 7, 6}));
    // Each of the 12 triangles has material -256, and each of its 36 corners a zero UV.
    EXPECT_EQ(part.Materials, std::vector<std::int32_t>(12, -256));
    EXPECT_EQ(part.Uvs, std::vector<Engine::Vector2>(36, Engine::Vector2{0, 0}));
    const Formats::Box half{{-1, -2, -3}, {1, 2, 3}};
    // Part and model both bound the same half-size box.
    EXPECT_EQ(part.Bounds, half);
    EXPECT_EQ(model->Bounds, half);
}

TEST(ScriptRuntime, RemoveEndsAnAttachCycleAndTakesTheObjectsOut) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    QelObject& a = o.Add("ROOM1", {});
    QelObject& b = o.Add("ROOM1", {});
    QelObject& other = o.Add("ROOM1", {});
    // a and b attached to each other form a cycle.
    a.Attached = &b;
    b.Attached = &a;
    // Removing one removes the other through the attachment, and the call returns despite the
    // loop.
    r.Remove(a);
    EXPECT_TRUE(a.Dead);
    EXPECT_TRUE(b.Dead);
    EXPECT_EQ(r.Objects, (std::vector<QelObject*>{&other}));
}

TEST(ScriptRuntime, ChangingTheSecondArenaRemovesThrownItemsSilencesTheRestAndStartsLoops) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    // ROOM2 becomes the live second arena.
    r.SecondArena = "ROOM2";
    r.SecondActive = true;
    QelObject& stays = o.Add("ROOM1", {});
    stays.LoopSoundName = "HUM";
    QelObject& leaves = o.Add("ROOM2", {});
    leaves.LoopSoundName = "HUM";
    QelObject& bomb = o.Add("ROOM2", {});
    // The bomb and decoy are known to the runtime through Items and carry flags 0x1000 and 0x4000.
    bomb.Flags = 0x1000;
    QelObject& decoy = o.Add("ROOM2", {});
    decoy.Flags = 0x4000;
    QelObject& enters = o.Add("HALL1", {});
    enters.LoopSoundName = "HUM";
    r.Items.Bomb = &bomb;
    r.Items.Decoy = &decoy;
    // After a tick, loop sounds play for the ROOM1 and ROOM2 objects but not for the one in HALL1.
    ObjectsTick(r);
    ASSERT_NE(stays.LoopSound, 0);
    ASSERT_NE(leaves.LoopSound, 0);
    EXPECT_EQ(enters.LoopSound, 0);
    const std::int32_t staying = stays.LoopSound, leaving = leaves.LoopSound;

    // Moving the second arena to HALL1 removes the thrown items left in ROOM2 and clears Items,
    // silences the ROOM2 object but keeps it, starts the HALL1 loop and leaves the ROOM1 voice as
    // it was.
    r.SecondArena = "HALL1";
    ObjectsTick(r);
    EXPECT_TRUE(bomb.Dead);
    EXPECT_TRUE(decoy.Dead);
    EXPECT_EQ(r.Items.Bomb, nullptr);
    EXPECT_EQ(r.Items.Decoy, nullptr);
    EXPECT_FALSE(leaves.Dead);
    EXPECT_EQ(leaves.LoopSound, 0);
    EXPECT_FALSE(o.level.Mixer->IsVoicePlaying(leaving));
    EXPECT_NE(enters.LoopSound, 0);
    EXPECT_TRUE(o.level.Mixer->IsVoicePlaying(enters.LoopSound));
    EXPECT_EQ(stays.LoopSound, staying);
    EXPECT_TRUE(o.level.Mixer->IsVoicePlaying(staying));
}
