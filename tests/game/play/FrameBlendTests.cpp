#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/core/Numbers.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/ModelAnimation.h"
#include "game/play/FrameBlend.h"
#include "game/play/player/Vuzo.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/PlayFixture.h"

using Qel::Engine::Vector3;
using Qel::Game::Objects::QelObject;
using Qel::Game::Play::FrameBlend;

namespace {

void FrameBlendExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.X, expected.X, 1e-4f);
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4f);
    EXPECT_NEAR(actual.Z, expected.Z, 1e-4f);
}

// A carrier that turned from yaw 0 to 90 and moved from (0, 0, 0) to (10, 0, 0) in one tick.
QelObject MovedCarrier() {
    QelObject carrier;
    carrier.Arena = "A";
    carrier.Remember();
    carrier.Yaw = 90;
    carrier.Position = {10, 0, 0};
    return carrier;
}

} // namespace

TEST(FrameBlend, CarriedPointIsUnchangedWithBlendingOff) {
    FrameBlend blend;
    QelObject carrier = MovedCarrier();
    blend.ObjectFraction = 0.5f;
    EXPECT_EQ(blend.Carried(carrier, {12, 3, 4}), Vector3(12, 3, 4));
}

TEST(FrameBlend, CarriedPointFollowsTheCarriersDrawnPlacement) {
    FrameBlend blend(true);
    QelObject carrier = MovedCarrier();
    // Halfway: the carrier is drawn at (5, 0, 0) with yaw 45, so a point 2 units ahead of
    // it (along its current heading, +y) turns back by 45 degrees.
    blend.ObjectFraction = 0.5f;
    FrameBlendExpectNear(blend.Carried(carrier, {10, 2, 1}), {5 + 1.41421356f, 1.41421356f, 1});
    // At the end of the tick it is where it is.
    blend.ObjectFraction = 1.0f;
    FrameBlendExpectNear(blend.Carried(carrier, {10, 2, 1}), {10, 2, 1});
    // A carrier that jumped to another arena is drawn where it is.
    carrier.Arena = "B";
    blend.ObjectFraction = 0.5f;
    FrameBlendExpectNear(blend.Carried(carrier, {10, 2, 1}), {10, 2, 1});
}

TEST(FrameBlend, CarriedPointOfTheRiddenObjectMovesWithThePlayer) {
    FrameBlend blend(true);
    QelObject carrier = MovedCarrier();
    blend.Ridden = &carrier;
    blend.VuzoOffset = {-1, 0, 0.5f};
    blend.ObjectFraction = 0.5f;
    FrameBlendExpectNear(blend.Carried(carrier, {10, 2, 1}), {9, 2, 1.5f});
}

namespace {

using Qel::Engine::Diagnostics::AllocationCounter;
using Qel::Game::Player::Vuzo;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::SyntheticGameSize;

float Degrees360(float yaw) {
    return Qel::Engine::PositiveMod(yaw, 360.0f);
}

// The player character on the play layout, for recording hand-set steps.
struct Steps {
    SyntheticGame game{SyntheticGameSize::Play()};
    PlayFixture play{game};
    Vuzo vuzo{play.Space, play.Mixer};
    FrameBlend blend{true};
    int tick = 0;

    // One step at the given place and yaw; a script tick ran with it when ticked.
    void Record(Vector3 position, float yaw, const QelObject* carrier = nullptr, bool ticked = true) {
        vuzo.Position = position;
        vuzo.Yaw = yaw;
        if (ticked) ++tick;
        blend.Record(vuzo, carrier, nullptr, tick);
    }
};

} // namespace

