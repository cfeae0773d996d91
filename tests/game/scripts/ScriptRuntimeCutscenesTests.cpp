// Cutscenes, the cutscene camera's moves, the end of the level and the shake.
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/scripts/Instruction.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptVm.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Game::Audio::SoundMixer;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::PlayRuntime;
using Tests::ScriptAssembler;
using Tests::SyntheticGame;

namespace {

// One update step at sixty per second; Tick feeds two of these, and after one Tick the first test
// expects TickCount to read 1.
constexpr float CutsceneStep = 1.0f / 60.0f;

// What the probe rows saw.
std::vector<const QelObject*> ran;

// 1: notes the run and moves the object.
std::int32_t ProbeRun(ScriptVm&, QelObject& obj, const Instruction& ins) {
    // Records the object by address so ScriptRuntimeCutscenesRan can find it, shifts X by one as a
    // visible side effect, and returns ins.Next so the VM goes on to the following instruction.
    ran.push_back(&obj);
    obj.Position.X += 1;
    return ins.Next;
}
// 6: ends the cutscene.
std::int32_t ProbeEnd(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // Lets a script end the cutscene from inside its own run, in the middle of a tick, which the
    // test of a script that ends the cutscene relies on.
    ran.push_back(&obj);
    vm.Runtime().EndCutscene();
    return ins.Next;
}

// Matches by address, so it reports only runs recorded since the last CutsceneLevel constructor
// cleared the list.
bool ScriptRuntimeCutscenesRan(const QelObject& obj) {
    return std::find(ran.begin(), ran.end(), &obj) != ran.end();
}

// The play level with a counted run and a cutscene end appended to its program.
struct CutsceneLevel {
    std::unique_ptr<PlayRuntime> level = std::make_unique<PlayRuntime>();
    // Code offsets of the two appended programs; Add restarts objects at run unless it is given
    // another offset.
    int run = 0, end = 0;

    CutsceneLevel() {
        // The assembler starts at the level's CodeBase, so the positions it reports are offsets
        // the runtime can restart objects at.
        ScriptAssembler code(level->CodeBase());
        run = code.Position();
        // Each program is its probe opcode followed by op 255, so one run makes exactly one probe
        // call.
        code.Op(1).Op(255);
        end = code.Position();
        code.Op(6).Op(255);
        // Appended before Start, so the program is already in place when the runtime is created.
        level->Append(code.Finish());
        // ran is shared by every test, so each new level empties it to keep earlier cases from
        // counting.
        ran.clear();
    }

    // The probes are registered on the started runtime's VM, taking the place of whatever ops 1
    // and 6 did. ROOM1 is made the current arena, and the tests use ROOM2 as the other arena.
    ScriptRuntime& Start() {
        ScriptRuntime& r = level->Start();
        r.Vm.Register(1, ProbeRun);
        r.Vm.Register(6, ProbeEnd);
        r.CurrentArena = "ROOM1";
        return r;
    }
    ScriptRuntime& runtime() { return *level->Runtime; }
    Game::Player::Vuzo& vuzo() { return level->Player; }
    // An object whose run counts, whose motion counts its updates in EffectTime.
    QelObject& Add(const std::string& arena, const std::string& type, int restart = -1) {
        // A negative restart selects the counting program; any other value is used as the restart
        // offset as given.
        QelObject& o = level->Add(arena, restart < 0 ? run : restart, type);
        o.EffectFrames = 1000;
        return o;
    }
    // One Tick is two steps, which the tests treat as one script tick.
    void Tick() {
        runtime().Update(CutsceneStep);
        runtime().Update(CutsceneStep);
    }
};

} // namespace

