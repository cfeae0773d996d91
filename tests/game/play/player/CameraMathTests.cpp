/*
 * Checks the camera matrices by projecting points: Project multiplies by a view-projection and
 * divides by w, which gives screen x and y in -1..1 and a depth the tests expect in 0..1.
 * KeepWidth widens the field of view for windows narrower than 4:3. View and ScopeView combine a
 * look-at with a perspective projection. Both reject bad angles and distances with
 * invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "game/play/player/CameraMath.h"

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Engine::Vector4;
using Qel::Game::Player::CameraMath;

namespace {

// The point in normalised device coordinates (x, y, depth).
Vector3 Project(const Matrix4x4& viewProjection, Vector3 p) {
    Vector4 clip = Qel::Engine::Transform4(p, viewProjection);
    return {clip.X / clip.W, clip.Y / clip.W, clip.Z / clip.W};
}

// Used as a far plane to check the limits at infinite distance.
const float Infinity = std::numeric_limits<float>::infinity();

} // namespace

TEST(CameraMath, KeepWidthWidensOnlyNarrowWindows) {
    struct Case {
        float fov, aspect, expected, tolerance;
    };
    // At aspect 1 the width of a 4:3 view is kept, since 2 atan(tan(71.5 / 2) x 4 / 3) is about
    // 87.65 and 60 gives 75.18; aspects of 4:3 or wider, as well as zero or negative ones, return
    // the angle unchanged.
    const Case cases[] = {
        {71.5f, 4.0f / 3.0f, 71.5f, 0},    {71.5f, 16.0f / 9.0f, 71.5f, 0}, {71.5f, 1.0f, 87.65f, 0.01f},
        {60.0f, 1.0f, 75.18f, 0.01f},      {71.5f, 0.0f, 71.5f, 0},         {71.5f, -1.0f, 71.5f, 0},
        {71.5f, 1.3333333f, 71.5f, 0.01f}, // just below 4/3: the formula, nearly unchanged
    };
    for (const Case& c : cases) {
        float got = CameraMath::KeepWidth(c.fov, c.aspect);
        // A zero tolerance demands the input angle back bit for bit.
        if (c.tolerance == 0)
            EXPECT_EQ(got, c.expected) << c.fov << " at " << c.aspect;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance) << c.fov << " at " << c.aspect;
    }
}

TEST(CameraMath, ViewLooksAlongForwardWithTheGivenUp) {
    const Vector3 eye(100, -50, 20), forward(3, 4, 0), up(0, 0, 1);
    auto view = CameraMath::View(eye, forward, up, 71.5f, 16.0f / 9.0f, 0.5f, 20000);
    // Forward (3, 4, 0) has length 5, and the point one forward from the eye lands at the screen
    // centre.
    Vector3 centre = Project(view.ViewProjection, eye + forward);
    EXPECT_NEAR(centre.X, 0, 1e-5f);
    EXPECT_NEAR(centre.Y, 0, 1e-5f);
    EXPECT_GT(centre.Z, 0);
    EXPECT_LT(centre.Z, 1);
    // Up is up on screen, and right (forward x up) is right.
    EXPECT_GT(Project(view.ViewProjection, eye + forward + Vector3(0, 0, 1)).Y, 0.1f);
    // Forward x up = (4, -3, 0) is the camera's right; below, a tenth of forward is 0.5 away, on
    // the near plane.
    EXPECT_GT(Project(view.ViewProjection, eye + forward + Vector3(4, -3, 0)).X, 0.1f);
    // Depth 0 at the near plane along the axis.
    EXPECT_NEAR(Project(view.ViewProjection, eye + forward * (0.5f / 5)).Z, 0, 1e-4f);

    EXPECT_EQ(view.Position, eye);
    EXPECT_TRUE(view.HasCamera);
    EXPECT_EQ(view.Camera.Forward, forward); // as given, not normalised
    EXPECT_EQ(view.Camera.Up, up);
    EXPECT_EQ(view.Camera.Near, 0.5f);
    EXPECT_EQ(view.Camera.Projection,
              Matrix4x4::CreatePerspectiveFieldOfView(71.5f * 3.1415927f / 180, 16.0f / 9.0f, 0.5f, 20000));
    // The view-projection is the look-at times the projection, in that order.
    EXPECT_EQ(view.ViewProjection, Matrix4x4::CreateLookAt(eye, eye + forward, up) * view.Camera.Projection);
    EXPECT_EQ(view.ClipToDirection, view.Camera.SkyDirections());
}

TEST(CameraMath, AnInfiniteFarPlaneStaysFinite) {
    auto view = CameraMath::View({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 60, 4.0f / 3.0f, 0.5f, Infinity);
    Matrix4x4 scope = CameraMath::ScopeProjection(0.5f, 4.0f / 3.0f, 0.5f, Infinity);
    for (const Matrix4x4& p : {view.Camera.Projection, scope}) {
        // With an infinite far plane the depth terms take their limits: -1, minus the near
        // distance, and -1 for the w term.
        EXPECT_EQ(p.M33, -1.0f);
        EXPECT_EQ(p.M43, -0.5f);
        EXPECT_EQ(p.M34, -1.0f);
    }
    for (int q = 0; q < 16; ++q)
        EXPECT_TRUE(std::isfinite(view.ViewProjection[q])) << q;
    // A point a million units ahead lands just below depth 1.
    Vector3 far = Project(view.ViewProjection, {1e6f, 0, 0});
    EXPECT_GT(far.Z, 0.99f);
    EXPECT_LE(far.Z, 1.0f);
}

TEST(CameraMath, ScopeAxisPassesThroughRow279) {
    const Vector3 eye(10, 20, 30), forward(0.6f, 0.8f, 0);
    auto view = CameraMath::ScopeView(eye, forward, 1, 4.0f / 3.0f, 0.5f, 20000);
    // The scope's axis projects 0.1625 below the centre, and (1 + 0.1625) / 2 x 480 = 279 rows
    // from the top of 480.
    Vector3 onAxis = Project(view.ViewProjection, eye + forward * 1000);
    EXPECT_NEAR(onAxis.X, 0, 1e-5f);
    EXPECT_NEAR(onAxis.Y, -0.1625f, 1e-5f); // 78 of 480 rows below the centre
    EXPECT_NEAR((1 - onAxis.Y) / 2 * 480, 279, 1e-3f);
    EXPECT_GT(onAxis.Z, 0);
    EXPECT_LT(onAxis.Z, 1);
}

TEST(CameraMath, ScopeMagnifiesByTheReciprocalOfTheZoom) {
    const Vector3 eye(0, 0, 0), forward(0, 1, 0); // right of it is +x
    // Half the width in screen units is aspect x 240, which is 320 at 4:3.
    const float aspect = 4.0f / 3.0f, halfWidthUnits = aspect * 240;
    struct Case {
        float zoom, unitsRight;
    };
    for (Case c : {Case{1, 1}, Case{0.25f, 4}, Case{0.5f, 2}}) {
        auto view = CameraMath::ScopeView(eye, forward, c.zoom, aspect, 0.5f, 20000);
        // A point 1 unit right and 384 ahead appears 1 / zoom units right, so a zoom of 0.25 gives
        // 4 and a zoom of 0.5 gives 2.
        Vector3 p = Project(view.ViewProjection, {1, 384, 0});
        EXPECT_NEAR(p.X * halfWidthUnits, c.unitsRight, 1e-3f) << "zoom " << c.zoom;
    }
}

TEST(CameraMath, ScopeViewStoresAnUpSquareToForward) {
    const Vector3 forward(2, 1, -1.5f);
    auto view = CameraMath::ScopeView({5, 5, 5}, forward, 0.5f, 16.0f / 9.0f, 0.5f, 20000);
    Vector3 up = view.Camera.Up;
    // The stored up is unit length and square to forward, leans toward +z and keeps the camera's
    // right level, so the scope never rolls.
    EXPECT_NEAR(up.Length(), 1, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(up, forward), 0, 1e-5f);
    EXPECT_GT(up.Z, 0);                                                          // leans toward world z
    EXPECT_NEAR(Vector3::Dot(Vector3::Cross(forward, up), {0, 0, 1}), 0, 1e-5f); // never rolls
    EXPECT_EQ(view.Camera.Forward, forward);
    EXPECT_EQ(view.Camera.Projection, CameraMath::ScopeProjection(0.5f, 16.0f / 9.0f, 0.5f, 20000));
    EXPECT_EQ(view.ClipToDirection, view.Camera.SkyDirections());
    EXPECT_TRUE(view.HasCamera);
    EXPECT_EQ(view.Camera.Near, 0.5f);
}

TEST(CameraMath, MisuseIsAnArgumentErrorNamingTheQuantity) {
    struct Case {
        const char* what;
        float fov, nearPlane, farPlane;
        const char* named;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A field of view must lie strictly between 0 and 180 and not be NaN; near must be positive
    // and below far, and a near equal to or beyond far is reported as a near error.
    const Case cases[] = {
        {"fov 0", 0, 0.5f, 100, "field of view"},
        {"fov 180", 180, 0.5f, 100, "field of view"},
        {"fov negative", -10, 0.5f, 100, "field of view"},
        {"fov NaN", nan, 0.5f, 100, "field of view"},
        {"near 0", 60, 0, 100, "near"},
        {"near negative", 60, -1, 100, "near"},
        {"far 0", 60, 0.5f, 0, "far"},
        {"near equal to far", 60, 5, 5, "near"},
        {"near beyond far", 60, 50, 5, "near"},
    };
    for (const Case& c : cases) {
        try {
            CameraMath::View({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, c.fov, 1, c.nearPlane, c.farPlane);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
        }
        // ScopeProjection takes a zoom instead of a field of view, so only the distance cases are
        // repeated for it.
        if (std::string(c.named) == "field of view") continue;
        // The scope checks its distances alike.
        try {
            CameraMath::ScopeProjection(1, 1, c.nearPlane, c.farPlane);
            ADD_FAILURE() << c.what << ": no scope error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // 179 degrees with an infinite far plane is still accepted.
    EXPECT_NO_THROW(CameraMath::View({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 179, 1, 0.5f, Infinity));
}
