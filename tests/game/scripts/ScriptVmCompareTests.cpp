// The rows of comparisons, variables and flags, on assembled instructions of the play layout;
// the player character and the target stand at (20, 20, 0) in ROOM1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/play/player/Inventory.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/OpcodeLevel.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Player::Inventory;
using Game::Scripts::ScriptRuntime;
using Tests::OpcodeCase;
using Tests::OpcodeLevel;
using Tests::ScriptAssembler;
using Label = ScriptAssembler::Label;

namespace {

// Objects added here sit on the player character and the target, so each row measures from this
// point; (25, 14, 4), for instance, differs from it by (5, -6, 4).
constexpr Vector3 ScriptVmCompareCentre{20, 20, 0};

// opcode, cond (mode, a[, b]), goto.
auto Cond(int opcode, int mode, float a, float b = 0) {
    // The returned builder writes the opcode, its condition and a goto to t, the branch each row
    // checks.
    return [=](ScriptAssembler& s, Label t) {
        s.Op(opcode);
        // Only modes 7 and 8 carry the second bound b, as the range 2 to 3 of the if_speed row
        // shows; any other mode writes a alone, so a b given there is never encoded.
        if (mode == 7 || mode == 8)
            s.Cond(mode, a, b);
        else
            s.Cond(mode, a);
        s.Goto(t);
    };
}
// opcode, one byte, cond (mode 5, a), goto.
auto ByteCond(int opcode, int byte, float a) {
    // Mode 5 is fixed; the byte picks what is measured, such as the arena counter group or, for
    // if_vuzo_delta and if_self_pos, the axis.
    return [=](ScriptAssembler& s, Label t) { s.Op(opcode).U8(byte).Cond(5, a).Goto(t); };
}
// if_ammo and if_inventory: what, mode, a and b for modes 7 and 8.
auto Stock(int opcode, int what, int mode, float a, float b = 0) {
    return [=](ScriptAssembler& s, Label t) {
        // Unlike Cond, the mode goes out as a raw byte between the selector and the float, so
        // these two opcodes have a layout of their own.
        s.Op(opcode).U8(what).U8(mode).F32(a);
        if (mode == 7 || mode == 8) s.F32(b);
        s.Goto(t);
    };
}
// Adapts a setup that only touches the object to the (level, object) form the rows take.
auto Set(std::function<void(QelObject&)> f) {
    return [=](OpcodeLevel&, QelObject& o) { f(o); };
}
// The object at the point facing the yaw.
auto ScriptVmCompareAt(Vector3 p, float yaw = 0) {
    return Set([=](QelObject& o) {
        o.Position = p;
        o.Yaw = yaw;
    });
}
// A live partner at the point (dead when asked).
auto Partner(Vector3 p, bool dead = false) {
    return [=](OpcodeLevel& l, QelObject& o) {
        // Add returns a reference to an object the level holds, and Linked keeps its address for
        // the partner opcodes to read.
        o.Linked = &l.Add(p);
        o.Linked->Dead = dead;
    };
}

} // namespace