TEST(FrameBlend, BlendsThePlayerBetweenTwoStepsTheShorterWayAndSnapsAcrossJumps) {
    struct Case {
        const char* Name;
        Vector3 From, To;
        float FromYaw, ToYaw, T;
        Vector3 Position;
        float Yaw;
    };
    const Case cases[] = {
        {"halfway", {0, 0, 0}, {10, 4, 2}, 20, 40, 0.5f, {5, 2, 1}, 30},
        {"through 0, not 180", {0, 0, 0}, {0, 0, 0}, 350, 10, 0.5f, {0, 0, 0}, 0},
        {"a quarter past 350", {0, 0, 0}, {0, 0, 0}, 350, 10, 0.25f, {0, 0, 0}, 355},
        {"the step's end", {0, 0, 0}, {8, 0, 0}, 0, 90, 1.0f, {8, 0, 0}, 90},
        {"25 units is still blended", {0, 0, 0}, {25, 0, 0}, 0, 0, 0.5f, {12.5f, 0, 0}, 0},
        {"30 units in one step is drawn there at once", {0, 0, 0}, {30, 0, 0}, 0, 60, 0.25f, {30, 0, 0}, 60},
    };
    for (const Case& c : cases) {
        Steps s;
        s.Record(c.From, c.FromYaw);
        s.Record(c.To, c.ToYaw);
        s.blend.Update(s.vuzo, c.T, 0.5f);
        FrameBlendExpectNear(s.blend.VuzoPosition, c.Position);
        EXPECT_NEAR(Degrees360(s.blend.VuzoYaw), c.Yaw, 1e-3f) << c.Name;
        FrameBlendExpectNear(s.blend.VuzoOffset, c.Position - c.To);
    }
}

TEST(FrameBlend, AChangeOfTeleportsRestartsTheBlendFromTheNewPose) {
    Steps s;
    s.Record({0, 0, 0}, 0);
    ++s.vuzo.Teleports;
    s.Record({10, 0, 0}, 90);
    s.blend.Update(s.vuzo, 0.5f, 0.5f);
    EXPECT_EQ(s.blend.VuzoPosition, Vector3(10, 0, 0));
    EXPECT_EQ(s.blend.VuzoYaw, 90.0f);
    // The next step blends from there.
    s.Record({14, 0, 0}, 90);
    s.blend.Update(s.vuzo, 0.5f, 0.5f);
    FrameBlendExpectNear(s.blend.VuzoPosition, {12, 0, 0});

    // Before the first step, and with blending off, the player is drawn where he is.
    Steps fresh;
    fresh.vuzo.Position = {3, 4, 5};
    fresh.vuzo.Yaw = 7;
    fresh.blend.Update(fresh.vuzo, 0.5f, 0.5f);
    EXPECT_EQ(fresh.blend.VuzoPosition, Vector3(3, 4, 5));
    EXPECT_EQ(fresh.blend.VuzoOffset, Vector3());
    fresh.blend.Enabled = false;
    fresh.Record({0, 0, 0}, 0);
    fresh.Record({10, 0, 0}, 20);
    fresh.blend.Update(fresh.vuzo, 0.5f, 0.25f);
    EXPECT_EQ(fresh.blend.VuzoPosition, Vector3(10, 0, 0));
    EXPECT_EQ(fresh.blend.VuzoYaw, 20.0f);
    EXPECT_EQ(fresh.blend.ObjectFraction, 0.25f);
}

