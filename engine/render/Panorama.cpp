/*
 * Turns the panorama settings into text and builds the sky's clip-to-direction matrix from a
 * camera's forward and up vectors and its projection.
 */
#include "engine/render/Panorama.h"

#include "engine/core/Format.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {

std::string ToString(Sampling v) {
    switch (v) {
    case Sampling::Nearest: return "Nearest";
    case Sampling::Linear: return "Linear";
    }
    return std::to_string(static_cast<int>(v));
}

std::string Panorama::ToString() const {
    return Cat("Panorama { Sky = ", Sky, ", MirrorSky = ", MirrorSky, ", Palette = ", Palette,
               ", WrapWidth = ", WrapWidth, ", HorizonRow = ", HorizonRow, ", Offset = ", Offset,
               ", Height = ", Height, ", TopColour = ", TopColour, ", BottomColour = ", BottomColour,
               ", Sampling = ", Render::ToString(Sampling), " }");
}

Matrix4x4 ViewCamera::SkyDirections() const {
    const Vector3 f = Vector3::Normalize(Forward);
    const Vector3 r = Vector3::Normalize(Vector3::Cross(f, Up));
    const Vector3 u = Vector3::Cross(r, f);
    // r and u complete f to an orthonormal basis; dividing by M11 and M22 undoes the projection's
    // scale, and the M31 and M32 terms undo an off-centre projection, so with M11 = 2 and M31 =
    // M32 = 0 the clip point (1, 0) maps to f + r/2, which is left unnormalised.
    const float m11 = Projection.M11, m22 = Projection.M22, m31 = Projection.M31, m32 = Projection.M32;
    const Vector3 x = r / m11, y = u / m22;
    const Vector3 z = f + r * (m31 / m11) + u * (m32 / m22);
    return {x.X, x.Y, x.Z, 0, y.X, y.Y, y.Z, 0, z.X, z.Y, z.Z, 0, 0, 0, 0, 1};
}

} // namespace Qel::Engine::Render