TEST(ScriptVmCompare, ComparisonsMeasureTheirQuantities) {
    // Restores the player's inventory from the slots, the per-kind ammo and the loaded rounds,
    // with zeros for the other two arguments. The rows pair kind 0 with the 40 rounds, kind 2 with
    // the range 1.5 to 2.5 around the second entry 2, and kind 6, past the five entries, with 0.
    const auto stock = [](std::vector<Inventory::Slot> slots, std::vector<std::int32_t> ammo, std::int32_t rounds) {
        return [=](OpcodeLevel& l, QelObject&) { l.Play.Player.Inventory.Restore(slots, 0, ammo, 0, rounds); };
    };
    // Counter i holds 100 + i, so each read shows which counter it reached: the rows expect groups
    // 1 and 17 to read 100, the first counter, and group 0 to read 115.
    const auto counters = [](OpcodeLevel& l, QelObject& o) {
        auto& c = l.Runtime().GetArenaState(o.Arena).GroupCounters;
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::int32_t>(100 + i);
    };
    // Four objects of type XB in either case: one led by an XZ, one with Health 0 and one in
    // ROOM2. The row compares their count with 2.
    const auto alive = [](OpcodeLevel& l, QelObject&) {
        l.Add(ScriptVmCompareCentre, 0, "XB");
        l.Add(ScriptVmCompareCentre, 0, "xb").Leader = &l.Add(ScriptVmCompareCentre, 0, "XZ"); // commanded by another: still alive
        l.Add(ScriptVmCompareCentre, 0, "XB").Health = 0;
        l.Add(ScriptVmCompareCentre, 0, "XB", "ROOM2");
    };
    // Two grenade slots of 3 and 4 around a key; summed, they give the 7 that the item-5 row
    // compares with.
    const Inventory::Slot grenades{Inventory::Item::Grenade, 3}, more{Inventory::Item::Grenade, 4},
        key{Inventory::Item::Key, 1};
    // From the centre, (23, 24, 0) is 5 away (3 by 4). Raised to z 12 it is still 5 in the plane
    // but sqrt(9 + 16 + 144) = 13 in space, so the 2D row holds and the 3D one does not. From (20,
    // 10) the centre lies at heading 90: yaw 80 is 10 off unsigned and -10 signed, and yaw 280
    // gives 190, wrapped to -170.
    const std::vector<OpcodeCase> cases = {
        {"if_vel_z", Cond(38, 5, -3), Set([](QelObject& o) { o.Velocity = {7, 7, -3}; }), true},
        {"if_vel_z above", Cond(38, 2, 0), Set([](QelObject& o) { o.Velocity = {7, 7, -3}; }), false},
        {"if_target_dist", Cond(45, 5, 5), ScriptVmCompareAt({23, 24, 0}), true},
        {"if_target_dist2d leaves out z", Cond(188, 5, 5), ScriptVmCompareAt({23, 24, 12}), true},
        {"if_target_dist counts z", Cond(45, 5, 5), ScriptVmCompareAt({23, 24, 12}), false},
        {"if_dest_dist on the floor", Cond(54, 5, 5), Set([](QelObject& o) {
             // The destination is 5 from the centre in the plane and sqrt(9 + 16 + 100) =
             // sqrt(125) in space. The floor row compares with 5 and the air row, without
             // ContactFloor, with sqrt(125).
             o.MoveDestination = {23, 24, 10};
             o.ContactFlags = QelObject::ContactFloor;
         }),
         true},
        {"if_dest_dist in the air", Cond(54, 5, std::sqrt(125.0f)),
         Set([](QelObject& o) { o.MoveDestination = {23, 24, 10}; }), true},
        // The target lies at heading 90 from (20, 10).
        {"if_target_angle turned short", Cond(62, 5, 10), ScriptVmCompareAt({20, 10, 0}, 80), true},
        {"if_target_angle turned past", Cond(62, 5, 10), ScriptVmCompareAt({20, 10, 0}, 100), true},
        {"if_target_angle_signed turned short", Cond(234, 5, -10), ScriptVmCompareAt({20, 10, 0}, 80), true},
        {"if_target_angle_signed turned past", Cond(234, 5, 10), ScriptVmCompareAt({20, 10, 0}, 100), true},
        {"if_target_angle_signed across the wrap", Cond(234, 5, -170), ScriptVmCompareAt({20, 10, 0}, 280), true},
        {"if_count_alive", [](ScriptAssembler& s, Label t) { s.Op(119).Pstr("XB").Cond(5, 2).Goto(t); }, alive, true},
        {"if_health", Cond(127, 1, 50), Set([](QelObject& o) { o.Health = 49; }), true},
        {"if_yaw wrapped", Cond(160, 5, 330), ScriptVmCompareAt(ScriptVmCompareCentre, -30), true},
        {"if_arena_counter group 1", ByteCond(163, 1, 100), counters, true},
        {"if_arena_counter group 17", ByteCond(163, 17, 100), counters, true},
        {"if_arena_counter group 0", ByteCond(163, 0, 115), counters, true},
        {"if_ammo kind 0", Stock(174, 0, 5, 40), stock({}, {1, 2, 3, 4, 5}, 40), true},
        {"if_ammo kind 2", Stock(174, 2, 7, 1.5f, 2.5f), stock({}, {1, 2, 3, 4, 5}, 40), true},
        {"if_ammo kind 5", Stock(174, 5, 8, 4, 6), stock({}, {1, 2, 3, 4, 5}, 40), false},
        {"if_ammo kind 6", Stock(174, 6, 5, 0), stock({}, {1, 2, 3, 4, 5}, 40), true},
        {"if_inventory sums the slots", Stock(175, 5, 5, 7), stock({grenades, key, more}, {}, 0), true},
        {"if_inventory of none", Stock(175, 3, 5, 0), stock({grenades, key, more}, {}, 0), true},
        {"if_speed", Cond(185, 7, 2, 3), Set([](QelObject& o) { o.Speed = 3; }), true},
        {"if_vuzo_delta 0x82 signed z", ByteCond(191, 0x82, -4), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_vuzo_delta 2 absolute z", ByteCond(191, 2, 4), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_vuzo_delta 5 clamped to z", ByteCond(191, 5, 4), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_vuzo_delta 0 absolute x", ByteCond(191, 0, 5), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_vuzo_delta 0x81 signed y", ByteCond(191, 0x81, 6), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_partner_distance on the object", Cond(213, 5, 1), Partner(ScriptVmCompareCentre), true},
        {"if_partner_distance", Cond(213, 5, 7), Partner({27, 20, 0}), true},
        {"if_partner_distance without one", Cond(213, 5, 0), nullptr, true},
        {"if_partner_distance of a dead one", Cond(213, 5, 0), Partner({27, 20, 0}, true), true},
        // The partner at heading 90: Yaw - heading.
        {"if_partner_angle", Cond(214, 5, -10),
         [](OpcodeLevel& l, QelObject& o) {
             Partner({20, 30, 0})(l, o);
             o.Yaw = 80;
         },
         true},
        {"if_partner_angle without one", Cond(214, 5, 0), ScriptVmCompareAt(ScriptVmCompareCentre, 80), true},
        {"if_self_pos", ByteCond(238, 1, 14), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_self_pos axis 9 is z", ByteCond(238, 9, 4), ScriptVmCompareAt({25, 14, 4}), true},
        {"if_player_health", Cond(241, 5, 35), [](OpcodeLevel& l, QelObject&) { l.Play.Player.Health = 35; }, true},
        {"if_opcode_count of one instruction", Cond(222, 5, 0), nullptr, true}, // outside a run
    };
    // For the if_vuzo_delta rows the centre minus (25, 14, 4) is (-5, 6, -4): byte 0 compares the
    // absolute x 5, 0x81 the signed y 6, 0x82 the signed z -4, 2 the absolute z, and 5, past the
    // last axis, z as well. For if_self_pos, byte 1 reads y 14 and byte 9 reads z 4. Each row's
    // bool says whether the goto is taken.
    OpcodeLevel::Expect(cases);
}

TEST(ScriptVmCompare, OpcodeCountCountsTheRunsInstructions) {
    OpcodeLevel l;
    const Label first = l.Code.Here(), taken = l.Code.NewLabel();
    // Run from first, this is the first instruction of the run, so its count is 1, the value
    // compared.
    l.Code.Op(222).Cond(5, 1).Goto(taken);
    l.Code.Op(255);
    const Label third = l.Code.Here();
    // Run from third, the two op 23 instructions make the opcode_count below the third of the run,
    // matching its value 3.
    l.Code.Op(23).U8(1);
    l.Code.Op(23).U8(1);
    l.Code.Op(222).Cond(5, 3).Goto(taken);
    l.Code.Op(255);
    l.Code.Bind(taken);
    l.Code.Op(255);
    l.Start();
    for (Label start : {first, third}) {
        QelObject& obj = l.Add(ScriptVmCompareCentre);
        // A fresh object for each start, so no restart carries over from the other run.
        obj.Restart = l.Offset(start);
        l.Vm().Run(obj);
        // Restart reaches taken only by following the goto, so this checks the count from both
        // starting points.
        EXPECT_EQ(obj.Restart, l.Offset(taken)) << l.Offset(start);
    }
}

TEST(ScriptVmCompare, VariablesClampTheirIndexAndScopesTheirWrites) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label setNine = a.Here();
    // Scope 2 is the object's own variables; index 9 is past the four, and the write lands on the
    // last one, variable 3.
    a.Op(65).U8(2).U8(9).F32(7);
    const Label readNine = a.Here();
    a.Op(64).Var(2, 9); // wait: a value operand of index 9 reads element 0
    const Label addGlobal = a.Here();
    a.Op(66).U8(0).U8(1).F32(2.5f);
    const Label setArena = a.Here();
    a.Op(65).U8(1).U8(2).F32(-4);
    const Label setLinked = a.Here();
    a.Op(65).U8(4).U8(0).F32(9);
    const Label addRate = a.Here();
    a.Op(216).U8(2).U8(2).F32(3);
    const Label taken = a.NewLabel();
    const Label ifVar = a.Here();
    // The range 6.5 to 7.5 holds the 7 written by setNine, so this branch depends on that write
    // having run first.
    a.Op(67).U8(2).U8(200).Cond(7, 6.5f, 7.5f).Goto(taken);
    const Label ifLinked = a.Here();
    a.Op(67).U8(3).U8(0).Cond(5, 0).Goto(taken);
    a.Bind(taken);
    a.Op(255);
    ScriptRuntime& r = l.Start();

    QelObject& obj = l.Add(ScriptVmCompareCentre);
    // Element 0 differs from the rest, so the test can see which element a clamped index reaches.
    obj.Variables = {0.25f, 0, 0, 0};
    EXPECT_EQ(l.Execute(obj, setNine), l.At(setNine).Next);
    // Only the last element changed: the write index was clamped, while the read of index 9 below
    // goes to element 0.
    EXPECT_EQ(obj.Variables, (QelObject::Floats4{0.25f, 0, 0, 7}));
    l.Execute(obj, readNine);
    EXPECT_EQ(obj.WaitTime, 0.25f);
    EXPECT_EQ(l.Execute(obj, ifVar), l.Offset(taken)); // index 200 is variable 3

    r.GlobalVariables = {1, 1, 1, 1};
    l.Execute(obj, addGlobal);
    // Scope 0, index 1, plus 2.5 twice: 1 + 2.5 + 2.5 = 6, and the other globals are untouched.
    l.Execute(obj, addGlobal);
    EXPECT_EQ(r.GlobalVariables, (QelObject::Floats4{1, 6, 1, 1}));
    l.Execute(obj, setArena);
    // Scope 1 writes the variables of the object's arena, ROOM1, not the object's own.
    EXPECT_EQ(r.GetArenaState("ROOM1").Variables, (QelObject::Floats4{0, 0, -4, 0}));

    // rate / 30 a tick.
    obj.Variables[2] = 1;
    // Each execution adds 3 / 30, so variable 2 goes from 1 to about 1.3; the expectation sums the
    // same float terms in the same order, so the rounding matches.
    for (int i = 0; i < 3; ++i) l.Execute(obj, addRate);
    EXPECT_EQ(obj.Variables[2], 1 + 3.0f / 30 + 3.0f / 30 + 3.0f / 30);

    // The linked scope: dropped without a partner, the partner's own with one.
    l.Execute(obj, setLinked);
    // Without a partner, the read of scope 3 satisfies mode 5 against 0, so the goto is taken.
    EXPECT_EQ(l.Execute(obj, ifLinked), l.Offset(taken));
    QelObject& partner = l.Add(ScriptVmCompareCentre);
    obj.Linked = &partner;
    l.Execute(obj, setLinked);
    EXPECT_EQ(partner.Variables, (QelObject::Floats4{9, 0, 0, 0}));
    // The partner's variable 0 now holds 9, which fails the same comparison, so execution goes on.
    EXPECT_EQ(l.Execute(obj, ifLinked), l.At(ifLinked).Next);
}

TEST(ScriptVmCompare, FlagsGoThroughTheirScopesBitsModulo32) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const auto op = [&a](int opcode, int scope, int bit) {
        const Label at = a.Here();
        a.Op(opcode).U8(scope).U8(bit);
        return at;
    };
    // Bits are taken modulo 32: 33 sets bit 1, and 36 in the conditions below tests bit 4.
    const Label set33 = op(68, 0, 33), set31 = op(68, 0, 31), clear1 = op(69, 0, 1), toggle4 = op(70, 0, 4);
    const Label setDoor = op(68, 5, 3), setLinked = op(68, 4, 2), setSelf = op(68, 2, 0), setArena = op(68, 1, 7);
    const Label taken = a.NewLabel();
    const Label ifSet = a.Here();
    a.Op(71).U8(0).U8(36).Goto(taken);
    const Label ifClear = a.Here();
    a.Op(72).U8(0).U8(36).Goto(taken);
    a.Bind(taken);
    a.Op(255);
    ScriptRuntime& r = l.Start();
    QelObject& obj = l.Add(ScriptVmCompareCentre);

    EXPECT_EQ(l.Execute(obj, set33), l.At(set33).Next);
    EXPECT_EQ(r.GlobalFlags, 0x2);
    l.Execute(obj, set31);
    // Bit 31 is the sign bit of the signed GlobalFlags, hence the unsigned cast for the
    // comparison.
    EXPECT_EQ(static_cast<std::uint32_t>(r.GlobalFlags), 0x80000002u);
    l.Execute(obj, clear1);
    l.Execute(obj, toggle4);
    // Clearing bit 1 leaves 0x80000000, and toggling bit 4 adds 0x10.
    EXPECT_EQ(static_cast<std::uint32_t>(r.GlobalFlags), 0x80000010u);
    EXPECT_EQ(l.Execute(obj, ifSet), l.Offset(taken)); // bit 36 is bit 4
    EXPECT_EQ(l.Execute(obj, ifClear), l.At(ifClear).Next);
    // A second toggle clears bit 4, so the two conditions swap outcomes.
    l.Execute(obj, toggle4);
    EXPECT_EQ(l.Execute(obj, ifSet), l.At(ifSet).Next);
    EXPECT_EQ(l.Execute(obj, ifClear), l.Offset(taken));

    // Scope 5 without FlagDoor and the linked scope without a partner drop the write.
    obj.DoorState = 0x1;
    l.Execute(obj, setDoor);
    EXPECT_EQ(obj.DoorState, 0x1);
    obj.Flags = QelObject::FlagDoor;
    l.Execute(obj, setDoor);
    // With FlagDoor set, bit 3 is or-ed in: 0x1 | 0x8 = 0x9.
    EXPECT_EQ(obj.DoorState, 0x9);
    // There is no partner yet, so this write goes nowhere; the partner added next starts with only
    // 0x1.
    l.Execute(obj, setLinked);
    QelObject& partner = l.Add(ScriptVmCompareCentre);
    partner.ScriptFlags = 0x1;
    obj.Linked = &partner;
    l.Execute(obj, setLinked);
    // Bit 2 lands on the partner: 0x1 | 0x4 = 0x5.
    EXPECT_EQ(partner.ScriptFlags, 0x5);
    l.Execute(obj, setSelf);
    l.Execute(obj, setArena);
    // Scope 2 set bit 0 on the object itself, and the linked writes left it otherwise untouched.
    EXPECT_EQ(obj.ScriptFlags, 0x1);
    // Scope 1, bit 7 lands in ROOM1's arena flags as 0x80.
    EXPECT_EQ(r.GetArenaState("ROOM1").Flags, 0x80);
}

