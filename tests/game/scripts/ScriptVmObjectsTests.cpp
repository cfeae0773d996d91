// The opcode rows of objects and spawning, each run as assembled instructions on the play
// layout (ROOM1 [x 0..40, y 0..40, z 0..16] with its walls): the address a row goes on with,
// the objects it makes and the fields it changes. Program models "XB" (the two-part model:
// "BODY" and "HEAD", reference points (0, 0, 1) and (2, 0, 1)) and "P34" (34 parts P0..P33).
#include "game/scripts/ScriptVm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/Model.h"
#include "formats/scripts/Instruction.h"
#include "game/scripts/ObjectMotion.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ObjectLevel.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Formats::OperandGroup;
using Game::Objects::QelObject;
using Game::Scripts::ObjectMotion;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::ObjectLevel;
using Tests::PlayRuntime;
using Tests::ScriptAssembler;
using Label = ScriptAssembler::Label;

namespace {

// The exact Flags value that the spawn_flagged and spawn-along-path rows are expected to give
// every pickup they make. The tests compare it whole, not bit by bit.
constexpr std::int32_t PickupFlags = 0x2008A6;
// The centre of ROOM1's floor. Tests use it where an object needs a place inside the arena but its
// exact position does not matter.
constexpr Vector3 Middle{20, 20, 0};

// Compares each axis within a tolerance because turned offsets and path points come from float
// arithmetic. Those results can miss an exact integer by a rounding error, which a plain equality
// check would reject.
void ScriptVmObjectsExpectNear(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

// Builds a model of `count` unit cubes named P0 upward. P34 uses it to reach part indices 32 and
// 33, which fold onto the low bits of a parts mask.
Formats::Model ManyParts(int count) {
    Formats::Model m;
    for (int i = 0; i < count; ++i)
        m.Parts.push_back(Tests::MakePart("P" + std::to_string(i), ObjectLevel::Cuboid({0, 0, 0}, {1, 1, 1}), {}));
    return m;
}

// The play layout with the test's code appended to its program and two models of its own.
struct ScriptVmObjectsRows {
    PlayRuntime play;
    // The assembler starts at the play program's code base, so every label's Offset is the address
    // the appended code will have after Start.
    ScriptAssembler a{play.CodeBase()};
    // Set by Start. Any helper that reads `r` (AddModelled, At, Exec, MadeSince) needs Start to
    // have run first.
    ScriptRuntime* r = nullptr;

    // Registers both models before Start, so they are in the program's tables when the runtime is
    // built from it.
    ScriptVmObjectsRows() {
        AddModel("XB", ObjectLevel::TwoParts());
        AddModel("P34", ManyParts(34));
    }
    void AddModel(const std::string& name, Formats::Model model) {
        model.Name = name;
        // The offset is one more than the number of entries already in the table, so a table
        // starting empty gives XB 1 and P34 2.
        play.Play.Program.ModelOffsets.set(name, static_cast<std::int32_t>(play.Play.Program.ModelOffsets.size()) + 1);
        play.Play.Program.Models.set(name, std::make_shared<const Formats::Model>(std::move(model)));
    }
    // Appends the assembled code and builds the runtime, the player character in ROOM1.
    ScriptRuntime& Start() {
        // The code has to be appended before play.Start builds the runtime, or the labels would
        // point past the program.
        play.Append(a.Finish());
        r = &play.Start();
        // The arena set here is ROOM1, the arena every Add places objects in by default.
        r->CurrentArena = "ROOM1";
        r->VuzoPosition = r->TargetPosition = play.Player.Position;
        return *r;
    }
    QelObject& Add(Vector3 at, const std::string& type = "XA", std::int32_t instance = -1,
                   const std::string& arena = "ROOM1") {
        QelObject& o = play.Add(arena, 0, type, instance);
        // Position and PreviousPosition are set together so the two agree from the start.
        o.Position = o.PreviousPosition = at;
        return o;
    }
    QelObject& AddModelled(Vector3 at, const std::string& model, const std::string& type = "XA") {
        QelObject& o = Add(at, type);
        // `at` looks the model up by name in the runtime's program, so the name must have been
        // added through AddModel.
        o.Model = r->Program.Models.at(model);
        return o;
    }
    // Decodes the instruction at the label's code offset through the runtime's decoder and
    // dereferences the result, so the label must mark the start of a row.
    const Instruction& At(Label label) { return *r->Decoder.Decode(a.Offset(label)); }
    // Executes the one instruction at the label: the address it returns.
    std::int32_t Exec(QelObject& obj, Label label) { return r->Vm.Execute(obj, At(label)); }
    // Executes it and checks that it goes on with the next instruction.
    void ExpectGoesOn(QelObject& obj, Label label, const std::string& what) {
        const Instruction& ins = At(label);
        // A row that goes on returns the address of the instruction after it, which the decoder
        // gives as `Next`.
        EXPECT_EQ(r->Vm.Execute(obj, ins), ins.Next) << what;
        // Checking Unimplemented shows the opcode was handled rather than merely skipped.
        EXPECT_TRUE(r->Vm.Unimplemented.empty()) << what;
    }
    // The objects made since the list had `before` entries, oldest first.
    std::vector<QelObject*> MadeSince(std::size_t before) const {
        // New objects are placed at the front of Objects, newest first, so the first `made`
        // entries are the ones added since `before`. This assumes nothing was removed in between.
        const auto made = static_cast<std::ptrdiff_t>(r->Objects.size() - before);
        std::vector<QelObject*> list(r->Objects.begin(), r->Objects.begin() + made);
        // Reversed so that index 0 is the oldest new object. For example, a list going from 5 to 8
        // entries yields entries 0..2 reversed.
        std::reverse(list.begin(), list.end());
        return list;
    }
};

} // namespace

TEST(ScriptVmObjects, SpawnChainContinuesTheFollowersIdsFromTheLastDownToTheFirst) {
    ScriptVmObjectsRows t;
    const Label three = t.a.Here();
    // Opcode 29: a count byte, the model's type name and, after it, the code address the followers
    // restart at.
    t.a.Op(29).U8(3).Pstr("XB");
    const Label body = t.a.NewLabel();
    t.a.Code32(body);
    const Label two = t.a.Here();
    t.a.Op(29).U8(2).Pstr("XB").Code32(body);
    const Label none = t.a.Here();
    t.a.Op(29).U8(0).Pstr("XB").Code32(body);
    const Label missing = t.a.Here();
    t.a.Op(29).U8(2).Pstr("NOMODEL").Code32(body);
    // Every spawned follower's Restart points here.
    t.a.Bind(body).Op(255);
    t.Start();
    QelObject& caller = t.Add({5, 6, 7});

    // Counting first lets MadeSince pick out only this row's objects.
    std::size_t before = t.r->Objects.size();
    t.ExpectGoesOn(caller, three, "chain of 3");
    std::vector<QelObject*> made = t.MadeSince(before);
    ASSERT_EQ(made.size(), 3u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        // The oldest of three followers gets id 2 and the newest gets 0. The ids count down from
        // the last follower made to the first.
        EXPECT_EQ(made[i]->InstanceId, 2 - static_cast<int>(i)) << i;
        EXPECT_EQ(made[i]->MoveCommand, ObjectMotion::ChainMove) << i;
        EXPECT_EQ(made[i]->Leader, &caller) << i;
        EXPECT_EQ(made[i]->Position, caller.Position) << i;
        EXPECT_EQ(made[i]->Restart, t.a.Offset(body)) << i;
    }
    // The chain did not touch NextInstance. Its ids start at 0 here, while plain spawns draw 1000
    // upward from the counter.
    EXPECT_EQ(t.r->NextInstance, 1000);

    before = t.r->Objects.size();
    t.ExpectGoesOn(caller, two, "chain of 2");
    made = t.MadeSince(before);
    ASSERT_EQ(made.size(), 2u);
    // The second chain continues after ids 0..2: its oldest follower gets 4 and its newest gets 3.
    EXPECT_EQ(made[0]->InstanceId, 4);
    EXPECT_EQ(made[1]->InstanceId, 3);

    before = t.r->Objects.size();
    t.ExpectGoesOn(caller, none, "chain of 0");
    // A count of 0 and a type with no model both make no object, yet the row still returns its
    // next address.
    t.ExpectGoesOn(caller, missing, "a type without a model");
    EXPECT_EQ(t.r->Objects.size(), before);
}

TEST(ScriptVmObjects, SpawnRowsPlaceTheNewObjectByTheirOperands) {
    ScriptVmObjectsRows t;
    const Label body = t.a.NewLabel();
    const Label spawn = t.a.Here();
    // Opcode 86 spawns at the world point given by its three floats, regardless of where the
    // caller stands.
    t.a.Op(86).Floats({1, 2, 3}).Pstr("XB").Code32(body);
    const Label relative = t.a.Here();
    // Opcode 113 turns the offset (1, 0, 2) by the caller's yaw of 90, giving (0, 1, 2). Added to
    // (10, 20, 4), that is (10, 21, 6).
    t.a.Op(113).Floats({1, 0, 2}).Pstr("XB").Code32(body);
    const Label point = t.a.Here();
    // Opcode 156 takes reference point 1 of the caller's model. That is XB's (2, 0, 1), which
    // turned by 90 becomes (0, 2, 1), placing the object at (10, 22, 5).
    t.a.Op(156).U8(1).Pstr("XB").Code32(body);
    const Label noPoint = t.a.Here();
    // XB has only two reference points, so index 7 does not exist and the object falls back to the
    // caller's own position.
    t.a.Op(156).U8(7).Pstr("XB").Code32(body);
    const Label ex = t.a.Here();
    // Opcode 230 takes a position, a yaw, an instance id, a type and a restart address. The yaw
    // -90 is expected back as 270, within 0..360.
    t.a.Op(230).Floats({5, 6, 7, -90}).S32(7).Pstr("XB").Code32(body);
    const Label exNumbered = t.a.Here();
    // The yaw 400 comes back as 40. A negative id is replaced by the next number from the counter,
    // 1004 after the four earlier spawns took 1000 to 1003.
    t.a.Op(230).Floats({5, 6, 7, 400}).S32(-3).Pstr("XB").Code32(body);
    t.a.Bind(body).Op(255);
    t.Start();
    // Turned 90 degrees: its +x looks along +y.
    QelObject& caller = t.AddModelled({10, 20, 4}, "XB");
    caller.Yaw = 90;

    struct Case {
        Label at;
        const char* what;
        Vector3 position;
        float yaw;
        std::int32_t instance;
    };
    for (const Case& c : std::vector<Case>{
             {spawn, "spawn at a world point", {1, 2, 3}, 0, 1000},
             {relative, "spawn_relative: x and y turned, z up", {10, 21, 6}, 0, 1001},
             {point, "spawn_at_point at reference point 1", {10, 22, 5}, 0, 1002},
             {noPoint, "spawn_at_point without such a point", {10, 20, 4}, 0, 1003},
             {ex, "spawn_ex keeps its instance id", {5, 6, 7}, 270, 7},
             {exNumbered, "spawn_ex numbers a negative id", {5, 6, 7}, 40, 1004},
         }) {
        const std::size_t before = t.r->Objects.size();
        t.ExpectGoesOn(caller, c.at, c.what);
        ASSERT_EQ(t.r->Objects.size(), before + 1) << c.what;
        // The newest object sits at the front of the list.
        const QelObject& o = *t.r->Objects.front();
        ScriptVmObjectsExpectNear(o.Position, c.position, c.what);
        EXPECT_FLOAT_EQ(o.Yaw, c.yaw) << c.what;
        EXPECT_EQ(o.InstanceId, c.instance) << c.what;
        EXPECT_EQ(o.TypeName, "XB") << c.what;
        EXPECT_EQ(o.Arena, "ROOM1") << c.what;
        EXPECT_EQ(o.Restart, t.a.Offset(body)) << c.what;
        // None of these spawn rows sets flags or a leader on the new object, unlike the chain and
        // pickup rows.
        EXPECT_EQ(o.Flags, 0) << c.what;
        EXPECT_EQ(o.Leader, nullptr) << c.what;
    }
}

TEST(ScriptVmObjects, ASpawnWithoutAModelMakesNothingAndTheScriptGoesOn) {
    ScriptVmObjectsRows t;
    const Label start = t.a.Here();
    // The two NOMODEL rows come first, so the XB spawn after them is reached only if each failed
    // row goes on.
    t.a.Op(86).Floats({1, 2, 3}).Pstr("NOMODEL").U32(0);
    t.a.Op(179).Pstr("NOMODEL").U32(0);
    t.a.Op(86).Floats({4, 5, 6}).Pstr("XB").U32(0);
    t.a.Op(255);
    t.Start();
    QelObject& caller = t.Add(Middle);
    QelObject& partner = t.Add(Middle);
    caller.Linked = &partner;
    caller.Restart = t.a.Offset(start);

    const std::size_t before = t.r->Objects.size();
    // Run executes from caller.Restart through the end of the code.
    t.r->Vm.Run(caller);
    ASSERT_EQ(t.r->Objects.size(), before + 1);
    EXPECT_EQ(t.r->Objects.front()->Position, (Vector3{4, 5, 6}));
    // Running does not write the caller's Restart, so it still points at the start afterwards.
    EXPECT_EQ(caller.Restart, t.a.Offset(start));
    EXPECT_EQ(caller.Linked, &partner); // the failed spawn_partner linked nothing
    EXPECT_TRUE(t.r->Vm.Unimplemented.empty());
}

TEST(ScriptVmObjects, SpawnPartnerLinksBothWays) {
    ScriptVmObjectsRows t;
    const Label partner = t.a.Here();
    // Opcode 179 places the new object at the caller's position and links the two objects to each
    // other.
    t.a.Op(179).Pstr("XB").U32(0);
    t.Start();
    QelObject& caller = t.Add({3, 4, 5});
    t.ExpectGoesOn(caller, partner, "spawn_partner");
    QelObject& made = *t.r->Objects.front();
    EXPECT_EQ(made.Position, caller.Position);
    EXPECT_EQ(made.Linked, &caller);
    EXPECT_EQ(caller.Linked, &made);
}

TEST(ScriptVmObjects, SpawnBoxTakesItsPositionByMode) {
    ScriptVmObjectsRows t;
    const Label body = t.a.NewLabel();
    const Label turned = t.a.Here();
    // Opcode 159, mode 1: the offset (1, 0, 2) is turned by yaw 90 to (0, 1, 2), giving (10, 21,
    // 6). The sizes (2, 4, 6) are halved, so the box spans ±(1, 2, 3).
    t.a.Op(159).U8(1).Floats({1, 0, 2}).Floats({2, 4, 6}).Pstr("CRATE1").Code32(body);
    const Label world = t.a.Here();
    // Mode 2 reads a world point and then the sizes.
    t.a.Op(159).U8(2).Floats({3, 4, 5}).Floats({2, 4, 6}).Pstr("CRATE1").Code32(body);
    const Label own = t.a.Here();
    // Mode 0 reads only the sizes and uses the caller's position.
    t.a.Op(159).U8(0).Floats({2, 4, 6}).Pstr("CRATE1").Code32(body);
    const Label other = t.a.Here();
    // Any mode other than 0, 1 or 2 also reads only the sizes. Here (1, 1, 1) gives half sizes of
    // 0.5.
    t.a.Op(159).U8(9).Floats({1, 1, 1}).Pstr("CRATE2").Code32(body);
    t.a.Bind(body).Op(255);
    t.Start();
    QelObject& caller = t.Add({10, 20, 4});
    caller.Yaw = 90;

    struct Case {
        Label at;
        const char* what;
        Vector3 position;
        Vector3 half;
    };
    for (const Case& c : std::vector<Case>{
             {turned, "mode 1: an offset turned with the object", {10, 21, 6}, {1, 2, 3}},
             {world, "mode 2: a world point", {3, 4, 5}, {1, 2, 3}},
             {own, "mode 0: the object's position", {10, 20, 4}, {1, 2, 3}},
             {other, "any other mode: the object's position", {10, 20, 4}, {0.5f, 0.5f, 0.5f}},
         }) {
        const std::size_t before = t.r->Objects.size();
        t.ExpectGoesOn(caller, c.at, c.what);
        ASSERT_EQ(t.r->Objects.size(), before + 1) << c.what;
        const QelObject& box = *t.r->Objects.front();
        ScriptVmObjectsExpectNear(box.Position, c.position, c.what);
        ASSERT_TRUE(box.Model) << c.what;
        EXPECT_EQ(box.Model->Bounds.Max, c.half) << c.what;
        // The box's bounds are centred on its own origin, from -half to +half.
        EXPECT_EQ(box.Model->Bounds.Min, Vector3{} - c.half) << c.what;
        EXPECT_EQ(box.Restart, t.a.Offset(body)) << c.what;
        // Every box made this way is also appended to SpawnedBoxes.
        EXPECT_EQ(t.r->SpawnedBoxes.back(), &box) << c.what;
    }
}

TEST(ScriptVmObjects, SpawnFlaggedMakesBoxPickupsFromTheTableElseModelPickups) {
    ScriptVmObjectsRows t;
    struct Case {
        const char* type;
        bool made;
        bool box;
        Vector3 half;
    };
    const std::vector<Case> cases{
        {"BONEFLC", true, true, {4.5f, 4.5f, 3}},
        {"sw_zub", true, true, {3, 3, 3}},
        {"XB", true, false, {}},
        {"NOMODEL", false, false, {}},
    };
    std::vector<Label> labels;
    for (const Case& c : cases) {
        labels.push_back(t.a.Here());
        // Opcode 161: a world point, the type name and a restart address.
        t.a.Op(161).Floats({7, 8, 9}).Pstr(c.type).U32(0);
    }
    t.Start();
    QelObject& caller = t.Add(Middle);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::size_t before = t.r->Objects.size();
        t.ExpectGoesOn(caller, labels[i], c.type);
        ASSERT_EQ(t.r->Objects.size(), before + (c.made ? 1 : 0)) << c.type;
        if (!c.made) continue;
        const QelObject& o = *t.r->Objects.front();
        EXPECT_EQ(o.Flags, PickupFlags) << c.type;
        EXPECT_EQ(o.Position, (Vector3{7, 8, 9})) << c.type;
        EXPECT_EQ(o.TypeName, c.type) << c.type;
        if (c.box) {
            EXPECT_EQ(o.Model->Bounds.Max, c.half) << c.type;
            EXPECT_EQ(t.r->SpawnedBoxes.back(), &o) << c.type;
        } else {
            EXPECT_EQ(o.Model, t.r->Program.Models.at("XB")) << c.type;
        }
    }
}

