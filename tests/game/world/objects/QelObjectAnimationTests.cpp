/*
 * Tests for QelObject's animation clock, posing, bounds and surface queries. PlayAnimation starts
 * or resumes an animation, and each AdvanceAnimation step moves AnimationTime by the step times
 * AnimationRate and the animation's Speed. With the default rate, one 1/30 s step advances one
 * frame. Frames crossed add root motion, turned by Yaw, to Push. Poses are cached per model and
 * frame and shared between calls; the fixture clears that static cache with ForgetPoses around
 * every test. Remember stores the current frame so that FramesAt can later pair the remembered and
 * current baked poses for blending.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Text.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ByteWriter.h"

using Qel::Engine::Vector3;
using Qel::Formats::Box;
using Qel::Formats::Model;
using Qel::Formats::ModelAnimation;
using Qel::Formats::ShareVertices;
using Qel::Game::Objects::QelObject;

namespace {

// An animation of `frames` frames without tracks, each frame's root motion `motion`.
std::shared_ptr<ModelAnimation> QelObjectAnimationPlain(std::int32_t frames, Vector3 motion = {}) {
    // No Data and no Tracks, so posing always falls back to the rest vertices.
    auto a = std::make_shared<ModelAnimation>();
    a->Name = "PLAIN";
    a->FrameCount = frames;
    a->Motion.assign(static_cast<std::size_t>(frames), motion);
    return a;
}

// A model of one part per vertex list, named P0, P1, ...; each part's triangles take its
// vertices three at a time.
std::shared_ptr<Model> MakeModel(const std::vector<std::vector<Vector3>>& parts) {
    auto m = std::make_shared<Model>();
    m->Name = "M";
    // A wide model box; PoseBounds falls back to it when no visible part has a box.
    m->Bounds = {{-100, -100, -100}, {100, 100, 100}};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Model::Part p;
        p.Name = "P" + std::to_string(i);
        p.Vertices = ShareVertices(parts[i]);
        // Leftover vertices beyond a multiple of three get no triangle: a one-vertex part has
        // none.
        for (std::size_t v = 0; v + 2 < parts[i].size(); v += 3)
            p.Indices.insert(p.Indices.end(), {int(v), int(v + 1), int(v + 2)});
        p.Materials.assign(p.Indices.size() / 3, 0);
        m->Parts.push_back(std::move(p));
    }
    return m;
}

// An animation of `frames` frames with a delta track for the named part that raises every
// vertex by 1 a frame: frame f is the rest position plus (0, 0, f).
std::shared_ptr<ModelAnimation> Rising(const std::string& part, const std::vector<Vector3>& rest,
                                       std::int32_t frames) {
    // The track is written in this order: the part name in 12 bytes, four zero bytes, a float 1,
    // and the rest positions. For each frame after 0 come its number and a byte triple (0, 0, 1)
    // per vertex, and -1 ends the list.
    Qel::Tests::ByteWriter w;
    w.Name(part, 12).Zeros(4).F32(1.0f);
    for (Vector3 v : rest) w.F32(v.X).F32(v.Y).F32(v.Z);
    for (std::int32_t f = 1; f < frames; ++f) {
        w.S16(static_cast<std::int16_t>(f));
        for (std::size_t i = 0; i < rest.size(); ++i) w.U8(0).U8(0).U8(1);
    }
    w.S16(-1);
    auto a = std::make_shared<ModelAnimation>();
    a->Name = "RISE";
    a->Data = Qel::Formats::ShareBytes(w.Take());
    a->FrameCount = frames;
    a->Motion.assign(static_cast<std::size_t>(frames), Vector3());
    // The key is lower-cased, so Rising("p0", ...) and Rising("P0", ...) name the same part P0.
    a->Tracks.set(Qel::Engine::ToLowerAscii(part), 0);
    return a;
}

// A triangle in the plane z = 2, spanning x and y from -5 to 5.
const std::vector<Vector3> FlatTriangle = {{-5, -5, 2}, {5, -5, 2}, {0, 5, 2}};

// At the default rate one step of 1/30 s is exactly one frame.
void QelObjectAnimationStep(QelObject& o, int steps = 1) {
    for (int i = 0; i < steps; ++i) o.AdvanceAnimation(1.0f / 30.0f);
}

} // namespace

// Outside the anonymous namespace: the tests derive from it.
class QelObjectAnimation : public ::testing::Test {
protected:
    // Clears the shared pose cache so one test's cached poses never reach another.
    void SetUp() override { QelObject::ForgetPoses(); }
    void TearDown() override { QelObject::ForgetPoses(); }
};

// Ten frames: time reaches the last frame, 9, after nine steps and then stops there.
TEST_F(QelObjectAnimation, OneShotEndsOnItsLastFrameAfterNineSteps) {
    QelObject o;
    o.PlayAnimation(QelObjectAnimationPlain(10), QelObject::Looping::Once);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::NoHoldFrame);
    EXPECT_FALSE(o.IsAnimationDone());
    QelObjectAnimationStep(o, 8);
    EXPECT_EQ(o.AnimationFrame, 8);
    EXPECT_FALSE(o.IsAnimationDone());
    QelObjectAnimationStep(o);
    EXPECT_EQ(o.AnimationFrame, 9);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::AnimationEnded);
    EXPECT_TRUE(o.IsAnimationDone());
    QelObjectAnimationStep(o, 3);
    EXPECT_EQ(o.AnimationFrame, 9);
    EXPECT_FLOAT_EQ(o.AnimationTime, 9.0f);
}

TEST_F(QelObjectAnimation, LoopWrapsToFrameZero) {
    QelObject o;
    o.PlayAnimation(QelObjectAnimationPlain(10), QelObject::Looping::Loop);
    EXPECT_NE(o.Flags & QelObject::FlagLoop, 0);
    QelObjectAnimationStep(o, 9);
    EXPECT_EQ(o.AnimationFrame, 9);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::NoHoldFrame);
    QelObjectAnimationStep(o);
    // At step ten the time 10 wraps to 0 instead of holding at 9.
    EXPECT_EQ(o.AnimationFrame, 0);
    EXPECT_NEAR(o.AnimationTime, 0.0f, 1e-4f);
    QelObjectAnimationStep(o, 3);
    EXPECT_EQ(o.AnimationFrame, 3);
    // Playing once clears the loop flag.
    o.PlayAnimation(o.Animation, QelObject::Looping::Once);
    EXPECT_EQ(o.Flags & QelObject::FlagLoop, 0);
}

TEST_F(QelObjectAnimation, RateAndSpeedScaleTheTime) {
    QelObject o;
    auto a = QelObjectAnimationPlain(10);
    a->Speed = 0.5f;
    // Rate 60 times speed 0.5 gives 30 frames a second, so three 1/30 s steps reach time 3.
    o.AnimationRate = 60;
    o.PlayAnimation(a, QelObject::Looping::Once);
    QelObjectAnimationStep(o, 3);
    EXPECT_FLOAT_EQ(o.AnimationTime, 3.0f);
    EXPECT_EQ(o.AnimationFrame, 3);
}

TEST_F(QelObjectAnimation, HoldFrameStopsTheAnimationUntilPlayedAgain) {
    QelObject o;
    auto a = QelObjectAnimationPlain(10);
    o.PlayAnimation(a, QelObject::Looping::Once);
    // A hold frame of 4 clamps time at 4, and the animation does not count as done while held.
    o.AnimationEndFrame = 4;
    QelObjectAnimationStep(o, 6);
    EXPECT_EQ(o.AnimationFrame, 4);
    EXPECT_EQ(o.AnimationTime, 4.0f);
    EXPECT_FALSE(o.IsAnimationDone());
    // Playing the same animation releases the hold without moving time or frame.
    o.PlayAnimation(a, QelObject::Looping::Once);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::NoHoldFrame);
    EXPECT_EQ(o.AnimationFrame, 4);
    EXPECT_EQ(o.AnimationTime, 4.0f);
    QelObjectAnimationStep(o);
    EXPECT_EQ(o.AnimationFrame, 5);
}

TEST_F(QelObjectAnimation, HoldOnTheLastFrameKeepsHolding) {
    QelObject o;
    o.PlayAnimation(QelObjectAnimationPlain(5), QelObject::Looping::Once);
    // Holding on the last frame keeps the hold value rather than turning into AnimationEnded.
    o.AnimationEndFrame = 4;
    QelObjectAnimationStep(o, 6);
    EXPECT_EQ(o.AnimationFrame, 4);
    EXPECT_EQ(o.AnimationEndFrame, 4);
}

TEST_F(QelObjectAnimation, PlayAnimationRestartsAnEndedOneAndNoneEnds) {
    QelObject o;
    auto a = QelObjectAnimationPlain(3);
    o.PlayAnimation(a, QelObject::Looping::Once);
    QelObjectAnimationStep(o, 5);
    ASSERT_TRUE(o.IsAnimationDone());
    // Once ended, replaying the same animation restarts it from frame 0 at time 0.
    o.PlayAnimation(a, QelObject::Looping::Once);
    EXPECT_EQ(o.AnimationFrame, 0);
    EXPECT_EQ(o.AnimationTime, 0.0f);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::NoHoldFrame);

    // No animation ends at once, and steps leave the frame at 0.
    o.PlayAnimation(nullptr, QelObject::Looping::Loop);
    EXPECT_EQ(o.Animation, nullptr);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::AnimationEnded);
    EXPECT_TRUE(o.IsAnimationDone());
    QelObjectAnimationStep(o);
    EXPECT_EQ(o.AnimationFrame, 0);
}

TEST_F(QelObjectAnimation, AnimationWithoutFramesCountsAsNone) {
    QelObject o;
    o.Model = MakeModel({FlatTriangle});
    auto empty = QelObjectAnimationPlain(0);
    o.PlayAnimation(empty, QelObject::Looping::Loop);
    // A zero-frame animation is kept but is at once treated as ended.
    EXPECT_EQ(o.Animation, empty);
    EXPECT_EQ(o.AnimationEndFrame, QelObject::AnimationEnded);
    EXPECT_TRUE(o.IsAnimationDone());
    // Even when its end frame says it runs, it neither advances nor poses past the rest.
    o.AnimationEndFrame = QelObject::NoHoldFrame;
    EXPECT_TRUE(o.IsAnimationDone());
    QelObjectAnimationStep(o, 3);
    EXPECT_EQ(o.AnimationFrame, 0);
    EXPECT_EQ(o.AnimationTime, 0.0f);
    EXPECT_EQ(*o.PoseParts(), *QelObject::Rest(o.Model));
    EXPECT_EQ(o.PartBounds()->size(), 1u);
    o.Remember();
    EXPECT_FALSE(o.FramesAt(0.5f).has_value());
    // Preparing a model with a frameless animation only has to return.
    QelObject::Prepare(o.Model, empty);
}

TEST_F(QelObjectAnimation, RootMotionIsTurnedByTheYawPerSecond) {
    QelObject o;
    o.Yaw = 90;
    o.PlayAnimation(QelObjectAnimationPlain(10, {1, 0, 0}), QelObject::Looping::Once);
    QelObjectAnimationStep(o);
    EXPECT_NEAR(o.Push.X, 0.0f, 1e-3f);
    // Motion (1, 0, 0) per frame is turned 90 degrees to (0, 1, 0). Push is scaled per second by
    // the step length: 1 / (1/30) = 30.
    EXPECT_NEAR(o.Push.Y, 30.0f, 1e-3f);
    EXPECT_NEAR(o.Push.Z, 0.0f, 1e-3f);

    // A step that crosses two frames adds both frames' motion.
    auto a = QelObjectAnimationPlain(10);
    a->Motion[1] = {1, 0, 0};
    a->Motion[2] = {0, 0, 2};
    QelObject two;
    two.AnimationRate = 60;
    two.PlayAnimation(a, QelObject::Looping::Once);
    QelObjectAnimationStep(two);
    // At rate 60 one step crosses frames 1 and 2: (1, 0, 0) and (0, 0, 2), times 30, give X 30 and
    // Z 60.
    EXPECT_EQ(two.AnimationFrame, 2);
    EXPECT_NEAR(two.Push.X, 30.0f, 1e-3f);
    EXPECT_NEAR(two.Push.Z, 60.0f, 1e-3f);

    QelObject still;
    // The flag keeps frames advancing but adds no root motion.
    still.Flags = QelObject::FlagNoRootMotion;
    still.PlayAnimation(QelObjectAnimationPlain(10, {1, 0, 0}), QelObject::Looping::Once);
    QelObjectAnimationStep(still, 3);
    EXPECT_EQ(still.AnimationFrame, 3);
    EXPECT_EQ(still.Push, Vector3());
}

TEST_F(QelObjectAnimation, RootMotionAcrossTheWrapCountsTheFramesCrossed) {
    auto a = QelObjectAnimationPlain(4);
    // Motions 1, 2, 4 and 8 tell which frame's motion reached Push: 1 after the wrap means frame
    // 0.
    for (std::size_t m = 0; m < 4; ++m) a->Motion[m] = {float(1 << m), 0, 0};
    QelObject o;
    o.PlayAnimation(a, QelObject::Looping::Loop);
    QelObjectAnimationStep(o, 3); // frames 1, 2, 3
    o.Push = {};
    QelObjectAnimationStep(o); // time 4 wraps to 0: crosses into frame 0
    EXPECT_EQ(o.AnimationFrame, 0);
    EXPECT_NEAR(o.Push.X, 1.0f * 30.0f, 1e-3f);
}

TEST_F(QelObjectAnimation, FramesAtBlendsTheBakedFramesAroundTheTime) {
    QelObject o;
    o.Arena = "A";
    o.Model = MakeModel({FlatTriangle});
    o.PlayAnimation(Rising("P0", FlatTriangle, 10), QelObject::Looping::Loop);
    QelObjectAnimationStep(o, 2);
    // Frame f lifts the triangle to z = 2 + f: the remembered frame 2 is at 4 and the current
    // frame 3 is at 5.
    o.Remember();
    QelObjectAnimationStep(o);
    auto pair = o.FramesAt(0.25f);
    ASSERT_TRUE(pair.has_value());
    EXPECT_FLOAT_EQ((*pair->Before)[0]->at(0).Z, 4.0f);
    EXPECT_FLOAT_EQ((*pair->After)[0]->at(0).Z, 5.0f);
    EXPECT_NEAR(pair->Fraction, 0.25f, 1e-5f);
    // A fraction of 1 gives no pair.
    EXPECT_FALSE(o.FramesAt(1.0f).has_value());

    // Across the wrap of a loop the time counts on past the last frame.
    QelObjectAnimationStep(o, 6); // frame 9
    o.Remember();
    // The remembered frame 9 is at z 11 and the wrapped frame 0 is at z 2; the loop makes the time
    // count on, so they still pair.
    QelObjectAnimationStep(o); // wraps to 0
    pair = o.FramesAt(0.5f);
    ASSERT_TRUE(pair.has_value());
    EXPECT_FLOAT_EQ((*pair->Before)[0]->at(0).Z, 11.0f); // frame 9
    EXPECT_FLOAT_EQ((*pair->After)[0]->at(0).Z, 2.0f);   // frame 0
    EXPECT_NEAR(pair->Fraction, 0.5f, 1e-4f);
}

TEST_F(QelObjectAnimation, FramesAtGivesNoneAfterARestartOrAChangeOfAnimation) {
    QelObject o;
    o.Arena = "A";
    o.Model = MakeModel({FlatTriangle});
    auto a = QelObjectAnimationPlain(10);
    o.PlayAnimation(a, QelObject::Looping::Once);
    QelObjectAnimationStep(o, 5);
    o.Remember();
    ASSERT_TRUE(o.FramesAt(0.5f).has_value());

    // Restarted right after the tick began: the time went back without looping.
    o.Animation = nullptr;
    o.PlayAnimation(a, QelObject::Looping::Once);
    QelObjectAnimationStep(o);
    EXPECT_FALSE(o.FramesAt(0.5f).has_value());

    // Another animation than at the last Remember.
    o.Remember();
    o.PlayAnimation(QelObjectAnimationPlain(10), QelObject::Looping::Once);
    EXPECT_FALSE(o.FramesAt(0.5f).has_value());

    // A frame set apart from the time.
    o.Remember();
    o.AnimationFrame = 7;
    EXPECT_FALSE(o.FramesAt(0.5f).has_value());
}

TEST_F(QelObjectAnimation, PoseHidesPartsAndSharesTheRest) {
    QelObject o;
    o.Model = MakeModel({FlatTriangle, {{0, 0, 10}, {1, 0, 10}, {0, 1, 12}}, {}});
    auto rest = QelObject::Rest(o.Model);
    ASSERT_EQ(rest->size(), 3u);
    // The rest pose shares the model's vertex arrays and is itself the pose when nothing is
    // hidden.
    EXPECT_EQ((*rest)[1], o.Model->Parts[1].Vertices); // the model's own arrays
    EXPECT_EQ(o.PoseParts(), rest);
    EXPECT_EQ(o.Pose(), rest);

    o.HiddenParts = 1;
    auto pose = o.Pose();
    ASSERT_EQ(pose->size(), 3u);
    // Hiding empties the part only in the pose; the model's array stays whole.
    EXPECT_TRUE((*pose)[0]->empty());
    EXPECT_EQ((*pose)[1], o.Model->Parts[1].Vertices);
    EXPECT_FALSE(o.Model->Parts[0].Vertices->empty()); // the model keeps its vertices

    // The box ignores the hidden part and the empty one.
    Box box = o.PoseBounds();
    // Only part 1 counts: part 0 is hidden and part 2 has no vertices.
    EXPECT_EQ(box.Min, Vector3(0, 0, 10));
    EXPECT_EQ(box.Max, Vector3(1, 1, 12));
    auto parts = o.PartBounds();
    ASSERT_EQ(parts->size(), 3u);
    // Part bounds ignore hiding: hidden part 0 still has a box, while empty part 2 has none.
    EXPECT_TRUE((*parts)[0].has_value());
    EXPECT_FALSE((*parts)[2].has_value());

    // Parts 0 and 1 hidden, part 2 empty: no visible part has a box.
    o.HiddenParts = 1 | 2;
    // With no visible part having a box, the result is the model's own Bounds.
    EXPECT_EQ(o.PoseBounds(), o.Model->Bounds);

    // Bit i mod 32 hides part i: bit 1 hides parts 1 and 33.
    QelObject many;
    many.Model = MakeModel(std::vector<std::vector<Vector3>>(34, FlatTriangle));
    many.HiddenParts = 2;
    auto manyPose = many.Pose();
    // Hiding uses bit i mod 32, so bit 1 hides parts 1 and 33.
    for (std::size_t i = 0; i < 34; ++i) EXPECT_EQ((*manyPose)[i]->empty(), i == 1 || i == 33) << "part " << i;
}

TEST_F(QelObjectAnimation, PosesFollowTheAnimationFrame) {
    QelObject o;
    auto model = MakeModel({FlatTriangle, {{7, 7, 7}}});
    o.Model = model;
    o.PlayAnimation(Rising("p0", FlatTriangle, 5), QelObject::Looping::Once);
    QelObjectAnimationStep(o, 3);
    auto pose = o.PoseParts();
    // Three frames lift the triangle from z 2 to 5; the one-vertex part has no track and keeps its
    // array.
    EXPECT_FLOAT_EQ((*pose)[0]->at(2).Z, 5.0f);
    EXPECT_EQ((*pose)[1], model->Parts[1].Vertices); // untracked: the model's array
    auto boxes = o.PartBounds();
    EXPECT_FLOAT_EQ((*boxes)[0]->Max.Z, 5.0f);
    EXPECT_FLOAT_EQ(o.PoseBounds().Min.Z, 5.0f);
    // The triangle-less part still counts toward the box: its vertex (7, 7, 7) is the maximum.
    EXPECT_EQ(o.PoseBounds().Max, Vector3(7, 7, 7));
    // The same frame is the same shared pose.
    EXPECT_EQ(o.PoseParts()->data(), pose->data());
}

TEST_F(QelObjectAnimation, NoModelGivesEmptyPosesAndZeroBounds) {
    QelObject o;
    o.Position = {1, 2, 3};
    EXPECT_TRUE(o.PoseParts()->empty());
    EXPECT_TRUE(o.Pose()->empty());
    EXPECT_TRUE(o.PartBounds()->empty());
    EXPECT_EQ(o.PoseBounds(), Box{});
    EXPECT_EQ(o.FindPart("P0"), -1);
    // Without a model, reference points and part centres fall back to Position and no floor is
    // found.
    EXPECT_EQ(o.ReferencePoint(0), Vector3(1, 2, 3));
    EXPECT_EQ(o.PartCenter(0), Vector3(1, 2, 3));
    EXPECT_FALSE(o.Floor(0, {1, 2, 10}, {1, 2, -10}).has_value());
}

TEST_F(QelObjectAnimation, FindPartIgnoresCase) {
    QelObject o;
    o.Model = MakeModel({FlatTriangle, FlatTriangle, FlatTriangle});
    // Part names match without regard to case; an unknown or empty name gives -1.
    EXPECT_EQ(o.FindPart("p1"), 1);
    EXPECT_EQ(o.FindPart("P2"), 2);
    EXPECT_EQ(o.FindPart("P3"), -1);
    EXPECT_EQ(o.FindPart(""), -1);
}

TEST_F(QelObjectAnimation, ReferencePointsFollowPathsScaleAndYaw) {
    auto model = MakeModel({FlatTriangle});
    model->ExtraPoints = {{1, 0, 0}, {0, 0, 2}};
    QelObject o;
    o.Model = model;
    o.Position = {10, 20, 30};
    o.Scale = 2;
    o.Yaw = 90;
    o.Pitch = 45; // neither pitch nor roll turns reference points
    o.Roll = 30;
    auto close = [](Vector3 a, Vector3 b) { return Vector3::Distance(a, b) < 1e-4f; };
    // Point (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees to (0, 2, 0) and moved to (10, 22,
    // 30). Index 2 is past the two points, and -1 is below them.
    EXPECT_PRED2(close, o.ReferencePoint(0), Vector3(10, 22, 30));
    EXPECT_EQ(o.ReferencePoint(2), o.Position);
    EXPECT_EQ(o.ReferencePoint(-1), o.Position);

    auto a = QelObjectAnimationPlain(4);
    a->Paths = {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}};
    o.PlayAnimation(a, QelObject::Looping::Once);
    QelObjectAnimationStep(o, 2);
    // At frame 2 the path gives (2, 2, 0) instead of the extra point: scaled to (4, 4), turned to
    // (-4, 4), then moved. Point 1 has no path and keeps (0, 0, 2) scaled to z + 4.
    EXPECT_PRED2(close, o.ReferencePoint(0), Vector3(10 - 4, 20 + 4, 30));
    EXPECT_PRED2(close, o.ReferencePoint(1), Vector3(10, 20, 34)); // no path for point 1
}

TEST_F(QelObjectAnimation, PartCentreGoesThroughTheTransform) {
    auto model = MakeModel({FlatTriangle, {}});
    model->Parts[1].Bounds = {{0, 0, 0}, {2, 4, 6}};
    QelObject o;
    o.Model = model;
    o.Position = {10, 0, 0};
    o.Scale = 2;
    o.Yaw = 90;
    auto close = [](Vector3 a, Vector3 b) { return Vector3::Distance(a, b) < 1e-4f; };
    // Part 0's centre (0, 0, 2): scaled, turned, moved.
    EXPECT_PRED2(close, o.PartCenter(0), Vector3(10, 0, 4));
    // Part 1 has no vertices: the centre of its own bounds (1, 2, 3).
    EXPECT_PRED2(close, o.PartCenter(1), Vector3(10 - 4, 2, 6));
    EXPECT_EQ(o.PartCenter(-1), o.Position);
    EXPECT_EQ(o.PartCenter(5), o.Position);
}

TEST_F(QelObjectAnimation, FloorFindsThePosedPartsHeight) {
    QelObject o;
    o.Model = MakeModel({FlatTriangle});
    // The triangle at z 2, scaled by 2 and moved up by 1, lies at height 5.
    o.Position = {10, 0, 1};
    o.Scale = 2;
    const Qel::Game::Collision::ISurface& surface = o;

    struct Case {
        const char* what;
        Vector3 from, to;
        std::optional<float> height;
    };
    // A segment counts whichever way it runs and when it ends exactly on the surface, but not when
    // it stops short or runs in the plane.
    const Case cases[] = {
        {"a vertical segment through it", {10, 0, 20}, {10, 0, -20}, 5.0f},
        {"from below", {10, 0, -20}, {10, 0, 20}, 5.0f},
        {"stopping short", {10, 0, 20}, {10, 0, 6}, std::nullopt},
        {"ending on it", {10, 0, 20}, {10, 0, 5}, 5.0f},
        {"beside it", {40, 0, 20}, {40, 0, -20}, std::nullopt},
        {"along its plane", {0, 0, 5}, {20, 0, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<float> h = surface.Floor(0, c.from, c.to);
        ASSERT_EQ(h.has_value(), c.height.has_value()) << c.what;
        if (h) {
            EXPECT_NEAR(*h, *c.height, 1e-4f) << c.what;
        }
    }
    EXPECT_FALSE(o.Floor(1, {10, 0, 20}, {10, 0, -20}).has_value()); // no such part
    EXPECT_FALSE(o.Floor(-1, {10, 0, 20}, {10, 0, -20}).has_value());

    // Posed: three frames up the part is 3 units higher in model space.
    o.PlayAnimation(Rising("P0", FlatTriangle, 5), QelObject::Looping::Once);
    QelObjectAnimationStep(o, 3);
    std::optional<float> posed = o.Floor(0, {10, 0, 20}, {10, 0, -20});
    ASSERT_TRUE(posed.has_value());
    // Three frames lift the part to model z 5, which gives 5 times 2 plus 1, or 11.
    EXPECT_NEAR(*posed, 11.0f, 1e-4f);

    // A transform without an inverse has no surface.
    o.Scale = 0;
    EXPECT_FALSE(o.Floor(0, {10, 0, 20}, {10, 0, -20}).has_value());
}

TEST_F(QelObjectAnimation, FloorTakesTheNearestTriangleAndSkipsBadIndices) {
    auto model = MakeModel({{{-5, -5, 2}, {5, -5, 2}, {0, 5, 2}, {-5, -5, 4}, {5, -5, 4}, {0, 5, 4}}});
    // The extra triangle points at vertex 99, which does not exist, and is skipped.
    model->Parts[0].Indices.insert(model->Parts[0].Indices.end(), {0, 1, 99});
    QelObject o;
    o.Model = model;
    // Triangles at z 2 and 4: coming from above, 4 is met first; coming from below, 2 is.
    EXPECT_NEAR(*o.Floor(0, {0, 0, 20}, {0, 0, -20}), 4.0f, 1e-4f);
    EXPECT_NEAR(*o.Floor(0, {0, 0, -20}, {0, 0, 20}), 2.0f, 1e-4f);
}

TEST(QelObjectCrossing, BothFacesCountAndTheSegmentIsBounded) {
    Vector3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    // Crossing gives t along origin + t times direction: from z 1 with direction -2 the plane z =
    // 0 is met at t 0.5, from either face.
    EXPECT_NEAR(*QelObject::Crossing({0.2f, 0.2f, 1}, {0, 0, -2}, a, b, c), 0.5f, 1e-6f);
    EXPECT_NEAR(*QelObject::Crossing({0.2f, 0.2f, -1}, {0, 0, 2}, a, b, c), 0.5f, 1e-6f);
    EXPECT_FALSE(QelObject::Crossing({0.8f, 0.8f, 1}, {0, 0, -2}, a, b, c).has_value()); // u + v > 1
    EXPECT_FALSE(QelObject::Crossing({0.2f, 0.2f, 1}, {0, 0, -0.5f}, a, b, c).has_value()); // t > 1
    EXPECT_FALSE(QelObject::Crossing({0.2f, 0.2f, -1}, {0, 0, -2}, a, b, c).has_value()); // t < 0
    EXPECT_FALSE(QelObject::Crossing({0.2f, 0.2f, 0}, {1, 0, 0}, a, b, c).has_value());  // in the plane
}