TEST(ScriptVmCompare, ObjectFlagBits) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    // Builds a one-operand instruction at a fresh label: a 32-bit mask when word is set, otherwise
    // a single byte.
    const auto op = [&a](int opcode, std::uint32_t value, bool word = false) {
        const Label at = a.Here();
        a.Op(opcode);
        if (word)
            a.U32(value);
        else
            a.U8(static_cast<int>(value));
        return at;
    };
    const Label taken = a.NewLabel();
    const Label collected = a.Here();
    // Op 176 branches only when the object carries FlagCollected, which is checked after the
    // table.
    a.Op(176).Goto(taken);
    struct Case {
        const char* name;
        Label at;
        std::int32_t before, after;
    };
    // Any nonzero byte turns a bit on (2 for op 35, 9 for op 36). Off, op 35 clears 0x4 (0x7 to
    // 0x3) and op 36 clears 0x2 (0x7 to 0x5). Op 63 is inverted: byte 1 clears 0x10 and byte 0
    // sets it. Op 116 or-s the mask in, 0x11 | 0x80000101 = 0x80000111, and op 117 clears it from
    // -1, leaving 0x7FFFFEFE.
    const std::vector<Case> cases = {
        {"set_flag148_1 on", op(23, 1), 0x10, 0x11},
        {"set_flag148_1 off", op(23, 0), 0x11, 0x10},
        {"set_flag148_4 on", op(35, 2), 0, QelObject::FlagCollides},
        {"set_flag148_4 off", op(35, 0), 0x7, 0x3},
        {"set_flag148_2 on", op(36, 9), 0, QelObject::FlagGravity},
        {"set_flag148_2 off", op(36, 0), 0x7, 0x5},
        {"set_flag148_10_inv solid", op(63, 1), 0x13, 0x3},
        {"set_flag148_10_inv not solid", op(63, 0), 0x3, 0x13},
        {"flags_set", op(116, 0x80000101u, true), 0x11, static_cast<std::int32_t>(0x80000111u)},
        {"flags_clear", op(117, 0x80000101u, true), -1, static_cast<std::int32_t>(0x7FFFFEFEu)},
    };
    a.Bind(taken);
    a.Op(255);
    l.Start();
    for (const Case& c : cases) {
        // A fresh object per row, so flags from one row never reach the next.
        QelObject& obj = l.Add(ScriptVmCompareCentre);
        obj.Flags = c.before;
        // Roll starts at 12, so the check below can see that only turning bit 0x1 off resets it to
        // 0.
        obj.Roll = 12;
        EXPECT_EQ(l.Execute(obj, c.at), l.At(c.at).Next) << c.name;
        EXPECT_EQ(obj.Flags, c.after) << c.name;
        EXPECT_EQ(obj.Roll, std::string(c.name) == "set_flag148_1 off" ? 0 : 12) << c.name;
    }
    QelObject& obj = l.Add(ScriptVmCompareCentre);
    EXPECT_EQ(l.Execute(obj, collected), l.At(collected).Next);
    obj.Flags = QelObject::FlagCollected;
    EXPECT_EQ(l.Execute(obj, collected), l.Offset(taken));
}

