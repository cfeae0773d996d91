#pragma once
// The uniform blocks of the original look's programs as the renderer pushes them, byte for byte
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

} // namespace Qel::Engine::Render
