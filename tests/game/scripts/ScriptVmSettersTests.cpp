// The opcode rows of setters and animation, and of world and arenas, each run as assembled
// instructions on the play layout (ROOM1 [x 0..40, y 0..40, z 0..16], its south wall triangle
// group 1): the address a row goes on with and the fields it changes.
#include "game/scripts/ScriptVm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/scripts/Instruction.h"
#include "game/scripts/AnimatedTextures.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Game::Objects::QelObject;
using Game::Scripts::AnimatedTextures;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::PlayRuntime;
using Tests::ScriptAssembler;
using Label = ScriptAssembler::Label;

namespace {

// The play layout with the test's code appended to its program.
struct SetterRows {
    PlayRuntime play;
    // The assembler starts counting at the program's code base, so `a.Offset(label)` is the very
    // address the runtime's decoder reads and the address a script field stores, as the
    // death-script and door checks compare.
    ScriptAssembler a{play.CodeBase()};
    // Stays null until `Start`; `At`, `Run` and `GroupFlags` dereference it, so every row must be
    // assembled and `Start` called before any of them.
    ScriptRuntime* r = nullptr;
    // Bytes appended right after the code (a label bound at the code's end reaches them).
    std::vector<std::uint8_t> tail;

    // Order matters: the assembled code is appended first and `tail` right after it, so a label
    // bound at the code's end addresses the tail's first byte. Rows assembled after this call are
    // not in the program.
    ScriptRuntime& Start() {
        play.Append(a.Finish());
        play.Append(tail);
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        // Vuzo and the target begin at the player's position; the floor-group rows read
        // `VuzoPosition`, which the near-player case later moves to change the group under Vuzo.
        r->VuzoPosition = r->TargetPosition = play.Player.Position;
        return *r;
    }
    // Defaults put an "XA" object at (20, 20, 0) in ROOM1; both positions are set so the object
    // starts without any motion between its previous and current place.
    QelObject& Add(Vector3 at = {20, 20, 0}, const std::string& type = "XA", const std::string& arena = "ROOM1") {
        QelObject& o = play.Add(arena, 0, type);
        o.Position = o.PreviousPosition = at;
        return o;
    }
    // Decodes at the label's address and dereferences the result without a check, so the label
    // must be bound where an instruction was assembled.
    const Instruction& At(Label label) { return *r->Decoder.Decode(a.Offset(label)); }
    // Executes the one instruction at the label and checks that it goes on with the next
    // (and, unless it runs other scripts, that it found a row).
    void Run(QelObject& obj, Label label, const std::string& what, bool runsScripts = false) {
        const Instruction& ins = At(label);
        // The return value is the next address, so matching `ins.Next` shows the row neither
        // jumped nor stopped.
        EXPECT_EQ(r->Vm.Execute(obj, ins), ins.Next) << what;
        if (!runsScripts) {
            // A row the VM has no entry for is recorded in `Unimplemented`; rows that start other
            // scripts may record rows of those scripts, so the check is skipped for them.
            EXPECT_TRUE(r->Vm.Unimplemented.empty()) << what;
        }
    }
    std::int32_t GroupFlags(const std::string& arena, std::int32_t group) {
        // Both `find` results are dereferenced unchecked; the arena and the group must exist in
        // the play's group table.
        return play.Play.Groups.Groups.find(arena)->find(group)->Flags;
    }
};

} // namespace

// Setters

TEST(ScriptVmSetters, SetScaleTakesAValueOrStepsTowardATargetNeverPassingIt) {
    struct Case {
        const char* name;
        float start;
        float target, rate; // a pair; rate < 0 stands for a plain value `target`
        float expected;
    };
    const Case cases[] = {
        {"grows at the rate a second", 1, 2, 3, 1.1f},
        {"shrinks at half of it", 1, 0.5f, 3, 0.95f},
        {"stops at the target growing", 1, 1.05f, 3, 1.05f},
        {"stops at the target shrinking", 1, 0.99f, 3, 0.99f},
        {"at the target stays", 2, 2, 3, 2},
        {"a value sets it", 1, 4.5f, -1, 4.5f},
    };
    // Each case builds a fresh layout, so no scale, flag or program bytes carry over from one case
    // to the next.
    for (const Case& c : cases) {
        SetterRows t;
        const Label at = t.a.Here();
        // The pair form is written as a 255 byte followed by the target and the rate as floats;
        // the plain form is a single value. Worked: a rate of 3 a second over a 1/30 second tick
        // gives 1 + 0.1 = 1.1, and from 1 toward 1.05 the same step would reach 1.1, so it stops
        // at 1.05.
        if (c.rate < 0) t.a.Op(83).Value(c.target);
        else t.a.Op(83).U8(255).F32(c.target).F32(c.rate);
        t.Start();
        QelObject& o = t.Add();
        o.Scale = c.start;
        t.Run(o, at, c.name);
        // The tolerance absorbs float rounding in the per-tick step; a shrinking step of 0.05 from
        // 1 gives 0.95.
        EXPECT_NEAR(o.Scale, c.expected, 1e-5f) << c.name;
    }
}