TEST(ScriptVmCompare, HeadShotsAndInvulnerability) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label other = a.Here();
    a.Op(217).U8(0).S32(5);
    const Label lower = a.Here();
    a.Op(217).U8(1).S32(-1);
    const Label raise = a.Here();
    a.Op(217).U8(1).S32(INT32_MAX);
    const Label setFor = a.Here();
    a.Op(244).U8(0).F32(2);
    const Label raiseBy = a.Here();
    a.Op(244).U8(3).F32(1.5f);
    ScriptRuntime& r = l.Start();
    QelObject& obj = l.Add(ScriptVmCompareCentre);

    r.Stats.HeadShots = 4;
    // Selector 0 is not the head shot count, so 4 stays; selector 1 adds its signed amount, 4 - 1
    // = 3.
    EXPECT_EQ(l.Execute(obj, other), l.At(other).Next);
    EXPECT_EQ(r.Stats.HeadShots, 4);
    l.Execute(obj, lower);
    EXPECT_EQ(r.Stats.HeadShots, 3);
    l.Execute(obj, raise);
    EXPECT_EQ(r.Stats.HeadShots, INT32_MAX); // saturates rather than overflowing

    // Selector 0 sets the invulnerability outright (5 becomes 2), and selector 3 adds 1.5 to it (2
    // becomes 3.5).
    l.Play.Player.Invulnerable = 5;
    EXPECT_EQ(l.Execute(obj, setFor), l.At(setFor).Next);
    EXPECT_EQ(l.Play.Player.Invulnerable, 2);
    l.Execute(obj, raiseBy);
    EXPECT_EQ(l.Play.Player.Invulnerable, 3.5f);
}