TEST(ScriptRuntime, CutsceneTicksRunAndShowTheObjectsByKind) {
    // Indexes both the objects array and the runs and visible columns of each case, so the objects
    // must be added in this order.
    enum : int { Xbn, Bolt, Pickup, Thrown, Plain, Count };
    struct Case {
        std::int32_t kind;
        bool vuzoVisible;
        bool runs[Count];
        bool visible[Count];
    };
    //                       XBN    BOLT   pickup thrown plain
    const Case cases[] = {
        {52, false, {true, true, false, false, false}, {true, false, false, false, false}},
        {81, true, {false, false, false, false, false}, {false, false, false, false, false}},
        {61, false, {true, true, false, false, true}, {true, true, false, false, true}},
        {71, true, {true, true, false, false, true}, {true, true, false, false, true}},
        {91, false, {true, true, true, true, true}, {true, true, false, false, true}},
    };
    // A fresh level for every case, so visibility, freezing and the ran list never carry over from
    // the previous kind.
    for (const Case& c : cases) {
        CutsceneLevel t;
        ScriptRuntime& r = t.Start();
        QelObject* objects[Count] = {&t.Add("ROOM1", "XBN"), &t.Add("ROOM1", "BOLT"), &t.Add("ROOM1", "XA"),
                                     &t.Add("ROOM1", "XA"), &t.Add("ROOM1", "XA")};
        // Only the flag and ThrownKind set these two objects apart from Plain; all three share the
        // type name XA.
        objects[Pickup]->Flags |= QelObject::FlagPickup;
        objects[Thrown]->ThrownKind = 1;
        // Objects of the second arena stand still and keep their visibility either way.
        QelObject& shown = t.Add("ROOM2", "XBN");
        QelObject& hidden = t.Add("ROOM2", "XA");
        hidden.Visible = false;
        // The controller does not run and a platform carries nothing.
        r.GetArenaState("ROOM1").Controller.Restart = t.run;
        // Plain moves one unit in X whenever it runs, so the unchanged player position checked
        // below shows the platform did not carry the player even in kinds where Plain runs.
        t.vuzo().StandingOn = objects[Plain];
        t.vuzo().OnGround = true;
        const Vector3 vuzoAt = t.vuzo().Position;
        const std::int32_t town = r.TownTicks;

        // The XBN object is the subject. For example, kind 81 expects nothing to run and nothing
        // to be shown except the player, while kind 91 runs all five but hides the pickup and
        // thrown objects.
        r.StartCutscene(c.kind, *objects[Xbn]);
        t.Tick();

        const std::string name = "kind " + std::to_string(c.kind);
        EXPECT_EQ(t.vuzo().Visible, c.vuzoVisible) << name;
        for (int i = 0; i < Count; ++i) {
            EXPECT_EQ(ScriptRuntimeCutscenesRan(*objects[i]), c.runs[i]) << name << ", object " << i;
            // A run object's EffectTime is expected at exactly 1 after one Tick, and an object
            // that did not run stays at 0.
            EXPECT_EQ(objects[i]->EffectTime, c.runs[i] ? 1.0f : 0.0f) << name << ", object " << i;
            EXPECT_EQ(objects[i]->Visible, c.visible[i]) << name << ", object " << i;
        }
        EXPECT_FALSE(ScriptRuntimeCutscenesRan(shown)) << name;
        EXPECT_FALSE(ScriptRuntimeCutscenesRan(hidden)) << name;
        EXPECT_TRUE(shown.Visible) << name;
        EXPECT_FALSE(hidden.Visible) << name;
        EXPECT_FALSE(ScriptRuntimeCutscenesRan(r.GetArenaState("ROOM1").Controller)) << name;
        EXPECT_EQ(t.vuzo().Position, vuzoAt) << name;
        EXPECT_EQ(r.TownTicks, town) << name;
        // TownTicks stays put while TickCount still advances, so the cutscene tick is counted
        // apart from the town counter.
        EXPECT_EQ(r.TickCount, 1) << name;
    }
}

