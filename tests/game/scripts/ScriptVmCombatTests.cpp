// The opcode rows of combat, effects, sound and the player, each run as assembled
// instructions on the play layout (ROOM1 [x 0..40, y 0..40, z 0..16], the player character at
// its middle): the address a row goes on with and what it changes.
#include "game/scripts/ScriptVm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/Fti.h"
#include "formats/scripts/Instruction.h"
#include "game/play/hud/Messages.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Formats::OperandGroup;
using Game::Objects::QelObject;
using Game::Scripts::Effects;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::PlayRuntime;
using Tests::ScriptAssembler;
using Label = ScriptAssembler::Label;

namespace {

// Play layout plus an assembler; play is declared first because the assembler is built from
// play.CodeBase().
struct Rows {
    PlayRuntime play;
    ScriptAssembler a{play.CodeBase()};
    ScriptRuntime* r = nullptr;
    // Names of the sounds the mixer launched, in order.
    std::vector<std::string> launched;

    // Call only after every row is assembled: Start appends a.Finish(), and labels resolve against
    // that program. The target starts on the player.
    ScriptRuntime& Start() {
        play.Append(a.Finish());
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        r->VuzoPosition = r->TargetPosition = play.Player.Position;
        // Every sprite has a frame, so that each effect asked for is made.
        r->Effects.FrameCount = [](const std::string&, const std::string&) { return 1; };
        // Collects each launched sound's name for the tests.
        play.Play.Mixer.Launched.Connect(
            [this](const std::string& name, auto, auto, int, std::int32_t) { launched.push_back(name); });
        return *r;
    }
    // Position and PreviousPosition are set equal, so a new object shows no motion.
    QelObject& Add(Vector3 at = {20, 22, 0}) {
        QelObject& o = play.Add("ROOM1", 0, "XA");
        o.Position = o.PreviousPosition = at;
        return o;
    }
    // Decodes the instruction at a label. Run executes it once and returns the next address, or -1
    // when the run ends.
    const Instruction& At(Label label) { return *r->Decoder.Decode(a.Offset(label)); }
    std::int32_t Run(QelObject& obj, Label label) { return r->Vm.Execute(obj, At(label)); }
    // Counts effects of a kind that are in Live and not marked Removed.
    std::size_t Count(Effects::Kind kind) const {
        std::size_t n = 0;
        for (const auto& e : r->Effects.Live)
            n += e->Kind == kind && !e->Removed ? 1 : 0;
        return n;
    }
};

} // namespace

// 65000 makes the object indestructible with that maximum, so -100 leaves its health. Setting 0,
// or 10 - 10, kills and ends the run, while 10 + 5 gives 15. Opcode 15 stores itself as
// MoveCommand.
TEST(ScriptVmCombat, HealthRowsMakeIndestructibleOrKillAndEndTheRun) {
    Rows t;
    const Label set65000 = t.a.Here();
    t.a.Op(16).U16(65000);
    const Label minus100 = t.a.Here();
    t.a.Op(56).S16(-100);
    const Label set0 = t.a.Here();
    t.a.Op(16).U16(0);
    const Label minus10 = t.a.Here();
    t.a.Op(56).S16(-10);
    const Label plus5 = t.a.Here();
    t.a.Op(56).S16(5);
    const Label alarm = t.a.Here();
    t.a.Op(15);
    ScriptRuntime& r = t.Start();

    QelObject& tough = t.Add();
    EXPECT_EQ(t.Run(tough, set65000), t.At(set65000).Next);
    EXPECT_TRUE(tough.Indestructible);
    EXPECT_EQ(tough.MaxHealth, 65000);
    EXPECT_EQ(t.Run(tough, minus100), t.At(minus100).Next);
    EXPECT_EQ(tough.Health, 65000);

    QelObject& zero = t.Add();
    EXPECT_EQ(t.Run(zero, set0), -1);
    EXPECT_EQ(zero.Health, 0);
    EXPECT_FALSE(zero.Indestructible);

    QelObject& weak = t.Add();
    weak.Health = 10;
    EXPECT_EQ(t.Run(weak, plus5), t.At(plus5).Next);
    EXPECT_EQ(weak.Health, 15);
    weak.Health = 10;
    EXPECT_EQ(t.Run(weak, minus10), -1);
    EXPECT_LE(weak.Health, 0);

    QelObject& guard = t.Add();
    EXPECT_EQ(t.Run(guard, alarm), t.At(alarm).Next);
    EXPECT_EQ(guard.MoveCommand, 15);
    EXPECT_TRUE(r.Vm.Unimplemented.empty());
}

