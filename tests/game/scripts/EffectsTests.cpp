// The attached effects on their own: a fake frame count, a floor at z 0 (and, for some
// tests, a wall at x 1) through RayIn, and a seeded generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/ListCopy.h"
#include "engine/core/Random.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Model.h"
#include "game/scripts/Effects.h"
#include "game/world/objects/QelObject.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::Effects;
using Game::Scripts::RayHit;
using EffectKind = Effects::Kind;

namespace {

// The frame count the fake reports for every sprite except NONE, and BUBB_POP while pops is off;
// the expected lifetimes below are built from it, e.g. a drop lives 4 x 8 - 1 = 31 ticks.
constexpr std::int32_t EffectFrames = 8;

// A floor at z 0 under every arena; with wall, also a wall at x 1 facing -x.
struct World {
    // A fixed seed makes the drop sprite choice and the jitters repeat from run to run. It is
    // declared before effects so it exists when effects is built from it; the creator test later
    // reassigns it in place to change the draws.
    Engine::Random random{7};
    Effects effects{random};
    // Set by the tests that need a bubble to touch something; RayIn checks the wall first, so a
    // segment crossing both wall and floor reports the wall.
    bool wall = false;
    // When false, BUBB_POP reports 0 frames, so a bubble that should pop has no animation to play.
    bool pops = true;

    World() {
        // Only the sprite name matters and the arena argument is ignored; a 0 answer means no
        // sprite, which Create treats as a refusal.
        effects.FrameCount = [this](const std::string&, const std::string& name) {
            if (name == "NONE" || (name == "BUBB_POP" && !pops)) return 0;
            return EffectFrames;
        };
        effects.RayIn = [this](const std::string&, Vector3 from, Vector3 to) -> std::optional<RayHit> {
            // A wall hit needs the segment to cross x 1 going +x; t is the fraction along it, e.g.
            // from x 0 to x 2 gives t 0.5 and a hit at x 1 with normal -x.
            if (wall && from.X < 1 && to.X >= 1) {
                const float t = (1 - from.X) / (to.X - from.X);
                return RayHit{Vector3::Lerp(from, to, t), {-1, 0, 0}, "A", 0};
            }
            // The floor is hit only going down from z 0 or above to below 0; e.g. from z 1 to z -1
            // gives t 0.5, the hit at z 0 with normal +z.
            if (from.Z >= 0 && to.Z < 0) {
                const float t = from.Z / (from.Z - to.Z);
                return RayHit{Vector3::Lerp(from, to, t), {0, 0, 1}, "A", 0};
            }
            return std::nullopt;
        };
    }
    // Reports a failure but carries on when there is not exactly one live effect, then hands back
    // the first.
    Effects::Effect& Only() {
        EXPECT_EQ(effects.Live.size(), 1u);
        return *effects.Live.front();
    }
};

// An object with reference points (0, 0, 1) and (2, 0, 1) about its position.
std::unique_ptr<QelObject> Owner(Vector3 at) {
    auto model = std::make_shared<Formats::Model>();
    // Attach places a wound at the owner's position plus one of these points, e.g. (0, 0, 200) +
    // (0, 0, 1) = (0, 0, 201) for point 0.
    model->ExtraPoints = {{0, 0, 1}, {2, 0, 1}};
    auto o = std::make_unique<QelObject>();
    o->Arena = "A";
    o->Model = model;
    o->Position = o->PreviousPosition = at;
    return o;
}

// Counts the live effects of one kind, for tests where drops pile up beside a wound.
std::size_t CountKind(const Effects& effects, EffectKind kind) {
    std::size_t n = 0;
    for (const auto& e : effects.Live) n += e->Kind == kind ? 1 : 0;
    return n;
}

} // namespace

