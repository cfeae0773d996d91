/*
 * Tests CutsceneCamera, which turns a ScriptRuntime's cutscene eye, yaw, pitch and tick into a
 * camera pose. Each Update takes one sample. Samples from consecutive ticks form a Previous and
 * Current pair that Blend interpolates, with angles taken the short way round. When IsCut judges
 * the change too large, the new shot shows at once instead. CutsceneCameraSamples owns a started
 * PlayRuntime and feeds it samples tick by tick.
 */
#include "game/play/CutsceneCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"

using namespace Qel;
using Engine::Vector3;
using Game::Play::CutsceneCamera;
using Game::Scripts::ScriptRuntime;
using CameraShot = CutsceneCamera::Shot;

namespace {

// A runtime in a cutscene whose samples a test sets tick by tick.
struct CutsceneCameraSamples {
    // level is declared before r so that the runtime exists when r binds to the one Start returns.
    std::unique_ptr<Tests::PlayRuntime> level = std::make_unique<Tests::PlayRuntime>();
    ScriptRuntime& r = level->Start();
    CutsceneCamera camera;

    // A nonzero cutscene kind; Active also needs a nonzero eye.
    CutsceneCameraSamples() { r.CutsceneKind = 52; }
    void Sample(std::int32_t tick, Vector3 eye, float yaw, float pitch = 0) {
        r.TickCount = tick;
        r.CutsceneEye = eye;
        r.CutsceneCameraYaw = yaw;
        r.CutsceneCameraPitch = pitch;
        camera.Update(r);
    }
};

void CutsceneCameraExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.X, b.X, 1e-4f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-4f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-4f) << what;
}

