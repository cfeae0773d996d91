// The sniper rounds on the play layout (HitLevel.h: ROOM1 [x 0..40, y 0..40, z 0..16], its
// south wall triangle group 1, the player character at (20, 20, 0)), with a seeded generator
// and the mixer's record of every sound launched. Rounds fired at z 100 or 500 fly over the
// level's worlds, at "open sky".
#include "game/scripts/SniperRounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/Model.h"
#include "formats/scripts/Instruction.h"
#include "game/play/player/Scope.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/game/scripts/HitLevel.h"

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector3;
using Formats::Box;
using Game::Objects::QelObject;
using Game::Player::Scope;
using Game::Scripts::ScriptMath;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::SniperRounds;
using Tests::HitLevel;
using RoundType = SniperRounds::Type;
using RoundState = SniperRounds::State;
using RoundShot = SniperRounds::Shot;

namespace {

// SegmentFace returns this when there is no crossing. The tests compare it with EXPECT_EQ, which
// works because infinity equals itself.
constexpr float Infinite = std::numeric_limits<float>::infinity();

// Compares each component within an absolute tolerance and tags any failure with `what`. The
// default of 1e-3 suits positions. The direction checks pass 1e-4 or 1e-5, since a unit vector's
// error is much smaller.
void ExpectNearRounds(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

// Reads the fourth row. The tests compare this against round positions, so the transforms here
// keep their translation in M41..M43.
Vector3 Translation(const Matrix4x4& m) {
    return {m.M41, m.M42, m.M43};
}

// A model part of a closed box from lo to hi (twelve triangles).
Formats::Model::Part SolidPart(const std::string& name, Vector3 lo, Vector3 hi) {
    // BoxModel builds a box of size hi - lo, and adding the centre to every vertex moves it to
    // span lo..hi. For example, lo (-1,-1,0) and hi (1,1,4) give size (2,2,4) and a shift of
    // (0,0,2).
    Formats::Model::Part part = ScriptRuntime::BoxModel(hi - lo, name)->Parts[0];
    const Vector3 centre = (lo + hi) * 0.5f;
    // Copies the shared vertex array, moves the copy and shares it again, so the BoxModel result
    // is left as it was.
    Formats::VertexArray moved = *part.Vertices;
    for (Vector3& v : moved)
        v = v + centre;
    part.Vertices = Formats::ShareVertices(std::move(moved));
    part.Name = name;
    // The bounds must match the moved triangles, because the hit tests enter a part's box before
    // they look at its triangles.
    part.Bounds = {lo, hi};
    return part;
}

// The model's bounds are the union of its part boxes. For example, BODY (-1,-1,0)-(1,1,2) and HEAD
// (-1,-1,2)-(1,1,3) give (-1,-1,0)-(1,1,3).
std::shared_ptr<const Formats::Model> SolidModel(const std::vector<HitLevel::PartBox>& parts) {
    Formats::Model m;
    m.Name = "SOLID";
    for (const auto& [name, box] : parts) {
        m.Parts.push_back(SolidPart(name, box.Min, box.Max));
        // The first part replaces the default bounds instead of merging with them. Merging would
        // stretch the box to take in whatever the default holds.
        m.Bounds = m.Parts.size() == 1
                       ? box
                       : Box{Vector3::Min(m.Bounds.Min, box.Min), Vector3::Max(m.Bounds.Max, box.Max)};
    }
    return std::make_shared<const Formats::Model>(std::move(m));
}

// HitLevel with helpers for the rounds.
struct Range : HitLevel {
    SniperRounds& s() { return r->Rounds; }
    const SniperRounds::Round& Slot(std::size_t i) { return r->Rounds.Slots()[i]; }
    // SniperRounds::Fire takes the kind as a raw int32, which lets the tests also pass kinds
    // outside the enum, such as 5 and -1.
    bool Fire(RoundType kind, Vector3 eye, float yaw, float pitch, QelObject* target = nullptr) {
        return r->Rounds.Fire(static_cast<std::int32_t>(kind), eye, yaw, pitch, target);
    }
    // Ticks until slot 0 stops flying (at most `limit`); how many ran.
    int FlyOut(int limit) {
        // The count this returns is what the tests check against a round's life. It is 75 ticks
        // for a plain or grenade round over open sky, and 450 for a mortar that never lands.
        int ticks = 0;
        while (Slot(0).State == RoundState::Flying && ticks < limit) {
            s().Update(1);
            ++ticks;
        }
        return ticks;
    }
    // An object of ROOM1 with a solid model of the parts (a 2 x 2 x 4 box by default).
    QelObject& Solid(Vector3 at, const std::string& type = "XA", std::int32_t health = 100,
                     const std::vector<PartBox>& parts = {{"BODY", {{-1, -1, 0}, {1, 1, 4}}}}) {
        // Health is set after Add, so it overrides whatever Add gave the object.
        QelObject& o = Add(at, type);
        o.Model = SolidModel(parts);
        o.Health = health;
        return o;
    }
    // A level path appended to the program (before Start): keys at the frames with the
    // positions and no tangents, under the count given.
    std::int32_t AddPath(const std::vector<std::pair<std::int32_t, Vector3>>& keys, std::uint32_t count) {
        // The offset is taken before the append, so it points at the path's count word. Each key
        // is an s32 frame, three f32 coordinates and 24 zero bytes, which makes 40 bytes a key.
        // `count` is written as given, and a count of 0 makes an empty path.
        const std::int32_t at = play.CodeBase();
        Tests::ByteWriter w;
        w.U32(count);
        for (const auto& [frame, position] : keys) {
            w.S32(frame).F32(position.X).F32(position.Y).F32(position.Z);
            w.Zeros(24);
        }
        play.Append(w.Take());
        return at;
    }
};

// What a slot shows of itself, to tell that a refused Fire changed nothing.
struct SniperRoundsSeen {
    // Holds every field a Fire call sets. The defaulted == compares them exactly, including the
    // floats, because a refused Fire must leave each value as it was.
    RoundState state;
    RoundType type;
    Vector3 position;
    float yaw, pitch, life, speed, climb;
    const QelObject* target;
    bool operator==(const SniperRoundsSeen&) const = default;
};

// Takes a snapshot of every slot, in slot order.
std::vector<SniperRoundsSeen> SeenOf(const SniperRounds& s) {
    std::vector<SniperRoundsSeen> seen;
    for (const auto& r : s.Slots())
        seen.push_back({r.State, r.Type, r.Position, r.Yaw, r.Pitch, r.Life, r.Speed, r.Climb, r.Target});
    return seen;
}

} // namespace

// Firing

TEST(SniperRounds, FireFillsTheFreeSlotsAndRefusesAFourthRoundOrAnUnknownKind) {
    Range t;
    t.Start();
    // A second part named HEAD gives the homing round a head part of index 1.
    QelObject& target = t.Solid({30, 20, 0}, "XB", 100,
                                {{"BODY", {{-1, -1, 0}, {1, 1, 2}}}, {"HEAD", {{-1, -1, 2}, {1, 1, 3}}}});
    // Kinds 5 and -1 are refused before any slot is taken, which the loop over all slots below
    // checks.
    for (const std::int32_t kind : {5, -1}) {
        EXPECT_FALSE(t.s().Fire(kind, {20, 20, 8}, 0, 0, nullptr)) << kind;
    }
    for (const auto& r : t.s().Slots())
        EXPECT_EQ(r.State, RoundState::Free);

    // The three rounds fill slots 0, 1 and 2 in order, each with its kind's life and speed. Plain
    // is 75 ticks at 1100, homing 240 at 400, and mortar 450 at 150 overall.
    ASSERT_TRUE(t.Fire(RoundType::Plain, {20, 20, 8}, 10, 5, &target));
    ASSERT_TRUE(t.Fire(RoundType::Homing, {20, 20, 8}, 10, 5, &target));
    ASSERT_TRUE(t.Fire(RoundType::Mortar, {20, 20, 8}, 90, -30, &target));
    // Only the homing kinds keep the target, with its head part.
    EXPECT_EQ(t.Slot(0).Target, nullptr);
    EXPECT_EQ(t.Slot(0).HeadPart, -1);
    EXPECT_EQ(t.Slot(1).Target, &target);
    EXPECT_EQ(t.Slot(1).HeadPart, 1);
    EXPECT_EQ(t.Slot(2).Target, nullptr);
    EXPECT_EQ(t.Slot(0).Life, 75);
    EXPECT_EQ(t.Slot(0).Speed, 1100);
    EXPECT_EQ(t.Slot(1).Life, 240);
    EXPECT_EQ(t.Slot(1).Speed, 400);
    EXPECT_EQ(t.Slot(2).Life, 450);
    // A mortar fired 30 degrees upward climbs.
    EXPECT_NEAR(t.Slot(2).Speed, 150 * std::cos(Engine::Radians(30)), 1e-3);
    EXPECT_NEAR(t.Slot(2).Climb, 75, 1e-3);

    // Taken with all three slots busy. The fourth Fire, a grenade with a target, must leave every
    // slot exactly as it was.
    const std::vector<SniperRoundsSeen> before = SeenOf(t.s());
    EXPECT_FALSE(t.Fire(RoundType::Grenade, {1, 2, 3}, 45, 45, &target));
    EXPECT_EQ(SeenOf(t.s()), before);
}

TEST(SniperRounds, APlainRoundAtOpenSkyFliesItsLifeAndShowsAMissFor30Ticks) {
    Range t;
    t.Start();
    // At z 100 the round hits nothing. It flies 1100 / 30 ≈ 36.67 a tick, so after its 75 ticks of
    // life it has gone 2750.
    ASSERT_TRUE(t.Fire(RoundType::Plain, {20, 20, 100}, 0, 0));
    for (int tick = 1; tick <= 74; ++tick) {
        t.s().Update(1);
        ASSERT_EQ(t.Slot(0).State, RoundState::Flying) << tick;
    }
    // Camera takes a slot and a blend fraction. While the round flies, the shot is Watching and
    // its time stays 0.
    const SniperRounds::RoundCamera watching = t.s().Camera(0, 1);
    EXPECT_EQ(watching.Shot, RoundShot::Watching);
    EXPECT_EQ(watching.Time, 0);
    ExpectNearRounds(watching.Forward, {1, 0, 0}, "forward");
    // The camera trails 10 behind the round once it has flown a second.
    ExpectNearRounds(watching.Position, t.Slot(0).Position - Vector3{10, 0, 0}, "trailing");
    // Between ticks it lies between the two last camera points.
    const SniperRounds::RoundCamera between = t.s().Camera(0, 0.5f);
    ExpectNearRounds(between.Position, (t.Slot(0).CameraPosition + t.Slot(0).Previous.CameraPosition) * 0.5f,
               "between");

    // The 75th tick ends the life with a miss, at x 20 + 2750. An open-sky miss launches no sound.
    t.s().Update(1);
    ASSERT_EQ(t.Slot(0).State, RoundState::Missed);
    EXPECT_NEAR(t.Slot(0).Position.X, 20 + 2750, 0.05);
    EXPECT_EQ(t.TakeSounds(), std::vector<std::string>{});
    // A miss shows for 30 ticks, with its time counting 0..29 and the camera position at zero.
    // After that the slot is Free and its camera is Empty.
    for (int i = 0; i < 30; ++i) {
        const SniperRounds::RoundCamera c = t.s().Camera(0, 1);
        EXPECT_EQ(c.Shot, RoundShot::Miss) << i;
        EXPECT_EQ(c.Time, static_cast<float>(i)) << i;
        EXPECT_EQ(c.Position, Vector3{}) << i;
        t.s().Update(1);
    }
    EXPECT_EQ(t.Slot(0).State, RoundState::Free);
    EXPECT_EQ(t.s().Camera(0, 1).Shot, RoundShot::Empty);
}

TEST(SniperRounds, ARoundFalling200BelowTheArenasBottomIsAMiss) {
    struct Case {
        const char* arena;
        int ticks;
    };
    // 36.67 a tick straight down from 0: ROOM1's bottom is its floor, an arena the runtime
    // does not have counts as -1000.
    const Case cases[] = {{"ROOM1", 6}, {"NOWHERE", 33}};
    for (const Case& c : cases) {
        Range t;
        ScriptRuntime& r = t.Start();
        // Set after Start, so the round looks up its bottom by this name. Firing from x -100 keeps
        // it outside ROOM1's floor.
        r.CurrentArena = c.arena;
        ASSERT_TRUE(t.Fire(RoundType::Plain, {-100, 20, 0}, 0, 90));
        EXPECT_EQ(t.FlyOut(100), c.ticks) << c.arena;
        EXPECT_EQ(t.Slot(0).State, RoundState::Missed) << c.arena;
    }
}

// Hits

TEST(SniperRounds, APlainRoundHurtsAStandingEnemyAndWatchesItBeforeShowingTheHit) {
    Range t;
    ScriptRuntime& r = t.Start();
    QelObject& enemy = t.Solid({30, 20, 0}, "XB", 20);
    // Label 1 is the sound launched when the object is hit.
    enemy.Labels[1] = "OUCH";
    ASSERT_TRUE(t.Fire(RoundType::Plain, {20, 20, 2}, 0, 0));
    t.s().Update(1);

    // A plain round does 8 damage, so 20 becomes 12. ShotPart is 1 for the model's only part,
    // index 0: shot parts count from 1, with 0 meaning no part. The shot point (29,20,2) is the
    // west face of the 2-wide box centred on x 30.
    EXPECT_EQ(enemy.Health, 12);
    EXPECT_EQ(t.TakeSounds(), std::vector<std::string>{"OUCH"});
    EXPECT_EQ(enemy.HitEvent, 1);
    EXPECT_EQ(enemy.HitType, 0);
    EXPECT_EQ(enemy.HitDirection, 0);
    EXPECT_EQ(enemy.ShotPart, 1);
    ExpectNearRounds(enemy.ShotPoint, {29, 20, 2}, "shot point");
    ExpectNearRounds(t.Slot(0).Position, {29, 20, 2}, "round");
    EXPECT_EQ(r.Stats.SniperHits, 1);
    EXPECT_EQ(r.Stats.Kills, 0);
    ASSERT_EQ(t.Slot(0).State, RoundState::HitTarget);

    // After a hit the camera holds this position for 30 ticks, whatever the blend fraction.
    const Vector3 frozen = t.s().Camera(0, 1).Position;
    for (int i = 0; i < 30; ++i) {
        const SniperRounds::RoundCamera c = t.s().Camera(0, 0.5f);
        EXPECT_EQ(c.Shot, RoundShot::Watching) << i;
        EXPECT_EQ(c.Position, frozen) << i;
        ExpectNearRounds(c.Forward, {1, 0, 0}, "forward");
        t.s().Update(1);
    }
    // After the 30 watching ticks the Hit shot starts at time 15. It runs for 15 more ticks before
    // the slot is freed, so a hit keeps its slot for 45 ticks.
    for (int i = 15; i < 30; ++i) {
        const SniperRounds::RoundCamera c = t.s().Camera(0, 1);
        EXPECT_EQ(c.Shot, RoundShot::Hit) << i;
        EXPECT_EQ(c.Time, static_cast<float>(i)) << i;
        t.s().Update(1);
    }
    EXPECT_EQ(t.Slot(0).State, RoundState::Free);
}

TEST(SniperRounds, KillsCountForEnemiesAndIndestructibleObjectsOnlyCountTheHit) {
    struct Case {
        const char* name;
        const char* type;
        std::int32_t health;
        std::int32_t oneHit;
        std::int32_t left;
        RoundState state;
        std::int32_t kills;
    };
    // Health 8 is exactly one plain round's damage. A kill counts only for XB. OneHitKills spares
    // XEARTH, which takes the normal 8. Health of 65000 or more is never reduced, even with
    // one-hit kills, yet every case still counts one sniper hit.
    const Case cases[] = {
        {"enemy killed", "XB", 8, 0, 0, RoundState::KilledTarget, 1},
        {"other object killed", "XA", 8, 0, 0, RoundState::KilledTarget, 0},
        {"one hit", "XB", 100, 1, 0, RoundState::KilledTarget, 1},
        {"one hit spares the exceptions", "XEARTH", 100, 1, 92, RoundState::HitTarget, 0},
        {"indestructible", "XB", 65000, 0, 65000, RoundState::HitTarget, 0},
        {"more than indestructible", "XB", 70000, 1, 70000, RoundState::HitTarget, 0},
    };
    for (const Case& c : cases) {
        Range t;
        ScriptRuntime& r = t.Start();
        r.OneHitKills = c.oneHit;
        QelObject& o = t.Solid({30, 20, 0}, c.type, c.health);
        ASSERT_TRUE(t.Fire(RoundType::Plain, {20, 20, 2}, 0, 0));
        t.s().Update(1);
        EXPECT_EQ(o.Health, c.left) << c.name;
        EXPECT_EQ(t.Slot(0).State, c.state) << c.name;
        EXPECT_EQ(r.Stats.Kills, c.kills) << c.name;
        EXPECT_EQ(r.Stats.SniperHits, 1) << c.name;
        // 30 ticks of watching, then the outcome from time 15.
        for (int i = 0; i < 30; ++i)
            t.s().Update(1);
        const SniperRounds::RoundCamera camera = t.s().Camera(0, 1);
        // The outcome shot follows the round's final state: Kill for KilledTarget and Hit for
        // HitTarget.
        EXPECT_EQ(camera.Shot, c.state == RoundState::KilledTarget ? RoundShot::Kill : RoundShot::Hit) << c.name;
        EXPECT_EQ(camera.Time, 15) << c.name;
    }
}

TEST(SniperRounds, OfAnObjectAndALevelHitOnOneTickTheNearerWinsAndTheLevelOnATie) {
    struct Case {
        float x; // a point object on the line of fire; the east wall is at x 40
        bool objectWins;
    };
    // One tick carries the round from x 20 to about 56.67, across both the object and the east
    // wall. At x 39 the object is nearer and wins. At 40 the tie goes to the level, and at 41 the
    // wall comes first.
    const Case cases[] = {{39, true}, {40, false}, {41, false}};
    for (const Case& c : cases) {
        Range t;
        t.Start();
        // A model-less object is hit on its box alone. Its damage is 8, leaving 92, and its
        // HitEvent is -2 instead of 1.
        QelObject& o = t.Add({c.x, 10, 8});
        o.Model = nullptr;
        ASSERT_TRUE(t.Fire(RoundType::Plain, {20, 10, 8}, 0, 0));
        t.s().Update(1);
        EXPECT_EQ(t.Slot(0).State, c.objectWins ? RoundState::HitTarget : RoundState::Missed) << c.x;
        EXPECT_EQ(o.Health, c.objectWins ? 92 : 100) << c.x;
        // An object without a model is hit on its box, as no part.
        EXPECT_EQ(o.HitEvent, c.objectWins ? -2 : 0) << c.x;
        EXPECT_EQ(o.ShotPart, 0) << c.x;
        // The level hit leaves the round one unit off the wall.
        if (!c.objectWins) ExpectNearRounds(t.Slot(0).Position, {39, 10, 8}, "off the wall");
    }
}

// The group-hit script's runs: the hit type and the group's counter it saw.
std::vector<std::pair<std::int32_t, std::int32_t>> groupRuns;

TEST(SniperRounds, ALevelHitSparksAndHitsTheGroupWithTheKindsDamage) {
    struct Case {
        RoundType kind;
        std::int32_t counter;
        RoundState state;
    };
    // The grenades' explosions hit the group again, as blasts.
    const Case cases[] = {{RoundType::Plain, 8, RoundState::Missed},
                          {RoundType::Grenade, 0, RoundState::Exploded},
                          {RoundType::HomingGrenade, 0, RoundState::Exploded}};
    for (const Case& c : cases) {
        Range t;
        // The script, op 1 then op 255, is appended before Start so that it lands at the program's
        // code base. Op 1 is bound to the recording handler below.
        Tests::ScriptAssembler code(t.play.CodeBase());
        const int script = code.Position();
        code.Op(1).Op(255);
        t.play.Append(code.Finish());
        ScriptRuntime& r = t.Start();
        groupRuns.clear();
        r.Vm.Register(1, [](Game::Scripts::ScriptVm& vm, QelObject& obj, const Formats::Instruction& ins) {
            groupRuns.emplace_back(obj.HitType, vm.Runtime().GetArenaState("ROOM1").GroupCounters[0]);
            return ins.Next;
        });
        auto& room = t.Room();
        // Mask 1 with group slot 0's script wires hits on the south wall to the recording script.
        room.GroupHitMasks[0] = 1;
        room.GroupHitScripts[0] = script;
        const auto kind = static_cast<int>(c.kind);
        // Facing the south wall, 20 away.
        ASSERT_TRUE(t.Fire(c.kind, {20, 20, 8}, 270, 0));
        t.FlyOut(10);
        ASSERT_FALSE(groupRuns.empty()) << kind;
        // The first run sees the kind's number as the hit type. It reads the group's counter as 8
        // for a plain round and 0 for both grenades.
        EXPECT_EQ(groupRuns[0], std::make_pair(kind, c.counter)) << kind;
        EXPECT_EQ(groupRuns.size(), c.state == RoundState::Exploded ? 2u : 1u) << kind;
        EXPECT_EQ(t.Slot(0).State, c.state) << kind;
        // The wall is at y 0 and the round stops one unit off it, at y 1. The sounds open with a
        // ricochet, and the grenades' explosion comes last.
        ExpectNearRounds(t.Slot(0).Position, {20, 1, 8}, "off the wall");
        const std::vector<std::string> sounds = t.TakeSounds();
        ASSERT_FALSE(sounds.empty()) << kind;
        EXPECT_EQ(sounds[0].substr(0, 4), "RICO") << kind;
        EXPECT_EQ(sounds.back() == "EXPLODE", c.state == RoundState::Exploded) << kind;
    }
}

TEST(SniperRounds, AGrenadeExplodesOnAHitAndWhenItsLifeEnds) {
    {
        Range t;
        ScriptRuntime& r = t.Start();
        QelObject& enemy = t.Solid({30, 20, 0}, "XB", 200);
        const std::int32_t health = t.play.Player.Health;
        ASSERT_TRUE(t.Fire(RoundType::Grenade, {20, 20, 2}, 0, 0));
        t.s().Update(1);
        // The object hit takes the whole blast; the player character 9 away takes some.
        EXPECT_EQ(enemy.Health, 50);
        EXPECT_EQ(enemy.HitType, -7);
        EXPECT_EQ(enemy.ShotPart, 1);
        EXPECT_EQ(r.Stats.SniperHits, 1);
        EXPECT_LT(t.play.Player.Health, health);
        EXPECT_GE(t.play.Player.Health, health - 15);
        EXPECT_EQ(t.TakeSounds(), std::vector<std::string>{"EXPLODE"});
        ASSERT_EQ(t.Slot(0).State, RoundState::Exploded);
        // An exploded round shows Kill for 30 ticks with times 0..29, even though the object
        // survived, and then frees its slot.
        for (int i = 0; i < 30; ++i) {
            const SniperRounds::RoundCamera c = t.s().Camera(0, 1);
            EXPECT_EQ(c.Shot, RoundShot::Kill) << i;
            EXPECT_EQ(c.Time, static_cast<float>(i)) << i;
            t.s().Update(1);
        }
        EXPECT_EQ(t.Slot(0).State, RoundState::Free);
    }
    {
        Range t;
        ScriptRuntime& r = t.Start();
        // Beside the end of the flight, off its line.
        QelObject& near = t.Solid({2770, 30, 98}, "XA", 100);
        const std::int32_t health = t.play.Player.Health;
        ASSERT_TRUE(t.Fire(RoundType::Grenade, {20, 20, 100}, 0, 0));
        EXPECT_EQ(t.FlyOut(100), 75);
        EXPECT_EQ(t.Slot(0).State, RoundState::Exploded);
        EXPECT_GT(near.Health, 0);
        EXPECT_LT(near.Health, 100);
        EXPECT_EQ(near.HitType, -7);
        EXPECT_EQ(r.Stats.SniperHits, 0);
        EXPECT_EQ(t.play.Player.Health, health);
        EXPECT_EQ(t.TakeSounds(), std::vector<std::string>{"EXPLODE"});
    }
}

TEST(SniperRounds, ObjectsOutOfPlayAreNotHitAndATieGoesToTheEarlierObject) {
    struct Case {
        const char* name;
        void (*spoil)(QelObject&);
    };
    // Each case leaves the 2 x 2 x 4 box where it was, on the segment's line, and spoils a single
    // property that puts the object out of play.
    const Case cases[] = {
        {"dead", [](QelObject& o) { o.Dead = true; }},
        {"another arena", [](QelObject& o) { o.Arena = "ROOM2"; }},
        {"no health", [](QelObject& o) { o.Health = 0; }},
        {"not solid", [](QelObject& o) { o.Flags |= QelObject::FlagNotSolid; }},
        {"not a target", [](QelObject& o) { o.Flags |= QelObject::FlagNotTarget; }},
        // The box is entered but the model's one triangle (its floor) is not crossed.
        {"no triangle crossed",
         [](QelObject& o) {
             o.Model = HitLevel::BoxModel({{"BODY", {{-1, -1, 0}, {1, 1, 4}}}});
         }},
    };
    for (const Case& c : cases) {
        Range t;
        ScriptRuntime& r = t.Start();
        QelObject& o = t.Solid({30, 20, 0});
        c.spoil(o);
        // TestObjects checks a single segment against the objects. Here it runs from x 20 to 50 at
        // z 2, through the box's x range of 29..31.
        EXPECT_FALSE(r.Rounds.TestObjects({20, 20, 2}, {50, 20, 2})) << c.name;
    }
    Range t;
    ScriptRuntime& r = t.Start();
    QelObject& first = t.Solid({30, 20, 0});
    // Both objects sit at the same place, so the entry distances tie, and the one met first in
    // Objects, the later-added one, wins. TestObjects reports parts from 0, one less than
    // ShotPart.
    QelObject& second = t.Solid({30, 20, 0}); // now at the front of Objects
    ASSERT_EQ(r.Objects.front(), &second);
    const auto hit = r.Rounds.TestObjects({20, 20, 2}, {50, 20, 2});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Object, &second);
    EXPECT_EQ(hit->Part, 0);
    ExpectNearRounds(hit->Point, {29, 20, 2}, "entry");
    // The nearer one wins whatever the order.
    first.Position = {26, 20, 0};
    EXPECT_EQ(r.Rounds.TestObjects({20, 20, 2}, {50, 20, 2})->Object, &first);
}