TEST(ScriptVmObjects, SpawnConnectorMakesOneDoorForAPair) {
    ScriptVmObjectsRows t;
    const Label door = t.a.Here();
    // Opcode 149: a position and yaw, an instance id, a model, the arena the door connects to, and
    // a restart address.
    t.a.Op(149).Floats({1, 2, 3, 90}).S32(44).Pstr("XB").Pstr("HALL1").U32(0);
    const Label none = t.a.Here();
    t.a.Op(149).Floats({1, 2, 3, 90}).S32(45).Pstr("XB").Pstr("NONE").U32(0);
    t.Start();
    QelObject& caller = t.Add(Middle);

    const std::size_t before = t.r->Objects.size();
    t.ExpectGoesOn(caller, door, "first connector");
    // Running the identical row a second time makes no second door.
    t.ExpectGoesOn(caller, door, "the same pair again");
    // Naming an arena that does not exist in the layout makes nothing.
    t.ExpectGoesOn(caller, none, "to no arena");
    ASSERT_EQ(t.r->Objects.size(), before + 1);
    const QelObject& made = *t.r->Objects.front();
    EXPECT_EQ(made.InstanceId, 44);
    EXPECT_EQ(made.Connects, "HALL1");
    EXPECT_FLOAT_EQ(made.Yaw, 90);
    // The new object is marked as a door, keeps the instance id given in the row, and records the
    // connected arena in Connects.
    EXPECT_NE(made.Flags & QelObject::FlagDoor, 0);
}

