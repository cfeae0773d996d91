#pragma once
// The uniform blocks of the renderer's programs as the renderer pushes them, byte for byte
// the blocks the GLSL sources in shaders/ declare (16-byte vectors; matrices go as a
// Matrix4x4, four 16-byte rows, which the shaders read as row_major).
#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"

namespace Qel::Engine::Render {

// Fragment slot 0 of "palette".
struct PaletteUniforms {
    Vector4 colour;               // the material's tint
    std::int32_t textured = 0;    // 0 for a flat draw without texture
    std::int32_t frame_count = 1; // frames stacked vertically in the texture
    std::int32_t frame = 0;       // the frame to show
    std::int32_t unused = 0;
};
static_assert(sizeof(PaletteUniforms) == 32 && offsetof(PaletteUniforms, textured) == 16 &&
              offsetof(PaletteUniforms, frame_count) == 20 && offsetof(PaletteUniforms, frame) == 24 &&
              offsetof(PaletteUniforms, unused) == 28);

// Fragment slot 0 of "mirror" and "sky".
struct PanoramaUniforms {
    float wrap_width = 0;            // panorama columns per full turn
    float horizon_row = 0;           // the panorama row of the horizon
    float panorama_offset = 0;       // column added to the heading
    float panorama_height = 0;       // rows of the panorama image
    std::int32_t top_colour = 0;     // palette index above the image
    std::int32_t bottom_colour = 0;  // palette index below the image
    float row_shift = 0;             // rows added by a mirror material
    std::int32_t sampling = 0;       // 0 nearest, 1 linear
    Vector4 camera_position;         // x, y, z; w not read
};
static_assert(sizeof(PanoramaUniforms) == 48 && offsetof(PanoramaUniforms, top_colour) == 16 &&
              offsetof(PanoramaUniforms, row_shift) == 24 && offsetof(PanoramaUniforms, sampling) == 28 &&
              offsetof(PanoramaUniforms, camera_position) == 32);

// Fragment slot 0 of "gamma": only x is read.
struct GammaUniforms {
    Vector4 gamma;
};
// Fragment slot 0 of "stereo": x the layout, y the eye swap, z the eye aspect.
struct StereoUniforms {
    Vector4 mode;
};
static_assert(sizeof(GammaUniforms) == 16 && sizeof(StereoUniforms) == 16);

// Vertex slot 0 of "palette" and "mirror" (view_projection) and of "sky" (clip_to_direction).
static_assert(sizeof(Matrix4x4) == 64 && offsetof(Matrix4x4, M21) == 16 && offsetof(Matrix4x4, M41) == 48);

// ---- The enhanced look ---------------------------------------------------------------------

// Vertex slot 0 of "enhanced": the clip transform, then the draw's world matrix.
struct LitVertexUniforms {
    Matrix4x4 transform;
    Matrix4x4 world;
};
static_assert(sizeof(LitVertexUniforms) == 128 && offsetof(LitVertexUniforms, world) == 64);

// Fragment slot 0 of "enhanced" (slot 1 is the PointLightsBlock).
struct LitUniforms {
    Vector4 colour;               // the material's colour
    std::int32_t textured = 0;    // 1 when the material has a texture
    std::int32_t frame_count = 1; // frames of the texture
    std::int32_t frame = 0;       // the frame to show
    std::int32_t mode = 1;        // 1 lit triangles, 2 lit lines and sprites, 3 and 4 overlays
    Matrix4x4 sun_matrix;         // the shadow view-projection, or the identity
    Vector4 sun;                  // (normalised sun direction, exposure)
    Vector4 sun_colour;           // (sun colour, 0)
    Vector4 sky;                  // (sky colour, tone knee)
    Vector4 ground;               // (ground colour, 0)
    Vector4 camera;               // (camera position, 0)
    Vector4 haze;                 // (haze colour, haze density)
    Vector4 shadow;               // (map side, depth bias, normal offset, 1 when shadowed)
};
static_assert(sizeof(LitUniforms) == 208 && offsetof(LitUniforms, textured) == 16 &&
              offsetof(LitUniforms, mode) == 28 && offsetof(LitUniforms, sun_matrix) == 32 &&
              offsetof(LitUniforms, sun) == 96 && offsetof(LitUniforms, sun_colour) == 112 &&
              offsetof(LitUniforms, sky) == 128 && offsetof(LitUniforms, ground) == 144 &&
              offsetof(LitUniforms, camera) == 160 && offsetof(LitUniforms, haze) == 176 &&
              offsetof(LitUniforms, shadow) == 192);

// Fragment slot 0 of "occlusion" and "post".
struct PostUniforms {
    Matrix4x4 clip_to_view; // clip position to the position relative to the camera, world axes
    Matrix4x4 view_to_clip; // its inverse
    Vector4 screen;         // (width, height, 1 / width, 1 / height)
    Vector4 occlusion;      // (radius, strength, haze density, resolution divisor)
    Vector4 glow;           // (strength, threshold, bloom scale, mip level)
};
static_assert(sizeof(PostUniforms) == 176 && offsetof(PostUniforms, view_to_clip) == 64 &&
              offsetof(PostUniforms, screen) == 128 && offsetof(PostUniforms, occlusion) == 144 &&
              offsetof(PostUniforms, glow) == 160);

} // namespace Qel::Engine::Render