// Opcode 184 ends the run, marks the object not a target and kills it every time. The player and
// an object 3 units away are hurt only when both damage and radius are nonzero.
TEST(ScriptVmCombat, ExplodeBlastsOnlyWithDamageAndRadiusAndAlwaysDies) {
    struct Case {
        const char* name;
        float damage, radius;
        bool hurts;
    };
    const Case cases[] = {
        {"damage 0", 0, 50, false}, {"radius 0", 20, 0, false}, {"damage 20, radius 50", 20, 50, true}};
    for (const Case& c : cases) {
        Rows t;
        const Label at = t.a.Here();
        t.a.Op(184).F32(c.damage).F32(c.radius).F32(7);
        ScriptRuntime& r = t.Start();
        QelObject& bomb = t.Add(r.VuzoPosition + Vector3{3, 0, 0});
        QelObject& other = t.Add(r.VuzoPosition + Vector3{-3, 0, 0});
        const std::int32_t vuzo = t.play.Player.Health;
        const std::int32_t health = other.Health;
        EXPECT_EQ(t.Run(bomb, at), -1) << c.name;
        EXPECT_NE(bomb.Flags & QelObject::FlagNotTarget, 0) << c.name;
        EXPECT_LE(bomb.Health, 0) << c.name;
        EXPECT_EQ(t.play.Player.Health < vuzo, c.hurts) << c.name;
        EXPECT_EQ(other.Health < health, c.hurts) << c.name;
    }
}

// Here the player is spared while the object standing on him is hurt. Each of the two rows
// launches one EXPLODE sound.
TEST(ScriptVmCombat, ExplosionDamageHurtsOnlyTheTargetsAndExplosionsSoundExplode) {
    Rows t;
    const Label objects = t.a.Here();
    t.a.Op(178).U8(1).F32(-3).F32(0).F32(0).F32(1).F32(20).F32(50).U8(2);
    const Label reference = t.a.Here();
    t.a.Op(172).U8(3).U8(0).F32(1);
    ScriptRuntime& r = t.Start();
    QelObject& self = t.Add(r.VuzoPosition + Vector3{3, 0, 0});
    QelObject& other = t.Add(r.VuzoPosition);
    const std::int32_t vuzo = t.play.Player.Health;
    const std::int32_t health = other.Health;
    EXPECT_EQ(t.Run(self, objects), t.At(objects).Next);
    EXPECT_EQ(t.play.Player.Health, vuzo);
    EXPECT_LT(other.Health, health);
    EXPECT_EQ(t.Run(self, reference), t.At(reference).Next);
    EXPECT_EQ(t.launched, (std::vector<std::string>{"EXPLODE", "EXPLODE"}));
}

// With gore off, the first row attaches no wound, and with gore on it attaches at point 1. The
// second row removes the wound at point 2 even with gore off, leaving point 1's.
TEST(ScriptVmCombat, AttachEffectOffWithOnePointDetachesEvenWithGoreOff) {
    Rows t;
    const Label attach = t.a.Here();
    t.a.Op(128).Pstr("OFF").U8(1).U8(2);
    const Label off = t.a.Here();
    t.a.Op(128).Pstr("OFF").U8(2).U8(2);
    ScriptRuntime& r = t.Start();
    QelObject& o = t.Add();
    r.GoreOption = 0;
    EXPECT_EQ(t.Run(o, attach), t.At(attach).Next);
    EXPECT_EQ(t.Count(Effects::Kind::Wound), 0u) << "gore off attaches nothing";
    r.GoreOption = 1;
    t.Run(o, attach);
    ASSERT_EQ(t.Count(Effects::Kind::Wound), 1u) << "gore on attaches at point 1";
    EXPECT_EQ(r.Effects.Live.back()->Point, 1);
    r.Effects.Attach(o, 2, 1);
    ASSERT_EQ(t.Count(Effects::Kind::Wound), 2u);
    r.GoreOption = 0;
    EXPECT_EQ(t.Run(o, off), t.At(off).Next);
    ASSERT_EQ(t.Count(Effects::Kind::Wound), 1u);
    for (const auto& e : r.Effects.Live)
        if (!e->Removed) {
            EXPECT_EQ(e->Point, 1) << "the wound at point 2 went";
        }
}

