#pragma once
// The renderer's value types that the world and the game build without touching the GPU:
// the vertex layout, the draw enums, Material, DrawCommand and the frame's View.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "engine/core/Records.h"

namespace Qel::Engine::Render {

// The one vertex layout of every mesh (24 bytes; vertex buffer slot 0 of every mesh pipeline).
struct Vertex {
    Vector3 Position;   // world units, or canvas units on the canvas
    Vector2 TexCoord;
    std::uint32_t Colour = 0; // bytes R, G, B, A in memory order; 0xFFFFFFFF is opaque white

    bool operator==(const Vertex&) const = default;
};
static_assert(sizeof(Vertex) == 24 && offsetof(Vertex, TexCoord) == 12 && offsetof(Vertex, Colour) == 20);

// The draw order within a scene.
enum class Pass : int { Solid = 0, DoubleSided = 1, Mirror = 2, Blended = 3, OnTop = 4, Overlay = 5 };
enum class Shading : int { Original = 0, Lit = 1, Sprite = 2 };
enum class Blend : int { Alpha = 0, Add = 1 };
enum class Primitive : int { Triangles = 0, Lines = 1 };
// Viewport depth 0 to 0.5 (Front) or 0.5 to 1 (Back).
enum class DepthBand : int { Front = 0, Back = 1 };
// What lies behind the scene: cleared then the sky, cleared only, or the previous content.
enum class Backdrop : int { Sky = 0, Clear = 1, Keep = 2 };
enum class AntiAliasing : int { Off = 0, X2 = 1, X4 = 2 };

std::string ToString(Pass v);
std::string ToString(Shading v);
std::string ToString(Blend v);
std::string ToString(Primitive v);
std::string ToString(DepthBand v);
std::string ToString(Backdrop v);
std::string ToString(AntiAliasing v);
// "<x, y, z, w>" and the matrix as rows "{ {M11:a M12:b ...} ... }".
std::string ToString(const Vector3& v);
std::string ToString(const Vector4& v);
std::string ToString(const Matrix4x4& m);

// How a draw is shaded and ordered. Compared by value (NaN equals NaN, +0 equals -0) and
// used as a dictionary key.
struct Material {
    int Texture = -1; // index texture handle, -1 for a flat colour
    int Palette = -1; // palette texture handle, -1 for none
    Vector4 Colour{1, 1, 1, 1};
    int FrameCount = 1;
    Render::Pass Pass = Render::Pass::Solid;
    float RowShift = 0;
    Render::Shading Shading = Render::Shading::Original;
    Render::Blend Blend = Render::Blend::Alpha;
    int DepthLayer = 0;

    bool operator==(const Material& o) const {
        return Texture == o.Texture && Palette == o.Palette && Colour == o.Colour && FrameCount == o.FrameCount &&
               Pass == o.Pass && FloatEq(RowShift, o.RowShift) && Shading == o.Shading && Blend == o.Blend &&
               DepthLayer == o.DepthLayer;
    }
    std::size_t Hash() const {
        return HashAll(Texture, Palette, Colour.X, Colour.Y, Colour.Z, Colour.W, FrameCount, static_cast<int>(Pass),
                       RowShift, static_cast<int>(Shading), static_cast<int>(Blend), DepthLayer);
    }
    std::string ToString() const;

    // The material of a mirror surface with the given row shift.
    static Material Mirror(float rowShift) {
        Material m;
        m.Pass = Render::Pass::Mirror;
        m.RowShift = rowShift;
        return m;
    }
};

// One queued draw.
struct DrawCommand {
    int Mesh = 0;
    int First = 0;
    int Count = 0;
    Render::Material Material;
    int Frame = 0;
    Matrix4x4 World; // object to world; straight to clip space for Overlay draws
    Render::Primitive Primitive = Render::Primitive::Triangles;
    int Band = static_cast<int>(DepthBand::Front);

    bool operator==(const DrawCommand&) const = default;
    std::string ToString() const;
};

// A rectangle in canvas units (x, y at the top left, y growing downward).
struct CanvasRect {
    float X = 0, Y = 0, Width = 0, Height = 0;

    bool operator==(const CanvasRect& o) const {
        return FloatEq(X, o.X) && FloatEq(Y, o.Y) && FloatEq(Width, o.Width) && FloatEq(Height, o.Height);
    }
};

// The camera record of a view (the sky reads it).
struct ViewCamera {
    Vector3 Forward;
    Vector3 Up;
    Matrix4x4 Projection;
    float Near = 0;

    // The clip-to-direction matrix of the camera: the clip point (x, y), as the row (x, y, 1, 1),
    // times it gives the world direction that the projection maps there (Panorama.cpp).
    Matrix4x4 SkyDirections() const;

    bool operator==(const ViewCamera&) const = default;
};

// The camera of a frame, passed by value to Present.
struct View {
    Matrix4x4 ViewProjection;  // world to clip
    Matrix4x4 ClipToDirection; // clip to a world direction, ignoring the position
    Vector3 Position;
    bool HasCamera = false;
    ViewCamera Camera;

    // The view of one eye of a stereo pair (Stereo.cpp): eye sign -1 left, +1 right; the eye moves
    // sideways by half the separation and looks parallel, with the plane of zero parallax at the
    // convergence distance (none when it is 0 or less). Unchanged for sign 0 or without a camera.
    View Eye(int eyeSign, float separation, float convergence) const;

    bool operator==(const View&) const = default;
};

// What the last presented frame cost.
struct RenderStats {
    int DrawCalls = 0;
    int Triangles = 0;
    float GpuWait = 0; // milliseconds spent waiting for the GPU

    bool operator==(const RenderStats&) const = default;
};

} // namespace Qel::Engine::Render

template <> struct std::hash<Qel::Engine::Render::Material> {
    std::size_t operator()(const Qel::Engine::Render::Material& m) const noexcept { return m.Hash(); }
};