TEST(ScriptVmSetters, PlainSettersStoreTheirOperands) {
    SetterRows t;
    const Label priority = t.a.Here();
    t.a.Op(11).U8(7);
    const Label sound = t.a.Here();
    // The frame byte counts from one: 3 is stored as frame 2.
    t.a.Op(24).U8(3).Pstr("CLANK");
    const Label label0 = t.a.Here();
    t.a.Op(25).Pstr("FIRST");
    const Label label1 = t.a.Here();
    t.a.Op(26).Pstr("SECOND");
    const Label speed = t.a.Here();
    // Reads the variable's current value, so `Variables[1]` must be set before this row runs.
    t.a.Op(53).Var(2, 1); // the object's own variable 1
    const Label death = t.a.Here();
    const Label body = t.a.NewLabel();
    // `body` is a forward label bound at the end, and the stored death script is its program
    // address.
    t.a.Op(76).Code32(body);
    const Label instance = t.a.Here();
    // Only the low 16 bits are kept: 70000 − 65536 = 4464.
    t.a.Op(111).U32(70000);
    const Label pitch = t.a.Here();
    t.a.Op(218).F32(12.5f);
    const Label indestructible = t.a.Here();
    t.a.Op(205).U8(3);
    const Label sky = t.a.Here();
    // The byte is signed, so -2 reaches `SkyMode` unchanged.
    t.a.Op(202).S8(-2);
    const Label weak = t.a.Here();
    // Prefix "WP", its length 2, a health of 0x12345 and a count of 9. The expected health is
    // 0x2345, the low 16 bits of 0x12345, and the count 9 yields eight entries here.
    t.a.Op(198).Pstr("WP").U8(2).U32(0x12345).U32(9);
    // Binds `body` to a real one-byte instruction after all the rows, so the death-script address
    // is inside the program.
    t.a.Bind(body).Op(255);
    t.Start();
    QelObject& o = t.Add();
    // Set after `Start` and before the speed row, which takes the object's variable 1 as its
    // value.
    o.Variables[1] = 33;

    // The rows run in order on one object; each check reads the field that the row just before it
    // changed, and the two label rows are checked together after both have run.
    t.Run(o, priority, "set_priority");
    EXPECT_EQ(o.Priority, 7);
    t.Run(o, sound, "set_id_and_name");
    EXPECT_EQ(o.FrameSoundFrame, 2);
    EXPECT_EQ(o.FrameSound, "CLANK");
    t.Run(o, label0, "set_string154");
    t.Run(o, label1, "set_string150");
    EXPECT_EQ(o.Labels[0], "FIRST");
    EXPECT_EQ(o.Labels[1], "SECOND");
    t.Run(o, speed, "set_speed");
    EXPECT_EQ(o.Speed, 33);
    t.Run(o, death, "set_death_script");
    EXPECT_EQ(o.DeathScript, t.a.Offset(body));
    t.Run(o, instance, "set_instance");
    EXPECT_EQ(o.InstanceId, 4464);
    t.Run(o, pitch, "set_f13c");
    EXPECT_EQ(o.Pitch, 12.5f);
    t.Run(o, indestructible, "set_21f");
    EXPECT_TRUE(o.Indestructible);
    t.Run(o, sky, "set_574304");
    EXPECT_EQ(t.r->SkyMode, -2);
    t.Run(o, weak, "set_weak_parts");
    EXPECT_NE(o.Flags & QelObject::FlagWeakParts, 0);
    EXPECT_EQ(o.WeakPrefix, "WP");
    EXPECT_EQ(o.WeakPrefixLength, 2);
    // All eight entries get the same value, and the maximum health is a copy of it.
    EXPECT_EQ(o.PartHealth, std::vector<std::int32_t>(8, 0x2345));
    EXPECT_EQ(o.PartMaxHealth, o.PartHealth);
}

TEST(ScriptVmSetters, TargetableAndBankingSetAndClearTheirFlags) {
    struct Case {
        int opcode, operand;
        std::int32_t set, cleared;
    };
    // For opcode 41, operand 2 sets both platform bits, 1 keeps only platform, and 0 clears both;
    // for opcode 97, 0 sets no-banking and 1 clears it.
    const Case cases[] = {
        {41, 2, QelObject::FlagPlatform | QelObject::FlagStandable, 0},
        {41, 1, QelObject::FlagPlatform, QelObject::FlagStandable},
        {41, 0, 0, QelObject::FlagPlatform | QelObject::FlagStandable},
        {97, 0, QelObject::FlagNoBanking, 0},
        {97, 1, 0, QelObject::FlagNoBanking},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.opcode) + " " + std::to_string(c.operand);
        SetterRows t;
        const Label at = t.a.Here();
        t.a.Op(c.opcode).U8(c.operand);
        t.Start();
        QelObject& o = t.Add();
        // Each case starts with the bits it expects cleared already set, and the 41/1 case starts
        // with standable set. Every check therefore sees a bit actually change rather than one
        // that was already in place.
        o.Flags = c.opcode == 41 && c.operand == 1 ? QelObject::FlagStandable : c.cleared;
        // A nonzero roll shows that only opcode 97 with operand 0 resets it to zero.
        o.Roll = 15;
        t.Run(o, at, name);
        // Masking with both sets checks, in one comparison, that the set bits are on and the
        // cleared bits are off.
        EXPECT_EQ(o.Flags & (c.set | c.cleared), c.set) << name;
        EXPECT_EQ(o.Roll, c.opcode == 97 && c.operand == 0 ? 0.0f : 15.0f) << name;
    }
}

