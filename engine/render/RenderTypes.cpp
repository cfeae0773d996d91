/*
 * Turns the renderer's enums, vectors, matrices, materials and draw commands into text. Each
 * record prints its fields in declaration order and nests the text of its parts.
 */
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {

std::string ToString(Pass v) {
    switch (v) {
    case Pass::Solid: return "Solid";
    case Pass::DoubleSided: return "DoubleSided";
    case Pass::Mirror: return "Mirror";
    case Pass::Blended: return "Blended";
    case Pass::OnTop: return "OnTop";
    case Pass::Overlay: return "Overlay";
    }
    // Each enum printer falls back to the bare number for a value outside its named cases, so a
    // Pass cast from 9 prints "9" rather than nothing.
    return std::to_string(static_cast<int>(v));
}

std::string ToString(Shading v) {
    switch (v) {
    case Shading::Original: return "Original";
    case Shading::Lit: return "Lit";
    case Shading::Sprite: return "Sprite";
    }
    return std::to_string(static_cast<int>(v));
}

std::string ToString(Blend v) {
    switch (v) {
    case Blend::Alpha: return "Alpha";
    case Blend::Add: return "Add";
    }
    return std::to_string(static_cast<int>(v));
}

std::string ToString(Primitive v) {
    switch (v) {
    case Primitive::Triangles: return "Triangles";
    case Primitive::Lines: return "Lines";
    }
    return std::to_string(static_cast<int>(v));
}

std::string ToString(DepthBand v) {
    switch (v) {
    case DepthBand::Front: return "Front";
    case DepthBand::Back: return "Back";
    }
    return std::to_string(static_cast<int>(v));
}

std::string ToString(Backdrop v) {
    switch (v) {
    case Backdrop::Sky: return "Sky";
    case Backdrop::Clear: return "Clear";
    case Backdrop::Keep: return "Keep";
    }
    return std::to_string(static_cast<int>(v));
}

std::string ToString(AntiAliasing v) {
    switch (v) {
    case AntiAliasing::Off: return "Off";
    case AntiAliasing::X2: return "X2";
    case AntiAliasing::X4: return "X4";
    }
    return std::to_string(static_cast<int>(v));
}

// Vectors print as "<x, y, z>", with each number formatted by Cat.
std::string ToString(const Vector3& v) {
    return Cat("<", v.X, ", ", v.Y, ", ", v.Z, ">");
}

std::string ToString(const Vector4& v) {
    return Cat("<", v.X, ", ", v.Y, ", ", v.Z, ", ", v.W, ">");
}

std::string ToString(const Matrix4x4& m) {
    std::string s = "{ ";
    for (int r = 0; r < 4; ++r) {
        s += "{";
        // The leading space is left off for the first column, so a row reads "{M11:a M12:b M13:c
        // M14:d}" and the whole matrix becomes "{ {row 1} {row 2} {row 3} {row 4} }". At takes
        // indices from 0, while the labels count from 1.
        for (int c = 0; c < 4; ++c) s += Cat(c ? " " : "", "M", r + 1, c + 1, ":", m.At(r, c));
        s += "} ";
    }
    return s + "}";
}

std::string Material::ToString() const {
    return Cat("Material { Texture = ", Texture, ", Palette = ", Palette, ", Colour = ", Render::ToString(Colour),
               ", FrameCount = ", FrameCount, ", Pass = ", Render::ToString(Pass), ", RowShift = ", RowShift,
               ", Shading = ", Render::ToString(Shading), ", Blend = ", Render::ToString(Blend),
               ", DepthLayer = ", DepthLayer, " }");
}

// Band is a plain int here, so it prints as 0 or 1 rather than through ToString(DepthBand); the
// material is nested as its full text.
std::string DrawCommand::ToString() const {
    return Cat("DrawCommand { Mesh = ", Mesh, ", First = ", First, ", Count = ", Count,
               ", Material = ", Material.ToString(), ", Frame = ", Frame, ", World = ", Render::ToString(World),
               ", Primitive = ", Render::ToString(Primitive), ", Band = ", Band, " }");
}

} // namespace Qel::Engine::Render
