// Stereo modes: the option parser with its aliases, the composite layouts, swaps and eye aspects;
// the views of the two eyes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Stereo.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

// A camera at `position` looking along `forward` (z up), 60 degrees high, 16:9.
View CameraView(Vector3 position, Vector3 forward) {
    View v;
    v.HasCamera = true;
    v.Position = position;
    v.Camera.Forward = Vector3::Normalize(forward);
    v.Camera.Up = {0, 0, 1};
    v.Camera.Near = 0.5f;
    v.Camera.Projection = Matrix4x4::CreatePerspectiveFieldOfView(60 * Pi / 180, 16.0f / 9.0f, 0.5f, 1000);
    v.ViewProjection = Matrix4x4::CreateLookAt(position, position + v.Camera.Forward, v.Camera.Up) *
                       v.Camera.Projection;
    // ClipToDirection inverts a look-at from the origin rather than from position, so it turns a
    // clip point into a direction relative to the camera instead of a world point; the
    // eye-direction test below depends on this difference from ViewProjection.
    Matrix4x4::Invert(Matrix4x4::CreateLookAt({}, v.Camera.Forward, v.Camera.Up) * v.Camera.Projection,
                      v.ClipToDirection);
    return v;
}

// The clip x / w and y / w of a world point.
Vector2 Ndc(const View& v, Vector3 p) {
    // Dividing x and y by W is the perspective divide, which gives normalised device coordinates
    // in which the two eyes' images can be compared.
    const Vector4 c = Transform4(p, v.ViewProjection);
    return {c.X / c.W, c.Y / c.W};
}

// Compares all sixteen elements one by one and reports the failing index, since a matrix-wide
// equality would not show which element drifted.
void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// Leading and trailing blanks are trimmed and inner spaces and underscores dropped before the
// case-blind match, so "  side by_Side\t" becomes "sidebyside"; inner tabs and hyphens stay, which
// is why "side\tby\tside" and "side-by-side" are refused.
TEST(StereoModes, TryParseAcceptsEveryAliasWhateverItsCaseBlanksAndUnderscores) {
    struct Case {
        std::string_view Text;
        std::optional<Stereo> Mode;
    };
    const Case cases[] = {
        {"off", Stereo::Off},
        {"OFF", Stereo::Off},
        {"sbs", Stereo::Sbs},
        {"Side By Side", Stereo::Sbs},
        {"SIDE_BY_SIDE", Stereo::Sbs},
        {"  side by_Side\t", Stereo::Sbs},
        {"sbs_full", Stereo::SbsFull},
        {"Side by side full", Stereo::SbsFull},
        {"cross", Stereo::CrossView},
        {"Cross View", Stereo::CrossView},
        {"int", Stereo::Interlaced},
        {"Interlaced", Stereo::Interlaced},
        {"intr", Stereo::InterlacedReversed},
        {"interlaced reverse", Stereo::InterlacedReversed},
        {"Interlaced_Reversed", Stereo::InterlacedReversed},
        {"tab", Stereo::Tab},
        {"Top and Bottom", Stereo::Tab},
        {"over under", Stereo::Tab},
        {"TABR", Stereo::TabReversed},
        {"tab reversed", Stereo::TabReversed},
        {"top_and_bottom_reverse", Stereo::TabReversed},
        {"topandbottomreversed", Stereo::TabReversed},
        {"OverUnderReversed", Stereo::TabReversed},
        {"VR", Stereo::Vr},
        {"vr viewer", Stereo::Vr},
        {"VR viewer (phone)", std::nullopt}, // the display name is not an alias: brackets stay
        {"vr_viewer_phone", Stereo::Vr},
        // Hyphens and other separators are not removed.
        {"side-by-side", std::nullopt},
        {"Side-By-Side", std::nullopt},
        {"side\tby\tside", std::nullopt},
        {"over-under", std::nullopt},
        // Near misses and nothing at all.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"on", std::nullopt},
        {"sbsf", std::nullopt},
        {"crossviewed", std::nullopt},
        {"overunderreverse", std::nullopt},
        {"anaglyph", std::nullopt},
    };
    // SCOPED_TRACE tags each failure with the text being parsed, so a failing alias is named in
    // the output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StereoModes::TryParse(c.Text), c.Mode);
    }
}