// Homing

TEST(SniperRounds, AHomingRoundTurnsAtMost270ADegreesASecondWithoutOvershootingAndSettlesAt250) {
    Range t;
    ScriptRuntime& r = t.Start();
    // The target's box centre is (300,300,500), 45 degrees from the eye on its level. Health of
    // 1000 keeps it alive through the 8 damage.
    QelObject& target = t.Solid({300, 300, 498}, "XB", 1000);
    ASSERT_TRUE(t.Fire(RoundType::Homing, {0, 0, 500}, 0, 0, &target));
    bool settled = false;
    int tick = 0;
    while (t.Slot(0).State == RoundState::Flying && tick < 240) {
        const SniperRounds::Round& round = t.Slot(0);
        // The error is measured before the tick, from the round to the world box's centre, and
        // wrapped so it can be signed either way.
        const Box box = r.GetWorldBounds(target);
        const Vector3 d = (box.Min + box.Max) * 0.5f - round.Position;
        const float error = ScriptMath::WrapAngle(Engine::Degrees(std::atan2(d.Y, d.X)) - round.Yaw);
        const float yaw = round.Yaw, pitch = round.Pitch;
        t.s().Update(1);
        ++tick;
        // `round` refers to the slot, so after Update it already reads the new values. A round
        // that has stopped flying has no turn to check.
        if (round.State != RoundState::Flying) break;
        const float step = ScriptMath::WrapAngle(round.Yaw - yaw);
        // For the first 6 ticks the round keeps its yaw, its pitch and the speed of 400.
        if (tick <= 6) {
            EXPECT_EQ(step, 0) << tick;
            EXPECT_EQ(round.Pitch, pitch) << tick;
            EXPECT_EQ(round.Speed, 400) << tick;
            continue;
        }
        // After those ticks it turns at most 270 / 30 = 9 degrees a tick, toward the target (same
        // sign as the error) and never past the error.
        EXPECT_LE(std::fabs(step), 9 + 1e-3f) << tick;
        EXPECT_LE(std::fabs(step), std::fabs(error) + 1e-4f) << tick;
        EXPECT_GE(step * error, 0) << tick;
        if (round.Speed == 250) settled = true;
    }
    EXPECT_TRUE(settled);
    EXPECT_EQ(t.Slot(0).State, RoundState::HitTarget);
    EXPECT_EQ(target.Health, 992);
}