// The pool holds 96 effects: the 97th Create returns null, and SpawnDrop and SpawnBubble on a full
// pool add nothing rather than pushing older effects out.
TEST(Effects, CreateRefusesA97thEffectAndSpritesWithoutFrames) {
    World w;
    // NONE reports 0 frames, so Create returns null before using a slot.
    EXPECT_EQ(w.effects.Create("A", "NONE", EffectKind::Pop, {}, 1, 1), nullptr);
    for (int i = 0; i < 96; ++i) ASSERT_NE(w.effects.Create("A", "TRAIL", EffectKind::Trail, {}, 1, 1), nullptr);
    EXPECT_EQ(w.effects.Create("A", "TRAIL", EffectKind::Trail, {}, 1, 1), nullptr);
    EXPECT_EQ(w.effects.Live.size(), 96u);
    w.effects.SpawnDrop("A", {}, {}, 2);
    w.effects.SpawnBubble("A", {});
    EXPECT_EQ(w.effects.Live.size(), 96u);

    const Effects::Effect& e = *w.effects.Live.front();
    EXPECT_EQ(e.Arena, "A");
    EXPECT_EQ(e.FrameCount, EffectFrames);
    EXPECT_TRUE(w.effects.HasEffects("A"));
    EXPECT_FALSE(w.effects.HasEffects("a")); // names compare ordinally

    Engine::Random random(1);
    Effects none(random); // no frame count set: nothing is made
    EXPECT_EQ(none.Create("A", "TRAIL", EffectKind::Trail, {}, 1, 1), nullptr);
}

TEST(Effects, TheCreatorsSetTheirSpriteScaleRateAndTime) {
    World w;
    w.effects.SpawnTrail("A", {1, 2, 3});
    w.effects.SpawnDrop("A", {0, 0, 5}, {0.5f, 0, 0}, 3);
    w.effects.SpawnBubble("A", {0, 0, 5});
    ASSERT_EQ(w.effects.Live.size(), 3u);
    const Effects::Effect& trail = *w.effects.Live[0];
    EXPECT_EQ(trail.Name, "TRAIL");
    EXPECT_EQ(trail.Kind, EffectKind::Trail);
    EXPECT_EQ(trail.Scale, 4.0f);
    EXPECT_EQ(trail.FrameRate, 1.0f);
    EXPECT_EQ(trail.Time, 11.0f);
    EXPECT_EQ(trail.Position, Vector3(1, 2, 3));
    const Effects::Effect& drop = *w.effects.Live[1];
    // The generator picks one of the two drop sprites.
    EXPECT_TRUE(drop.Name == "SL_SMA" || drop.Name == "SL_MED") << drop.Name;
    EXPECT_EQ(drop.Scale, 3.0f);
    EXPECT_EQ(drop.FrameRate, 0.25f);
    EXPECT_EQ(drop.Time, 4.0f * EffectFrames - 1);
    EXPECT_EQ(drop.Velocity, Vector3(0.5f, 0, 0));
    const Effects::Effect& bubble = *w.effects.Live[2];
    EXPECT_EQ(bubble.Name, "BUBB");
    EXPECT_NEAR(bubble.Scale, 10.0f, 16384 * 0.0002f + 1e-4f);
    EXPECT_EQ(bubble.Time, 64.0f);

    // Both drop sprites turn up.
    bool small = false, medium = false;
    // A fresh World per seed, 0 to 39, so each holds one drop that Only can check, until both
    // sprites have turned up.
    for (int i = 0; i < 40; ++i) {
        World v;
        v.random = Engine::Random(i);
        v.effects.SpawnDrop("A", {}, {}, 1);
        small = small || v.Only().Name == "SL_SMA";
        medium = medium || v.Only().Name == "SL_MED";
    }
    EXPECT_TRUE(small && medium);
}