TEST(FrameBlend, ThePlayerOnATurningCarrierIsDrawnWithIt) {
    Steps s;
    QelObject carrier;
    carrier.Arena = "ROOM1";
    s.Record({10, 0, 0}, 0, &carrier);
    // A tick turns the carrier by 90 and moves it 4 units; the player is carried round.
    carrier.Remember();
    carrier.Yaw = 90;
    carrier.Position = {4, 0, 0};
    s.Record({4, 10, 0}, 90, &carrier);
    ASSERT_TRUE(s.blend.Previous);
    EXPECT_EQ(s.blend.Current.Carrier, &carrier);
    EXPECT_EQ(s.blend.Current.CarrierYawAt, 0.0f); // drawn at the start of the tick
    EXPECT_EQ(s.blend.Current.CarrierDrawn, Vector3(0, 0, 0));

    // The step is over but the tick only half: the player stands on the carrier as it is drawn,
    // halfway through its turn and its move.
    s.blend.Update(s.vuzo, 1.0f, 0.5f);
    EXPECT_NEAR(s.blend.VuzoYaw, 45.0f, 1e-4f);
    FrameBlendExpectNear(s.blend.VuzoPosition, {2, 10, 0});
    // Without the carrier the step's end draws him where he is.
    Steps alone;
    alone.Record({10, 0, 0}, 0);
    alone.Record({4, 10, 0}, 90);
    alone.blend.Update(alone.vuzo, 1.0f, 0.5f);
    EXPECT_EQ(alone.blend.VuzoYaw, 90.0f);

    // Stepping off: the previous pose is taken relative to where the carrier was drawn.
    Steps off;
    QelObject lift;
    lift.Arena = "ROOM1";
    lift.Position = {0, 0, 5};
    lift.Remember();
    off.Record({1, 0, 5}, 0);
    off.Record({2, 0, 5}, 0, &lift);
    off.blend.Update(off.vuzo, 0.5f, 1.0f);
    FrameBlendExpectNear(off.blend.VuzoPosition, {1.5f, 0, 5});

    // A carrier that is the ridden object counts as none.
    Steps riding;
    riding.vuzo.Position = {1, 1, 1};
    riding.blend.Record(riding.vuzo, &carrier, &carrier, 1);
    EXPECT_EQ(riding.blend.Current.Carrier, nullptr);
    EXPECT_EQ(riding.blend.Ridden, &carrier);
}

TEST(FrameBlend, MouseLookShowsAtOnce) {
    Steps s;
    s.blend.Turn(30); // before the first step: nothing to move
    s.Record({0, 0, 0}, 0);
    s.Record({0, 0, 0}, 10);
    s.blend.Turn(30);
    s.blend.Update(s.vuzo, 0.5f, 0.5f);
    EXPECT_NEAR(s.blend.VuzoYaw, 35.0f, 1e-4f);
    EXPECT_EQ(s.blend.Previous->Yaw, 30.0f);
    EXPECT_EQ(s.blend.Current.Yaw, 40.0f);
}

TEST(FrameBlend, TheScopeShowsItsLiveValuesOnEntryAndAfterAShot) {
    Steps s;
    Qel::Game::Player::Scope& scope = s.vuzo.Scope;
    s.Record({0, 0, 0}, 0);
    // Entering sniper mode shows the live zoom and pitch in that frame.
    s.vuzo.SniperMode = true;
    scope.Zoom = 0.5f;
    scope.Pitch = 10;
    scope.ClipTime = 1;
    s.Record({0, 0, 0}, 0);
    s.blend.Update(s.vuzo, 0.25f, 0.5f);
    EXPECT_EQ(s.blend.ScopeZoom, 0.5f);
    EXPECT_EQ(s.blend.ScopePitch, 10.0f);
    EXPECT_EQ(s.blend.ScopeClipTime, 1.0f);

    // In sniper mode the zoom blends; the pitch keeps the look since the last step (live 12
    // after steps at 10 and 6: halfway 8, so 12 + (8 - 6)); a rising clip time shows at once,
    // a falling one blends.
    scope.Pitch = 6;
    scope.Zoom = 0.3f;
    scope.ClipTime = 3;
    s.Record({0, 0, 0}, 0);
    scope.Pitch = 12;
    scope.ClipTime = 3.5f;
    s.blend.Update(s.vuzo, 0.5f, 0.5f);
    EXPECT_NEAR(s.blend.ScopeZoom, 0.4f, 1e-6f);
    EXPECT_NEAR(s.blend.ScopePitch, 14.0f, 1e-5f);
    EXPECT_EQ(s.blend.ScopeClipTime, 3.5f);
    scope.ClipTime = 2;
    scope.Pitch = 0;
    s.Record({0, 0, 0}, 0);
    scope.Pitch = 49; // 49 + (3 - 0)
    s.blend.Update(s.vuzo, 0.5f, 0.5f);
    EXPECT_NEAR(s.blend.ScopeClipTime, 2.5f, 1e-6f);
    EXPECT_EQ(s.blend.ScopePitch, 50.0f) << "clamped";

    // Blending off: the live values.
    s.blend.Enabled = false;
    s.blend.Update(s.vuzo, 0.5f, 0.5f);
    EXPECT_EQ(s.blend.ScopeZoom, 0.3f);
    EXPECT_EQ(s.blend.ScopePitch, 49.0f);
    EXPECT_EQ(s.blend.ScopeClipTime, 2.0f);
}