TEST(ScriptVmObjects, SpawnAlongPathLaysPickupsBeforeTheLastFrame) {
    ScriptVmObjectsRows t;
    const Label path = t.a.Here();
    // Two keys whose tangents make the point at frame f (f, 0, 0).
    t.a.U32(2);
    // Each key is a frame number followed by nine floats. The first three are the key's point, as
    // the key at frame 35 shows with its point (35, 0, 0).
    t.a.S32(0).Floats({0, 0, 0, 35, 0, 0, 35, 0, 0});
    t.a.S32(35).Floats({35, 0, 0, 35, 0, 0, 35, 0, 0});
    const Label flat = t.a.Here();
    t.a.U32(2);
    // Both keys sit at frame 0, so the path ends at frame 0 and has no frames to lay pickups on.
    t.a.S32(0).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0});
    t.a.S32(0).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0});
    const Label single = t.a.Here();
    // A single key gives no span between keys.
    t.a.U32(1).S32(35).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0});

    const Label body = t.a.NewLabel();
    auto row = [&](Label data, float step) {
        const Label at = t.a.Here();
        // Opcode 206: the path data's address, the frame step, the type and a restart address.
        t.a.Op(206).Data32(data).F32(step).Pstr("XB").Code32(body);
        return at;
    };
    const Label tens = row(path, 10);
    const Label zero = row(path, 0);
    const Label negative = row(path, -1);
    const Label notANumber = row(path, std::numeric_limits<float>::quiet_NaN());
    const Label onFlat = row(flat, 1);
    const Label onSingle = row(single, 1);
    const Label tiny = row(path, 0.0001f);
    t.a.Bind(body).Op(255);
    t.Start();
    QelObject& caller = t.Add(Middle);

    std::size_t before = t.r->Objects.size();
    t.ExpectGoesOn(caller, tens, "step 10");
    const std::vector<QelObject*> made = t.MadeSince(before);
    // With a step of 10, pickups land on frames 0, 10, 20 and 30. Frame 40 would pass the last
    // frame, 35, and even frame 35 itself is not laid.
    ASSERT_EQ(made.size(), 4u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        // Pickup i lies at frame 10·i, which on this path is the point (10·i, 0, 0).
        ScriptVmObjectsExpectNear(made[i]->Position, {10.0f * static_cast<float>(i), 0, 0}, "pickup " + std::to_string(i));
        EXPECT_EQ(made[i]->Flags, PickupFlags) << i;
        EXPECT_EQ(made[i]->Restart, t.a.Offset(body)) << i;
    }

    struct Case {
        Label at;
        const char* what;
    };
    before = t.r->Objects.size();
    for (const Case& c : std::vector<Case>{{zero, "step 0"},
                                           {negative, "a negative step"},
                                           {notANumber, "a step that is not a number"},
                                           {onFlat, "a path ending at frame 0"},
                                           {onSingle, "a path of one key"}})
        t.ExpectGoesOn(caller, c.at, c.what);
    // A step of zero, a negative step, a NaN step, a path ending at frame 0 and a single key each
    // make nothing, and each row still goes on.
    EXPECT_EQ(t.r->Objects.size(), before);

    // A tiny step would lay hundreds of thousands: the row stops at 1024, and says so once.
    testing::internal::CaptureStderr();
    t.ExpectGoesOn(caller, tiny, "step 0.0001");
    // Frames 0 to 35 in steps of 0.0001 would lay about 350000 pickups. The row stops at 1024 but
    // still returns its next address.
    EXPECT_EQ(t.r->Objects.size(), before + 1024);
    t.ExpectGoesOn(caller, tiny, "step 0.0001 again");
    EXPECT_EQ(t.r->Objects.size(), before + 2048);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("stopped after 1024 pickups"), std::string::npos) << errors;
    // The only newline in the captured output is its last character, so the message appeared once
    // across both capped runs.
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