// Below chance 150 one Next(100) is drawn; chance 0 never spawns and 100 always does. From 150 on
// nothing is drawn or made. Point 255 reads three floats as the position; other points use
// ReferencePoint(0) here.
TEST(ScriptVmCombat, SpawnEffectTakesOneDrawBelowChance150AndNoneFromIt) {
    struct Case {
        int chance, point;
        bool spawns;
        int draws;
    };
    const Case cases[] = {
        {0, 0, false, 1}, {100, 0, true, 1}, {100, 255, true, 1}, {150, 0, false, 0}, {200, 255, false, 0}};
    for (const Case& c : cases) {
        Rows t;
        const Label at = t.a.Here();
        t.a.Op(132).U8(c.chance).U8(c.point);
        if (c.point == 255) t.a.F32(5).F32(6).F32(7);
        ScriptRuntime& r = t.Start();
        QelObject& o = t.Add();
        // The copy replays the expected draws, so comparing the next Next(1000) checks how many
        // draws the row took.
        Engine::Random copy = r.Random;
        for (int i = 0; i < c.draws; ++i)
            copy.Next(100);
        // A spawned bubble draws once more for its size.
        if (c.spawns) copy.Next(32768); // the bubble's own size
        EXPECT_EQ(t.Run(o, at), t.At(at).Next) << c.chance;
        EXPECT_EQ(t.Count(Effects::Kind::Bubble), c.spawns ? 1u : 0u) << c.chance;
        EXPECT_EQ(r.Random.Next(1000), copy.Next(1000)) << c.chance;
        if (c.spawns && c.point == 255) {
            EXPECT_EQ(r.Effects.Live.back()->Position, (Vector3{5, 6, 7}));
        }
        if (c.spawns && c.point != 255) {
            EXPECT_EQ(r.Effects.Live.back()->Position, o.ReferencePoint(0));
        }
    }
}

// With gore off, 5 pieces give one drop and 1 gives none; with gore on, each piece is a drop. Each
// drop draws four Next(32768) and one Next(2). X and Y are centred by -16384 and Z by only -2048,
// so Z spans -2048 to 30719. Scale is 0.5 plus the fourth draw times 0.0005.
TEST(ScriptVmCombat, SpawnDebrisTakesFourDrawsADropAndLeansUpward) {
    struct Case {
        int count, gore, absolute;
        int drops;
    };
    const Case cases[] = {{5, 0, 0, 1}, {1, 0, 0, 0}, {3, 1, 0, 3}, {2, 1, 1, 2}};
    for (const Case& c : cases) {
        Rows t;
        const Label at = t.a.Here();
        t.a.Op(136).U8(c.count).F32(0).F32(0).F32(0).F32(32768).U8(c.absolute).F32(1).F32(2).F32(3).F32(0.5f);
        ScriptRuntime& r = t.Start();
        r.GoreOption = c.gore;
        QelObject& o = t.Add();
        Engine::Random copy = r.Random;
        std::vector<Vector3> velocities;
        std::vector<float> scales;
        for (int i = 0; i < c.drops; ++i) {
            const float r1 = static_cast<float>(copy.Next(32768)), r2 = static_cast<float>(copy.Next(32768));
            const float r3 = static_cast<float>(copy.Next(32768));
            scales.push_back(static_cast<float>(copy.Next(32768)));
            copy.Next(2); // the drop's own sprite
            velocities.push_back({r1 - 16384, r2 - 16384, r3 - 2048});
        }
        EXPECT_EQ(t.Run(o, at), t.At(at).Next) << c.count;
        ASSERT_EQ(t.Count(Effects::Kind::Drop), static_cast<std::size_t>(c.drops)) << c.count;
        EXPECT_EQ(r.Random.Next(1000), copy.Next(1000)) << "four draws a drop, count " << c.count;
        // The (1, 2, 3) offset is added to the object's position unless the absolute byte is set.
        const Vector3 base = c.absolute ? Vector3{1, 2, 3} : o.Position + Vector3{1, 2, 3};
        for (int i = 0; i < c.drops; ++i) {
            const Effects::Effect& e = *r.Effects.Live[static_cast<std::size_t>(i)];
            EXPECT_EQ(e.Position, base);
            EXPECT_EQ(e.Velocity, velocities[static_cast<std::size_t>(i)]);
            EXPECT_GE(e.Velocity.Z, -2048);
            EXPECT_NEAR(e.Scale, 0.5f + scales[static_cast<std::size_t>(i)] * 0.0005f, 1e-4f);
        }
    }
}