namespace {

// The play layout's three-part "TOTEM" with an animation that raises its head by 2 a frame.
struct Totem {
    SyntheticGame game{SyntheticGameSize::Play()};
    PlayFixture play{game};
    QelObject object;

    Totem() {
        QelObject::ForgetPoses();
        object.Arena = "ROOM1";
        object.Model = play.Program.GetModel("TOTEM");
        Qel::Tests::TrackSpec head;
        head.Name = "HEAD";
        head.Matrix = false;
        head.Scale = 0.5f;
        for (const Vector3& v : *object.Model->Parts[2].Vertices) head.First.push_back(v);
        for (std::int16_t f = 1; f < 4; ++f)
            head.Keys.push_back({f, std::vector<std::array<std::int8_t, 3>>(head.First.size(), {0, 0, 4})});
        head.EndKey = -1;
        Qel::Tests::AnimationSpec spec;
        spec.FrameCount = 4;
        spec.Motion.assign(4, Vector3{});
        spec.Tracks.push_back(head);
        auto animation = std::make_shared<Qel::Formats::ModelAnimation>(Qel::Formats::ModelAnimation::Parse(
            "RAISE", Qel::Formats::ShareBytes(Qel::Tests::AnimationBytes(spec)), 0));
        object.PlayAnimation(animation, QelObject::Looping::Loop);
        object.AdvanceAnimation(1.0f / 30);
        object.Remember();
        object.AdvanceAnimation(1.0f / 30); // from frame 1 to frame 2
    }
    ~Totem() { QelObject::ForgetPoses(); }
};

} // namespace

TEST(FrameBlend, PoseOfMixesTheTwoFramesAndHandsSharedPartsOutAsTheyAre) {
    Totem t;
    ASSERT_EQ(t.object.Model->Parts.size(), 3u);
    FrameBlend blend(true);
    blend.ObjectFraction = 0.25f;
    const auto frames = t.object.FramesAt(0.25f);
    ASSERT_TRUE(frames);
    const auto& before = *frames->Before;
    const auto& after = *frames->After;
    ASSERT_EQ(after.size(), 3u);
    ASSERT_EQ(before[0], after[0]);
    ASSERT_NE(before[2], after[2]);

    const Qel::Formats::Pose& pose = blend.PoseOf(t.object);
    ASSERT_EQ(pose.size(), 3u);
    // The base and the body are the same in both frames: the same data, not a copy.
    EXPECT_EQ(pose[0]->data(), after[0]->data());
    EXPECT_EQ(pose[1]->data(), after[1]->data());
    // The head lies between its two frames by the frames' weight.
    ASSERT_EQ(pose[2]->size(), after[2]->size());
    const float w = frames->Fraction;
    for (std::size_t j = 0; j < after[2]->size(); ++j)
        FrameBlendExpectNear((*pose[2])[j], (*before[2])[j] * (1 - w) + (*after[2])[j] * w);
    EXPECT_NE((*pose[2])[0].Z, (*after[2])[0].Z);

    // Once the model's buffers exist, posing allocates nothing.
    {
        AllocationCounter counter;
        const Qel::Formats::Pose& again = blend.PoseOf(t.object);
        EXPECT_EQ(counter.Count(), 0);
        EXPECT_EQ(&again, &pose);
    }

    // At the tick's end, or with blending off, the current pose.
    const auto current = t.object.PoseParts();
    blend.ObjectFraction = 1;
    EXPECT_EQ(blend.PoseOf(t.object)[2], (*current)[2]);
    FrameBlend off;
    off.ObjectFraction = 0.25f;
    const Qel::Formats::Pose& unblended = off.PoseOf(t.object);
    ASSERT_EQ(unblended.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(unblended[i], (*current)[i]) << i;

    // An object without a model poses nothing.
    QelObject bare;
    EXPECT_TRUE(blend.PoseOf(bare).empty());
}