TEST(ScriptVmObjects, DeleteSelfRemovesTheObjectAndEndsTheRun) {
    ScriptVmObjectsRows t;
    const Label start = t.a.Here();
    // Opcode 110 comes first, so the spawn row after it shows whether the run continued.
    t.a.Op(110);
    t.a.Op(86).Floats({1, 2, 3}).Pstr("XB").U32(0);
    t.a.Op(255);
    t.Start();
    QelObject& caller = t.Add(Middle);
    // The row returns -1 rather than its next address, which ends the run. It also marks the
    // caller Dead and takes it out of Objects.
    EXPECT_EQ(t.Exec(caller, start), -1);
    EXPECT_TRUE(caller.Dead);
    EXPECT_EQ(std::find(t.r->Objects.begin(), t.r->Objects.end(), &caller), t.r->Objects.end());

    QelObject& runner = t.Add(Middle);
    runner.Restart = t.a.Offset(start);
    const std::size_t before = t.r->Objects.size();
    t.r->Vm.Run(runner);
    EXPECT_TRUE(runner.Dead);
    // The count drops by one, the deleted runner, and the spawn that would have added one never
    // ran.
    EXPECT_EQ(t.r->Objects.size(), before - 1); // gone, and the spawn after it never ran
}

TEST(ScriptVmObjects, PartsMasksHideAndShowPartsButNeverThoseBlownOff) {
    ScriptVmObjectsRows t;
    // Opcode 31 or 32 with its names.
    auto mask = [&](int opcode, std::initializer_list<const char*> list) {
        const Label at = t.a.Here();
        // Opcodes 31 and 32 take a count byte followed by that many names.
        t.a.Op(opcode).U8(static_cast<int>(list.size()));
        for (const char* n : list) t.a.Pstr(n);
        return at;
    };
    const Label setAll = mask(31, {"ALL"});
    const Label blowHead = t.a.Here();
    // Opcode 129 in mode 1 with one name blows that part off. The name is matched regardless of
    // case.
    t.a.Op(129).U8(1).U8(1).Pstr("head");
    const Label clearAll = mask(32, {"all"});
    const Label setBody = mask(31, {"body"});
    const Label clearBoth = mask(32, {"BODY", "HEAD"});
    const Label setMissing = mask(31, {"NOPE", ""});
    const Label set33 = mask(31, {"P33"});
    const Label set17 = mask(31, {"P17"});
    const Label clearLow = mask(32, {"P1", "P17"});
    const Label blow32 = t.a.Here();
    // Mode 0 blows off part 32. Without a model of 34 parts, no bit above 31 would be needed.
    t.a.Op(129).U8(0).U8(1).Pstr("P32");
    const Label clear0 = mask(32, {"P0"});
    t.Start();

    struct Step {
        Label at;
        const char* what;
        std::int32_t hidden;
        std::int32_t locked;
    };
    auto run = [&](QelObject& obj, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            t.ExpectGoesOn(obj, s.at, s.what);
            EXPECT_EQ(obj.HiddenParts, s.hidden) << s.what;
            EXPECT_EQ(obj.LockedParts, s.locked) << s.what;
        }
    };
    QelObject& obj = t.AddModelled(Middle, "XB");
    // XB's BODY is bit 0 and HEAD is bit 1. Opcode 31 sets bits in HiddenParts and opcode 32
    // clears them. A blown-off part sets both HiddenParts and LockedParts, and opcode 32 never
    // clears a locked bit.
    run(obj, {
                 {setAll, "set ALL hides every part", 0b11, 0},
                 {blowHead, "HEAD blown off", 0b11, 0b10},
                 {clearAll, "clear ALL shows all but HEAD", 0b10, 0b10},
                 {setBody, "set body", 0b11, 0b10},
                 {clearBoth, "clear two entries", 0b10, 0b10},
                 {clearBoth, "clear again", 0b10, 0b10},
                 {setMissing, "names the model lacks", 0b10, 0b10},
             });

    // Part indices of 32 and above fold onto the low bits.
    QelObject& many = t.AddModelled(Middle, "P34");
    // Part 33 lands on bit 1 and part 32 on bit 0, so clearing P1 also shows part 33. Part 32,
    // once locked on bit 0, cannot be shown again through P0.
    run(many, {
                  {set33, "part 33 is bit 1", 0b10, 0},
                  {set17, "part 17 is bit 17", 0b10 | 1 << 17, 0},
                  {clearLow, "parts 1 and 17 clear them", 0, 0},
                  {blow32, "part 32 blown off is bit 0", 0b1, 0b1},
                  {clear0, "part 0 cannot show it", 0b1, 0b1},
              });

    // Without a model the mask stays as it was.
    QelObject& bare = t.Add(Middle);
    // Starting from 0x40 shows that both rows leave the mask untouched rather than zeroing it.
    bare.HiddenParts = 0x40;
    t.ExpectGoesOn(bare, setAll, "no model, set");
    t.ExpectGoesOn(bare, clearAll, "no model, clear");
    EXPECT_EQ(bare.HiddenParts, 0x40);
    const OperandGroup all{OperandGroup{"ALL"}};
    // PartsMask returns the new mask instead of storing it. Called on an object without a model,
    // it hands back the mask it was given.
    EXPECT_EQ(ScriptVm::PartsMask(bare, all, 5, ScriptVm::Masking::Clear), 5);
    // A name group holding no names leaves the given mask as it is.
    EXPECT_EQ(ScriptVm::PartsMask(obj, OperandGroup{OperandGroup{}}, 0, ScriptVm::Masking::Set), 0);
}