TEST(ScriptVmSetters, AnimationEndFrameCountsFromOneInSixteenBits) {
    // One is subtracted and the low 16 bits are read as signed. Worked: 0 → -1; 65535 → 65534 →
    // -2; 32768 → 32767; 0x10005 → 0x10004 → 4.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, -1}, {1, 0}, {65535, -2}, {32768, 32767}, {0x10005, 4}};
    for (const auto& [operand, expected] : cases) {
        SetterRows t;
        const Label at = t.a.Here();
        t.a.Op(118).S32(operand);
        const Label ended = t.a.Here();
        // Opcode 19 follows, so after each end-frame check the same object is marked ended and the
        // constant overrides the value just set.
        t.a.Op(19);
        t.Start();
        QelObject& o = t.Add();
        t.Run(o, at, std::to_string(operand));
        EXPECT_EQ(o.AnimationEndFrame, expected) << operand;
        t.Run(o, ended, "anim_mark_ended");
        EXPECT_EQ(o.AnimationEndFrame, QelObject::AnimationEnded);
    }
}

TEST(ScriptVmSetters, AnimationRowsPlayTheProgramsAnimationOnceOrLooping) {
    SetterRows t;
    const Label animation = t.a.NewLabel();
    const Label loop = t.a.Here();
    // `Data32` writes the program address of `animation`, which is bound only after the rows.
    t.a.Op(59).Data32(animation);
    const Label once = t.a.Here();
    t.a.Op(3).Data32(animation);
    const Label missing = t.a.Here();
    // An address far past the program, so no animation is found there.
    t.a.Op(3).U32(0x7FFFFF00);
    const Label rate = t.a.Here();
    t.a.Op(58).Value(12);
    // Bound at the code's end, so it addresses the start of `tail`, which holds a two-frame
    // animation built from the spec.
    t.a.Bind(animation);
    Tests::AnimationSpec spec;
    spec.FrameCount = 2;
    spec.Motion = {{0, 0, 0}, {0, 1, 0}};
    t.tail = Tests::AnimationBytes(spec);
    t.Start();
    QelObject& o = t.Add();
    // A nonzero start time makes the reset to 0 by the loop row visible.
    o.AnimationTime = 1;

    t.Run(o, loop, "anim_loop");
    ASSERT_NE(o.Animation, nullptr);
    // The row stores the very animation the runtime returns for that address, which is compared as
    // a pointer.
    EXPECT_EQ(o.Animation, t.r->GetAnimation(o, t.a.Offset(animation)));
    EXPECT_NE(o.Flags & QelObject::FlagLoop, 0);
    EXPECT_EQ(o.AnimationTime, 0);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::NoHoldFrame);
    t.Run(o, once, "anim_once");
    // The once row reuses the same animation and only drops the loop flag.
    EXPECT_EQ(o.Flags & QelObject::FlagLoop, 0);
    t.Run(o, missing, "an animation outside the program");
    EXPECT_EQ(o.Animation, nullptr);
    // When no animation is found, the pointer is cleared and the end frame is set to the ended
    // constant.
    EXPECT_EQ(o.AnimationEndFrame, QelObject::AnimationEnded);
    t.Run(o, rate, "anim_fps");
    EXPECT_EQ(o.AnimationRate, 12);
}

TEST(ScriptVmSetters, AnimationRateFromSpeedIsThirtyForDistanceZero) {
    // With speed 10, the rate is speed × 30 ÷ d: 300/2 = 150 and 300/−5 = −60. A distance of 0
    // gives 30 rather than a division by zero.
    const std::pair<float, float> cases[] = {{0, 30}, {2, 150}, {-5, -60}};
    for (const auto& [d, expected] : cases) {
        SetterRows t;
        const Label at = t.a.Here();
        t.a.Op(186).U8(9).F32(d);
        t.Start();
        QelObject& o = t.Add();
        o.Speed = 10;
        t.Run(o, at, std::to_string(d));
        EXPECT_EQ(o.AnimationRate, expected) << d;
    }
}

TEST(ScriptVmSetters, HurtFlashKnocksVuzoDownOnlyWhileHeIsNotInvulnerable) {
    struct Case {
        int operand;
        float invulnerable;
        float expected;
    };
    // The player starts with a knock damage of 3. Operand 1 makes it 5 and operand 0 makes it 0,
    // but only while `Invulnerable` is 0; operand 3, or any nonzero invulnerability, leaves 3.
    const Case cases[] = {{1, 0, 5}, {1, 2, 3}, {3, 0, 3}, {0, 0, 0}, {0, 1, 3}};
    for (const Case& c : cases) {
        SetterRows t;
        const Label at = t.a.Here();
        t.a.Op(240).U8(c.operand);
        t.Start();
        t.play.Player.Invulnerable = c.invulnerable;
        t.play.Player.KnockDamage = 3;
        t.Run(t.Add(), at, "hurt flash");
        EXPECT_EQ(t.play.Player.KnockDamage, c.expected) << c.operand << " " << c.invulnerable;
    }
}