TEST(ScriptRuntime, StartingAndEndingACutscene) {
    CutsceneLevel t;
    ScriptRuntime& r = t.Start();
    QelObject& subject = t.Add("ROOM1", "XBN");
    QelObject& other = t.Add("ROOM2", "XA");
    other.Visible = false;
    t.vuzo().Firing = true;

    // Starting records the kind and subject and at once freezes the player and stops firing;
    // hiding the player waits for the tick.
    r.StartCutscene(52, subject);
    EXPECT_EQ(r.CutsceneKind, 52);
    EXPECT_EQ(r.CutsceneObject, &subject);
    EXPECT_TRUE(t.vuzo().Frozen);
    EXPECT_FALSE(t.vuzo().Firing);
    t.Tick();
    EXPECT_FALSE(t.vuzo().Visible);

    // Ending clears the kind and subject, unfreezes the player and makes other objects visible
    // again, the ROOM2 object included.
    r.EndCutscene();
    EXPECT_EQ(r.CutsceneKind, 0);
    EXPECT_EQ(r.CutsceneObject, nullptr);
    EXPECT_FALSE(t.vuzo().Frozen);
    EXPECT_TRUE(t.vuzo().Visible);
    EXPECT_TRUE(other.Visible);

    // With none running it still unfreezes the player character and shows every object.
    t.vuzo().Frozen = true;
    t.vuzo().Visible = false;
    other.Visible = false;
    subject.Visible = false;
    // A second call with no cutscene running still restores freezing and visibility, so
    // EndCutscene is not guarded by CutsceneKind.
    r.EndCutscene();
    EXPECT_FALSE(t.vuzo().Frozen);
    EXPECT_TRUE(t.vuzo().Visible);
    EXPECT_TRUE(other.Visible);
    EXPECT_TRUE(subject.Visible);
}

TEST(ScriptRuntime, AScriptThatEndsTheCutsceneLeavesTheRestOfTheObjectsShown) {
    CutsceneLevel t;
    ScriptRuntime& r = t.Start();
    // Run order is the newest first: the ender runs before the plain object.
    QelObject& plain = t.Add("ROOM1", "XA");
    // The ender restarts at the ProbeEnd program and so ends the cutscene during its own run.
    QelObject& ender = t.Add("ROOM1", "XBN", t.end);
    r.StartCutscene(52, ender);
    t.Tick();
    EXPECT_EQ(r.CutsceneKind, 0);
    EXPECT_TRUE(ScriptRuntimeCutscenesRan(ender));
    EXPECT_TRUE(plain.Visible);
    EXPECT_TRUE(ender.Visible);
    // The eye is expected at zero, so no camera placement is left behind once the script has ended
    // the cutscene in that tick.
    EXPECT_EQ(r.CutsceneEye, Vector3{});
}

TEST(ScriptRuntime, CutsceneCameraModeZeroTakesTheFixedPlace) {
    struct Case {
        const char* name;
        Vector3 subject;
        Vector3 point;
        float yaw, distance;
        std::int32_t mode;
    };
    // In the first case the point sits 10 back in Y and 25 down in Z from the subject, so the
    // distance is sqrt(100 + 625) = sqrt(725). The case names tie the switch to mode 1 to the
    // distance: about 26.9 switches, 10 does not.
    const Case cases[] = {
        {"far enough: mode 1 next", {423, 95, -2200}, {423, 85, -2225}, 0, std::sqrt(725.0f), 1},
        {"below the floor, 10 away: mode 0 stays", {423, 85, -2250}, {423, 85, -2260}, 90, 10, 0},
    };
    for (const Case& c : cases) {
        CutsceneLevel t;
        ScriptRuntime& r = t.Start();
        QelObject& subject = t.Add("ROOM1", "XBN");
        subject.Position = c.subject;
        r.StartCutscene(52, subject);
        // The mode is forced after StartCutscene, so the case checks mode 0's own placement rather
        // than whatever StartCutscene picks.
        r.CutsceneCameraMode = 0;
        r.UpdateCutsceneCamera();
        EXPECT_EQ(r.CutsceneCameraPoint, c.point) << c.name;
        EXPECT_EQ(r.CutsceneEye, c.point) << c.name;
        EXPECT_NEAR(r.CutsceneCameraYaw, c.yaw, 1e-4f) << c.name;
        EXPECT_NEAR(r.CutsceneCameraDistance, c.distance, 1e-4f) << c.name;
        EXPECT_EQ(r.CutsceneCameraMode, c.mode) << c.name;
        // Both cases expect the easing counter reset to 1800 when mode 0 places the camera.
        EXPECT_EQ(r.CutsceneCameraEase, 1800) << c.name;
        // The subject's eye is 3 above its Z, so the expected pitch is the angle from the point up
        // to that eye over the horizontal distance.
        const float pitch = -Engine::Degrees(std::atan2(c.subject.Z + 3 - c.point.Z, c.distance));
        EXPECT_NEAR(r.CutsceneCameraPitch, pitch, 1e-3f) << c.name;
    }
    // Pins the first case's distance to the plain figure of about 26.9.
    EXPECT_NEAR(std::sqrt(725.0f), 26.9f, 0.03f);
}