TEST(SniperRounds, AHomingRoundAimsAtAShownHeadAndFliesStraightOnWhenItsTargetDies) {
    for (const bool hidden : {false, true}) {
        Range t;
        t.Start();
        // The body lies 9 below the line of fire, the head 11 above it.
        QelObject& target =
            t.Solid({150, 0, 490}, "XB", 1000,
                    {{"BODY", {{-1, -1, 0}, {1, 1, 2}}}, {"Head", {{-1, -1, 20}, {1, 1, 22}}}});
        // HiddenParts is a bit mask by part index, so 2 hides part 1, the head. The round is still
        // given HeadPart 1, but it pitches down instead.
        if (hidden) target.HiddenParts = 2;
        ASSERT_TRUE(t.Fire(RoundType::Homing, {0, 0, 500}, 0, 0, &target));
        EXPECT_EQ(t.Slot(0).HeadPart, 1);
        for (int i = 0; i < 10; ++i)
            t.s().Update(1);
        // A positive pitch points down.
        if (hidden)
            EXPECT_GT(t.Slot(0).Pitch, 0);
        else
            EXPECT_LT(t.Slot(0).Pitch, 0);
    }
    Range t;
    t.Start();
    QelObject& target = t.Solid({150, 150, 498}, "XB", 1000);
    ASSERT_TRUE(t.Fire(RoundType::Homing, {0, 0, 500}, 0, 0, &target));
    for (int i = 0; i < 10; ++i)
        t.s().Update(1);
    // On the next tick the round drops the dead target. From then on yaw, pitch and speed stay
    // fixed, and each tick moves it by Direction times speed / 30.
    target.Dead = true;
    t.s().Update(1);
    const SniperRounds::Round& round = t.Slot(0);
    EXPECT_EQ(round.Target, nullptr);
    const float yaw = round.Yaw, pitch = round.Pitch, speed = round.Speed;
    for (int i = 0; i < 20; ++i) {
        const Vector3 from = round.Position;
        t.s().Update(1);
        EXPECT_EQ(round.Yaw, yaw);
        EXPECT_EQ(round.Pitch, pitch);
        EXPECT_EQ(round.Speed, speed);
        ExpectNearRounds(round.Position, from + Scope::Direction(yaw, pitch) * (speed / 30), "straight on");
    }
}

