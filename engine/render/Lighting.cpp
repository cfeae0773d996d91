/*
 * Gives the lighting enums and the Lighting struct their text forms, and builds the sun's shadow
 * matrix. That matrix is a light-space view built from the sun direction, followed by an
 * orthographic box around the centre. The box is halfSize wide on each side of the centre and is
 * moved only by whole shadow-map texels.
 */
#include "engine/render/Lighting.h"

#include <cmath>

#include "engine/core/Format.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SunShadow.h"

namespace Qel::Engine::Render {

std::string ToString(Shadows v) {
    switch (v) {
    case Shadows::Off: return "Off";
    case Shadows::On: return "On";
    }
    // A value outside the named enumerators falls through to its number, so
    // static_cast<Shadows>(2) prints "2".
    return Cat(static_cast<int>(v));
}

std::string ToString(EffectQuality v) {
    switch (v) {
    case EffectQuality::Full: return "Full";
    case EffectQuality::Mobile: return "Mobile";
    }
    return Cat(static_cast<int>(v));
}

std::string Lighting::ToString() const {
    return Cat("Lighting { SunDirection = ", Render::ToString(SunDirection), ", Sun = ", Render::ToString(Sun),
               ", Sky = ", Render::ToString(Sky), ", Ground = ", Render::ToString(Ground), ", Exposure = ", Exposure,
               ", Shadows = ", Render::ToString(Shadows), ", ShadowDistance = ", ShadowDistance, ", Glow = ", Glow,
               ", HazeColour = ", Render::ToString(HazeColour), ", HazeDensity = ", HazeDensity, " }");
}

Matrix4x4 SunShadow::Matrix(Vector3 sunDirection, Vector3 centre, float halfSize, int mapSide) {
    const Vector3 d = Vector3::Normalize(sunDirection);
    // For near-vertical sunlight, crossing with Z would give an almost zero vector, so Y serves as
    // the up vector instead.
    const Vector3 up = std::fabs(d.Z) > 0.99f ? Vector3{0, 1, 0} : Vector3{0, 0, 1};
    const Vector3 z = -d;
    const Vector3 x = Vector3::Normalize(Vector3::Cross(up, z));
    const Vector3 y = Vector3::Cross(z, x);
    Matrix4x4 v;
    v.M11 = x.X; v.M12 = y.X; v.M13 = z.X; v.M14 = 0;
    v.M21 = x.Y; v.M22 = y.Y; v.M23 = z.Y; v.M24 = 0;
    v.M31 = x.Z; v.M32 = y.Z; v.M33 = z.Z; v.M34 = 0;
    v.M41 = 0; v.M42 = 0; v.M43 = 0; v.M44 = 1;

    const Vector3 c = Transform(centre, v);
    // s is one shadow-map texel in world units: halfSize 50 on a 1024 map gives 100 / 1024 ≈
    // 0.098.
    const float s = 2 * halfSize / static_cast<float>(mapSide);
    // nearbyint rounds halves to even in the default rounding mode.
    const float x0 = std::nearbyint(c.X / s) * s;
    const float y0 = std::nearbyint(c.Y / s) * s;

    // Because x0 and y0 are whole multiples of s, the box edges move in whole texels as the centre
    // moves, and the map's texel grid stays put.
    const float left = x0 - halfSize, right = x0 + halfSize;
    const float bottom = y0 - halfSize, top = y0 + halfSize;
    // The depth range reaches 4000 units either side of the centre along the light. With the
    // projection below, view z = c.Z lands at depth 0.5, near at 0 and far at 1.
    const float nearPlane = -c.Z - 4000, farPlane = -c.Z + 4000;
    Matrix4x4 o;
    o.M11 = 2 / (right - left);
    o.M22 = 2 / (top - bottom);
    o.M33 = 1 / (nearPlane - farPlane);
    // These offsets send x0 and y0 to clip 0, so left and right land at -1 and 1.
    o.M41 = (left + right) / (left - right);
    o.M42 = (top + bottom) / (bottom - top);
    o.M43 = nearPlane / (nearPlane - farPlane);
    o.M44 = 1;
    // Row-vector order: a point goes into light space by v, then is projected by o.
    return v * o;
}

} // namespace Qel::Engine::Render