TEST(Effects, ADropFallsAndBouncesOffTheFloorKeeping40PercentOfItsNormalSpeed) {
    World w;
    w.effects.SpawnDrop("A", {0, 0, 3}, {1, 0, 0}, 4);
    Effects::Effect& drop = w.Only();
    // One tick moves it by the old velocity (x 0 to 1, z unchanged) and only then adds gravity,
    // -0.071111, to its vertical speed; the position before the step is kept as the previous one.
    w.effects.Update(1);
    EXPECT_EQ(drop.Position, Vector3(1, 0, 3));
    EXPECT_NEAR(drop.Velocity.Z, -0.071111f, 1e-6f);
    EXPECT_TRUE(drop.HasPrevious);
    EXPECT_EQ(drop.PreviousPosition, Vector3(0, 0, 3));

    // A fall from z 1 at -2 a tick crosses the floor half way; the vertical speed flips to exactly
    // 0.4 x 2 = 0.8 with no gravity added that tick, and the bounce costs 20 ticks of life besides
    // the usual 1.
    drop.Position = {0, 0, 1};
    drop.Velocity = {0, 0, -2};
    const float time = drop.Time;
    w.effects.Update(1);
    EXPECT_NEAR(drop.Position.Z, 0.01f, 1e-6f); // 0.01 short of the hit, back along the step
    EXPECT_NEAR(drop.Velocity.Z, 0.8f, 1e-5f);
    EXPECT_EQ(drop.Time, time - 20 - 1);

    // Out of time it goes.
    for (int i = 0; i < 40 && !w.effects.Live.empty(); ++i) w.effects.Update(1);
    EXPECT_TRUE(w.effects.Live.empty());
}

TEST(Effects, ATrailRunsOutAfter11TicksFallingWhenItMoves) {
    World w;
    w.effects.SpawnTrail("A", {0, 0, 5});
    // The trail is still there after 10 updates and gone on the 11th.
    for (int tick = 1; tick <= 10; ++tick) {
        w.effects.Update(1);
        ASSERT_EQ(w.effects.Live.size(), 1u) << tick;
    }
    EXPECT_EQ(w.Only().Position, Vector3(0, 0, 5)); // no velocity, no step, no fall
    w.effects.Update(1);
    EXPECT_TRUE(w.effects.Live.empty());

    // With a velocity it steps and gravity builds: two ticks give twice -0.071111 of vertical
    // speed.
    w.effects.SpawnTrail("A", {0, 0, 5});
    w.Only().Velocity = {0.1f, 0, 0};
    w.effects.Update(1);
    w.effects.Update(1);
    EXPECT_NEAR(w.Only().Velocity.Z, -2 * 0.071111f, 1e-6f);
    EXPECT_LT(w.Only().Position.Z, 5.0f);
}

TEST(Effects, ABubbleGrowsRisesAndPopsWhenItTouchesAWall) {
    World w;
    w.wall = true;
    w.effects.SpawnBubble("A", {0, 0, 5});
    Effects::Effect& bubble = w.Only();
    const float scale = bubble.Scale;
    // Each tick the bubble grows by 4/30 in scale, gains 0.5/30 upward speed, rises, and loses 1
    // from Time (64 to 63).
    w.effects.Update(1);
    EXPECT_NEAR(bubble.Scale, scale + 4.0f / 30, 1e-5f);
    EXPECT_NEAR(bubble.Velocity.Z, 0.5f / 30, 1e-6f);
    EXPECT_GT(bubble.Position.Z, 5.0f);
    EXPECT_EQ(bubble.Time, 63.0f);

    // Moving 2 in x from x 0 crosses the wall at x 1; the bubble becomes a stopped pop 0.01 short
    // of the wall, at x 0.99, with 2 x 8 - 1 = 15 ticks, the pop animation played once at 2 ticks
    // a frame.
    bubble.Velocity = {2, 0, 0};
    w.effects.Update(1);
    EXPECT_EQ(bubble.Kind, EffectKind::Pop);
    EXPECT_EQ(bubble.Name, "BUBB_POP");
    EXPECT_EQ(bubble.Velocity, Vector3());
    EXPECT_EQ(bubble.Time, 2.0f * EffectFrames - 1);
    EXPECT_NEAR(bubble.Position.X, 0.99f, 1e-5f);
    for (int i = 0; i < 2 * EffectFrames - 1; ++i) w.effects.Update(1);
    EXPECT_TRUE(w.effects.Live.empty());

    // Without a pop animation the bubble ends on the tick it touches.
    w.pops = false;
    w.effects.SpawnBubble("A", {0, 0, 5});
    w.Only().Velocity = {2, 0, 0};
    w.effects.Update(1);
    EXPECT_TRUE(w.effects.Live.empty());

    // Out of time in the open it pops too.
    w.pops = true;
    w.wall = false;
    w.effects.SpawnBubble("A", {0, 0, 5});
    // 64 updates use up Time 64 exactly; the bubble then turns into a pop rather than vanishing.
    for (int i = 0; i < 64; ++i) w.effects.Update(1);
    EXPECT_EQ(w.Only().Kind, EffectKind::Pop);
}