TEST(SniperRounds, CamerasAndDrawnTransformsBlendTheYawTheShorterWay) {
    Range t;
    // Registering SW_HOME gives homing rounds a visual, just as SW_SHOT does for plain rounds in
    // the drawing test.
    t.play.Play.Program.Models.set("SW_HOME", SolidModel({{"NOSE", {{-0.2f, -0.2f, -1}, {0.2f, 0.2f, 1}}}}));
    ScriptRuntime& r = t.Start();
    // The target lies 20 degrees left of the eye: the round, fired at 355, turns across 0.
    QelObject& target =
        t.Solid({200 * std::cos(Engine::Radians(20)), 200 * std::sin(Engine::Radians(20)), 498}, "XB", 1000);
    ASSERT_TRUE(t.Fire(RoundType::Homing, {0, 0, 500}, 355, 0, &target));
    const SniperRounds::Round& round = t.Slot(0);
    bool crossed = false;
    for (int i = 0; i < 60 && !crossed; ++i) {
        t.s().Update(1);
        crossed = round.Previous.Yaw > 300 && round.Yaw < 60;
    }
    ASSERT_TRUE(crossed);
    // Blends through 360. For example, a previous yaw of 358 and a new one of 7 give 358 + (7 +
    // 360 - 358) / 2 = 362.5, which is 2.5 degrees, where a plain average would face 182.5.
    const float middle = round.Previous.Yaw + (round.Yaw + 360 - round.Previous.Yaw) * 0.5f;
    const SniperRounds::RoundCamera c = t.s().Camera(0, 0.5f);
    ExpectNearRounds(c.Forward, Scope::Direction(middle, (round.Pitch + round.Previous.Pitch) * 0.5f), "camera",
               1e-4f);

    const std::span<QelObject* const> visuals = r.Rounds.Visuals();
    ASSERT_EQ(visuals.size(), 1u);
    // The visual's model z axis, its nose, must follow the same shorter-way blend as the camera.
    const Matrix4x4 m = r.Rounds.TransformOf(*visuals[0], 0.5f);
    const Vector3 nose = Engine::TransformNormal({0, 0, 1}, m);
    ExpectNearRounds(nose, Scope::Direction(middle, (round.Pitch + round.Previous.Pitch) * 0.5f), "nose", 1e-4f);
}