// An empty arena name moves within the arena and goes on with Restart kept. Naming ROOM2 ends the
// run, zeroes Restart and empties GosubRestarts. Opcode 173 with ROOM2 also ends the run and
// zeroes Restart.
TEST(ScriptVmCombat, TeleportsGoOnWithinTheArenaAndStopTheScriptIntoAnother) {
    Rows t;
    const Label within = t.a.Here();
    t.a.Op(112).Pstr("").F32(10).F32(11).F32(0).F32(90);
    const Label away = t.a.Here();
    t.a.Op(112).Pstr("ROOM2").F32(10).F32(11).F32(0).F32(90);
    const Label keep = t.a.Here();
    t.a.Op(173).Pstr("ROOM2");
    ScriptRuntime& r = t.Start();
    QelObject& o = t.Add();
    o.Restart = 40;
    o.GosubRestarts = {1, 2};
    EXPECT_EQ(t.Run(o, within), t.At(within).Next);
    EXPECT_EQ(o.Restart, 40);
    EXPECT_EQ(t.Run(o, away), -1);
    EXPECT_EQ(o.Restart, 0);
    EXPECT_TRUE(o.GosubRestarts.empty());
    o.Restart = 40;
    EXPECT_EQ(t.Run(o, keep), -1);
    EXPECT_EQ(o.Restart, 0);
    (void)r;
}

// Variables 0, 2 and 3 hold 50, 25 and -25; group counter 2 holds 20. Mode 1 with index 2 reads
// 25, a quarter of the way from 0 to 100: 500/4 = 125. An index above 3 reads variable 0: 250.
// Equal ends give NaN, shown as 0, and the infinite ratio shows full. Mode 0 gives 500 - 20 = 480.
// When the player is not firing, or for another or missing first byte, the -1 values stay.
TEST(ScriptVmCombat, BossBarFollowsTheArenaStateOnlyWhileThePlayerFires) {
    struct Case {
        const char* name;
        OperandGroup list;
        bool firing;
        std::int32_t value, max;
    };
    const std::int32_t max500 = 500;
    const Case cases[] = {
        {"mode 1 at 25 of 100..0", {1, 2, 100.0f, 0.0f, max500}, true, 125, 500},
        {"mode 1 not firing", {1, 2, 100.0f, 0.0f, max500}, false, -1, -1},
        {"mode 1 index above 3 reads 0", {1, 9, 100.0f, 0.0f, max500}, true, 250, 500},
        {"mode 1 empty equal to full (NaN)", {1, 0, 50.0f, 50.0f, max500}, true, 0, 500},
        {"mode 1 empty equal to full (infinite)", {1, 3, 0.0f, 0.0f, max500}, true, 500, 500},
        {"mode 0 empties with the counter", {0, 3, max500}, true, 480, 500},
        {"another first byte", {2}, true, -1, -1},
        {"damaged", {}, true, -1, -1},
    };
    for (const Case& c : cases) {
        Rows t;
        ScriptRuntime& r = t.Start();
        QelObject& o = t.Add();
        ScriptRuntime::ArenaState& s = r.GetArenaState("ROOM1");
        s.Variables[0] = 50;
        s.Variables[2] = 25;
        s.Variables[3] = -25;
        s.GroupCounters[2] = 20;
        t.play.Player.Firing = c.firing;
        r.BarValue = r.BarMax = -1;
        // BossBar is called directly with an operand group instead of through decoded code.
        t.r->Vm.BossBar(o, c.list);
        EXPECT_EQ(r.BarValue, c.value) << c.name;
        EXPECT_EQ(r.BarMax, c.max) << c.name;
        if (c.value >= 0) {
            // BarTime is 1 when the bar shows something, 0 when it is empty.
            EXPECT_EQ(r.BarTime, c.value > 0 ? 1.0f : 0.0f) << c.name;
        }
    }
}