TEST(Effects, AWoundFollowsItsOwnerDripsAndGoesWhenTheOwnerDies) {
    World w;
    std::unique_ptr<QelObject> owner = Owner({0, 0, 200});
    w.effects.Attach(*owner, 0, 1);
    // The second Attach at the same owner and point adds nothing.
    w.effects.Attach(*owner, 0, 1); // one wound a point
    ASSERT_EQ(w.effects.Live.size(), 1u);
    Effects::Effect* wound = w.effects.Live.front().get();
    EXPECT_EQ(wound->Name, "SL_BIG");
    EXPECT_EQ(wound->Kind, EffectKind::Wound);
    EXPECT_EQ(wound->Scale, 10.0f);
    // The wound lives 2 x 8 - 1 = 15 ticks and sits at the owner's position plus point 0.
    EXPECT_EQ(wound->Time, 2.0f * EffectFrames - 1);
    EXPECT_EQ(wound->Position, Vector3(0, 0, 201));
    EXPECT_EQ(wound->Owner, owner.get());

    // One drop a tick for 30 ticks, made during the update and first moved by the next.
    for (std::size_t tick = 1; tick <= 30; ++tick) {
        w.effects.Update(1);
        // Exactly one drop an update, and the newest has no previous position because it has not
        // been stepped yet.
        ASSERT_EQ(CountKind(w.effects, EffectKind::Drop), tick);
        EXPECT_FALSE(w.effects.Live.back()->HasPrevious) << tick;
    }
    // Live[0] is the wound and new effects are appended, so Live[1] is the first drop.
    const Effects::Effect& first = *w.effects.Live[1];
    EXPECT_NEAR(first.Velocity.X, 0.5f, 0.25f); // toward reference point 1, with a jitter
    EXPECT_EQ(first.Scale, 4.0f);

    // The wound follows the owner on the next update, keeping its +1 offset in z.
    owner->Position = {5, 5, 200};
    w.effects.Update(1);
    EXPECT_EQ(wound->Position, Vector3(5, 5, 201));

    owner->Dead = true;
    // With Time still positive, the wound's removal on this update comes from the owner's death.
    wound->Time = 5;
    w.effects.Update(1);
    EXPECT_EQ(CountKind(w.effects, EffectKind::Wound), 0u);
    // Its record went with it: the point takes a new wound.
    owner->Dead = false;
    w.effects.Attach(*owner, 0, 1);
    EXPECT_EQ(CountKind(w.effects, EffectKind::Wound), 1u);
}