TEST(ScriptVmObjects, BlowOffPartsByModeAndGore) {
    ScriptVmObjectsRows t;
    struct Case {
        int mode;
        std::int32_t gore;
        std::vector<const char*> names;
        std::int32_t bits;
        bool modelled = true;
    };
    const std::vector<Case> cases{
        {2, 0, {"HEAD"}, 0},
        {2, 1, {"HEAD"}, 0b10},
        {1, 0, {"HEAD", "NOPE"}, 0b10},
        {0, 0, {"body", "HEAD"}, 0b11},
        {3, 1, {}, 0},
        {1, 1, {"HEAD"}, 0, false},
    };
    std::vector<Label> labels;
    for (const Case& c : cases) {
        labels.push_back(t.a.Here());
        t.a.Op(129).U8(c.mode);
        // Only modes 0 to 2 are followed by a count byte and names.
        if (c.mode <= 2) {
            t.a.U8(static_cast<int>(c.names.size()));
            for (const char* n : c.names) t.a.Pstr(n);
        }
    }
    t.Start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string what = "mode " + std::to_string(c.mode) + " gore " + std::to_string(c.gore) + " case " +
                                 std::to_string(i);
        t.r->GoreOption = c.gore;
        QelObject& obj = c.modelled ? t.AddModelled(Middle, "XB") : t.Add(Middle);
        t.ExpectGoesOn(obj, labels[i], what);
        EXPECT_EQ(obj.LockedParts, c.bits) << what;
        EXPECT_EQ(obj.HiddenParts, c.bits) << what;
    }
}