TEST(ScriptRuntime, CutsceneCameraModeTwoClimbsToItsHeight) {
    CutsceneLevel t;
    ScriptRuntime& r = t.Start();
    QelObject& subject = t.Add("ROOM1", "XBN");
    subject.Position = {0, 0, -2250};
    r.StartCutscene(52, subject);
    r.CutsceneCameraMode = 2;
    // The point starts at the subject's height. Mode 2 climbs one unit a call until it is 4 above,
    // at -2246, and then holds.
    r.CutsceneCameraPoint = {0, 0, -2250};
    std::vector<float> heights;
    for (int i = 0; i < 6; ++i) {
        r.UpdateCutsceneCamera();
        heights.push_back(r.CutsceneCameraPoint.Z);
    }
    EXPECT_EQ(heights, (std::vector<float>{-2249, -2248, -2247, -2246, -2246, -2246}));
    EXPECT_EQ(r.CutsceneCameraEase, 0);

    // While easing it climbs a fifth of a unit a tick.
    r.CutsceneCameraPoint = {0, 0, -2250};
    // With easing on, each call climbs only 0.2 and counts the easing down by one, so 3 becomes 1
    // after two calls.
    r.CutsceneCameraEase = 3;
    r.UpdateCutsceneCamera();
    EXPECT_NEAR(r.CutsceneCameraPoint.Z, -2249.8f, 1e-3f);
    r.UpdateCutsceneCamera();
    EXPECT_NEAR(r.CutsceneCameraPoint.Z, -2249.6f, 1e-3f);
    EXPECT_EQ(r.CutsceneCameraEase, 1);
}