// The mortar

TEST(SniperRounds, AMortarBouncesAtThreeQuartersAndGoesOffHalfASecondAfterComingToRest) {
    Range t;
    ScriptRuntime& r = t.Start();
    // 30 degrees down from 3 over the floor: it lands in the first tick.
    ASSERT_TRUE(t.Fire(RoundType::Mortar, {20, 5, 3}, 90, 30));
    const SniperRounds::Round& round = t.Slot(0);
    const float speed = round.Speed, climb = round.Climb;
    t.s().Update(1);
    // On landing, gravity of 32 a second first takes 32/30 off the climb. The bounce then reverses
    // the climb at three quarters: -75 becomes about -76.07, then +57.05. Friction of 60 a second,
    // scaled by speed / (|climb| + speed) ≈ 0.634, takes about 1.27 off the speed.
    const float share = speed / (std::fabs(climb) + speed);
    EXPECT_NEAR(round.Climb, -0.75f * (climb - 32.0f / 30), 1e-3);
    EXPECT_NEAR(round.Speed, speed - 60 * share / 30, 1e-3);
    EXPECT_NEAR(round.Position.Z, 0.5f, 0.05);

    int rest = -1, tick = 1;
    while (round.State == RoundState::Flying && tick < 450) {
        t.s().Update(1);
        ++tick;
        // Coming to rest sets the life to 15, with speed under 0.5 and climb under 1. The
        // explosion follows 15 ticks, half a second, later.
        if (rest < 0 && round.Life == 15) {
            rest = tick;
            EXPECT_LT(round.Speed, 0.5f);
            EXPECT_LT(round.Climb, 1);
        }
    }
    ASSERT_GT(rest, 0);
    EXPECT_EQ(tick, rest + 15);
    EXPECT_EQ(round.State, RoundState::Exploded);
    const std::vector<std::string> sounds = t.TakeSounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), "EXPLODE");
    (void)r;
}