// Each row gives a mode's display name, the layout it composites with (none for Off), whether the
// eyes are swapped, and whether each eye gets half the target's aspect.
TEST(StereoModes, EveryModeHasItsNameLayoutSwapAndEyeAspect) {
    struct Case {
        Stereo Mode;
        std::string_view Name;
        std::optional<int> Layout;
        bool Swapped;
        bool HalfAspect;
    };
    const Case cases[] = {
        {Stereo::Off, "Off", std::nullopt, false, false},
        {Stereo::Sbs, "Side by side (half)", StereoModes::SideBySide, false, false},
        {Stereo::SbsFull, "Side by side (full)", StereoModes::SideBySide, false, true},
        {Stereo::CrossView, "Cross view", StereoModes::SideBySide, true, true},
        {Stereo::Interlaced, "Interlaced", StereoModes::InterlacedRows, false, false},
        {Stereo::InterlacedReversed, "Interlaced reverse", StereoModes::InterlacedRows, true, false},
        {Stereo::Tab, "Top and bottom", StereoModes::TopAndBottom, false, false},
        {Stereo::TabReversed, "Top and bottom rev.", StereoModes::TopAndBottom, true, false},
        {Stereo::Vr, "VR viewer (phone)", StereoModes::PhoneViewer, false, true},
    };
    // Names is indexed by the enum value, so it must hold exactly one entry per mode in enum
    // order.
    ASSERT_EQ(StereoModes::Names.size(), std::size(cases));
    // A 1920 x 1080 target has aspect 1.7778; a halved eye aspect is 0.8889.
    const float aspect = 1920.0f / 1080.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(StereoModes::Names[static_cast<std::size_t>(c.Mode)], c.Name);
        EXPECT_EQ(StereoModes::Name(c.Mode), c.Name);
        EXPECT_EQ(StereoModes::Layout(c.Mode), c.Layout);
        EXPECT_EQ(StereoModes::Swapped(c.Mode), c.Swapped);
        // Only SbsFull, CrossView and Vr halve the aspect; Sbs keeps the full aspect even though
        // each eye takes half the width.
        EXPECT_FLOAT_EQ(StereoModes::EyeAspect(c.Mode, aspect), c.HalfAspect ? aspect / 2 : aspect);
    }
    // Values outside the enum, above the last mode or negative, give an empty name instead of
    // indexing past Names.
    EXPECT_EQ(StereoModes::Name(static_cast<Stereo>(9)), "");
    EXPECT_EQ(StereoModes::Name(static_cast<Stereo>(-1)), "");
}

TEST(StereoModes, EyeAspectOfAFullHdTarget) {
    // Worked numbers: 1920 / 1080 / 2 = 0.888889 for the full-width side by side, and the
    // half-width mode keeps 1.777778.
    EXPECT_NEAR(StereoModes::EyeAspect(Stereo::SbsFull, 1920.0f / 1080.0f), 0.888889f, 1e-5f);
    EXPECT_NEAR(StereoModes::EyeAspect(Stereo::Sbs, 1920.0f / 1080.0f), 1.777778f, 1e-5f);
}

TEST(View, EyesAgreeOnEveryPointOfTheConvergencePlane) {
    // The forward vector is tilted upwards and is normalised inside CameraView, so the test also
    // covers a camera that is not level.
    const View view = CameraView({10, 20, 5}, {std::cos(0.5f), std::sin(0.5f), 0.2f});
    const float separation = 0.25f, convergence = 10;
    const View left = view.Eye(-1, separation, convergence);
    const View right = view.Eye(+1, separation, convergence);
    const Vector3 f = view.Camera.Forward;
    // r is the right-hand vector and u the true up, perpendicular to both f and r; offsets built
    // from them stay in the plane perpendicular to f.
    const Vector3 r = Vector3::Normalize(Vector3::Cross(f, view.Camera.Up));
    const Vector3 u = Vector3::Cross(r, f);
    // Straight ahead at the convergence distance, and other points of that plane.
    for (const Vector3 offset : {Vector3{}, r * 2.0f + u * 1.0f, r * -3.0f - u * 0.5f}) {
        const Vector3 p = view.Position + f * convergence + offset;
        EXPECT_NEAR(Ndc(left, p).X, Ndc(right, p).X, 1e-5f);
        EXPECT_NEAR(Ndc(left, p).Y, Ndc(right, p).Y, 1e-5f);
        // Besides agreeing with each other, the eyes map convergence-plane points where the
        // centred camera does, so the projection shift exactly cancels the eye offset at that
        // distance.
        EXPECT_NEAR(Ndc(left, p).X, Ndc(view, p).X, 1e-5f);
    }
    // Nearer points are seen further left by the right eye (crossed), farther ones further right.
    const Vector3 nearPoint = view.Position + f * (convergence / 3);
    // Points at a third and at three times the convergence distance; the 0.01 margin makes sure
    // the disparity is real and not rounding.
    const Vector3 farPoint = view.Position + f * (convergence * 3);
    EXPECT_LT(Ndc(right, nearPoint).X, Ndc(left, nearPoint).X - 0.01f);
    EXPECT_GT(Ndc(right, farPoint).X, Ndc(left, farPoint).X + 0.01f);
}