TEST(ScriptRuntime, CutsceneCameraCirclesBehindTheSubjectWithItsSmoothing) {
    // The subject looks along yaw 30, so the camera sits at yaw 180 from it; level with the
    // subject's eye (3 over its feet) the pitch goal is 0.
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t ease;
        float yaw, pitch, distance;
        Vector3 point;
        std::int32_t easeAfter;
    };
    // The subject's eye is at -2261 + 3 = -2258, the same height as a0, which makes mode 1's pitch
    // goal 0.
    const Vector3 t0{100, 200, -2261};
    // Starting point, 10 units from the subject in X, at the subject's eye height.
    const Vector3 a0{90, 200, -2258};
    const Case cases[] = {
        // dist 0.1 x 12 + 0.9 x 2 = 3; yaw goal 120 - 30 = 90.
        {"mode 1", 1, 0, 0.3f * 90 + 0.7f * 10, 0.3f * 20, 3, {97, 200, -2258}, 0},
        {"mode 1 easing", 1, 5, 0.2f * 90 + 0.8f * 10, 0.8f * 20, 3,
         Vector3{97, 200, -2258} * 0.2f + a0 * 0.8f, 4},
        // dist 0.1 x 25 + 0.9 x 2 = 4.3; the height climbs from -2258 to -2257.
        {"mode 2", 2, 0, 0.3f * 90 + 0.7f * 10, 0.7f * -Engine::Degrees(std::atan2(-1.0f, 4.3f)) + 0.3f * 20, 4.3f,
         {95.7f, 200, -2257}, 0},
    };
    for (const Case& c : cases) {
        CutsceneLevel t;
        ScriptRuntime& r = t.Start();
        QelObject& subject = t.Add("ROOM1", "XBN");
        subject.Position = t0;
        subject.Yaw = 30;
        r.StartCutscene(52, subject);
        r.CutsceneCameraMode = c.mode;
        r.CutsceneCameraEase = c.ease;
        r.CutsceneCameraPoint = a0;
        r.CutsceneCameraYaw = 10;
        r.CutsceneCameraPitch = 20;
        r.CutsceneCameraDistance = 2;
        r.UpdateCutsceneCamera();
        EXPECT_NEAR(r.CutsceneCameraYaw, c.yaw, 1e-4f) << c.name;
        EXPECT_NEAR(r.CutsceneCameraPitch, c.pitch, 1e-3f) << c.name;
        EXPECT_NEAR(r.CutsceneCameraDistance, c.distance, 1e-4f) << c.name;
        EXPECT_NEAR(r.CutsceneCameraPoint.X, c.point.X, 1e-3f) << c.name;
        EXPECT_NEAR(r.CutsceneCameraPoint.Y, c.point.Y, 1e-3f) << c.name;
        EXPECT_NEAR(r.CutsceneCameraPoint.Z, c.point.Z, 1e-3f) << c.name;
        EXPECT_EQ(r.CutsceneCameraEase, c.easeAfter) << c.name;
        EXPECT_EQ(r.CutsceneCameraMode, c.mode) << c.name;
    }
}

TEST(ScriptRuntime, CutsceneCameraModesThatStayInPlace) {
    CutsceneLevel t;
    ScriptRuntime& r = t.Start();
    QelObject& subject = t.Add("ROOM1", "XBN");
    subject.Position = {10, 20, 0};
    r.StartCutscene(91, subject);

    // 12 looks at the subject from where the camera is.
    r.CutsceneCameraMode = 12;
    r.CutsceneCameraPoint = {10, 0, 0};
    r.CutsceneCameraYaw = 77;
    r.UpdateCutsceneCamera();
    EXPECT_EQ(r.CutsceneCameraPoint, (Vector3{10, 0, 0}));
    EXPECT_EQ(r.CutsceneEye, (Vector3{10, 0, 0}));
    EXPECT_NEAR(r.CutsceneCameraYaw, 0, 1e-4f);
    EXPECT_FLOAT_EQ(r.CutsceneCameraDistance, 20);
    EXPECT_NEAR(r.CutsceneCameraPitch, -Engine::Degrees(std::atan2(3.0f, 20.0f)), 1e-4f);
    EXPECT_EQ(r.CutsceneCameraEase, 1800);

    // From the subject's own place it looks straight up at its eye.
    r.CutsceneCameraPoint = subject.Position;
    r.UpdateCutsceneCamera();
    EXPECT_FLOAT_EQ(r.CutsceneCameraPitch, -90);

    // 11, like every other mode, keeps everything, its pitch included.
    for (std::int32_t mode : {11, 5}) {
        r.CutsceneCameraMode = mode;
        r.CutsceneCameraPoint = {1, 2, 3};
        r.CutsceneCameraYaw = 33;
        r.CutsceneCameraPitch = -20;
        r.CutsceneCameraDistance = 45;
        r.UpdateCutsceneCamera();
        EXPECT_EQ(r.CutsceneEye, (Vector3{1, 2, 3})) << mode;
        EXPECT_EQ(r.CutsceneCameraYaw, 33) << mode;
        EXPECT_EQ(r.CutsceneCameraDistance, 45) << mode;
        if (mode == 11) {
            EXPECT_EQ(r.CutsceneCameraPitch, -20);
        } else {
            EXPECT_NEAR(r.CutsceneCameraPitch, -Engine::Degrees(std::atan2(0.0f, 45.0f)), 1e-4f);
        }
    }
}