TEST(ScriptVmObjects, AttachToTakesTheLastMatchOfTheArena) {
    ScriptVmObjectsRows t;
    const Label attach = t.a.Here();
    // Opcode 74 takes two attach-point bytes, then the type and instance joined as TYPE_instance.
    t.a.Op(74).U8(3).U8(5).Pstr("XA_1004");
    const Label nobody = t.a.Here();
    t.a.Op(74).U8(1).U8(2).Pstr("XA_9");
    t.Start();
    // In list order (the newest first): the caller, another arena's match, a near miss, a
    // match, the later match, a dead match.
    QelObject& dead = t.Add(Middle, "XA", 1004);
    dead.Dead = true;
    QelObject& later = t.Add(Middle, "XA", 1004);
    // The near miss with instance 10040 shows that the id has to match exactly, not just begin
    // with 1004.
    t.Add(Middle, "XA", 1004);
    t.Add(Middle, "XA", 10040);
    t.Add(Middle, "XA", 1004, "HALL1");
    QelObject& caller = t.Add(Middle, "XC");

    t.ExpectGoesOn(caller, attach, "attach_to XA_1004");
    // In list order, the last live match in the caller's arena is `later`, the oldest live one.
    // The dead match after it and the HALL1 match are both passed over.
    EXPECT_EQ(caller.Leader, &later);
    EXPECT_EQ(caller.AttachPoints, (QelObject::IntPair{3, 5}));
    EXPECT_EQ(caller.MoveCommand, ObjectMotion::AttachMove);

    QelObject& lonely = t.Add(Middle, "XC");
    lonely.MoveCommand = 6;
    // When there is no match, Leader, AttachPoints and MoveCommand all keep their old values.
    t.ExpectGoesOn(lonely, nobody, "no match");
    EXPECT_EQ(lonely.Leader, nullptr);
    EXPECT_EQ(lonely.AttachPoints, (QelObject::IntPair{}));
    EXPECT_EQ(lonely.MoveCommand, 6);
}