TEST(View, EyesSitHalfTheSeparationToEitherSideAndKeepTheCamera) {
    // Facing +x with z up, the right hand points to -y.
    const View view = CameraView({1, 2, 3}, {1, 0, 0});
    const View left = view.Eye(-1, 0.5f, 10);
    const View right = view.Eye(+1, 0.5f, 10);
    EXPECT_NEAR(Vector3::Distance(left.Position, {1, 2.25f, 3}), 0, 1e-6f);
    EXPECT_NEAR(Vector3::Distance(right.Position, {1, 1.75f, 3}), 0, 1e-6f);
    for (const View* eye : {&left, &right}) {
        EXPECT_TRUE(eye->HasCamera);
        // The camera record, projection included, is unchanged; the eye's shift lives only in its
        // ViewProjection and ClipToDirection.
        EXPECT_EQ(eye->Camera, view.Camera); // the unshifted projection
    }
}

// Each eye's ClipToDirection must undo that eye's own shifted projection, not the camera's, or sky
// and ray lookups would point the wrong way.
TEST(View, EyeDirectionsPointFromTheEyeThroughItsClipPoints) {
    const View view = CameraView({-4, 7, 2}, {0.3f, -1, -0.1f});
    for (int sign : {-1, +1}) {
        SCOPED_TRACE(sign);
        const View eye = view.Eye(sign, 0.4f, 6);
        for (const Vector3 p : {Vector3{-3.9f, 1, 1.5f}, Vector3{-2, 3, 3}, Vector3{-6, -20, 0}}) {
            const Vector2 ndc = Ndc(eye, p);
            // The clip point is taken on the far plane (z = 1, w = 1); after the divide by W and
            // normalising, only its direction from the eye matters.
            const Vector4 h = Transform(Vector4{ndc.X, ndc.Y, 1, 1}, eye.ClipToDirection);
            const Vector3 direction = Vector3::Normalize(Vector3{h.X, h.Y, h.Z} / h.W);
            EXPECT_NEAR(Vector3::Distance(direction, Vector3::Normalize(p - eye.Position)), 0, 1e-4f);
        }
    }
}

TEST(View, NoSeparationNoConvergenceNoEyeOrNoCameraChangeLittle) {
    const View view = CameraView({10, 20, 5}, {1, 1, 0});
    // Without separation both eyes see what the camera sees.
    const View left = view.Eye(-1, 0, 10);
    const View right = view.Eye(+1, 0, 10);
    ExpectNear(left.ViewProjection, right.ViewProjection, 1e-6f);
    // Comparing with the camera itself is given a looser tolerance than comparing the two eyes
    // with each other.
    ExpectNear(left.ViewProjection, view.ViewProjection, 1e-5f);
    EXPECT_EQ(left.Position, view.Position);
    // Without convergence the projection is not shifted: the eyes' directions are the camera's.
    for (float convergence : {0.0f, -5.0f})
        for (int sign : {-1, +1}) {
            const View eye = view.Eye(sign, 0.25f, convergence);
            ExpectNear(eye.ClipToDirection, view.ClipToDirection, 1e-5f);
            // A world point is first moved by view.Position - eye.Position and then projected with
            // the camera's matrix, which equals viewing from the eye with an unshifted projection.
            ExpectNear(eye.ViewProjection,
                       Matrix4x4::CreateTranslation(view.Position - eye.Position) * view.ViewProjection, 1e-5f);
        }
    // Sign 0 and a view without a camera come back as they are.
    EXPECT_EQ(view.Eye(0, 0.25f, 10), view);
    View flat = view;
    flat.HasCamera = false;
    EXPECT_EQ(flat.Eye(-1, 0.25f, 10), flat);
    EXPECT_EQ(flat.Eye(+1, 0.25f, 10), flat);
}

} // namespace