TEST(ScriptRuntime, KindNinetyThreeKeepsTheStoredPointWhileTheEyeMoves) {
    CutsceneLevel t;
    ScriptRuntime& r = t.Start();
    // This subject restarts at offset 0 instead of the counting program.
    QelObject& subject = t.Add("ROOM1", "XBN", 0);
    subject.Position = {1158, 5000, 300};
    r.StartCutscene(93, subject);
    r.CutsceneCameraMode = 1;
    // Kind 93 leaves this stored point alone even after the subject moves 40 in X and a Tick runs,
    // while the eye follows the subject.
    r.CutsceneCameraPoint = {1158, 5006, 315};
    r.UpdateCutsceneCamera();
    const Vector3 first = r.CutsceneEye;
    subject.Position.X += 40;
    t.Tick();
    EXPECT_EQ(r.CutsceneCameraPoint, (Vector3{1158, 5006, 315}));
    EXPECT_NE(r.CutsceneEye, first);
    EXPECT_NE(r.CutsceneEye, r.CutsceneCameraPoint);
}

TEST(ScriptRuntime, ACutsceneWithoutALiveSubjectLeavesTheCameraWhereItWas) {
    // A dead subject and a cleared subject pointer are checked separately and are expected to
    // behave alike.
    for (const bool dead : {true, false}) {
        CutsceneLevel t;
        ScriptRuntime& r = t.Start();
        QelObject& runner = t.Add("ROOM1", "XBN");
        r.StartCutscene(52, runner);
        if (dead) runner.Dead = true;
        else r.CutsceneObject = nullptr;
        QelObject& other = t.Add("ROOM1", "BOLT");
        r.CutsceneCameraMode = 12;
        // Mode 12 would reset the easing to 1800 and re-aim the camera, so the unchanged yaw,
        // pitch, eye and zero easing show the camera update was skipped. The other object still
        // runs.
        r.CutsceneCameraPoint = r.CutsceneEye = {5, 6, 7};
        r.CutsceneCameraYaw = 12;
        r.CutsceneCameraPitch = 34;
        t.Tick();
        EXPECT_TRUE(ScriptRuntimeCutscenesRan(other)) << dead;
        EXPECT_EQ(r.CutsceneEye, (Vector3{5, 6, 7})) << dead;
        EXPECT_EQ(r.CutsceneCameraYaw, 12) << dead;
        EXPECT_EQ(r.CutsceneCameraPitch, 34) << dead;
        EXPECT_EQ(r.CutsceneCameraEase, 0) << dead;
    }
}

TEST(ScriptRuntime, RaiseShakeKeepsTheLargestAndRaisesEveryStrength) {
    CutsceneLevel t;
    ScriptRuntime& r = t.Start();
    std::vector<float> raised;
    // Every call signals its own strength, even one below the current level, while ShakeLevel
    // keeps the largest so far.
    r.ShakeRaised.Connect([&](float s) { raised.push_back(s); });
    r.RaiseShake(5);
    r.RaiseShake(3);
    EXPECT_EQ(r.ShakeLevel, 5);
    EXPECT_EQ(raised, (std::vector<float>{5, 3}));
}

namespace {

// One recorded mixer launch; the defaulted == lets whole launch lists be compared. The last
// argument of Launched is not kept.
struct ScriptRuntimeCutscenesLaunch {
    std::string Name;
    SoundMixer::Start Start;
    SoundMixer::Place Place;
    int Bus;
    bool operator==(const ScriptRuntimeCutscenesLaunch&) const = default;
};

} // namespace