// Checks all sixteen entries, so that a vertical view can be shown to yield no NaN or infinite
// entry.
bool Finite(const Engine::Matrix4x4& m) {
    for (float v : {m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24, m.M31, m.M32, m.M33, m.M34, m.M41, m.M42,
                    m.M43, m.M44})
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

TEST(CutsceneCamera, ActiveWhileACutsceneShowsItsEye) {
    CutsceneCameraSamples s;
    s.r.CutsceneEye = {};
    // An all-zero eye means no cutscene camera even with a kind set, and kind 0 turns it off even
    // with an eye.
    EXPECT_FALSE(CutsceneCamera::Active(s.r));
    s.r.CutsceneEye = {0, 0, 1};
    EXPECT_TRUE(CutsceneCamera::Active(s.r));
    s.r.CutsceneKind = 0;
    EXPECT_FALSE(CutsceneCamera::Active(s.r));
}

TEST(CutsceneCamera, ForwardOfTheScriptsYawAndPitch) {
    // Yaw turns from +y towards +x and positive pitch tilts down, so yaw 180 with pitch -30 gives
    // (0, -cos 30, sin 30).
    CutsceneCameraExpectNear(CutsceneCamera::ForwardOf(0, 0), {0, 1, 0}, "yaw 0");
    CutsceneCameraExpectNear(CutsceneCamera::ForwardOf(90, 0), {1, 0, 0}, "yaw 90");
    CutsceneCameraExpectNear(CutsceneCamera::ForwardOf(0, 90), {0, 0, -1}, "pitch 90 looks down");
    CutsceneCameraExpectNear(CutsceneCamera::ForwardOf(180, -30), {0, -std::sqrt(3.0f) / 2, 0.5f}, "yaw 180, pitch -30");
}

TEST(CutsceneCamera, IsCutPastFiftyUnitsOrFortyFiveDegrees) {
    struct Case {
        const char* name;
        CameraShot b;
        bool cut;
    };
    const CameraShot a{{0, 0, 0}, 10, 5};
    const Case cases[] = {
        {"the same", a, false},
        {"50 units away", {{30, 40, 0}, 10, 5}, false},
        {"50.1 units away", {{50.1f, 0, 0}, 10, 5}, true},
        {"yaw turned by 45", {{0, 0, 0}, 55, 5}, false},
        {"yaw turned by 46", {{0, 0, 0}, -36, 5}, true},
        {"yaw across 360", {{0, 0, 0}, 350, 5}, false},
        {"pitch turned by 46", {{0, 0, 0}, 10, 51}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(CutsceneCamera::IsCut(a, c.b), c.cut) << c.name;
}

TEST(CutsceneCamera, ShotsGlideUnlessTheyCut) {
    struct Case {
        const char* name;
        Vector3 second;
        Vector3 halfway;
    };
    const Case cases[] = {
        {"a 40-unit move glides", {140, 0, 0}, {120, 0, 0}},
        {"a 60-unit move shows at once", {160, 0, 0}, {160, 0, 0}},
    };
    for (const Case& c : cases) {
        CutsceneCameraSamples s;
        // Blend(0.5) from 100 to 140 gives 120, while the 60-unit move is a cut and stays at 160.
        s.Sample(10, {100, 0, 0}, 0);
        s.Sample(11, c.second, 0);
        EXPECT_EQ(s.camera.Position, c.second) << c.name; // the latest sample without a blend
        s.camera.Blend(0.5f);
        CutsceneCameraExpectNear(s.camera.Position, c.halfway, c.name);
        s.camera.Blend(1.0f);
        EXPECT_EQ(s.camera.Position, c.second) << c.name;
    }
}

TEST(CutsceneCamera, AnglesBlendTheShorterWayRound) {
    CutsceneCameraSamples s;
    // 170 to -170 is 20 degrees across 180, not 340 the long way, so halfway is yaw 180.
    s.Sample(0, {1, 1, 1}, 170);
    s.Sample(1, {1, 1, 1}, -170);
    EXPECT_FALSE(CutsceneCamera::IsCut(*s.camera.Previous, s.camera.Current));
    s.camera.Blend(0.5f);
    CutsceneCameraExpectNear(s.camera.Forward, CutsceneCamera::ForwardOf(180, 0), "yaw 180");
    CutsceneCameraExpectNear(s.camera.Forward, {0, -1, 0}, "looking along -y");
}

TEST(CutsceneCamera, SamplesOfATickAndAfterAGap) {
    CutsceneCameraSamples s;
    s.Sample(3, {100, 0, 0}, 0);
    ASSERT_TRUE(s.camera.Previous);
    // The first sample has nothing before it, so Previous is a copy of Current and a blend shows
    // it unmoved.
    EXPECT_EQ(*s.camera.Previous, s.camera.Current); // nothing before it to blend from
    s.Sample(4, {120, 0, 0}, 0);
    EXPECT_EQ(s.camera.Previous->Position, (Vector3{100, 0, 0}));
    // A second step in the same tick shows the sample and keeps the pair.
    s.Sample(4, {130, 0, 0}, 0);
    EXPECT_EQ(s.camera.Position, (Vector3{130, 0, 0}));
    EXPECT_EQ(s.camera.Current.Position, (Vector3{120, 0, 0}));
    EXPECT_EQ(s.camera.LastTick, 4);
    // After a gap of ticks the new shot is both.
    s.Sample(6, {110, 0, 0}, 0);
    EXPECT_EQ(s.camera.Previous->Position, (Vector3{110, 0, 0}));
    s.camera.Blend(0.5f);
    // Previous and Current are both 110, so halfway is 110 too.
    EXPECT_EQ(s.camera.Position, (Vector3{110, 0, 0}));
}

TEST(CutsceneCamera, AVerticalForwardKeepsTheRightAxisAndGivesAFiniteView) {
    CutsceneCameraSamples s;
    // Yaw 90 with a slight pitch gives the right axis (0, -1, 0).
    s.Sample(0, {5, 5, 5}, 90, 20);
    const Vector3 right = s.camera.Right;
    CutsceneCameraExpectNear(right, {0, -1, 0}, "the right axis of yaw 90");
    for (float pitch : {90.0f, -90.0f}) {
        // Each pitch starts from a copy so both see the same earlier right axis. At ±90 the
        // forward is vertical, and the right axis is kept from before rather than derived from it.
        CutsceneCamera camera = s.camera;
        s.r.CutsceneCameraPitch = pitch;
        camera.Update(s.r);
        EXPECT_NEAR(std::fabs(camera.Forward.Z), 1, 1e-6f) << pitch;
        EXPECT_EQ(camera.Right, right) << pitch;
        for (const Vector3& v : {camera.Right, camera.Up, camera.Forward}) {
            EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z)) << pitch;
        }
        // Up stays a unit vector at right angles to forward, and the view-projection has no NaN or
        // infinite entry.
        EXPECT_NEAR(camera.Up.Length(), 1, 1e-5f) << pitch;
        EXPECT_NEAR(Vector3::Dot(camera.Up, camera.Forward), 0, 1e-5f) << pitch;
        EXPECT_TRUE(Finite(camera.View(16.0f / 9.0f).ViewProjection)) << pitch;
    }
}