TEST(ScriptVmObjects, FindObjectByMode) {
    ScriptVmObjectsRows t;
    auto find = [&](int mode, const char* name) {
        const Label at = t.a.Here();
        t.a.Op(245);
        // When a mode is given it is preceded by a zero byte. Without these two bytes the row
        // behaves as mode 0.
        if (mode >= 0) t.a.U8(0).U8(mode);
        t.a.Pstr(name);
        return at;
    };
    // The lower-case "xt" still finds type XT.
    const Label nearest = find(1, "xt");
    const Label random = find(0, "XU");
    const Label plain = find(-1, "XU");
    const Label thrown = find(2, "XV");
    const Label farThrown = find(2, "XW");
    t.Start();

    // Mode 1: the nearest of the arena's live others, the first of equal distances.
    QelObject& seeker = t.Add(Middle, "XS");
    t.Add({20, 50, 0}, "XT");
    t.Add({30, 20, 0}, "XT");
    // Both (30, 20, 0) and this object are 10 from the seeker. This one was added later, so it
    // comes first in list order and wins.
    QelObject& first = t.Add({20, 30, 0}, "XT");
    t.Add({21, 20, 0}, "XT", -1, "HALL1");
    // These three are each 1 from the seeker but are excluded: one is in another arena, one is
    // dead and one is of another type.
    t.Add({20, 21, 0}, "XT").Dead = true;
    t.Add({20, 20, 1}, "XZ");
    t.ExpectGoesOn(seeker, nearest, "mode 1");
    EXPECT_EQ(seeker.Linked, &first);

    // Mode 0, and the name alone (mode 0): one candidate is always the one drawn.
    QelObject& only = t.Add({5, 5, 0}, "XU");
    for (int i = 0; i < 6; ++i) {
        seeker.Linked = nullptr;
        t.ExpectGoesOn(seeker, i % 2 == 0 ? random : plain, "mode 0");
        EXPECT_EQ(seeker.Linked, &only) << i;
    }

    // Mode 2: thrown items only, at most 9 above, in sight (the south wall hides one).
    QelObject& kept = t.Add({20, 30, 0}, "XV");
    // In mode 2, only objects carrying Flags 0x1000 are candidates.
    kept.Flags = 0x1000;
    t.Add({20, 25, 0}, "XV");                           // not thrown
    t.Add({20, 20, 9.5f}, "XV").Flags = 0x1000;         // too high
    t.Add({20, -1, 0}, "XV").Flags = 0x1000;            // behind the south wall
    // This object is √531, about 23, away and exactly 9 above the seeker. Being picked once `kept`
    // dies shows that 9 above is still allowed.
    QelObject& edge = t.Add({35, 35, 9}, "XV");         // 9 above, the farthest
    edge.Flags = 0x1000;
    t.ExpectGoesOn(seeker, thrown, "mode 2");
    EXPECT_EQ(seeker.Linked, &kept);
    kept.Dead = true;
    t.ExpectGoesOn(seeker, thrown, "mode 2 without the nearest");
    EXPECT_EQ(seeker.Linked, &edge);

    // Mode 2 reaches 200 units; nothing found clears Linked. Far from the level's walls.
    QelObject& near = t.Add({1000, 1000, 0}, "XS");
    // This object is exactly 200 away and is found, so the 200 limit is inclusive.
    QelObject& within = t.Add({1000, 1200, 0}, "XW");
    within.Flags = 0x1000;
    QelObject& far = t.Add({3000, 3000, 0}, "XS");
    t.Add({3000, 3201, 0}, "XW").Flags = 0x1000;
    t.ExpectGoesOn(near, farThrown, "mode 2 at 200");
    EXPECT_EQ(near.Linked, &within);
    far.Linked = &seeker;
    // Its only candidate is 201 away, so nothing is found and the row clears the Linked value set
    // just before.
    t.ExpectGoesOn(far, farThrown, "mode 2 at 201");
    EXPECT_EQ(far.Linked, nullptr);
}

TEST(ScriptVmObjects, LinkPartnersPairsTheUnlinkedInListOrder) {
    ScriptVmObjectsRows t;
    const Label link = t.a.Here();
    // Opcode 228 with a type name pairs the objects of that type, matching the name regardless of
    // case.
    t.a.Op(228).Pstr("xl");
    const Label unlink = t.a.Here();
    t.a.Op(228).U8(0).U8(0);
    const Label keep = t.a.Here();
    t.a.Op(228).U8(0).U8(1);
    t.Start();

    QelObject& caller = t.Add({10, 10, 0}, "XL");
    QelObject& c = t.Add({20, 10, 0}, "XL");
    QelObject& far = t.Add({10, 150, 0}, "XL");
    QelObject& elsewhere = t.Add({30, 10, 0}, "XL", -1, "HALL1");
    QelObject& b = t.Add({30, 10, 0}, "XL");
    QelObject& a = t.Add({40, 10, 0}, "XL");
    QelObject& other = t.Add({10, 12, 0}, "XO");
    QelObject& taken = t.Add({15, 10, 0}, "XL");
    taken.Linked = &other;

    // In list order: taken (has a live partner), a, b, far, c, caller.
    t.ExpectGoesOn(caller, link, "link_partners");
    EXPECT_EQ(a.Linked, &b);
    EXPECT_EQ(b.Linked, &a);
    EXPECT_EQ(c.Linked, &caller);
    EXPECT_EQ(caller.Linked, &c);
    // `far` is 140 from its nearest candidate, the caller, and stays unlinked, while the pairs
    // that link are 10 apart.
    EXPECT_EQ(far.Linked, nullptr);
    EXPECT_EQ(elsewhere.Linked, nullptr);
    // `taken` already has a live partner, so it is skipped and keeps its link to an object of
    // another type.
    EXPECT_EQ(taken.Linked, &other);

    t.ExpectGoesOn(caller, keep, "list form with byte 1");
    EXPECT_EQ(caller.Linked, &c);
    t.ExpectGoesOn(caller, unlink, "list form with byte 0");
    EXPECT_EQ(caller.Linked, nullptr);
    // Unlinking clears only the caller's side, so `c` still points at the caller.
    EXPECT_EQ(c.Linked, &caller);
}