TEST(SniperRounds, AMortarFiredLevelLandsAndOneThatNeverRestsGoesOffAfter450Ticks) {
    {
        Range t;
        t.Start();
        // Fired level from z 2, the mortar falls onto the floor. The landing shows as the climb
        // turning from negative to non-negative, well before 450 ticks.
        ASSERT_TRUE(t.Fire(RoundType::Mortar, {20, 20, 2}, 270, 0));
        const SniperRounds::Round& round = t.Slot(0);
        bool landed = false;
        int ticks = 0;
        while (round.State == RoundState::Flying && ticks < 450) {
            const float climb = round.Climb;
            t.s().Update(1);
            ++ticks;
            landed = landed || (climb < 0 && round.Climb >= 0);
        }
        EXPECT_TRUE(landed);
        EXPECT_LT(ticks, 450);
        EXPECT_EQ(round.State, RoundState::Exploded);
    }
    {
        Range t;
        t.Start();
        // Over open sky it never lands or rests, so it flies its full 450 ticks and then explodes.
        ASSERT_TRUE(t.Fire(RoundType::Mortar, {-5000, 0, 500}, 0, 0));
        EXPECT_EQ(t.FlyOut(500), 450);
        EXPECT_EQ(t.Slot(0).State, RoundState::Exploded);
    }
}