TEST(ScriptVmSetters, ScreenFlashKeepsTheLargerFlashRoundingHalvesToEven) {
    // The flash starts at 50; a smaller value such as 40 leaves 50. Halves round to even: 50.5 →
    // 50 and 51.5 → 52. A value past the int32 range, 3e10, comes out as 2147483648.
    const std::pair<float, float> cases[] = {{100, 100}, {40, 50}, {50.5f, 50}, {51.5f, 52}, {3e10f, 2147483648.0f}};
    for (const auto& [value, expected] : cases) {
        SetterRows t;
        const Label at = t.a.Here();
        t.a.Op(215).Value(value);
        t.Start();
        t.play.Player.WhiteFlash = 50;
        t.Run(t.Add(), at, std::to_string(value));
        EXPECT_EQ(t.play.Player.WhiteFlash, expected) << value;
    }
}

TEST(ScriptVmSetters, RopeBlockShowsTheFourPointsOrHidesTheRope) {
    SetterRows t;
    const Label show = t.a.Here();
    // Mode 1 takes twelve floats as four points in order, and also sets the color to 1 and the
    // mask to 255.
    t.a.Op(242).U8(1).Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Label hide = t.a.Here();
    t.a.Op(242).U8(0);
    t.Start();
    QelObject& o = t.Add();
    t.Run(o, show, "mode 1");
    EXPECT_EQ(o.RopeColor, 1);
    EXPECT_EQ(o.RopeMask, 255);
    const QelObject::Vectors4 points{Vector3{1, 2, 3}, Vector3{4, 5, 6}, Vector3{7, 8, 9}, Vector3{10, 11, 12}};
    EXPECT_EQ(o.RopePoints, points);
    // Mode 0 only clears the mask; the points from mode 1 are kept.
    t.Run(o, hide, "mode 0");
    EXPECT_EQ(o.RopeMask, 0);
    EXPECT_EQ(o.RopePoints, points);
}

TEST(ScriptVmSetters, TargetModeOneTakesTheAlienTargetAndZeroGivesUpOnlyItsOwn) {
    SetterRows t;
    const Label one = t.a.Here();
    t.a.Op(251).U8(1);
    const Label zero = t.a.Here();
    t.a.Op(251).U8(0);
    const Label two = t.a.Here();
    t.a.Op(251).U8(2);
    t.Start();
    QelObject& a = t.Add();
    QelObject& b = t.Add();
    // Mode 1 makes `a` the runtime's single alien target.
    t.Run(a, one, "a takes it");
    EXPECT_EQ(t.r->AlienTarget, &a);
    EXPECT_EQ(a.TargetMode, 1);
    // Mode 0 releases the alien target only when the running object holds it; `b` changes just its
    // own mode.
    t.Run(b, zero, "b gives up what it does not hold");
    EXPECT_EQ(t.r->AlienTarget, &a);
    EXPECT_EQ(b.TargetMode, 0);
    t.Run(a, two, "another mode changes only the mode");
    EXPECT_EQ(t.r->AlienTarget, &a);
    EXPECT_EQ(a.TargetMode, 2);
    // Zero from the holder clears the runtime pointer to null.
    t.Run(a, zero, "a gives it up");
    EXPECT_EQ(t.r->AlienTarget, nullptr);
}