TEST(ScriptVmObjects, CommandObjectsTurnsItsOperandsIntoTheCommand) {
    ScriptVmObjectsRows t;
    const Label target = t.a.NewLabel();
    const Label otherwise = t.a.NewLabel();
    struct Case {
        const char* what;
        Label at;
        // What the receivers of the case's own type show: none (-1), the restart (7) or the
        // gosub (252) command, or the near-target point (43).
        int sent;
    };
    std::vector<Case> cases;
    auto command7 = [&](const char* what, int sent, auto action) {
        const Label at = t.a.Here();
        // Opcode 4 reads a command byte, then for command 7 an action, then selector byte 2
        // followed by a type name. Only receivers of that type are commanded.
        t.a.Op(4).U8(7);
        action();
        // Each case names its own type, R0 to R5, so a row reaches only the one receiver made for
        // it.
        t.a.U8(2).Pstr("R" + std::to_string(cases.size()));
        cases.push_back({what, at, sent});
    };
    command7("goto sends 7", 7, [&] { t.a.Goto(target); });
    command7("gosub sends 252", 252, [&] { t.a.Gosub(target); });
    command7("gosub-else sends 7", 7, [&] { t.a.GosubElse(target, otherwise); });
    command7("return sends nothing", -1, [&] { t.a.Return(); });
    command7("no action sends nothing", -1, [&] { t.a.NoAction(3); });
    {
        const Label at = t.a.Here();
        // Command 43 carries two floats instead of an action.
        t.a.Op(4).U8(43).Floats({10, 20}).U8(2).Pstr("R" + std::to_string(cases.size()));
        cases.push_back({"43 sends the near-target point", at, 43});
    }
    // Selector 5: the type and the instance id; selector 6: a range, then the type.
    const Label byInstance = t.a.Here();
    // Selector 5 is followed by the type and an instance id. Only the receiver with instance 8 is
    // commanded.
    t.a.Op(4).U8(7).Goto(target).U8(5).Pstr("RI").U32(8);
    const Label byRange = t.a.Here();
    // Selector 6 is followed by a range and then the type.
    t.a.Op(4).U8(7).Goto(target).U8(6).F32(5).Pstr("RR");
    t.a.Bind(target).Op(255);
    t.a.Bind(otherwise).Op(255);
    ScriptRuntime& r = t.Start();
    // TargetPosition is set so the near-target point has a fixed target. The expected point comes
    // from the runtime's own NearTargetDestination, fed with the row's two floats.
    r.TargetPosition = {30, 20, 0};

    QelObject& commander = t.Add(Middle, "XC");
    const std::int32_t label = t.a.Offset(target);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        QelObject& receiver = t.Add({25, 25, 0}, "R" + std::to_string(i));
        // With 1234 in Restart, a receiver left alone shows 1234, while a gosub pushes 1234 onto
        // GosubReturns.
        receiver.Restart = 1234;
        t.ExpectGoesOn(commander, c.at, c.what);
        switch (c.sent) {
        case 7:
            EXPECT_EQ(receiver.Restart, label) << c.what;
            EXPECT_EQ(receiver.CommandTarget, label) << c.what;
            EXPECT_TRUE(receiver.GosubReturns.empty()) << c.what;
            EXPECT_EQ(receiver.Leader, &commander) << c.what;
            break;
        case 252:
            EXPECT_EQ(receiver.Restart, label) << c.what;
            // A gosub pushes the old Restart for a later return, and unlike a goto leaves
            // CommandTarget at 0.
            EXPECT_EQ(receiver.GosubReturns, (std::vector<std::int32_t>{1234})) << c.what;
            EXPECT_EQ(receiver.CommandTarget, 0) << c.what;
            break;
        case 43:
            ScriptVmObjectsExpectNear(receiver.MoveDestination, r.NearTargetDestination(commander, 10, 20), c.what);
            EXPECT_EQ(receiver.Leader, &commander) << c.what;
            EXPECT_EQ(receiver.Restart, 1234) << c.what;
            break;
        default:
            EXPECT_EQ(receiver.Restart, 1234) << c.what;
            EXPECT_EQ(receiver.Leader, nullptr) << c.what;
            break;
        }
    }

    QelObject& seven = t.Add({25, 25, 0}, "RI", 7);
    QelObject& eight = t.Add({25, 25, 0}, "RI", 8);
    t.ExpectGoesOn(commander, byInstance, "selector 5");
    // Instance 7 keeps the Restart it started with, 0.
    EXPECT_EQ(seven.Restart, 0);
    EXPECT_EQ(eight.Restart, label);

    QelObject& close = t.Add({23, 24, 0}, "RR");
    QelObject& away = t.Add({26, 20, 0}, "RR");
    t.ExpectGoesOn(commander, byRange, "selector 6");
    // `close` is exactly 5 from the commander at (20, 20, 0) (3 across, 4 along) and is reached,
    // so the range is inclusive. `away` is 6 off and is left alone.
    EXPECT_EQ(close.Restart, label);
    EXPECT_EQ(away.Restart, 0);
}