// With no Messages queue set, opcode 247 just goes on. Opcode 135 raises ShakeRaised with its
// float, and 109 lowers the player's health.
TEST(ScriptVmCombat, HudMessagePushesOnlyWithAQueueAndShakeAndHurtReachTheRuntime) {
    Rows t;
    const Label message = t.a.Here();
    t.a.Op(247).U8(1).Pstr("NOPE").F32(2);
    const Label shake = t.a.Here();
    t.a.Op(135).F32(4);
    const Label hurt = t.a.Here();
    t.a.Op(109).U8(10);
    ScriptRuntime& r = t.Start();
    QelObject& o = t.Add();
    EXPECT_EQ(t.Run(o, message), t.At(message).Next);
    std::vector<float> shakes;
    r.ShakeRaised.Connect([&](float s) { shakes.push_back(s); });
    EXPECT_EQ(t.Run(o, shake), t.At(shake).Next);
    EXPECT_EQ(shakes, (std::vector<float>{4}));
    const std::int32_t health = t.play.Player.Health;
    EXPECT_EQ(t.Run(o, hurt), t.At(hurt).Next);
    EXPECT_LT(t.play.Player.Health, health);
}

// Each listed opcode runs with no operands without throwing. Only 16, 184 and 173 return -1; the
// rest return Next.
TEST(ScriptVmCombat, EveryRowIsRegisteredAndRaisesNothingWithEmptyOperands) {
    const int rows[] = {15,  16,  56,  184, 61,  172, 178, 361, 89,  107, 128,
                        132, 135, 136, 109, 112, 173, 181, 247, 248, 203, 220};
    const int ending[] = {16, 184, 173};
    Rows t;
    t.Start();
    for (int opcode : rows) {
        QelObject& o = t.Add();
        Instruction ins;
        ins.Opcode = opcode;
        ins.Next = 1234;
        const bool ends = std::find(std::begin(ending), std::end(ending), opcode) != std::end(ending);
        EXPECT_EQ(t.r->Vm.Execute(o, ins), ends ? -1 : 1234) << opcode;
    }
    EXPECT_TRUE(t.r->Vm.Unimplemented.empty());
}

// Mode 1 arms the camera track for two ticks. An object 40 units higher than the first, 20 units
// ahead, gets a smaller pitch.
TEST(ScriptVmCombat, CameraTrackTakesTheHeightOfModeOneAndArmsTheTrackForTwoTicks) {
    Rows t;
    const Label low = t.a.Here();
    t.a.Op(203).U8(1).F32(0);
    const Label high = t.a.Here();
    t.a.Op(203).U8(1).F32(40);
    ScriptRuntime& r = t.Start();
    QelObject& o = t.Add();
    r.VuzoYaw = 0;
    o.Position = r.VuzoPosition + Vector3{20, 0, 0};
    EXPECT_EQ(t.Run(o, low), t.At(low).Next);
    EXPECT_EQ(r.CameraTrackTicks, 2);
    const float level = r.CameraTrackPitch;
    EXPECT_EQ(t.Run(o, high), t.At(high).Next);
    EXPECT_LT(r.CameraTrackPitch, level) << "looking up at a higher object lowers the pitch";
}

// Mode 0 uses the operand as the point, and mode 1 adds it to the object's position: (25, 28, 1).
// Mode 2 turns the operand's X and Y by the 90 degree yaw, so (5, 0) becomes (0, 5) and gives (20,
// 27, 1); Z is taken as given.
TEST(ScriptVmCombat, ExplosionsStartAtThePointOfEachMode) {
    struct Case {
        int mode;
        Vector3 operand, expected; // the object stands at (20, 22, 0) facing yaw 90
    };
    const Case cases[] = {
        {0, {5, 6, 1}, {5, 6, 1}},
        {1, {5, 6, 1}, {25, 28, 1}},
        {2, {5, 0, 1}, {20, 27, 1}},
    };
    for (const Case& c : cases) {
        Rows t;
        const Label at = t.a.Here();
        t.a.Op(172).U8(c.mode).F32(c.operand.X).F32(c.operand.Y).F32(c.operand.Z).F32(2);
        ScriptRuntime& r = t.Start();
        QelObject& o = t.Add();
        o.Yaw = 90;
        EXPECT_EQ(t.Run(o, at), t.At(at).Next) << c.mode;
        EXPECT_EQ(t.launched, (std::vector<std::string>{"EXPLODE"})) << c.mode;
        // The explosion object is put at the front of Objects.
        ASSERT_NE(r.Objects.front(), &o) << "an explosion was made, mode " << c.mode;
        const Vector3 p = r.Objects.front()->Position;
        EXPECT_NEAR(p.X, c.expected.X, 1e-4f) << c.mode;
        EXPECT_NEAR(p.Y, c.expected.Y, 1e-4f) << c.mode;
        EXPECT_NEAR(p.Z, c.expected.Z, 1e-4f) << c.mode;
    }
}