TEST(ScriptRuntime, EndTheLevelHappensOnce) {
    CutsceneLevel t;
    std::vector<ScriptRuntimeCutscenesLaunch> launches;
    // Connected before Start, so launches made while the runtime starts are recorded too.
    t.level->Play.Mixer.Launched.Connect(
        [&](const std::string& name, SoundMixer::Start start, SoundMixer::Place place, int bus, std::int32_t) {
            launches.push_back({name, start, place, bus});
        });
    ScriptRuntime& r = t.Start();
    std::vector<float> shakes;
    r.ShakeRaised.Connect([&](float s) { shakes.push_back(s); });
    std::vector<ScriptRuntime::GameOver> ended;
    r.LevelEnded.Connect([&](ScriptRuntime::GameOver over) { ended.push_back(over); });
    // The flags are copied into Stats.TownFlags when the level ends; the second call below proves
    // the copy is not made again.
    r.GlobalFlags = 0x60000001;
    t.vuzo().Firing = true;

    r.EndTheLevel();
    EXPECT_TRUE(r.Ending);
    EXPECT_EQ(r.Stats.TownFlags, 0x60000001);
    EXPECT_FALSE(t.vuzo().Firing);
    EXPECT_TRUE(t.vuzo().Frozen);
    EXPECT_TRUE(t.vuzo().NoLookDown);
    // Ending raises the shake to 5 through RaiseShake, which signals once.
    EXPECT_EQ(r.ShakeLevel, 5);
    EXPECT_EQ(shakes, (std::vector<float>{5}));
    const std::vector<ScriptRuntimeCutscenesLaunch> sounds{{"NUKE", SoundMixer::Start::New, SoundMixer::Place::None, 0},
                                     {"TORNADO", SoundMixer::Start::New, SoundMixer::Place::None, 0}};
    EXPECT_EQ(launches, sounds);
    ASSERT_NE(r.SetPiece, nullptr);
    EXPECT_EQ(r.SetPiece->Runtime, &r);
    EXPECT_EQ(r.SetPiece->Arena(), "ROOM1");
    // The play sprites have no take-off: the float animation shows at once.
    EXPECT_EQ(r.SetPiece->TakeoffFrames, 0);
    // While the set piece runs, snapshots are refused.
    EXPECT_FALSE(r.CanSnapshot());

    const Game::Scripts::EndLevel* piece = r.SetPiece.get();
    r.GlobalFlags = 0;
    // A second call is ignored: the same set piece, no new sounds, and the town flags keep the
    // first copy even though GlobalFlags is now 0.
    r.EndTheLevel();
    EXPECT_EQ(r.SetPiece.get(), piece);
    EXPECT_EQ(launches, sounds);
    EXPECT_EQ(r.Stats.TownFlags, 0x60000001);

    // The ticks run the set piece to its end, which ends the level once.
    for (int i = 0; i < 400 && !r.SetPiece->Done; ++i) t.Tick();
    EXPECT_TRUE(r.SetPiece->Done);
    EXPECT_EQ(t.vuzo().PoseOverride->Animation, "K_FLOATC");
    // Extra ticks after Done must not signal LevelEnded again; exactly one GameOver::No is
    // expected.
    for (int i = 0; i < 10; ++i) t.Tick();
    EXPECT_EQ(ended, (std::vector<ScriptRuntime::GameOver>{ScriptRuntime::GameOver::No}));
}

TEST(ScriptRuntime, EndTheLevelTakesTheTakeoffFramesOfTheSprites) {
    CutsceneLevel t;
    Tests::SpriteFrame frame{4, 4, 2, 3, std::vector<std::uint8_t>(16, 20)};
    // A sprite archive whose K_TAKEOF animation holds five identical 4 by 4 frames.
    t.level->Play.Sprites = Formats::Bni(
        Tests::WriteArchive({{"K_TAKEOF", Tests::SpriteAnimationEntry({frame, frame, frame, frame, frame})}}, 12));
    ScriptRuntime& r = t.Start();
    r.EndTheLevel();
    ASSERT_NE(r.SetPiece, nullptr);
    // The set piece takes its frame count from that animation, 5 here against 0 with the play
    // sprites.
    EXPECT_EQ(r.SetPiece->TakeoffFrames, 5);
}