TEST(ScriptVmSetters, ArenaTextureFrameSetsAdvancesAndWrapsIntoTheFrameCount) {
    struct Case {
        const char* name;
        int mode;
        float value;
        std::optional<float> start;
        std::optional<float> expected;
        const char* texture = "WATER";
    };
    // With four frames, frame 1 is index 0 and frame 0 wraps to 3. A rate moves rate ÷ 30 per
    // tick, so 15 from 1 gives 1.5, and 30 from 3.5 gives 4.5 → 0.5. A step of −1 from no entry
    // wraps to 3, and mode 7 steps like mode 2: 1 + 2 = 3. A count of 0 stores nothing, and a NaN
    // position restarts at 0.
    const Case cases[] = {
        {"frame 1 is the first", 0, 1, {}, 0.0f},
        {"frame 0 wraps to the last", 0, 0, {}, 3.0f},
        {"rate 15 moves half a frame a tick", 1, 15, 1.0f, 1.5f},
        {"rate wraps past the count", 1, 30, 3.5f, 0.5f},
        {"step -1 from none wraps to the last", 2, -1, {}, 3.0f},
        {"mode 7 steps", 7, 2, 1.0f, 3.0f},
        {"a texture the arena lacks", 0, 2, {}, {}, "NOPE"},
        {"a position that is not a number starts over", 2, std::nanf(""), 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SetterRows t;
        const Label at = t.a.Here();
        t.a.Op(133).Pstr(c.texture).U8(c.mode).F32(c.value);
        t.Start();
        // Replaced after `Start` so the VM sees four frames only for ROOM1's WATER; every other
        // pair reports 0.
        t.r->Textures.FrameCount = [](const std::string& arena, const std::string& texture) {
            return arena == "ROOM1" && texture == "WATER" ? 4 : 0;
        };
        const AnimatedTextures::Key key{"ROOM1", c.texture};
        // Cases without a start value leave the key absent, so a step begins from no stored frame.
        if (c.start) t.r->Textures.Frames.set(key, *c.start);
        t.Run(t.Add(), at, c.name);
        const float* stored = t.r->Textures.Frames.find(key);
        // A stored entry must exist exactly when a result is expected; the "NOPE" texture must
        // leave none.
        ASSERT_EQ(stored != nullptr, c.expected.has_value()) << c.name;
        if (stored) {
            EXPECT_NEAR(*stored, *c.expected, 1e-5f) << c.name;
        }
    }
    EXPECT_EQ(AnimatedTextures::ModeOf(0), AnimatedTextures::Mode::Frame);
    EXPECT_EQ(AnimatedTextures::ModeOf(1), AnimatedTextures::Mode::Rate);
    EXPECT_EQ(AnimatedTextures::ModeOf(-1), AnimatedTextures::Mode::Step);
}

TEST(ScriptVmSetters, ARoundingUpWrapNeverReachesTheCount) {
    AnimatedTextures textures([](const std::string&, const std::string&) { return 4; });
    // Stepping −1e-9 from 0 wraps to 4 − 1e-9, which in float rounds to 4.0. The stored frame must
    // still be 0, inside 0 to 3.
    textures.Set("A", "T", AnimatedTextures::Mode::Step, -1e-9f, 0);
    EXPECT_EQ(textures.Frames.at({"A", "T"}), 0.0f);
}

// World and arenas

TEST(ScriptVmWorld, GroupIndexWrapsEveryNumberIntoSixteen) {
    // One is subtracted and the result taken modulo 16 into 0 to 15: 1 → 0, 0 → 15, −1 → 14, 17 →
    // 0. INT32_MIN, from which subtracting one would overflow an int32, maps to 15.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 0}, {16, 15}, {0, 15}, {17, 0}, {-1, 14}, {INT32_MIN, 15}};
    for (const auto& [operand, expected] : cases) EXPECT_EQ(ScriptVm::GroupIndex(Operand(operand)), expected) << operand;
}

TEST(ScriptVmWorld, ArenaArraysTakeTheGroupsEntry) {
    SetterRows t;
    const Label counter0 = t.a.Here();
    // Group 0 wraps to index 15 and group 17 to index 0, as `GroupIndex` computes.
    t.a.Op(162).U8(0).S16(-7);
    const Label counter17 = t.a.Here();
    t.a.Op(162).U8(17).S16(9);
    const Label onHit = t.a.Here();
    const Label script = t.a.NewLabel();
    // Mask 6 and group 3, whose index is 2, with the address of a script bound after the rows.
    t.a.Op(99).U8(6).U8(3).Code32(script);
    const Label hitFlags = t.a.Here();
    // A hit-flags byte with 0x80 set also changes group 1's flags in the arena's group table; the
    // byte without 0x80 on group 4 is checked only in the array.
    t.a.Op(168).U8(1).U8(0x81);
    const Label plainFlags = t.a.Here();
    t.a.Op(168).U8(4).U8(0x05);
    t.a.Bind(script).Op(255);
    t.Start();
    QelObject& o = t.Add();
    // Taken after `Start` so it refers to the runtime's own arena state, which the rows then fill.
    ScriptRuntime::ArenaState& room = t.r->GetArenaState("ROOM1");

    t.Run(o, counter0, "counter of group 0");
    EXPECT_EQ(room.GroupCounters[15], -7);
    t.Run(o, counter17, "counter of group 17");
    EXPECT_EQ(room.GroupCounters[0], 9);
    t.Run(o, onHit, "group_on_hit");
    EXPECT_EQ(room.GroupHitMasks[2], 6);
    EXPECT_EQ(room.GroupHitScripts[2], t.a.Offset(script));
    // Group 1 starts with no flags, so the 0x10 below comes from the 0x81 row.
    EXPECT_EQ(t.GroupFlags("ROOM1", 1), 0);
    t.Run(o, hitFlags, "hit flags with 0x80");
    EXPECT_EQ(room.GroupHitFlags[0], 0x81);
    EXPECT_EQ(t.GroupFlags("ROOM1", 1), 0x10); // state 2: hidden
    t.Run(o, plainFlags, "hit flags without 0x80");
    EXPECT_EQ(room.GroupHitFlags[3], 0x05);
}

TEST(ScriptVmWorld, GroupStateAndTextureReachTheArenasGroups) {
    SetterRows t;
    const Label state = t.a.Here();
    t.a.Op(98).U8(1).U8(0);
    const Label texture = t.a.Here();
    t.a.Op(140).U8(1).S16(0);
    const Label missing = t.a.Here();
    t.a.Op(98).U8(9).U8(0);
    t.Start();
    QelObject& o = t.Add();
    t.Run(o, state, "group_set_state");
    // State 0 on group 1 leaves the flags 0x30.
    EXPECT_EQ(t.GroupFlags("ROOM1", 1), 0x30);
    t.Run(o, texture, "group_set_texture");
    EXPECT_EQ(t.play.Play.Groups.Groups.find("ROOM1")->find(1)->Material, 0);
    // Group 9 is absent from ROOM1's table; the row must still go on and record nothing.
    t.Run(o, missing, "a group the arena lacks");
}

TEST(ScriptVmWorld, ShattersCarryThePointAndTurnAZeroDirectionUpward) {
    SetterRows t;
    const Label point = t.a.Here();
    // The second triple becomes the shatter point; the direction stays at its starting (0, 0, 1).
    t.a.Op(139).U8(1).Floats({2, 1, 5}).Floats({3, 4, 5});
    const Label plain = t.a.Here();
    // The plain row does not replace the point set by the row before it.
    t.a.Op(137).U8(1).Floats({2, 1, 5});
    const Label direction = t.a.Here();
    // Here the second triple is the point and the third the direction; an all-zero direction is
    // turned to straight up.
    t.a.Op(138).U8(0).Floats({2, 1, 5}).Floats({6, 7, 8}).Floats({0, 0, 0});
    const Label sideways = t.a.Here();
    t.a.Op(138).U8(1).Floats({2, 1, 5}).Floats({1, 1, 1}).Floats({1, 0, 0});
    t.Start();
    QelObject& o = t.Add();
    // Before any row runs, the runtime's shatter direction already points up.
    EXPECT_EQ(t.r->ShatterDirection, (Vector3{0, 0, 1}));

    struct Step {
        Label at;
        const char* what;
        Vector3 point, direction;
    };
    const Step steps[] = {
        {point, "shatter_group_point", {3, 4, 5}, {0, 0, 1}},
        {plain, "shatter_group after it", {3, 4, 5}, {0, 0, 1}},
        {direction, "group 0 still turns a zero direction", {6, 7, 8}, {0, 0, 1}},
        {sideways, "a direction of its own", {1, 1, 1}, {1, 0, 0}},
    };
    // The steps share one runtime, so each expectation includes whatever earlier steps left
    // behind.
    for (const Step& step : steps) {
        t.Run(o, step.at, step.what);
        EXPECT_EQ(t.r->ShatterPoint, step.point) << step.what;
        EXPECT_EQ(t.r->ShatterDirection, step.direction) << step.what;
    }
}

TEST(ScriptVmWorld, GroupStateNearPlayerFlipsTheGroupsAroundTheOneUnderVuzo) {
    SetterRows t;
    // ROOM1's floor becomes group 5; its walls and ceiling groups 1 to 4 and 6 to 10.
    Formats::Arena& room = *t.play.Play.Groups.Arenas.at("ROOM1");
    // Wall and ceiling triangles cycle through these nine numbers in turn.
    const std::int32_t others[] = {1, 2, 3, 4, 6, 7, 8, 9, 10};
    std::size_t next = 0;
    for (std::size_t tri = 0; tri < room.TriangleFlags.size(); ++tri) {
        bool floor = true;
        // A triangle counts as floor only when all three of its vertices have Z equal to 0.
        for (std::size_t k = 0; k < 3; ++k) floor = floor && room.Vertices[static_cast<std::size_t>(room.Indices[3 * tri + k])].Z == 0;
        const std::int32_t g = floor ? 5 : others[next++ % std::size(others)];
        // The group number occupies the top byte of each triangle's flags; the low 24 bits are
        // kept.
        room.TriangleFlags[tri] = (room.TriangleFlags[tri] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(g) << 24);
    }
    // Registers the rewritten arena so its groups 1 to 10 appear in the group table, which the
    // next line asserts.
    t.play.Play.Groups.Add(room);
    for (std::int32_t g = 1; g <= 10; ++g) ASSERT_NE(t.play.Play.Groups.Groups.find("ROOM1")->find(g), nullptr) << g;
    const Label near = t.a.Here();
    // Operands 1 and 10 bound a range that contains Vuzo's floor group 5; with the trailing 1 and
    // 2, the test expects groups 4 to 7 shown and the rest of 1 to 10 hidden.
    t.a.Op(194).U8(0).U8(1).U8(10).U8(1).U8(2);
    const Label outside = t.a.Here();
    t.a.Op(194).U8(0).U8(6).U8(10).U8(1).U8(2);
    t.Start();
    QelObject& o = t.Add({5, 5, 0}, "XA", "HALL1"); // the groups are the current arena's, not obj's
    // Each group passes through state 5 and then 2, so every run starts from the same hidden
    // flags, 0x10.
    auto hideAll = [&] {
        for (std::int32_t g = 1; g <= 10; ++g) {
            t.r->SetGroupState("ROOM1", g, 5); // solid
            t.r->SetGroupState("ROOM1", g, 2); // hidden
        }
    };
    hideAll();
    // Vuzo stands at the player's position over the floor, which now belongs to group 5.
    ASSERT_EQ(t.r->GetVuzoFloorGroup(), 5);

    t.Run(o, near, "Vuzo over group 5");
    for (std::int32_t g = 1; g <= 10; ++g)
        EXPECT_EQ(t.GroupFlags("ROOM1", g), g >= 4 && g <= 7 ? 0 : 0x30) << g; // state 1 shown, 0 hidden

    hideAll();
    t.Run(o, outside, "group 5 is not within 6 to 10");
    // Group 5 lies outside 6 to 10, so no group changes and all keep 0x10.
    for (std::int32_t g = 1; g <= 10; ++g) EXPECT_EQ(t.GroupFlags("ROOM1", g), 0x10) << g;
    // Raised far above the room, Vuzo is over no group (0), and the row again changes nothing.
    t.r->VuzoPosition = {20, 20, 100};
    ASSERT_EQ(t.r->GetVuzoFloorGroup(), 0);
    t.Run(o, near, "Vuzo over no group");
    for (std::int32_t g = 1; g <= 10; ++g) EXPECT_EQ(t.GroupFlags("ROOM1", g), 0x10) << g;
}

TEST(ScriptVmWorld, DoorSettingsKeepTheDoorsCurrentState) {
    SetterRows t;
    const Label anims = t.a.Here();
    const Label open = t.a.NewLabel(), close = t.a.NewLabel();
    t.a.Op(150).Data32(open).Data32(close);
    const Label names = t.a.Here();
    t.a.Op(151).Pstr("OPEN").Pstr("SHUT").Pstr("").Pstr("LOCK");
    const Label flags = t.a.Here();
    t.a.Op(152).U32(0x35);
    const Label distance = t.a.Here();
    t.a.Op(153).F32(35);
    // Each label is followed by four zero bytes, so the two addresses differ and both lie inside
    // the program.
    t.a.Bind(open).Zeros(4).Bind(close).Zeros(4);
    t.Start();
    QelObject& door = t.Add();
    // A state already set shows that the flags row merges rather than replaces: 0x42 with 0x35
    // gives 0x32, the operand's 0x30 with the old low 2.
    door.DoorState = 0x42;
    t.Run(door, anims, "door_set_anims");
    EXPECT_EQ(door.DoorAnimations, (QelObject::Ints2{t.a.Offset(open), t.a.Offset(close)}));
    t.Run(door, names, "door_set_names");
    EXPECT_EQ(door.DoorSounds, (QelObject::Texts4{"OPEN", "SHUT", "", "LOCK"}));
    t.Run(door, flags, "door_set_flags");
    EXPECT_EQ(door.DoorState, 0x32);
    t.Run(door, distance, "door_set_param");
    EXPECT_EQ(door.DoorDistance, 35);
}

TEST(ScriptVmWorld, WindZoneOffStopsVuzosSlide) {
    SetterRows t;
    const Label off = t.a.Here();
    t.a.Op(224).U8(0);
    t.Start();
    t.play.Player.StartSlide();
    ASSERT_TRUE(t.play.Player.Sliding);
    t.Run(t.Add(), off, "wind_zone 0");
    EXPECT_FALSE(t.play.Player.Sliding);
}

TEST(ScriptVmWorld, FanRowsCreateSwitchAndRemoveTheArenasFans) {
    SetterRows t;
    Formats::Dti::Record hotspot;
    hotspot.Type = Game::Scripts::Fans::HotspotRecord;
    hotspot.Id = 4;
    hotspot.Position = {10, 10, 0.5f};
    hotspot.BoxEnd = {20, 20, 12};
    // The hotspot is added to ROOM1's records before `Start`, so the fan row can find record 4
    // with a box from (10, 10, 0.5) to (20, 20, 12).
    for (Formats::Dti::ArenaEntry& entry : t.play.Play.Level.Dti.Arenas)
        if (entry.Name == "ROOM1") entry.Records.push_back(hotspot);
    const Label create = t.a.Here();
    // Hotspot 4 matches the record's id; the row stores the name "VENT", type 3 and strength 40.
    t.a.Op(142).U8(4).Pstr("VENT").U8(0).U8(3).F32(40);
    const Label missing = t.a.Here();
    // No record has id 9, so this creates no fan; the list below holds only "VENT".
    t.a.Op(142).U8(9).Pstr("NONE").U8(0).U8(3).F32(40);
    const Label off = t.a.Here();
    t.a.Op(190).U8(0).Pstr("VENT");
    const Label on = t.a.Here();
    t.a.Op(190).U8(1).Pstr("VENT");
    const Label remove = t.a.Here();
    t.a.Op(143).Pstr("VENT");
    ScriptRuntime& r = t.Start();
    QelObject& obj = t.Add();
    const Game::Scripts::Fans& fans = r.Fans;
    const auto lifts = [&] {
        // The query point (15, 15, 2) lies inside the hotspot box; a NaN result means no fan lifts
        // Vuzo there, for a 1/30 second tick.
        return !std::isnan(r.Fans.Query("ROOM1", {15, 15, 2}, 0, Game::Scripts::Fans::LiftsVuzo, 1.0f / 30));
    };

    {
        // Both create rows run while errors are captured in this scope, which ends before the fan
        // list is checked.
        Tests::CaptureErrors errors;
        t.Run(obj, create, "fan_create");
        t.Run(obj, missing, "fan_create of a missing hotspot");
    }
    ASSERT_EQ(fans.List().size(), 1u);
    EXPECT_EQ(fans.List()[0].Name, "VENT");
    EXPECT_EQ(fans.List()[0].Arena, "ROOM1");
    EXPECT_EQ(fans.List()[0].Type, 3);
    EXPECT_EQ(fans.List()[0].Strength, 40);
    EXPECT_TRUE(lifts());
    t.Run(obj, off, "fan_enable 0");
    // Disabling by name keeps the fan in the list but stops its lift; enabling restores it.
    EXPECT_FALSE(lifts());
    t.Run(obj, on, "fan_enable 1");
    EXPECT_TRUE(lifts());
    t.Run(obj, remove, "fan_remove");
    EXPECT_TRUE(fans.List().empty());
}

TEST(ScriptVmWorld, ShowAndPreloadRowsMoveTheLivePair) {
    SetterRows t;
    const Label show = t.a.Here();
    t.a.Op(100).Pstr("ROOM2");
    const Label preload = t.a.Here();
    t.a.Op(223).Pstr("HALL1");
    const Label none = t.a.Here();
    t.a.Op(100).Pstr("NONE");
    t.Start();
    QelObject& o = t.Add();
    // A first showing spawns the arena's placed objects, whose scripts run at once.
    t.Run(o, show, "arena_show", true);
    EXPECT_EQ(t.r->SecondArena, "ROOM2");
    EXPECT_TRUE(t.r->SecondActive);
    t.Run(o, preload, "arena_set_neighbour", true);
    EXPECT_EQ(t.r->SecondArena, "HALL1");
    // The preload row moves the second arena without making it active.
    EXPECT_FALSE(t.r->SecondActive);
    t.Run(o, none, "arena_show NONE", true);
    // An unknown arena clears the second arena while the current arena stays ROOM1.
    EXPECT_EQ(t.r->SecondArena, "");
    EXPECT_EQ(t.r->CurrentArena, "ROOM1");
}

TEST(ScriptVmWorld, InBoxWantsTheMarkerAndALiveObjectOfTheTypeInsideInclusiveBounds) {
    SetterRows t;
    t.Start();
    // The calling object sits at the origin with its own type, so a zero-size box at (0, 0) can
    // match it.
    QelObject& self = t.Add({0, 0, 0}, "SELF");
    // The only live match in ROOM1, at (10, 20, 5); its type differs from "CRATE" only in case.
    t.Add({10, 20, 5}, "Crate");
    t.Add({30, 30, 0}, "CRATE").Dead = true;
    // A dead crate and a crate in HALL1 share (30, 30, 0); neither may count.
    t.Add({30, 30, 0}, "CRATE", "HALL1");
    auto box = [](std::int32_t marker, const char* type, std::int32_t mode, std::vector<float> bounds) {
        OperandGroup list;
        for (float b : bounds) list.emplace_back(b);
        // Operands in order: marker, type, mode, then the bounds as one list.
        return OperandGroup{marker, std::string(type), mode, std::move(list)};
    };
    struct Case {
        const char* name;
        OperandGroup operands;
        bool expected;
    };
    // Matching ignores case, and bounds are inclusive: x 10 and y 20 match on either edge, but a
    // high x of 9.9 misses. Mode 3 reads six bounds with z and mode 1 ignores z. A marker of 0, a
    // missing bounds list or no operands at all give false.
    const Case cases[] = {
        {"marker 0", box(0, "CRATE", 2, {0, 0, 40, 40}), false},
        {"mode 2, on the low bounds", box(255, "crate", 2, {10, 20, 40, 40}), true},
        {"mode 2, on the high bounds", box(255, "CRATE", 2, {0, 0, 10, 20}), true},
        {"mode 2, just outside", box(255, "CRATE", 2, {0, 0, 9.9f, 40}), false},
        {"mode 3, z inside", box(255, "CRATE", 3, {10, 20, 5, 10, 20, 5}), true},
        {"mode 3, z outside", box(255, "CRATE", 3, {0, 0, 6, 40, 40, 9}), false},
        {"mode 1 ignores z", box(255, "CRATE", 1, {0, 0, 6, 40, 40, 9}), true},
        {"another type", box(255, "BARREL", 2, {0, 0, 40, 40}), false},
        {"dead and other-arena crates do not count", box(255, "CRATE", 2, {25, 25, 35, 35}), false},
        {"the object itself counts", box(255, "self", 2, {0, 0, 0, 0}), true},
        {"no box at all", OperandGroup{255, std::string("CRATE"), 3}, false},
        {"damaged operands", OperandGroup{}, false},
    };
    // `InBox` is called directly with prepared operands rather than through a decoded row.
    for (const Case& c : cases) EXPECT_EQ(t.r->Vm.InBox(self, c.operands), c.expected) << c.name;
}

// Both groups

TEST(ScriptVmWorld, EveryRowIsRegisteredAndGoesOnWithEmptyOperands) {
    // The rows of setters and animation, then of world and arenas. With damaged operands each
    // reads zeros and empty texts, raises nothing and goes on.
    const int setters[] = {11,  24,  25,  26,  41,  50,  51,  52,  53,  55,  73,  76,  82,  83,
                           84,  85,  97,  106, 111, 120, 169, 177, 198, 199, 202, 205, 210, 215,
                           218, 240, 242, 251, 3,   59,  19,  58,  118, 133, 186};
    // Together with `setters`, the list names each opcode of both groups once.
    const int world[] = {98, 99, 137, 138, 139, 140, 162, 168, 194, 100, 130, 131, 223, 224, 142, 143, 190, 150, 151, 152, 153};
    SetterRows t;
    t.Start();
    QelObject& o = t.Add();
    std::vector<int> opcodes(std::begin(setters), std::end(setters));
    opcodes.insert(opcodes.end(), std::begin(world), std::end(world));
    for (int opcode : opcodes) {
        Instruction ins;
        ins.Opcode = opcode;
        // An arbitrary next address: matching it proves each row goes on rather than jumping, even
        // with no operands to read.
        ins.Next = 1234;
        EXPECT_EQ(t.r->Vm.Execute(o, ins), 1234) << opcode;
    }
    // Checked once after the loop: no opcode in either list was missing from the VM.
    EXPECT_TRUE(t.r->Vm.Unimplemented.empty());
}