TEST(SniperRounds, AGuidedMortarFollowsThePathToItsLastTimeLessOneTickAndExplodesThere) {
    Range t;
    const std::vector<std::pair<std::int32_t, Vector3>> keys{
        {0, {10, 10, 5}}, {10, {20, 20, 5}}, {20, {30, 10, 5}}};
    // All four paths are appended before Start. `empty` has no keys and `single` has one, and both
    // are refused, as is offset 0. `other` has the same keys at a different offset.
    const std::int32_t path = t.AddPath(keys, 3);
    const std::int32_t empty = t.AddPath({}, 0);
    const std::int32_t single = t.AddPath({keys[0]}, 1);
    const std::int32_t other = t.AddPath(keys, 3);
    ScriptRuntime& r = t.Start();
    const SniperRounds::Round& round = t.Slot(0);

    // Not before it has touched the level.
    ASSERT_TRUE(t.Fire(RoundType::Mortar, {20, 5, 3}, 90, 30));
    // Refused while the mortar is still in the air. Guiding is only taken once the last mortar has
    // touched the level.
    r.Rounds.GuideLastMortar(path);
    EXPECT_EQ(round.Path, 0);
    t.s().Update(1); // lands
    for (const std::int32_t refused : {empty, single, 0}) {
        r.Rounds.GuideLastMortar(refused);
        EXPECT_EQ(round.Path, 0) << refused;
    }
    r.Rounds.GuideLastMortar(path);
    ASSERT_EQ(round.Path, path);
    // Once a mortar is guided, a second path does not replace its first.
    r.Rounds.GuideLastMortar(other);
    EXPECT_EQ(round.Path, path);

    // While guided, the life is held at 99 and the position is the path's position at each tick's
    // time. The last key is at frame 20, so the mortar follows through time 19 and explodes there.
    for (int k = 1; k < 19; ++k) {
        t.s().Update(1);
        ASSERT_EQ(round.State, RoundState::Flying) << k;
        EXPECT_EQ(round.Life, 99) << k;
        EXPECT_EQ(round.Position, *r.Motion.PathPosition(path, static_cast<float>(k))) << k;
    }
    // Clears the landing sounds so that only the explosion is left to check.
    t.TakeSounds();
    t.s().Update(1);
    EXPECT_EQ(round.State, RoundState::Exploded);
    EXPECT_EQ(round.PathTime, 19);
    EXPECT_EQ(round.Position, *r.Motion.PathPosition(path, 19));
    EXPECT_EQ(t.TakeSounds(), std::vector<std::string>{"EXPLODE"});

    // Its slot taken by a new mortar, there is no last mortar to guide until that one lands.
    while (round.State != RoundState::Free)
        t.s().Update(1);
    // Slot 0 is reused, so `round` now refers to the new mortar. It has not landed after one tick
    // over open sky, so the guide is refused.
    ASSERT_TRUE(t.Fire(RoundType::Mortar, {-5000, 0, 500}, 0, 0));
    t.s().Update(1);
    r.Rounds.GuideLastMortar(path);
    EXPECT_EQ(round.Path, 0);
}

// Triangles

