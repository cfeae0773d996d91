// The motion and aim rows of the script VM on the play layout (ROOM1: x and y 0 to 40, floor at
// z 0, ceiling at 16). Each case is a short assembled script of these rows alone, run one
// instruction at a time through Execute after the object's target is chosen, so that the next
// address and the fields it changes are checked together.
#include "game/scripts/ScriptVm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "formats/Model.h"
#include "formats/scripts/Instruction.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Formats::OperandGroup;
using Game::Objects::QelObject;
using Game::Scripts::ScriptMath;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::PlayRuntime;
using Tests::ScriptAssembler;

namespace {

// The length of one runtime tick in seconds. Rate rows scale their per-second amounts by it each
// time they execute, so turn_yaw at 90 a second moves the yaw by 90 × MotionTick per step; the
// expectations below use 30 a second giving 1 unit, which puts a tick at one thirtieth of a
// second.
constexpr float MotionTick = ScriptRuntime::TickSeconds;

// Degrees to radians, for the trigonometry the tests use to build expected values.
double Rad(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Radians to degrees, since the object's yaw, pitch and roll fields hold degrees.
double Deg(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

// Compares the three components separately with the same tolerance; `what` names the case in each
// failure message so a loop of cases can be told apart.
void ExpectNearVmMotion(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

// One path key as the tests write it: a signed frame, then three vectors in the order Position,
// In, Out. Path lays it out as 4 bytes plus nine floats, 40 bytes per key.
struct ScriptVmMotionKey {
    std::int32_t Frame;
    Vector3 Position, In, Out;
};

// The level program with the test's paths and scripts appended, and the runtime over it.
class MotionRows {
public:
    // The assembler starts at the play program's code base, so every position it returns is an
    // address the runtime can run once Start has appended the assembled bytes.
    MotionRows() : a(play.CodeBase()) {}

    // A path written here; its address.
    std::int32_t Path(const std::vector<ScriptVmMotionKey>& keys, std::uint32_t count) {
        // The address is the count word; the keys follow it directly, with no padding between
        // them.
        const std::int32_t at = a.Position();
        // The count is written as given rather than taken from the keys, so a header can claim
        // more keys than follow: Path({}, 1000) claims 1000 keys with no data after it.
        a.U32(count);
        for (const ScriptVmMotionKey& k : keys) {
            a.S32(k.Frame);
            for (const Vector3& v : {k.Position, k.In, k.Out})
                a.Floats({v.X, v.Y, v.Z});
        }
        // The address handed back is the one a data32 operand passes through Data.
        return at;
    }
    std::int32_t Path(const std::vector<ScriptVmMotionKey>& keys) {
        // The usual case, where the count matches the keys written.
        return Path(keys, static_cast<std::uint32_t>(keys.size()));
    }
    // A data32 operand naming the absolute address (stored less 4; 0 stays 0).
    static void Data(ScriptAssembler& s, std::int32_t address) {
        // A non-zero address is stored 4 less, so 100 is stored as 96; 0 is kept as 0 so that a
        // zero operand still names no path.
        s.Stored32(address == 0 ? 0u : static_cast<std::uint32_t>(address - 4));
    }

    // The address of the instructions that `write` assembles.
    std::int32_t Script(const std::function<void(ScriptAssembler&)>& write) {
        // Taken before writing, so scripts lie back to back and each test keeps the start of its
        // own.
        const std::int32_t at = a.Position();
        write(a);
        return at;
    }

    ScriptRuntime& Start() {
        // Finish seals everything written through `a`, so every Path and Script call must come
        // before Start; r stays null until this line, which At, Exec and Step dereference.
        play.Append(a.Finish());
        r = &play.Start();
        // ROOM1 is made the current arena, matching Add's default, because some rows only act in
        // the arena the player character is in.
        r->CurrentArena = "ROOM1";
        // The player character's position; the tests move the target by changing VuzoPosition
        // after Start.
        r->VuzoPosition = {20, 20, 0};
        return *r;
    }
    // A program model of one 2 x 2 x 2 box part centred on its origin, with reference points
    // (0, 0, 1) and (2, 0, 1).
    void AddBoxModel(const std::string& name) {
        Formats::Model m;
        std::vector<Vector3> corners;
        // Bits 0, 1 and 2 of i choose the sign of x, y and z, so i = 5 gives (1, -1, 1) and the
        // eight values of i give the eight corners.
        for (int i = 0; i < 8; ++i)
            corners.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
        m.Parts.push_back(Tests::MakePart("BODY", corners, {{0, 1, 2, 0}}));
        m.Parts[0].Bounds = {{-1, -1, -1}, {1, 1, 1}};
        m.Bounds = {{-1, -1, -1}, {1, 1, 1}};
        m.ExtraPoints = {{0, 0, 1}, {2, 0, 1}};
        m.Name = name;
        // Each new model's offset is the current count plus one, so the first added gets 1 and the
        // second 2, both non-zero and distinct.
        play.Play.Program.ModelOffsets.set(
            name, static_cast<std::int32_t>(play.Play.Program.ModelOffsets.size()) + 1);
        // The model is registered under the same name as its offset, which is how Model finds it
        // again after Start.
        play.Play.Program.Models.set(name, std::make_shared<const Formats::Model>(std::move(m)));
    }
    std::shared_ptr<const Formats::Model> Model(const std::string& name) {
        // The result of find is dereferenced directly, so the name must have been added with
        // AddBoxModel first.
        return *play.Play.Program.Models.find(name);
    }

    QelObject& Add(Vector3 at, const std::string& arena = "ROOM1", const std::string& type = "XA") {
        // Objects go into the named arena with type name `type`; the runtime keeps its list newest
        // first, which later tests rely on.
        QelObject& o = play.Add(arena, 0, type);
        // Setting both fields makes the object's previous and current positions agree from the
        // start.
        o.Position = o.PreviousPosition = at;
        return o;
    }
    // Decodes the instruction at pc; its Next field is the address that follows it when nothing
    // branches.
    const Instruction& At(std::int32_t pc) { return *r->Decoder.Decode(pc); }
    // Chooses the object's target, then executes the one instruction at pc; the next address.
    std::int32_t Exec(QelObject& obj, std::int32_t pc) {
        // The target is chosen per object before every instruction, because the aiming and moving
        // rows read the runtime's target for that object.
        r->SelectTarget(obj);
        return r->Vm.Execute(obj, At(pc));
    }
    // Exec, expecting the instruction to go on.
    void Step(QelObject& obj, std::int32_t pc, const std::string& what) {
        // A row that branches returns an address other than Next and fails here, so branching rows
        // use Exec and check the address themselves.
        EXPECT_EQ(Exec(obj, pc), At(pc).Next) << what;
    }

    PlayRuntime play;
    ScriptAssembler a;
    // Set by Start; null before it.
    ScriptRuntime* r = nullptr;
};

// Three keys at frames 0, 60 and 120 along a straight line: (10 + t / 6, 10, 0) at frame t.
std::vector<ScriptVmMotionKey> Line() {
    // The In and Out vectors are all (10, 0, 0), and the positions rise evenly by 10 every 60
    // frames, so the path follows the straight line that OnLine gives.
    return {{0, {10, 10, 0}, {10, 0, 0}, {10, 0, 0}},
            {60, {20, 10, 0}, {10, 0, 0}, {10, 0, 0}},
            {120, {30, 10, 0}, {10, 0, 0}, {10, 0, 0}}};
}

Vector3 OnLine(float t) {
    // For example frame 30 gives (15, 10, 0) and frame 119 gives (29.83, 10, 0).
    return {10 + t / 6, 10, 0};
}

} // namespace

TEST(ScriptVmMotion, PathRowsSetThePathFields) {
    MotionRows t;
    struct StopCase {
        std::uint32_t stored;
        float time;
        std::int32_t stop;
    };
    // The stored word's low 16 bits are read as a signed value: 0xFFFE (-2) takes PathTime rounded
    // to the nearest frame, with halves away from zero (2.5 to 3, -2.5 to -3, 7.4 to 7); 0x8000
    // gives -32768; the high half of 0x12340005 is dropped, giving 5; and 0xFFFF gives -1 whatever
    // the time.
    const std::vector<StopCase> stops{
        {0xFFFE, 2.5f, 3},   {0xFFFE, -2.5f, -3}, {0xFFFE, 7.4f, 7},
        {0x8000, 0, -32768}, {0x12340005, 0, 5},  {0xFFFF, 9, -1},
    };
    std::vector<std::int32_t> stopAt;
    for (const StopCase& c : stops)
        stopAt.push_back(t.Script([&](ScriptAssembler& s) { s.Op(21).U32(c.stored); }));
    // Opcode 20 takes no operands and ends the object's path.
    const std::int32_t stopPath = t.Script([](ScriptAssembler& s) { s.Op(20); });
    const std::int32_t speedConstant = t.Script([](ScriptAssembler& s) { s.Op(91).Value(-2.5f); });
    // A variable operand; the test sets Variables[1] to 4 and expects PathSpeed 4.
    const std::int32_t speedVariable = t.Script([](ScriptAssembler& s) { s.Op(91).Var(2, 1); });
    const std::int32_t yawOffset = t.Script([](ScriptAssembler& s) { s.Op(124).F32(12.5f); });
    // With the byte set to 1, four speeds follow; with 0 none follow, as the next script shows.
    const std::int32_t byVuzoOn = t.Script([](ScriptAssembler& s) { s.Op(164).U8(1).Floats({1, 2, 3, 4}); });
    const std::int32_t byVuzoOff = t.Script([](ScriptAssembler& s) { s.Op(164).U8(0); });
    // Only checked to go on to its Next address; no field is examined afterwards.
    const std::int32_t mortar = t.Script([](ScriptAssembler& s) { s.Op(28).U32(96); });
    t.Start();

    for (std::size_t i = 0; i < stops.size(); ++i) {
        // A fresh object for each case, so that no PathStop carries over from the case before.
        QelObject& o = t.Add({5, 5, 0});
        o.PathTime = stops[i].time;
        t.Step(o, stopAt[i], "path_stop_at " + std::to_string(i));
        EXPECT_EQ(o.PathStop, stops[i].stop) << i;
    }

    QelObject& o = t.Add({5, 5, 0});
    o.Path = 77;
    t.Step(o, stopPath, "stop_path");
    EXPECT_EQ(o.Path, 0);

    t.Step(o, speedConstant, "set_path_speed");
    EXPECT_EQ(o.PathSpeed, -2.5f);
    o.Variables[1] = 4;
    t.Step(o, speedVariable, "set_path_speed from a variable");
    EXPECT_EQ(o.PathSpeed, 4);

    t.Step(o, yawOffset, "path_yaw_offset");
    EXPECT_EQ(o.PathYawOffset, 12.5f);

    t.Step(o, byVuzoOn, "path_speed_by_vuzo on");
    EXPECT_EQ(o.PathSpeeds, (QelObject::Floats4{1, 2, 3, 4}));
    // Switching on also sets PathSpeed to the third of the four speeds, here 3.
    EXPECT_EQ(o.PathSpeed, 3);
    EXPECT_NE(o.Flags & QelObject::FlagPathSpeedByVuzo, 0);
    // Bit 0x1 is set so that turning the row off is shown to clear only the speed-by-Vuzo flag and
    // leave the other bits.
    o.Flags |= 0x1;
    t.Step(o, byVuzoOff, "path_speed_by_vuzo off");
    EXPECT_EQ(o.Flags, 0x1);
    EXPECT_EQ(o.PathSpeeds, (QelObject::Floats4{1, 2, 3, 4}));

    t.Step(o, mortar, "bomb_follow_path");
}

TEST(ScriptVmMotion, FollowPathStartsOnTheCheckedPath) {
    MotionRows t;
    const std::int32_t line = t.Path(Line());
    // Both of these are refused: one has no keys, and the other claims 1000 keys that would run
    // past the end of the program.
    const std::int32_t empty = t.Path({}, 0);
    const std::int32_t pastTheEnd = t.Path({}, 1000);
    // Opcode 2 takes the path as data32, two flag bytes, a 16-bit start frame and an origin mode;
    // an origin of three floats follows only in mode 0.
    const auto follow = [&](std::int32_t path, int flags1, int flags2, int start, int mode, Vector3 origin) {
        return t.Script([=](ScriptAssembler& s) {
            s.Op(2);
            MotionRows::Data(s, path);
            s.U8(flags1).U8(flags2).U16(start).U8(mode);
            // In mode 0 an origin of {} still writes three zero floats, so the origin is (0, 0,
            // 0).
            if (mode == 0) s.Floats({origin.X, origin.Y, origin.Z});
        });
    };
    // The second flag byte is 2 here, which makes the path run backwards with PathSpeed -1.
    const std::int32_t backwards = follow(line, 0, 2, 0, 0, {1, 2, 3});
    const std::int32_t backwardsFrom30 = follow(line, 0, 2, 30, 0, {});
    // PathSpeed 2 is set beforehand to show that this start keeps the speed the object already
    // had.
    const std::int32_t fromHere = follow(line, 0, 0, 60, 1, {});
    // Flag bytes 3 and 1 give exactly 0x200, FlagPathPushes and FlagPathOnce; zero bytes clear the
    // same bits and leave FlagGravity set.
    const std::int32_t flagsOn = follow(line, 3, 1, 0, 0, {});
    const std::int32_t flagsOff = follow(line, 0, 0, 0, 0, {});
    const std::int32_t refusedEmpty = follow(empty, 3, 3, 0, 0, {1, 1, 1});
    const std::int32_t refusedPast = follow(pastTheEnd, 3, 3, 0, 0, {1, 1, 1});
    const std::int32_t none = follow(0, 3, 3, 0, 0, {1, 1, 1});
    t.Start();

    {
        // From the last key's frame 120, running back from 119; placed on the path by the
        // origin list.
        QelObject& o = t.Add({5, 5, 5});
        // Any earlier stop is dropped: starting a path leaves PathStop at -1.
        o.PathStop = 8;
        t.Step(o, backwards, "backwards");
        EXPECT_EQ(o.Path, line);
        // Start frame 0 running backwards begins one frame before the last key's 120; an explicit
        // start of 30 is kept as 30 in the next case.
        EXPECT_EQ(o.PathTime, 119);
        EXPECT_EQ(o.PathSpeed, -1);
        EXPECT_EQ(o.PathStop, -1);
        EXPECT_EQ(o.PathOrigin, (Vector3{1, 2, 3}));
        ExpectNearVmMotion(o.Position, OnLine(119) + Vector3{1, 2, 3}, "backwards");
    }
    {
        QelObject& o = t.Add({5, 5, 5});
        t.Step(o, backwardsFrom30, "backwards from 30");
        EXPECT_EQ(o.PathTime, 30);
        EXPECT_EQ(o.PathSpeed, -1);
        ExpectNearVmMotion(o.Position, OnLine(30), "backwards from 30");
    }
    {
        // A non-zero origin mode: the path runs from where the object stands.
        QelObject& o = t.Add({5, 6, 7});
        o.PathSpeed = 2;
        t.Step(o, fromHere, "origin mode 1");
        EXPECT_EQ(o.Path, line);
        EXPECT_EQ(o.PathTime, 60);
        EXPECT_EQ(o.PathSpeed, 2);
        ExpectNearVmMotion(o.Position, {5, 6, 7}, "origin mode 1");
        // The origin is the object's position less the path point at the start frame: (5, 6, 7) -
        // (20, 10, 0) = (-15, -4, 7), so the object stays where it is.
        ExpectNearVmMotion(o.PathOrigin, Vector3{5, 6, 7} - OnLine(60), "origin mode 1");
    }
    {
        QelObject& o = t.Add({5, 5, 5});
        t.Step(o, flagsOn, "flags on");
        EXPECT_EQ(o.Flags, 0x200 | QelObject::FlagPathPushes | QelObject::FlagPathOnce);
        o.Flags |= QelObject::FlagGravity;
        t.Step(o, flagsOff, "flags off");
        EXPECT_EQ(o.Flags, QelObject::FlagGravity);
        ExpectNearVmMotion(o.Position, OnLine(0), "flags off");
    }
    // The same outcome whether the path has no keys, runs past the end of the program, or is 0.
    for (const std::int32_t pc : {refusedEmpty, refusedPast, none}) {
        // The path ends; the object stays where it is and keeps its flags.
        QelObject& o = t.Add({5, 6, 7});
        o.Path = line;
        o.PathTime = 33;
        o.Flags = QelObject::FlagGravity;
        t.Step(o, pc, "refused " + std::to_string(pc));
        EXPECT_EQ(o.Path, 0) << pc;
        EXPECT_EQ(o.Position, (Vector3{5, 6, 7})) << pc;
        EXPECT_EQ(o.PathTime, 33) << pc;
        EXPECT_EQ(o.Flags, QelObject::FlagGravity) << pc;
    }
}

TEST(ScriptVmMotion, FollowBetaPathResumesOrStartsAfresh) {
    MotionRows t;
    const std::int32_t line = t.Path(Line());
    const std::int32_t other = t.Path({{0, {1, 2, 3}, {}, {}}, {10, {4, 5, 6}, {}, {}}});
    const std::int32_t refused = t.Path({}, 0);
    t.Start();

    // The row of the demo bytecode's path opcode hands its one operand over.
    Instruction row;
    // A row built by hand, not assembled, so the one operand is a plain path address and Execute
    // returns the row's Next of 45.
    row.Pc = 40;
    row.Opcode = 302;
    row.Operands = {line};
    row.Next = 45;

    QelObject& o = t.Add({5, 6, 7});
    // All bits set; afterwards exactly three are cleared (0xF7FEFBFF), and the later call shows
    // that FlagPathPushes, FlagNoTurning and FlagPathOnce are among them.
    o.Flags = -1;
    EXPECT_EQ(t.r->Vm.Execute(o, row), 45);
    EXPECT_EQ(o.Path, line);
    EXPECT_EQ(o.Flags, static_cast<std::int32_t>(0xF7FEFBFFu));
    EXPECT_EQ(o.PathTime, 0);
    EXPECT_EQ(o.PathOrigin, Vector3{});
    // A new path starts at frame 0 with a zero origin and no stop, which puts the object at
    // OnLine(0) = (10, 10, 0).
    EXPECT_EQ(o.PathStop, -1);
    ExpectNearVmMotion(o.Position, OnLine(0), "new path");

    // The current path only resumes.
    o.Flags = QelObject::FlagPathPushes | QelObject::FlagNoTurning | QelObject::FlagPathOnce;
    o.PathStop = 9;
    o.PathTime = 40;
    o.PathOrigin = {1, 1, 1};
    o.Position = {3, 3, 3};
    // Called with the path the object is already on, so nothing restarts; only PathStop is reset.
    t.r->Vm.FollowBetaPath(o, line);
    EXPECT_EQ(o.PathStop, -1);
    EXPECT_EQ(o.PathTime, 40);
    EXPECT_EQ(o.PathOrigin, (Vector3{1, 1, 1}));
    EXPECT_EQ(o.Position, (Vector3{3, 3, 3}));
    EXPECT_EQ(o.Flags, QelObject::FlagPathPushes | QelObject::FlagNoTurning | QelObject::FlagPathOnce);

    // Another one clears the three flags and starts at its frame 0.
    t.r->Vm.FollowBetaPath(o, other);
    EXPECT_EQ(o.Path, other);
    EXPECT_EQ(o.Flags, 0);
    EXPECT_EQ(o.PathTime, 0);
    EXPECT_EQ(o.PathOrigin, Vector3{});
    ExpectNearVmMotion(o.Position, {1, 2, 3}, "other path");

    // A refused one ends the path and leaves the object alone; 0 ends it.
    o.Flags = QelObject::FlagPathOnce;
    // A refused path clears Path but keeps the flags and the position, unlike a new path.
    t.r->Vm.FollowBetaPath(o, refused);
    EXPECT_EQ(o.Path, 0);
    EXPECT_EQ(o.Flags, QelObject::FlagPathOnce);
    ExpectNearVmMotion(o.Position, {1, 2, 3}, "refused");
    o.Path = line;
    // Address 0 ends the path in the same way as a refused one.
    t.r->Vm.FollowBetaPath(o, 0);
    EXPECT_EQ(o.Path, 0);
}

TEST(ScriptVmMotion, MoveCommandsSetTheCommandAndPlanTheMove) {
    MotionRows t;
    // Opcode 6 only sets the command; it leaves the path alone, unlike the move rows below.
    const std::int32_t chase = t.Script([](ScriptAssembler& s) { s.Op(6); });
    const std::int32_t stop = t.Script([](ScriptAssembler& s) { s.Op(75); });
    // Three floats give the destination; the row sets command 78 and ends any path.
    const std::int32_t moveTo = t.Script([](ScriptAssembler& s) { s.Op(78).Floats({30, 25, 2}); });
    // The move byte becomes MoveParameter; 5 keeps the speed, while 2 clears the command and sets
    // Speed to 0 without touching the parameter.
    const std::int32_t forward = t.Script([](ScriptAssembler& s) { s.Op(88).U8(5); });
    const std::int32_t halt = t.Script([](ScriptAssembler& s) { s.Op(88).U8(2); });
    // Two floats are passed to NearTargetDestination, which the test calls itself to get the
    // expected destination.
    const std::int32_t near = t.Script([](ScriptAssembler& s) { s.Op(43).F32(20).F32(-10); });
    t.Start();

    QelObject& o = t.Add({10, 10, 0});
    o.Path = 99;
    t.Step(o, chase, "move_to_target");
    EXPECT_EQ(o.MoveCommand, 6);
    EXPECT_EQ(o.Path, 99);
    t.Step(o, stop, "stop_motion");
    EXPECT_EQ(o.MoveCommand, 0);

    t.Step(o, moveTo, "move_to");
    EXPECT_EQ(o.MoveDestination, (Vector3{30, 25, 2}));
    EXPECT_EQ(o.MoveCommand, 78);
    EXPECT_EQ(o.Path, 0);
    EXPECT_EQ(o.Waypoint, (Vector3{30, 25, 2})); // planned: the way is clear

    o.Path = 99;
    o.Speed = 7;
    t.Step(o, forward, "set_move_x 5");
    EXPECT_EQ(o.MoveCommand, 88);
    EXPECT_EQ(o.MoveParameter, 5);
    EXPECT_EQ(o.Speed, 7);
    EXPECT_EQ(o.Path, 0);
    o.Path = 99;
    t.Step(o, halt, "set_move_x 2");
    EXPECT_EQ(o.MoveCommand, 0);
    EXPECT_EQ(o.Speed, 0);
    EXPECT_EQ(o.MoveParameter, 5);
    EXPECT_EQ(o.Path, 0);

    // move_near_target only in the arena the player character is in.
    o.Path = 99;
    // HeightOffset is set so that NearTargetDestination has a non-zero offset to include.
    o.HeightOffset = 1;
    t.Step(o, near, "move_near_target in the current arena");
    const Vector3 wanted = t.r->NearTargetDestination(o, 20, -10);
    EXPECT_EQ(o.MoveDestination, wanted);
    EXPECT_EQ(o.MoveCommand, 43);
    EXPECT_EQ(o.Path, 0);
    EXPECT_EQ(o.Waypoint, wanted);
    // HALL1 is not the current arena, so the row leaves the object's command, path and destination
    // as they were.
    QelObject& away = t.Add({50, 20, 0}, "HALL1");
    away.Path = 99;
    away.MoveCommand = 6;
    t.Step(away, near, "move_near_target elsewhere");
    EXPECT_EQ(away.MoveCommand, 6);
    EXPECT_EQ(away.Path, 99);
    EXPECT_EQ(away.MoveDestination, Vector3{});
}

TEST(ScriptVmMotion, MoveToBombTakesASpotOnTheObjectsSideOfTheBomb) {
    MotionRows t;
    // One float gives the distance to keep from the bomb.
    const std::int32_t toBomb5 = t.Script([](ScriptAssembler& s) { s.Op(167).F32(5); });
    const std::int32_t toBomb10 = t.Script([](ScriptAssembler& s) { s.Op(167).F32(10); });
    t.Start();

    QelObject& o = t.Add({10, 20, 0});
    o.HeightOffset = 1;
    o.Path = 99;
    // Items.Bomb is not set yet, so nothing changes: no command and the path stays.
    t.Step(o, toBomb5, "no bomb");
    EXPECT_EQ(o.MoveCommand, 0);
    EXPECT_EQ(o.Path, 99);

    QelObject& bomb = t.Add({20, 20, 1}, "ROOM1", "BOMB");
    // The runtime only knows of the bomb through this pointer.
    t.r->Items.Bomb = &bomb;
    struct Case {
        std::int32_t pc;
        float distance;
    };
    for (const Case c : {Case{toBomb5, 5}, Case{toBomb10, 10}}) {
        // A copy of the generator predicts the row's one draw without disturbing the real one.
        Engine::Random copy = t.r->Random;
        const float u = copy.NextSingle();
        // The sideways shift lies between -min(6, distance) and +min(6, distance); with distance
        // 10 and u = 0.75 it is (1.5 - 1) × 6 = 3, so y is 23.
        const float side = (2 * u - 1) * std::fmin(6.0f, c.distance);
        t.Step(o, c.pc, "to the bomb");
        // The object lies west of the bomb: its spot is west too, shifted along y.
        ExpectNearVmMotion(o.MoveDestination, {20 - c.distance, 20 + side, 1 + 2.5f + 1},
                   "distance " + std::to_string(c.distance));
        EXPECT_LE(std::fabs(o.MoveDestination.Y - 20), std::fmin(6.0f, c.distance));
        EXPECT_EQ(o.MoveCommand, 78);
        EXPECT_EQ(o.Path, 0);
        // The two generators match afterwards only if the row drew exactly one value, as the copy
        // did.
        EXPECT_EQ(t.r->Random.Next(), copy.Next()) << "one draw";
    }

    // A dead bomb counts as no bomb.
    bomb.Dead = true;
    o.MoveCommand = 6;
    t.Step(o, toBomb5, "dead bomb");
    EXPECT_EQ(o.MoveCommand, 6);
}

TEST(ScriptVmMotion, PushesAndVelocityChanges) {
    MotionRows t;
    struct Case {
        std::string name;
        std::function<void(ScriptAssembler&)> code;
        std::function<void(QelObject&)> setup;
        std::function<void(const QelObject&)> check;
        std::int32_t pc = 0;
    };
    // The cosine and sine of the yaw used by the add_vel_local case.
    const double k = std::cos(Rad(30)), s = std::sin(Rad(30));
    std::vector<Case> cases{
        {"push_forward", [](ScriptAssembler& a) { a.Op(39).Value(4); },
         [](QelObject& o) {
             o.Yaw = 90;
             o.Push = {1, 1, 7};
         },
         [](const QelObject& o) {
             ExpectNearVmMotion(o.Push, {1, 5, 7}, "push_forward");
         }},
        {"push_forward from a variable", [](ScriptAssembler& a) { a.Op(39).Var(2, 0); },
         [](QelObject& o) { o.Variables[0] = -2; },
         [](const QelObject& o) {
             ExpectNearVmMotion(o.Push, {-2, 0, 0}, "push_forward var");
         }},
        {"set_pos",
         [](ScriptAssembler& a) {
             a.Op(79).Floats({1, 2, 3});
         },
         [](QelObject&) {},
         [](const QelObject& o) {
             EXPECT_EQ(o.Position, (Vector3{1, 2, 3}));
         }},
        {"add_vel_local",
         [](ScriptAssembler& a) {
             // At yaw 30: (10 - 0.866 - 1, 20 - 1.732 - 0.5, 33) = (8.134, 17.768, 33).
             a.Op(80).Floats({1, 2, 3});
         },
         [](QelObject& o) {
             o.Yaw = 30;
             o.Velocity = {10, 20, 30};
         },
         [=](const QelObject& o) {
             // (-a k - b s, -b k - a s, c): not (a, b) turned by the yaw.
             ExpectNearVmMotion(o.Velocity,
                        {static_cast<float>(10 - k - 2 * s), static_cast<float>(20 - 2 * k - s), 33},
                        "add_vel_local");
         }},
        {"push_hit_dir per tick", [](ScriptAssembler& a) { a.Op(81).U8(1).Value(30); },
         [](QelObject& o) {
             o.HitDirection = 180;
             o.Velocity = {0, 0, 5};
         },
         [](const QelObject& o) {
             ExpectNearVmMotion(o.Velocity, {-1, 0, 5}, "push_hit_dir 1");
         }},
        {"push_hit_dir", [](ScriptAssembler& a) { a.Op(81).U8(0).Value(2); },
         [](QelObject& o) { o.HitDirection = 90; },
         [](const QelObject& o) {
             ExpectNearVmMotion(o.Velocity, {0, 2, 0}, "push_hit_dir 0");
         }},
        {"accel_toward_point",
         [](ScriptAssembler& a) {
             // From the origin the point is 5 away along (0.6, 0.8); with 7 given, the velocity
             // ends at (3, 4, 0).
             a.Op(93).F32(7).Floats({3, 4, 0});
         },
         [](QelObject& o) { o.Position = {}; },
         [](const QelObject& o) {
             ExpectNearVmMotion(o.Velocity, {3, 4, 0}, "accel_toward_point");
         }},
        {"accel_toward_point at the point",
         [](ScriptAssembler& a) {
             a.Op(93).F32(7).Floats({3, 4, 0});
         },
         [](QelObject& o) {
             // Standing on the point gives no direction, so the velocity is left as it was.
             o.Position = {3, 4, 0};
             o.Velocity = {1, 1, 1};
         },
         [](const QelObject& o) {
             EXPECT_EQ(o.Velocity, (Vector3{1, 1, 1}));
         }},
        {"random_kick", [](ScriptAssembler& a) { a.Op(187).F32(10).F32(4); }, [](QelObject&) {},
         [](const QelObject&) {}},
        {"push_dir", [](ScriptAssembler& a) { a.Op(201).F32(2).F32(90); },
         [](QelObject& o) {
             o.Yaw = 90;
             o.Push = {0, 0, 3};
         },
         [](const QelObject& o) {
             ExpectNearVmMotion(o.Push, {-2, 0, 3}, "push_dir");
         }},
        {"stop_velocity", [](ScriptAssembler& a) { a.Op(211); },
         [](QelObject& o) {
             o.Velocity = {1, 2, 3};
         },
         [](const QelObject& o) { EXPECT_EQ(o.Velocity, Vector3{}); }},
        {"jump_to",
         [](ScriptAssembler& a) {
             // The pivot, then a speed and a gain.
             a.Op(226).Floats({10, 20, 30}).F32(4).F32(0.5f);
         },
         [](QelObject& o) {
             o.Position = {5, 5, 2};
             o.Yaw = 33;
         },
         [](const QelObject& o) {
             EXPECT_EQ(o.SwingPivot, (Vector3{10, 20, 30}));
             EXPECT_EQ(o.SwingSpeed, 4);
             EXPECT_EQ(o.SwingGain, 0.5f);
             EXPECT_EQ(o.SwingYaw, 33);
             // The pivot's height above the object, 30 - 2 = 28; the row sets up the swing without
             // moving the object.
             EXPECT_EQ(o.SwingLength, 28);
             EXPECT_NE(o.Flags & QelObject::FlagSwinging, 0);
             EXPECT_EQ(o.Position, (Vector3{5, 5, 2}));
         }},
    };
    // All scripts are assembled before Start, and each case keeps its own address.
    for (Case& c : cases)
        c.pc = t.Script(c.code);
    t.Start();

    for (const Case& c : cases) {
        QelObject& o = t.Add({10, 10, 0});
        c.setup(o);
        // Copied before the step, so the draws of this one case can be predicted and counted.
        Engine::Random copy = t.r->Random;
        t.Step(o, c.pc, c.name);
        c.check(o);
        if (c.name == "random_kick") {
            const float u1 = copy.NextSingle(), u2 = copy.NextSingle(), u3 = copy.NextSingle();
            // The same formula as the row: an angle from 0 to 360 and two scales from 0.5 to 1.5.
            const float a = 360 * u1, p = u2 + 0.5f, q = u3 + 0.5f;
            ExpectNearVmMotion(o.Velocity,
                       {static_cast<float>(std::cos(Rad(a)) * 10 * p),
                        static_cast<float>(std::sin(Rad(a)) * 10 * p), q * 4},
                       c.name);
        }
        // For every case but random_kick the copy drew nothing, so the row must not have drawn
        // either; for random_kick both have drawn three.
        EXPECT_EQ(t.r->Random.Next(), copy.Next()) << c.name << ": the draws";
    }
}

TEST(ScriptVmMotion, VelocityFromOthersAndSnapToPartner) {
    MotionRows t;
    // The type name is matched regardless of letter case, "xb" finding "XB"; -1 accepts any
    // instance, while 7 needs InstanceId 7, which b does not have.
    const std::int32_t away = t.Script([](ScriptAssembler& s) { s.Op(157).Pstr("xb").S32(-1).F32(10); });
    const std::int32_t awayFrom7 = t.Script([](ScriptAssembler& s) { s.Op(157).Pstr("XB").S32(7).F32(10); });
    const std::int32_t inherit = t.Script([](ScriptAssembler& s) { s.Op(170).F32(0.5f); });
    const std::int32_t snap = t.Script([](ScriptAssembler& s) { s.Op(180).U8(0); });
    const std::int32_t snapOffset = t.Script([](ScriptAssembler& s) { s.Op(180).U8(1).Floats({1, 2, 3}); });
    t.Start();

    QelObject& o = t.Add({13, 14, 0});
    o.Velocity = {1, 1, 1};
    o.Path = 99;
    t.Step(o, away, "vel_away_from without a match");
    EXPECT_EQ(o.Velocity, (Vector3{1, 1, 1}));
    EXPECT_EQ(o.Path, 99);
    QelObject& b = t.Add({10, 10, 0}, "ROOM1", "XB");
    b.InstanceId = 3;
    t.Step(o, awayFrom7, "vel_away_from another instance");
    EXPECT_EQ(o.Velocity, (Vector3{1, 1, 1}));
    t.Step(o, away, "vel_away_from");
    // From b at (10, 10) to o at (13, 14) is (3, 4), 5 long, so 10 away from it gives (6, 8, 0):
    // the velocity is replaced rather than added to, and the path ends.
    ExpectNearVmMotion(o.Velocity, {6, 8, 0}, "vel_away_from");
    EXPECT_EQ(o.Path, 0);
    // Standing on the other object: no direction, nothing changes.
    o.Position = b.Position;
    o.Path = 99;
    t.Step(o, away, "vel_away_from on the spot");
    EXPECT_EQ(o.Path, 99);

    t.play.Player.VerticalSpeed = 4;
    t.play.Player.Push = {2, -6};
    o.Velocity = {1, 1, 1};
    // The player character's velocity is its Push for x and y and VerticalSpeed for z.
    const Vector3 vuzo = t.play.Player.Velocity();
    t.Step(o, inherit, "inherit_vuzo_vel");
    // Half of (2, -6, 4) added to (1, 1, 1) gives (2, -2, 3).
    ExpectNearVmMotion(o.Velocity, Vector3{1, 1, 1} + vuzo * 0.5f, "inherit_vuzo_vel");
    ExpectNearVmMotion(vuzo, {2, -6, 4}, "the player character's velocity");

    o.Position = {1, 1, 1};
    // Linked is still unset, so the position stays.
    t.Step(o, snap, "snap_to_partner without a partner");
    EXPECT_EQ(o.Position, (Vector3{1, 1, 1}));
    o.Linked = &b;
    b.Position = {5, 6, 7};
    t.Step(o, snap, "snap_to_partner");
    EXPECT_EQ(o.Position, (Vector3{5, 6, 7}));
    // The byte 1 adds the offset to the partner's position: (5, 6, 7) + (1, 2, 3).
    t.Step(o, snapOffset, "snap_to_partner with an offset");
    EXPECT_EQ(o.Position, (Vector3{6, 8, 10}));
    // A dead partner is treated like no partner.
    b.Dead = true;
    o.Position = {1, 1, 1};
    t.Step(o, snapOffset, "snap_to_partner to a dead partner");
    EXPECT_EQ(o.Position, (Vector3{1, 1, 1}));
}

TEST(ScriptVmMotion, MoveToPointBranchesWhenReachedAndNeverStepsPast) {
    MotionRows t;
    // One label shared by all four scripts: each row names it as where to go on arrival.
    const ScriptAssembler::Label reached = t.a.NewLabel();
    const auto moveTo = [&](float speed, Vector3 p) {
        return t.Script([=](ScriptAssembler& s) {
            s.Op(200).F32(speed).Floats({p.X, p.Y, p.Z}).Goto(reached);
        });
    };
    const std::int32_t close = moveTo(30, {10.2f, 10.1f, 0.1f});
    const std::int32_t above = moveTo(30, {10, 10, 10});
    const std::int32_t steady = moveTo(30, {20, 10, 0});
    const std::int32_t fast = moveTo(3000, {11, 9.5f, 0.25f});
    // The label is bound after the scripts to a further instruction, opcode 255, whose address is
    // the branch target.
    t.a.Bind(reached);
    t.a.Op(255);
    t.Start();
    // The label's address can be read only once the program has been assembled.
    const std::int32_t target = t.a.Offset(reached);

    struct Case {
        std::string name;
        std::int32_t pc;
        std::int32_t flags;
        bool taken;
        Vector3 push; // added, per second
    };
    for (const Case& c : std::vector<Case>{
             {"0.4 away", close, 0, true, {}},
             {"straight above with gravity", above, QelObject::FlagGravity, true, {}},
             {"straight above without gravity", above, 0, false, {0, 0, 30}},
             {"10 away at 30 a second", steady, 0, false, {30, 0, 0}},
             {"fast: each axis stops at the point", fast, 0, false, {30, -15, 7.5f}},
         }) {
        QelObject& o = t.Add({10, 10, 0});
        o.Flags = c.flags;
        o.Push = {1, 2, 3};
        // Restart is set so that a branch is seen to change it to the target as well.
        o.Restart = 8;
        const std::int32_t next = t.Exec(o, c.pc);
        EXPECT_EQ(next, c.taken ? target : t.At(c.pc).Next) << c.name;
        EXPECT_EQ(o.Restart, c.taken ? target : 8) << c.name;
        // For example "fast": the point is (1, -0.5, 0.25) away and 3000 a second would pass it,
        // so each axis takes only what one tick needs, (1, -0.5, 0.25) × 30 = (30, -15, 7.5). A
        // 10-unit gap at 30 a second adds the full 30 along x.
        ExpectNearVmMotion(o.Push, Vector3{1, 2, 3} + c.push, c.name, 1e-3f);
    }
}

TEST(ScriptVmMotion, LobToVuzoLandsAtHisFeet) {
    MotionRows t;
    // The byte chooses the height to land at: with 0 the second float gives it, and with 1 the
    // player character's z is used. The first float caps the horizontal speed.
    const std::int32_t toHeight = t.Script([](ScriptAssembler& s) { s.Op(189).U8(0).F32(100).F32(0); });
    const std::int32_t toVuzo = t.Script([](ScriptAssembler& s) { s.Op(189).U8(1).F32(100); });
    const std::int32_t capped = t.Script([](ScriptAssembler& s) { s.Op(189).U8(1).F32(1); });
    const std::int32_t higher = t.Script([](ScriptAssembler& s) { s.Op(189).U8(0).F32(100).F32(30); });
    const std::int32_t otherMode = t.Script([](ScriptAssembler& s) { s.Op(189).U8(2); });
    t.Start();
    // Set after Start, which would otherwise leave the player character at (20, 20, 0).
    t.r->VuzoPosition = {30, 36, 2};

    // Falls with its vertical speed under its gravity and slows by its friction, a step of
    // 0.1 ms at a time; where it is when it comes down to the height.
    const auto landing = [](const QelObject& o, float height) {
        const double dt = 1e-4;
        double x = o.Position.X, y = o.Position.Y, z = o.Position.Z, vz = o.Velocity.Z;
        const double speed0 = std::hypot(o.Velocity.X, o.Velocity.Y);
        const double ux = o.Velocity.X / speed0, uy = o.Velocity.Y / speed0;
        double speed = speed0;
        // The loop ends once the object is falling at or below the height, or after 1,000,000
        // steps of 0.1 ms, which is 100 seconds.
        for (int i = 0; i < 1000000 && !(vz < 0 && z <= height); ++i) {
            x += ux * speed * dt;
            y += uy * speed * dt;
            z += vz * dt;
            vz -= o.Gravity * dt;
            // Friction wears the horizontal speed down linearly and never below zero.
            speed = std::max(0.0, speed - o.Friction * dt);
        }
        return Vector3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    };

    struct Case {
        std::string name;
        std::int32_t pc;
        float vz;
        float height;
    };
    for (const Case& c : std::vector<Case>{{"to height 0", toHeight, 0, 0},
                                           {"to height 0 thrown up", toHeight, 5, 0},
                                           {"to Vuzo's height", toVuzo, -3, 2}}) {
        QelObject& o = t.Add({10, 10, 12});
        o.Friction = 4;
        o.Velocity = {0, 0, c.vz};
        t.Step(o, c.pc, c.name);
        // The row sets only the horizontal velocity; the vertical speed given beforehand is kept
        // and is part of the flight the row plans for.
        EXPECT_EQ(o.Velocity.Z, c.vz) << c.name;
        const Vector3 end = landing(o, c.height);
        // The row chose a speed that, with friction 4, covers the (20, 26) to the player
        // character's x and y just as the object comes down.
        EXPECT_NEAR(end.X, 30, 0.05f) << c.name;
        EXPECT_NEAR(end.Y, 36, 0.05f) << c.name;
    }

    QelObject& o = t.Add({10, 10, 12});
    t.Step(o, capped, "capped");
    // A cap of 1 gives a velocity of length 1 along (20, 26).
    ExpectNearVmMotion(o.Velocity, {20.0f / std::hypot(20.0f, 26.0f), 26.0f / std::hypot(20.0f, 26.0f), 0}, "capped");

    // Nothing without a real landing: the height above, the object over his head, a rising
    // pull that never brings it down, no gravity; and modes above 1.
    const auto untouched = [&](const std::string& name, std::int32_t pc, Vector3 at, float gravity) {
        QelObject& n = t.Add(at);
        n.Gravity = gravity;
        n.Velocity = {1, 2, 3};
        t.Step(n, pc, name);
        EXPECT_EQ(n.Velocity, (Vector3{1, 2, 3})) << name;
    };
    // Height 30 lies above the object at 12, so it can never fall to it.
    untouched("target above", higher, {10, 10, 12}, 32);
    untouched("straight over him", toVuzo, {30, 36, 12}, 32);
    untouched("negative gravity", toHeight, {10, 10, 12}, -32);
    untouched("no gravity", toHeight, {10, 10, 12}, 0);
    untouched("mode 2", otherMode, {10, 10, 12}, 32);
}

// A table of facing rows, each run on a fresh object at (10, 10, 3) and checked on all three
// angles.
TEST(ScriptVmMotion, FacingRows) {
    MotionRows t;
    struct Case {
        std::string name;
        std::function<void(ScriptAssembler&)> code;
        std::function<void(QelObject&, ScriptRuntime&)> setup;
        float yaw, pitch, roll;
        std::int32_t pc = 0;
    };
    // The pitch of the velocity (5, 5, 5): a rise of 5 over a level distance of √50, about 35.26
    // degrees.
    const float rising = static_cast<float>(Deg(std::atan2(5.0, std::sqrt(50.0))));
    std::vector<Case> cases{
        {"set_yaw -90", [](ScriptAssembler& a) { a.Op(8).S16(-90); }, [](QelObject&, ScriptRuntime&) {}, 270,
         0, 0},
        {"set_yaw 450", [](ScriptAssembler& a) { a.Op(8).S16(450); }, [](QelObject&, ScriptRuntime&) {}, 90,
         0, 0},
        {"turn_yaw", [](ScriptAssembler& a) { a.Op(40).Value(90); },
         [](QelObject& o, ScriptRuntime&) { o.Yaw = 359; }, 359 + 90 * MotionTick - 360, 0, 0},
        {"turn_roll", [](ScriptAssembler& a) { a.Op(134).Value(-60); },
         [](QelObject& o, ScriptRuntime&) { o.Roll = 1; }, 0, 0, 1 - 60 * MotionTick + 360},
        {"face_target", [](ScriptAssembler& a) { a.Op(60); },
         [](QelObject& o, ScriptRuntime& r) {
             // The target lies due south and 4 above; only the yaw is set, and the pitch stays 0.
             r.VuzoPosition = o.Position + Vector3{0, -10, 4};
         },
         270, 0, 0},
        {"turn_pitch", [](ScriptAssembler& a) { a.Op(122).F32(90).F32(10); },
         [](QelObject&, ScriptRuntime&) {}, 0, 90 * MotionTick, 0},
        {"turn_pitch does not wrap", [](ScriptAssembler& a) { a.Op(122).F32(90).F32(-179); },
         [](QelObject& o, ScriptRuntime&) { o.Pitch = 179; }, 0, 181, 0},
        {"turn_pitch at a negative rate", [](ScriptAssembler& a) { a.Op(122).F32(-90).F32(10); },
         [](QelObject& o, ScriptRuntime&) { o.Pitch = 1; }, 0, 1, 0},
        {"aim_pitch_target", [](ScriptAssembler& a) { a.Op(126); },
         [](QelObject& o, ScriptRuntime& r) {
             // The pitch aims 3 above the target: at (3, 4, -3) that is level, so it is 0.
             r.VuzoPosition = o.Position + Vector3{3, 4, -3};
         },
         0, 0, 0},
        {"aim_pitch_target above", [](ScriptAssembler& a) { a.Op(126); },
         [](QelObject& o, ScriptRuntime& r) {
             // The point aimed at is 3 above and 4 away, so the pitch is atan2(3, 4), about 36.87
             // degrees.
             r.VuzoPosition = o.Position + Vector3{0, 4, 0};
         },
         0, static_cast<float>(Deg(std::atan2(3.0, 4.0))), 0},
        {"face_mode 1 along x", [](ScriptAssembler& a) { a.Op(193).U8(1); },
         [](QelObject& o, ScriptRuntime&) {
             o.Yaw = 77;
             // Mode 1 sets the yaw from the velocity only when both x and y are non-zero; along x
             // alone the yaw of 77 stays.
             o.Velocity = {5, 0, 0};
         },
         77, 0, 0},
        {"face_mode 1", [](ScriptAssembler& a) { a.Op(193).U8(1); },
         [](QelObject& o, ScriptRuntime&) {
             o.Velocity = {5, 5, 5};
         },
         45, 0, 0},
        {"face_mode 1 backwards", [](ScriptAssembler& a) { a.Op(193).U8(1); },
         [](QelObject& o, ScriptRuntime&) {
             // (-5, -5) gives 225, not 45: the direction's quadrant is kept.
             o.Velocity = {-5, -5, 0};
         },
         225, 0, 0},
        {"face_mode 2", [](ScriptAssembler& a) { a.Op(193).U8(2); },
         [](QelObject& o, ScriptRuntime&) {
             // Mode 2 sets the pitch as well, from the rise over the level distance.
             o.Velocity = {5, 5, 5};
         },
         45, rising, 0},
        {"face_mode 2 level", [](ScriptAssembler& a) { a.Op(193).U8(2); },
         [](QelObject& o, ScriptRuntime&) {
             o.Pitch = 12;
             // A level velocity leaves the pitch at 12 while the yaw is still set.
             o.Velocity = {5, 5, 0};
         },
         45, 12, 0},
        {"face_mode 2 along y", [](ScriptAssembler& a) { a.Op(193).U8(2); },
         [](QelObject& o, ScriptRuntime&) {
             o.Yaw = 5;
             o.Pitch = 12;
             // With x zero neither the yaw nor the pitch changes.
             o.Velocity = {0, 5, 5};
         },
         5, 12, 0},
        {"face_mode 4", [](ScriptAssembler& a) { a.Op(193).U8(4); },
         [](QelObject& o, ScriptRuntime&) {
             // Mode 4 changes no angle.
             o.Yaw = 5;
             o.Velocity = {5, 5, 5};
         },
         5, 0, 0},
    };
    for (Case& c : cases)
        c.pc = t.Script(c.code);
    t.Start();

    for (const Case& c : cases) {
        QelObject& o = t.Add({10, 10, 3});
        c.setup(o, *t.r);
        t.Step(o, c.pc, c.name);
        EXPECT_NEAR(o.Yaw, c.yaw, 1e-3f) << c.name;
        EXPECT_NEAR(o.Pitch, c.pitch, 1e-3f) << c.name;
        EXPECT_NEAR(o.Roll, c.roll, 1e-3f) << c.name;
    }
}

TEST(ScriptVmMotion, FaceModeThreeCopiesTheFirstMatch) {
    MotionRows t;
    // Mode 3 takes a type name, again matched regardless of case.
    const std::int32_t copy = t.Script([](ScriptAssembler& s) { s.Op(193).U8(3).Pstr("xf"); });
    t.Start();

    QelObject& o = t.Add({10, 10, 0});
    o.Yaw = 5;
    t.Step(o, copy, "no match");
    EXPECT_EQ(o.Yaw, 5);
    t.Add({20, 20, 0}, "ROOM1", "XF").Yaw = 10;
    t.Add({20, 20, 0}, "HALL1", "XF").Yaw = 30;
    // Newest first in the list, so the yaw of 20 is the first one the row finds.
    t.Add({20, 20, 0}, "ROOM1", "XF").Yaw = 20; // the newest comes first
    t.Step(o, copy, "first match");
    EXPECT_EQ(o.Yaw, 20);
}

TEST(ScriptVmMotion, AimLooksThreeUnitsAboveTheTarget) {
    MotionRows t;
    // aim_target has no operands; the inaccurate form takes an accuracy, and at 100 it draws
    // nothing.
    const std::int32_t aim = t.Script([](ScriptAssembler& s) { s.Op(101); });
    const std::int32_t aimAt100 = t.Script([](ScriptAssembler& s) { s.Op(104).F32(100); });
    const std::int32_t aimAt50 = t.Script([](ScriptAssembler& s) { s.Op(104).F32(50); });
    t.Start();

    struct Case {
        std::string name;
        std::int32_t pc;
        Vector3 offset; // of the target from the object
        float yaw;      // before
        bool turns;
    };
    for (const Case& c :
         std::vector<Case>{{"aim_target 1.5 away", aim, {0, 1.5f, 2}, 10, false},
                           {"aim_target 10 away", aim, {0, 10, 2}, 10, true},
                           {"aim_target_inaccurate 100, 1.5 away", aimAt100, {0, 1.5f, 2}, 10, true}}) {
        QelObject& o = t.Add({10, 10, 1});
        o.Yaw = c.yaw;
        t.r->VuzoPosition = o.Position + c.offset;
        Engine::Random copy = t.r->Random;
        t.Step(o, c.pc, c.name);
        EXPECT_NEAR(o.Yaw, c.turns ? 90.0f : c.yaw, 1e-4f) << c.name;
        const float h = std::hypot(c.offset.X, c.offset.Y);
        // The pitch aims 3 above the target: with the target 2 above and 1.5 away that is atan2(5,
        // 1.5).
        EXPECT_NEAR(o.Pitch, static_cast<float>(Deg(std::atan2(c.offset.Z + 3.0, h))), 1e-4f) << c.name;
        EXPECT_EQ(t.r->Random.Next(), copy.Next()) << c.name << ": accuracy 100 draws nothing";
    }

    // Below accuracy 100: two draws from 0 to 19 put the yaw and the pitch off.
    QelObject& o = t.Add({10, 10, 1});
    const Vector3 offset{6, 8, 0};
    t.r->VuzoPosition = o.Position + offset;
    Engine::Random copy = t.r->Random;
    // Each draw is from 0 to 19, and 10 gives no error.
    const int draw1 = copy.Next(20), draw2 = copy.Next(20);
    t.Step(o, aimAt50, "aim_target_inaccurate 50");
    const double d = 10.1;
    // For example draw1 = 15: 53.13 + 5 × 50 / 10.1 = 77.88 degrees, wrapped into 0 to 360 below.
    const double yaw = Deg(std::atan2(8.0, 6.0)) + (draw1 - 10) * 50 / d;
    EXPECT_NEAR(o.Yaw, static_cast<float>(std::fmod(yaw + 360, 360)), 1e-3f);
    // The pitch error is a quarter of the yaw's for the same draw.
    EXPECT_NEAR(o.Pitch, static_cast<float>(Deg(std::atan2(3.0, 10.0)) + (draw2 - 10) * 50 / (4 * d)), 1e-3f);
    EXPECT_EQ(t.r->Random.Next(), copy.Next()) << "two draws";
}

TEST(ScriptVmMotion, TurnToTargetTurnsAtMostItsRateWithoutOvershoot) {
    MotionRows t;
    // Four floats: a rate in degrees a second, an accuracy, and an offset pair; the 3d form,
    // opcode 105, adds a height as a fifth.
    const std::int32_t turn = t.Script([](ScriptAssembler& s) { s.Op(235).Floats({90, 100, 0, 0}); });
    const std::int32_t turn3d = t.Script([](ScriptAssembler& s) { s.Op(105).Floats({90, 100, 0, 0, 5}); });
    const std::int32_t backwards = t.Script([](ScriptAssembler& s) { s.Op(235).Floats({-90, 100, 0, 0}); });
    const std::int32_t backwards3d = t.Script([](ScriptAssembler& s) {
        s.Op(105).Floats({-90, 100, 0, 0, 5});
    });
    // A rate of 1e6 finishes the turn in one step, so only the direction is tested.
    const std::int32_t offset = t.Script([](ScriptAssembler& s) { s.Op(235).Floats({1e6f, 100, 4, 3}); });
    const std::int32_t inaccurate = t.Script([](ScriptAssembler& s) {
        s.Op(105).Floats({1e6f, 50, 0, 0, 0});
    });
    t.Start();

    // The target 10 due north (yaw 10 wanted from yaw 0 means four turns: 3, 6, 9, 10).
    const Vector3 at{10, 10, 0};
    const Vector3 wanted = at + Vector3{static_cast<float>(10 * std::cos(Rad(10))),
                                        static_cast<float>(10 * std::sin(Rad(10))), 0};
    {
        QelObject& o = t.Add(at);
        t.r->VuzoPosition = wanted;
        std::vector<float> yaws;
        for (int i = 0; i < 6; ++i) {
            t.Step(o, turn, "turn_to_target_offset");
            yaws.push_back(o.Yaw);
        }
        // At 90 a second a tick turns 3, and the last step stops on 10 instead of passing it.
        const std::vector<float> expected{3, 6, 9, 10, 10, 10};
        for (std::size_t i = 0; i < yaws.size(); ++i)
            EXPECT_NEAR(yaws[i], expected[i], 1e-3f) << i;
        EXPECT_EQ(o.Pitch, 0);
    }
    {
        // With a height the pitch turns as well, toward atan2(5, 10), and is not wrapped.
        QelObject& o = t.Add(at);
        o.Yaw = 350;
        t.r->VuzoPosition = wanted;
        const float wantPitch = static_cast<float>(Deg(std::atan2(5.0, 10.0)));
        // The yaw crosses 360 (353, 356, 359, then 2) and stops on 10; the pitch rises by 3 a tick
        // and stops on 26.57 at the ninth step.
        for (int i = 1; i <= 12; ++i) {
            t.Step(o, turn3d, "turn_to_target_offset3d");
            EXPECT_NEAR(o.Pitch, std::fmin(3.0f * i, wantPitch), 1e-3f) << i;
            EXPECT_NEAR(o.Yaw, std::fmod(350 + std::fmin(3.0f * i, 20.0f), 360.0f), 1e-3f) << i;
        }
    }
    {
        QelObject& o = t.Add(at);
        o.Yaw = 40;
        o.Pitch = 2;
        t.r->VuzoPosition = wanted;
        t.Step(o, backwards, "negative rate");
        t.Step(o, backwards3d, "negative rate with a height");
        EXPECT_EQ(o.Yaw, 40);
        EXPECT_EQ(o.Pitch, 2);
    }
    {
        // The offset point (T.x - (a c + b s), T.y - (a s + b c)) in the target's frame.
        QelObject& o = t.Add(at);
        t.r->VuzoPosition = {30, 30, 0};
        t.r->VuzoYaw = 30;
        t.Step(o, offset, "offset point");
        const double c = std::cos(Rad(30)), s = std::sin(Rad(30));
        const double px = 30 - (4 * c + 3 * s), py = 30 - (4 * s + 3 * c);
        EXPECT_NEAR(o.Yaw, static_cast<float>(Deg(std::atan2(py - 10, px - 10))), 1e-3f);
        // Put back to 0 so the blocks that follow aim without the target's yaw.
        t.r->VuzoYaw = 0;
    }
    {
        // Below accuracy 100 a draw for the yaw, and one more for the pitch with a height.
        QelObject& o = t.Add(at);
        t.r->VuzoPosition = at + Vector3{0, 10, 0};
        Engine::Random copy = t.r->Random;
        const int draw1 = copy.Next(20), draw2 = copy.Next(20);
        t.Step(o, inaccurate, "inaccurate");
        // For example draw1 = 4 gives 90 - 6 × 50 / 11 = 62.73 degrees.
        EXPECT_NEAR(o.Yaw, static_cast<float>(90 + (draw1 - 10) * 50 / 11.0), 1e-3f);
        EXPECT_NEAR(o.Pitch, static_cast<float>((draw2 - 10) * 50 / 41.0), 1e-3f);
        EXPECT_EQ(t.r->Random.Next(), copy.Next()) << "two draws";
    }
}

TEST(ScriptVmMotion, TurnToLinked) {
    MotionRows t;
    // The byte holds flags: bit 0 turns the yaw, and bit 7 adds the pitch only when bit 0 is also
    // set. The float is a rate a second.
    const std::int32_t yawOnly = t.Script([](ScriptAssembler& s) { s.Op(246).U8(1).F32(90); });
    const std::int32_t withPitch = t.Script([](ScriptAssembler& s) { s.Op(246).U8(0x81).F32(90); });
    const std::int32_t pitchBitAlone = t.Script([](ScriptAssembler& s) { s.Op(246).U8(0x80).F32(90); });
    const std::int32_t negative = t.Script([](ScriptAssembler& s) { s.Op(246).U8(0x81).F32(-90); });
    t.Start();

    QelObject& o = t.Add({10, 10, 0});
    // Linked is still unset, so the yaw stays 0.
    t.Step(o, yawOnly, "no partner");
    EXPECT_EQ(o.Yaw, 0);
    // The partner lies 10 due north and 10 above, so the wanted yaw is 90.
    QelObject& partner = t.Add({10, 20, 10});
    o.Linked = &partner;
    struct Case {
        std::string name;
        std::int32_t pc;
        float yaw, pitch;
    };
    // From 0 each enabled angle turns 3, one tick at 90 a second.
    for (const Case& c : std::vector<Case>{{"bit 0", yawOnly, 3, 0},
                                           {"bits 0 and 7", withPitch, 3, 3},
                                           {"bit 7 alone", pitchBitAlone, 0, 0},
                                           {"negative rate", negative, 0, 0}}) {
        o.Yaw = 0;
        o.Pitch = 0;
        t.Step(o, c.pc, c.name);
        EXPECT_NEAR(o.Yaw, c.yaw, 1e-4f) << c.name;
        EXPECT_NEAR(o.Pitch, c.pitch, 1e-4f) << c.name;
    }
    // Near the wanted angles it stops on them: the pitch toward atan2(10 + 2, 10).
    o.Yaw = 89;
    o.Pitch = 49;
    // With HeightOffset 2 the wanted pitch is atan2(12, 10), about 50.19 degrees, only 1.19 above
    // 49, so it stops on it.
    o.HeightOffset = 2;
    t.Step(o, withPitch, "close");
    EXPECT_NEAR(o.Yaw, 90, 1e-4f);
    EXPECT_NEAR(o.Pitch, static_cast<float>(Deg(std::atan2(12.0, 10.0))), 1e-4f);
    // A dead partner is ignored just like a missing one.
    partner.Dead = true;
    o.Yaw = 0;
    t.Step(o, withPitch, "dead partner");
    EXPECT_EQ(o.Yaw, 0);
}

TEST(ScriptVmMotion, AvoidObjectsTurnsAwayFromEachOverlapInListOrder) {
    MotionRows t;
    t.AddBoxModel("CRATE");
    const std::int32_t avoid = t.Script([](ScriptAssembler& s) { s.Op(204); });
    t.Start();
    const auto model = t.Model("CRATE");
    // Each neighbour stands 1 away from here, so two 2 × 2 × 2 boxes overlap.
    const Vector3 at{20, 20, 1};
    const auto around = [&](float heading, std::int32_t flags = 0) -> QelObject& {
        QelObject& o = t.Add(at + Vector3{static_cast<float>(std::cos(Rad(heading))),
                                          static_cast<float>(std::sin(Rad(heading))), 0});
        o.Model = model;
        o.Flags = flags;
        return o;
    };
    // The one at 184 is made later, so it comes first in the list: from yaw 0 it turns the
    // object by 4, then the one at 190 by 6 more. The other order would end at 4.
    around(190);
    around(184);
    // The flag makes the row skip this one.
    around(270, QelObject::FlagNotSolid);
    around(90, QelObject::FlagNotSolid2);
    // Ten away, with no overlap, so it has no effect.
    QelObject& far = t.Add(at + Vector3{10, 0, 0});
    far.Model = model;
    QelObject& o = t.Add(at);
    o.Model = model;

    // The list holds the newest first: the far one, the two skipped ones, 184, then 190.
    t.Step(o, avoid, "avoid_objects");
    // The yaw ends pointing straight away from the last overlap handled: 4 after the one at 184,
    // then 10 after the one at 190.
    EXPECT_NEAR(o.Yaw, 10, 1e-3f);
}

TEST(ScriptVmMotion, PointInItsFourModes) {
    MotionRows t;
    t.AddBoxModel("CRATE");
    t.Start();
    QelObject& o = t.Add({10, 20, 30});
    o.Model = t.Model("CRATE");
    // A yaw of 90 turns a local (x, y) into the world's (-y, x).
    o.Yaw = 90;
    struct Case {
        OperandGroup list;
        Vector3 point;
    };
    // Mode 1 adds the offset as given; mode 2 turns it by the yaw first ((1, 2) becomes (-2, 1),
    // giving (8, 21)); mode 3 uses the indexed reference point (2, 0, 1), turned to (0, 2, 1);
    // modes 0 and 7 give the three floats as an absolute point; an empty list gives the origin.
    for (const Case& c : std::vector<Case>{
             {{1, 1.0f, 2.0f, 3.0f}, {11, 22, 33}},
             {{2, 1.0f, 2.0f, 3.0f}, {8, 21, 33}},
             {{3, 1}, {10, 22, 31}},
             {{0, 1.0f, 2.0f, 3.0f}, {1, 2, 3}},
             {{7, 1.0f, 2.0f, 3.0f}, {1, 2, 3}},
             {{}, {0, 0, 0}},
         }) {
        // The label reads the first entry as an integer, the mode.
        ExpectNearVmMotion(ScriptVm::Point(o, c.list), c.point, "mode " + std::to_string(ScriptMath::I(c.list, 0)));
    }
}

TEST(ScriptVmMotion, FireBoltSpawnsAnAimedBolt) {
    MotionRows t;
    t.AddBoxModel("XA");
    t.AddBoxModel("BOLT");
    t.Start();
    QelObject& o = t.Add({10, 10, 2});
    o.Model = t.Model("XA");
    o.Yaw = 0;
    t.r->VuzoPosition = {10, 30, 2};
    // FireBolt is called directly, not through Exec, so the target is chosen here by hand.
    t.r->SelectTarget(o);

    const OperandGroup origin{0, 1}; // reference point 1: (2, 0, 1) from the object
    // A speed of 150 gives a bolt of Speed 75, and the unaimed call gives Parameter 2; every bolt
    // here gets TouchDamage 10.
    t.r->Vm.FireBolt(o, {origin, 0, 150.0f, 100.0f, 0.0f});
    // The new bolt is the newest object, so it is first in the list.
    QelObject* plain = t.r->Objects.front();
    ASSERT_NE(plain, &o);
    EXPECT_EQ(plain->TypeName, "BOLT");
    EXPECT_EQ(plain->Speed, 75);
    EXPECT_EQ(plain->Parameter, 2);
    EXPECT_EQ(plain->TouchDamage, 10);
    // At yaw 0 reference point (2, 0, 1) is added unturned: (10, 10, 2) + (2, 0, 1).
    ExpectNearVmMotion(plain->Position, {12, 10, 3}, "from the reference point");
    EXPECT_EQ(plain->Yaw, 0);

    // The 1 makes this an aimed bolt, with Parameter 1.
    t.r->Vm.FireBolt(o, {origin, 1, 75.0f, 100.0f, 0.0f});
    QelObject* aimed = t.r->Objects.front();
    ASSERT_NE(aimed, plain);
    EXPECT_EQ(aimed->Parameter, 1);
    // From the bolt at (12, 10) to the target at (10, 30) is (-2, 20).
    EXPECT_NEAR(aimed->Yaw, static_cast<float>(Deg(std::atan2(20.0, -2.0))), 1e-3f);
    // It aims 3 above the target: 2 + 3 - 3 = 2 up over a level distance of √404.
    EXPECT_NEAR(aimed->Pitch, static_cast<float>(Deg(std::atan2(2.0, std::hypot(20.0, 2.0)))), 1e-3f);
    EXPECT_EQ(aimed->TouchDamage, 10);
}