// DripChance falls only when the wound's animation loops, by 128 to 255 a loop (the last step may
// be smaller as it stops at 0), so reaching 0 takes at least 32767 / 255 = 128 loops.
TEST(Effects, EachAnimationLoopMakesTheNextBurstLessLikely) {
    World w;
    std::unique_ptr<QelObject> owner = Owner({0, 0, 1000});
    w.effects.Attach(*owner, 0, 0);
    Effects::Effect* wound = w.effects.Live.front().get();
    std::int32_t chance = wound->DripChance;
    int loops = 0;
    for (int tick = 0; tick < 6000 && wound->DripChance > 0; ++tick) {
        const float before = wound->Time;
        w.effects.Update(1);
        // The drops are not the subject here.
        while (w.effects.Live.size() > 1) w.effects.Remove(*w.effects.Live.back());
        // A rise in Time marks a restart of the wound's animation loop.
        if (wound->Time > before) {
            ++loops;
            EXPECT_GE(chance - wound->DripChance, wound->DripChance == 0 ? 0 : 128);
            EXPECT_LE(chance - wound->DripChance, 255);
            chance = wound->DripChance;
        } else {
            EXPECT_EQ(wound->DripChance, chance);
        }
    }
    EXPECT_EQ(wound->DripChance, 0);
    EXPECT_GE(loops, 32767 / 255);
    // At chance 0 no burst starts: the wound stays dry.
    wound->DripTime = 0;
    for (int tick = 0; tick < 50; ++tick) w.effects.Update(1);
    EXPECT_EQ(w.effects.Live.size(), 1u);
}

TEST(Effects, DetachAndRemoveDropTheWound) {
    World w;
    std::unique_ptr<QelObject> a = Owner({0, 0, 50});
    std::unique_ptr<QelObject> b = Owner({0, 0, 50});
    w.effects.Attach(*a, 0, 1);
    w.effects.Attach(*a, 1, 0);
    w.effects.Attach(*b, 0, 1);
    EXPECT_EQ(w.effects.Live.size(), 3u);
    // Detach removes only the wound at that owner and point; repeating it, or naming a point with
    // no wound, does nothing, and the rest keep their order.
    w.effects.Detach(*a, 0);
    w.effects.Detach(*a, 0); // nothing left there
    w.effects.Detach(*b, 5);
    ASSERT_EQ(w.effects.Live.size(), 2u);
    EXPECT_EQ(w.effects.Live[0]->Point, 1);
    EXPECT_EQ(w.effects.Live[1]->Owner, b.get());

    w.effects.Remove(*w.effects.Live[1]);
    w.effects.Attach(*b, 0, 1); // the record went with the effect
    EXPECT_EQ(w.effects.Live.size(), 2u);
}

TEST(Effects, UpdatesAllocateNothingOnceWarm) {
    World w;
    std::unique_ptr<QelObject> owner = Owner({0, 0, 20});
    // The warm-up mixes a dripping wound and ten bubbles, so the pool grows, bubbles pop and drops
    // come and go.
    w.effects.Attach(*owner, 0, 1);
    for (int i = 0; i < 10; ++i) w.effects.SpawnBubble("A", {0, 0, 5});
    for (int tick = 0; tick < 80; ++tick) w.effects.Update(1);
    // The counter is made after the 80 warm-up ticks, so only the second 80 are measured.
    Engine::Diagnostics::AllocationCounter counter;
    for (int tick = 0; tick < 80; ++tick) w.effects.Update(1);
    EXPECT_EQ(counter.Count(), 0);
    // Effects are still alive, so the measured ticks did real work.
    EXPECT_GT(w.effects.Live.size(), 1u);
}

TEST(ListCopy, ProjectsAnyRange) {
    std::vector<std::unique_ptr<int>> owned;
    for (int i = 0; i < 3; ++i) owned.push_back(std::make_unique<int>(i));
    // The projection is applied to each element when the copy is made.
    const Engine::ListCopy<int*> copy(owned, [](const std::unique_ptr<int>& p) { return p.get(); });
    ASSERT_EQ(copy.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(copy[i], owned[i].get());
    owned.pop_back(); // the copy keeps what it took
    EXPECT_EQ(copy.size(), 3u);
}