TEST(SniperRounds, SegmentFaceCrossesEitherSideWithinTheSegmentAndTheTriangle) {
    struct Case {
        const char* name;
        Vector3 p0, p1;
        float t;
    };
    // The triangle lies in the z 0 plane with legs along x and y, so a point is inside when x, y ≥
    // 0 and x + y ≤ 1.
    const Vector3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    // t is the fraction along p0→p1 where the segment meets the plane. z 1→-1 gives 0.5, and z
    // -1→3 gives 0.25. A point on an edge counts as inside, and so does t = 1 at the segment's
    // end. Points beside the triangle, segments parallel to it and segments that stop short all
    // give infinity, as does a triangle with two equal corners.
    const Case cases[] = {
        {"crossing from above", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0.5f},
        {"crossing from below", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 3}, 0.25f},
        {"parallel", {0.25f, 0.25f, 1}, {1, 1, 1}, Infinite},
        {"ending short", {0.25f, 0.25f, 2}, {0.25f, 0.25f, 1}, Infinite},
        {"beside the triangle", {0.75f, 0.75f, 1}, {0.75f, 0.75f, -1}, Infinite},
        {"on an edge", {0.5f, 0, 1}, {0.5f, 0, -1}, 0.5f},
        {"ending on the face", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SniperRounds::SegmentFace(k.p0, k.p1, a, b, c), k.t) << k.name;
    EXPECT_EQ(SniperRounds::SegmentFace({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, a, a, c), Infinite) << "degenerate";
}

TEST(SniperRounds, HitPartTestsTheShownPartsOfTheTurnedAndScaledModel) {
    // Three parts in a row along the model's x; turned by 90 degrees and doubled, they lie
    // along the world's y: C at y 2 to 6, B at -2 to 2, A at -6 to -2.
    Formats::Model m;
    // The parts span model x -3..-1, -1..1 and 1..3. Yaw 90 with scale 2 carries model x onto
    // world y, so a line down from y 20 meets C's face at y 6 first.
    m.Parts.push_back(SolidPart("A", {-3, -1, -1}, {-1, 1, 1}));
    m.Parts.push_back(SolidPart("B", {-1, -1, -1}, {1, 1, 1}));
    m.Parts.push_back(SolidPart("C", {1, -1, -1}, {3, 1, 1}));
    // A triangle of C past its vertices comes first, and is passed over.
    m.Parts[2].Indices.insert(m.Parts[2].Indices.begin(), {0, 1, 99});
    m.Bounds = {{-3, -1, -1}, {3, 1, 1}};
    QelObject o;
    o.Model = std::make_shared<const Formats::Model>(std::move(m));
    o.Position = {100, 0, 0};
    o.Yaw = 90;
    o.Scale = 2;
    const Vector3 from{100, 20, 0}, to{100, -20, 0};

    // The part HitPart returns is a zero-based index, with -1 when nothing is hit.
    auto [point, part] = SniperRounds::HitPart(o, from, to);
    ASSERT_TRUE(point);
    EXPECT_EQ(part, 2);
    ExpectNearRounds(*point, {100, 6, 0}, "part C");

    // Bit 2 hides part C, so the first face met is B's, at y 2.
    o.HiddenParts = 4;
    std::tie(point, part) = SniperRounds::HitPart(o, from, to);
    ASSERT_TRUE(point);
    EXPECT_EQ(part, 1);
    ExpectNearRounds(*point, {100, 2, 0}, "part B");

    // Across the row at x 100 + 4 (model y 2, outside the parts' width of 2 x 1) nothing.
    std::tie(point, part) = SniperRounds::HitPart(o, {104, 20, 0}, {104, -20, 0});
    EXPECT_FALSE(point);
    EXPECT_EQ(part, -1);

    o.HiddenParts = 0;
    // At scale 0 nothing is hit.
    o.Scale = 0;
    std::tie(point, part) = SniperRounds::HitPart(o, from, to);
    EXPECT_FALSE(point);
    EXPECT_EQ(part, -1);
}

TEST(SniperRounds, HeadOfFindsTheFirstPartNamingAHeadInAnyCase) {
    struct Case {
        std::vector<std::string> parts;
        std::int32_t head;
    };
    // The match ignores case and finds "head" anywhere in a part's name, so "l_Head2" wins over
    // the later "HEAD", and "forehead" counts. An object with no model gives -1.
    const Case cases[] = {
        {{"BODY", "l_Head2", "HEAD"}, 1},
        {{"BODY", "ARM"}, -1},
        {{"forehead"}, 0},
    };
    for (const Case& c : cases) {
        Formats::Model m;
        for (const std::string& name : c.parts)
            m.Parts.push_back(SolidPart(name, {0, 0, 0}, {1, 1, 1}));
        QelObject o;
        o.Model = std::make_shared<const Formats::Model>(std::move(m));
        EXPECT_EQ(SniperRounds::HeadOf(o), c.head) << c.parts[0];
    }
    EXPECT_EQ(SniperRounds::HeadOf(QelObject{}), -1);
}

// Drawing

TEST(SniperRounds, VisualsListTheFlyingRoundsWithAModelAndTransformOfBlendsTheirTicks) {
    Range t;
    const auto model = SolidModel({{"NOSE", {{-0.2f, -0.2f, -1}, {0.2f, 0.2f, 1}}}});
    // Only plain rounds get the SW_SHOT model. No SW_HOME is registered here, so the homing round
    // gets no visual and Visuals lists only the plain round.
    t.play.Play.Program.Models.set("SW_SHOT", model);
    ScriptRuntime& r = t.Start();
    ASSERT_TRUE(t.Fire(RoundType::Plain, {20, 20, 100}, 30, -10));
    ASSERT_TRUE(t.Fire(RoundType::Homing, {20, 20, 100}, 0, 0)); // no model of its name
    std::span<QelObject* const> visuals = r.Rounds.Visuals();
    ASSERT_EQ(visuals.size(), 1u);
    QelObject& visual = *visuals[0];
    EXPECT_EQ(&visual, t.Slot(0).Visual.get());
    EXPECT_EQ(visual.TypeName, "SW_SHOT");
    EXPECT_EQ(visual.Model, model);
    EXPECT_EQ(visual.Arena, "ROOM1");
    // The visual's flags are exactly FlagRolling, and it lies in the round's arena.
    EXPECT_EQ(visual.Flags, QelObject::FlagRolling);
    EXPECT_EQ(t.Slot(1).Visual, nullptr);
    // Drawn at the muzzle before the first tick.
    ExpectNearRounds(Translation(r.Rounds.TransformOf(visual, 0.5f)), {20, 20, 100}, "muzzle");

    t.s().Update(1);
    t.s().Update(1);
    const SniperRounds::Round& round = t.Slot(0);
    ExpectNearRounds(Translation(visual.Transform()), round.Position, "now");
    ExpectNearRounds(Engine::TransformNormal({0, 0, 1}, visual.Transform()), Scope::Direction(30, -10), "nose",
               1e-4f);
    // A fraction of 0.5 draws the visual halfway between the last two positions, and 1 gives
    // exactly the current Transform.
    ExpectNearRounds(Translation(r.Rounds.TransformOf(visual, 0.5f)),
               (round.Position + round.Previous.Position) * 0.5f, "between");
    EXPECT_EQ(r.Rounds.TransformOf(visual, 1), visual.Transform());
    QelObject other;
    other.Position = {1, 2, 3};
    other.Yaw = 40;
    // An object that is not a round's visual gets its own Transform, whatever the fraction.
    EXPECT_EQ(r.Rounds.TransformOf(other, 0.5f), other.Transform());

    t.FlyOut(100);
    EXPECT_TRUE(r.Rounds.Visuals().empty());
}

TEST(SniperRounds, TheOrientationTurnsTheNoseOntoTheFlightAndSpinsAboutIt) {
    struct Case {
        float yaw, pitch, spin;
    };
    const Case cases[] = {{0, 0, 0}, {90, 0, 45}, {200, 30, 300}, {45, -80, 10}};
    for (const Case& c : cases) {
        const Matrix4x4 m = SniperRounds::Orientation(c.yaw, c.pitch, c.spin);
        const Vector3 axis = Scope::Direction(c.yaw, c.pitch);
        // The model's z axis is carried onto the flight direction.
        ExpectNearRounds(Engine::TransformNormal({0, 0, 1}, m), axis, "nose", 1e-5f);
        // The spin turns the model's x about the axis, keeping it square to it.
        const Vector3 side = Engine::TransformNormal({1, 0, 0}, m);
        const Vector3 spun =
            Engine::TransformNormal({1, 0, 0}, SniperRounds::Orientation(c.yaw, c.pitch, c.spin + 90));
        // The model's x is square to the axis, and 90 more degrees of spin turns it a quarter
        // turn. Their cross product equalling the axis means spin turns x anticlockwise about the
        // nose.
        EXPECT_NEAR(Vector3::Dot(side, axis), 0, 1e-5f);
        EXPECT_NEAR(Vector3::Dot(side, spun), 0, 1e-5f);
        ExpectNearRounds(Vector3::Cross(side, spun), axis, "spin", 1e-5f);
    }
}

// The runtime's trigger

TEST(SniperRounds, FireSniperCountsSniperShotsOnlyForARoundThatStarted) {
    Range t;
    ScriptRuntime& r = t.Start();
    QelObject& target = t.Solid({30, 20, 0}, "XB");
    r.SniperTarget = &target;
    // Kinds -1 and 6 are refused and not counted as shots.
    EXPECT_FALSE(r.FireSniper(-1));
    EXPECT_FALSE(r.FireSniper(6));
    EXPECT_EQ(r.Stats.SniperShots, 0);
    EXPECT_TRUE(r.FireSniper(0));
    EXPECT_TRUE(r.FireSniper(1));
    EXPECT_TRUE(r.FireSniper(0));
    EXPECT_EQ(r.Stats.SniperShots, 3);
    // The homing round steers at the object the scope has locked on.
    EXPECT_EQ(t.Slot(1).Target, &target);
    EXPECT_EQ(t.Slot(0).Target, nullptr);
    const Game::Player::Vuzo& vuzo = t.play.Player;
    // Rounds start at the scope's eye, worked out from the player's position, facing and scope
    // pitch.
    EXPECT_EQ(t.Slot(0).Position, Scope::Eye(vuzo.Position, vuzo.Facing(), vuzo.Scope.Pitch));
    // All three slots are flying, so this Fire is refused and the shot count stays at 3.
    EXPECT_FALSE(r.FireSniper(0));
    EXPECT_EQ(r.Stats.SniperShots, 3);
}
