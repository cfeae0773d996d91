/*
 * Exercises QelObject's placement math: the world transform built from roll, pitch, yaw, scale and
 * position, the frozen basis and height lift used while rolling, and blending between a remembered
 * previous step and the current one. It also covers yaw and distance to a point, footing derived
 * from the solidity flags, and use as a sound source. Remember takes the snapshot that Blends,
 * TransformAt, YawAt and PreviousStep read, so tests call it before changing the object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/world/objects/QelObject.h"

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Game::Collision::Solids::Footing;
using Qel::Game::Objects::QelObject;

namespace {

// Rotations built with trigonometry leave small residues, so components are compared within a
// tolerance instead of exactly.
void QelObjectTransformExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

Vector3 Map(Vector3 p, const Matrix4x4& m) {
    return Qel::Engine::Transform(p, m);
}

} // namespace

// With no Remember there is no previous step, so Blends is false even at factor 0, the "At" forms
// give the current values, and with no flags set the footing is Wall.
TEST(QelObject, NewObjectIsTranslatedOnlyAndDoesNotBlend) {
    QelObject o;
    o.Position = {3, 4, 5};
    EXPECT_EQ(o.Transform(), Matrix4x4::CreateTranslation(3, 4, 5));
    EXPECT_FALSE(o.Blends(0.0f));
    EXPECT_FALSE(o.Blends(0.5f));
    EXPECT_EQ(o.TransformAt(0.5f), o.Transform());
    EXPECT_EQ(o.YawAt(0.5f), o.Yaw);
    EXPECT_EQ(o.Footing(), Footing::Wall);
}

TEST(QelObject, TransformRollsThenPitchesThenYawsThenScalesIntoPlace) {
    QelObject o;
    o.Scale = 2;
    o.Position = {10, 20, 30};

    // Roll turns +y toward +z.
    o.Roll = 90;
    // Traced: (0, 1, 0) rolled becomes (0, 0, 1), is scaled by 2 to (0, 0, 2), then moved to (10,
    // 20, 32), so scale applies after rotation and before translation.
    QelObjectTransformExpectNear(Map({0, 1, 0}, o.Transform()), {10, 20, 32});
    // Positive pitch raises +x toward +z.
    o.Roll = 0;
    o.Pitch = 90;
    QelObjectTransformExpectNear(Map({1, 0, 0}, o.Transform()), {10, 20, 32});
    // Yaw turns +x toward +y.
    o.Pitch = 0;
    o.Yaw = 90;
    QelObjectTransformExpectNear(Map({1, 0, 0}, o.Transform()), {10, 22, 30});

    // Order: roll first (+y to +z), then pitch (+z to -x), then yaw (-x to -y).
    o.Roll = 90;
    o.Pitch = 90;
    o.Yaw = 90;
    // Traced: (0, 1, 0) becomes (0, 0, 1), then (-1, 0, 0), then (0, -1, 0); scaled by 2 and
    // moved, that is (10, 18, 30).
    QelObjectTransformExpectNear(Map({0, 1, 0}, o.Transform()), {10, 18, 30});
    // The same rotation as RotationOf composed with scale and translation.
    Matrix4x4 expected = Matrix4x4::CreateScale(2) * QelObject::RotationOf(90, 90, 90) *
                         Matrix4x4::CreateTranslation(10, 20, 30);
    // Exact equality fixes the product order Scale * Rotation * Translation, and the RotationOf
    // argument order of roll, pitch, yaw.
    EXPECT_EQ(o.Transform(), expected);
}

TEST(QelObject, RollingFreezesTheBasisAndLiftsTheTransform) {
    QelObject o;
    o.Yaw = 90;
    o.HeightOffset = 3;
    // Before rolling the lift is 0, so HeightOffset does not raise the translation.
    EXPECT_EQ(o.Lift(), 0.0f);
    EXPECT_EQ(o.Transform().Translation(), Vector3(0, 0, 0));

    o.SetRolling(QelObject::Rolling::On);
    EXPECT_NE(o.Flags & QelObject::FlagRolling, 0);
    EXPECT_EQ(o.Lift(), 3.0f);
    EXPECT_EQ(o.Transform().Translation(), Vector3(0, 0, 3));
    Matrix4x4 frozen = o.RollingBasis;
    // The basis is taken from the angles at the start: yaw 90 with no pitch or roll gives
    // RotationOf(0, 0, 90).
    EXPECT_EQ(frozen, QelObject::RotationOf(0, 0, 90));

    // While rolling the angles no longer turn the transform, and a second start keeps the
    // first basis.
    o.Yaw = 0;
    // Yaw is now 0, yet the frozen basis still turns +x to +y, and the lift of 3 appears in z.
    QelObjectTransformExpectNear(Map({1, 0, 0}, o.Transform()), {0, 1, 3});
    o.SetRolling(QelObject::Rolling::On);
    EXPECT_EQ(o.RollingBasis, frozen);

    // Stopping keeps the basis; starting again takes a fresh one.
    o.SetRolling(QelObject::Rolling::Off);
    EXPECT_EQ(o.Flags & QelObject::FlagRolling, 0);
    EXPECT_EQ(o.RollingBasis, frozen);
    // A value other than On or Off takes a fresh basis from the current angles, here all zero.
    o.SetRolling(static_cast<QelObject::Rolling>(7));
    EXPECT_EQ(o.RollingBasis, QelObject::RotationOf(0, 0, 0));
}

TEST(QelObject, BlendsUpToFiftyUnitsInTheSameArenaBelowFactorOne) {
    struct Case {
        const char* what;
        Vector3 moveTo;
        const char* arena;
        float alpha;
        bool blends;
    };
    const Case cases[] = {
        {"a move of exactly 50", {50, 0, 0}, "A", 0.5f, true},
        {"a move of 50.001", {50.001f, 0, 0}, "A", 0.5f, false},
        {"another arena", {1, 0, 0}, "B", 0.5f, false},
        {"arena names compare with case", {1, 0, 0}, "a", 0.5f, false},
        {"factor 1", {1, 0, 0}, "A", 1.0f, false},
        {"factor 0", {1, 0, 0}, "A", 0.0f, true},
    };
    // Each case remembers at the origin in arena "A" and then moves; blending needs a move of at
    // most 50, the same arena compared with case, and a factor below 1, where 0 still counts.
    for (const Case& c : cases) {
        QelObject o;
        o.Arena = "A";
        o.Remember();
        o.Position = c.moveTo;
        o.Arena = c.arena;
        EXPECT_EQ(o.Blends(c.alpha), c.blends) << c.what;
    }
}

TEST(QelObject, TransformAtInterpolatesAnglesTheShortWayAndThePosition) {
    QelObject o;
    o.Arena = "A";
    o.Yaw = 350;
    o.Position = {0, 0, 0};
    o.Remember();
    o.Yaw = 10;
    o.Position = {10, 20, 0};

    // The yaw goes the short way from 350 to 10 through 360, so half way is 360 and a quarter is
    // 355, not 180 or 90.
    EXPECT_FLOAT_EQ(o.YawAt(0.5f), 360.0f);
    EXPECT_FLOAT_EQ(o.YawAt(0.25f), 355.0f);
    // At factor 1 the current yaw comes back exactly, not an unwrapped 370.
    EXPECT_EQ(o.YawAt(1.0f), 10.0f);

    Matrix4x4 at = o.TransformAt(0.5f);
    QelObjectTransformExpectNear(at.Translation(), {5, 10, 0});
    // Taking away the translation leaves the rotation alone; yaw 360 turns nothing, so +x stays
    // +x.
    QelObjectTransformExpectNear(Map({1, 0, 0}, at) - at.Translation(), {1, 0, 0});
    EXPECT_EQ(o.TransformAt(1.0f), o.Transform());

    // Pitch and roll blend the same way; the current lift is added while rolling.
    o.Remember();
    o.Pitch = 90;
    o.HeightOffset = 4;
    o.Flags |= QelObject::FlagRolling;
    o.RollingBasis = Matrix4x4::Identity();
    // While rolling with an identity basis the blended angles are ignored: the result is the
    // blended position, equal at both steps, plus the current lift of 4.
    EXPECT_EQ(o.TransformAt(0.5f), Matrix4x4::CreateTranslation(10, 20, 4));
    o.Flags &= ~QelObject::FlagRolling;
    // Not rolling, pitch blends from 0 to 90, giving 45, and yaw stays at 10.
    QelObjectTransformExpectNear(Map({1, 0, 0}, o.TransformAt(0.5f)) - o.TransformAt(0.5f).Translation(),
               Map({1, 0, 0}, QelObject::RotationOf(0, 45, 10)));
}

TEST(QelObject, RememberKeepsThePreviousStep) {
    QelObject o;
    EXPECT_FALSE(o.PreviousStep().has_value());
    o.Arena = "X";
    o.Yaw = 1;
    o.Pitch = 2;
    o.Roll = 3;
    o.AnimationTime = 4;
    o.Position = {5, 6, 7};
    o.Remember();
    // Moving after Remember must leave the stored position at (5, 6, 7).
    o.Position = {0, 0, 0};
    ASSERT_TRUE(o.PreviousStep().has_value());
    const auto& p = *o.PreviousStep();
    EXPECT_EQ(p.Arena, "X");
    EXPECT_EQ(p.Yaw, 1.0f);
    EXPECT_EQ(p.Pitch, 2.0f);
    EXPECT_EQ(p.Roll, 3.0f);
    EXPECT_EQ(p.AnimationTime, 4.0f);
    EXPECT_EQ(p.Position, Vector3(5, 6, 7));
}

TEST(QelObject, YawToLiesInZeroTo360) {
    QelObject o;
    o.Position = {10, 10, 5};
    // Straight toward -y reads 270, not -90; only the x and y difference counts, since the
    // target's lower z does not change the yaw.
    EXPECT_FLOAT_EQ(o.YawTo({10, 0, 0}), 270.0f);
    EXPECT_FLOAT_EQ(o.YawTo({20, 10, 0}), 0.0f);
    EXPECT_FLOAT_EQ(o.YawTo({10, 20, 0}), 90.0f);
    EXPECT_FLOAT_EQ(o.YawTo({0, 10, 0}), 180.0f);
    // The difference (-10, -10) points half way between 180 and 270.
    EXPECT_FLOAT_EQ(o.YawTo({0, 0, 0}), 225.0f);
    // A target a hair below the +x axis would give a small negative angle before wrapping; the
    // result must still be at least 0 and below 360.
    float tiny = o.YawTo({20, 10 - 1e-6f, 0});
    EXPECT_GE(tiny, 0.0f);
    EXPECT_LT(tiny, 360.0f);
    // A 3-4-0 difference gives 5, so DistanceTo measures in 3D.
    EXPECT_FLOAT_EQ(o.DistanceTo({13, 14, 5}), 5.0f);
}

TEST(QelObject, FootingFollowsTheSolidityFlags) {
    struct Case {
        std::int32_t flags;
        std::optional<Footing> footing;
    };
    // NotSolid in any mix and NotSolid2 without Platform give no footing; Platform alone gives
    // Platform, and with NotSolid2 it gives Floor.
    const Case cases[] = {
        {0, Footing::Wall},
        {QelObject::FlagPlatform, Footing::Platform},
        {QelObject::FlagNotSolid2 | QelObject::FlagPlatform, Footing::Floor},
        {QelObject::FlagNotSolid | QelObject::FlagPlatform, std::nullopt},
        {QelObject::FlagNotSolid | QelObject::FlagNotSolid2 | QelObject::FlagPlatform, std::nullopt},
        {QelObject::FlagNotSolid, std::nullopt},
        {QelObject::FlagNotSolid2, std::nullopt},
    };
    for (const Case& c : cases) {
        QelObject o;
        o.Flags = c.flags;
        EXPECT_EQ(o.Footing(), c.footing) << "flags " << c.flags;
    }
}

TEST(QelObject, IsASoundSourceAtItsPositionAndYaw) {
    QelObject o;
    o.Position = {1, 2, 3};
    o.Yaw = 45;
    // Read through the interface, the object reports its position and uses its yaw as the heading.
    const Qel::Game::Audio::ISoundSource& source = o;
    EXPECT_EQ(source.SoundPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(source.SoundHeading(), 45.0f);
}