TEST(ScriptVmCombat, HudMessagePushesItsTextWithAQueue) {
    Rows t;
    const Label message = t.a.Here();
    t.a.Op(247).U8(2).Pstr("OOT_L1").F32(3);
    const Label unknown = t.a.Here();
    t.a.Op(247).U8(2).Pstr("NO SUCH TEXT").F32(3);
    ScriptRuntime& r = t.Start();
    // The text table comes from the game's QELFONT.FTI, so OOT_L1 must be a name in it.
    const Formats::Fti texts(Engine::ReadAllBytes(PlayRuntime::Game().Root() / "MISC" / "QELFONT.FTI"));
    Game::Hud::Messages messages(&texts, nullptr, nullptr);
    r.Messages = &messages;
    QelObject& o = t.Add();
    EXPECT_EQ(t.Run(o, message), t.At(message).Next);
    ASSERT_EQ(messages.Queue.size(), 1u);
    EXPECT_EQ(messages.Queue[0].Flags, 2);
    EXPECT_EQ(messages.Queue[0].Time, 3.0f);
    // A text name missing from the table pushes nothing but still goes on.
    EXPECT_EQ(t.Run(o, unknown), t.At(unknown).Next);
    EXPECT_EQ(messages.Queue.size(), 1u) << "an unknown text name pushes nothing";
}

// With only an arena name, opcode 173 keeps the player's place and facing. The longer form adds
// (1, 2) to the place and 45 to the yaw: 10 + 45 = 55. Both forms end the run.
TEST(ScriptVmCombat, TeleportPlayerKeepKeepsOrOffsetsPlaceAndFacing) {
    for (const bool offset : {false, true}) {
        Rows t;
        const Label at = t.a.Here();
        if (offset)
            t.a.Op(173).Pstr("").Pstr("ROOM1").F32(1).F32(2).F32(0).F32(45);
        else
            t.a.Op(173).Pstr("ROOM1");
        ScriptRuntime& r = t.Start();
        r.VuzoYaw = 10;
        const Vector3 from = r.VuzoPosition;
        QelObject& o = t.Add();
        EXPECT_EQ(t.Run(o, at), -1) << offset;
        const Vector3 to = offset ? from + Vector3{1, 2, 0} : from;
        EXPECT_NEAR(t.play.Player.Position.X, to.X, 1e-4f) << offset;
        EXPECT_NEAR(t.play.Player.Position.Y, to.Y, 1e-4f) << offset;
        EXPECT_NEAR(t.play.Player.Yaw, offset ? 55.0f : 10.0f, 1e-4f) << offset;
    }
}

TEST(ScriptVmCombat, FireStartsAnObjectAtItsOriginRunningFromTheLabel) {
    std::string type;
    {
        Rows probe;
        // A short-lived runtime supplies a model type the program knows; it is destroyed before
        // the runtime under test is built.
        type = probe.Start().Program.ModelOffsets.begin()->first;
    }
    Rows t;
    const Label at = t.a.Here();
    const Label body = t.a.NewLabel();
    t.a.Op(61).U8(0).U8(0).Pstr(type).Code32(body);
    t.a.Bind(body);
    t.a.Op(15);
    ScriptRuntime& r = t.Start();
    QelObject& o = t.Add();
    // Opcode 61 goes on and puts the new object at the front of Objects, starting at the body
    // label and at the firer's first reference point.
    EXPECT_EQ(t.Run(o, at), t.At(at).Next);
    ASSERT_NE(r.Objects.front(), &o);
    const QelObject& shot = *r.Objects.front();
    EXPECT_EQ(shot.Restart, t.a.Offset(body));
    EXPECT_EQ(shot.Position, o.ReferencePoint(0));
}
