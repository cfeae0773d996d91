#pragma once
// The depth pull of a material's depth layer: geometry moved toward the camera by a fraction of
// its distance, keeping its place on the screen, so that decals, outlines and lines win the
// depth test against the surfaces they lie on.
#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {

struct DepthPull {
    // The scale about the camera c by 1 - t, t = layer / 256 (plus 1/128 for lines); the
    // identity when t is 0.
    static Matrix4x4 Of(Vector3 camera, Primitive primitive, int layer) {
        float t = static_cast<float>(layer) * (1.0f / 256.0f);
        if (primitive == Primitive::Lines) t += 1.0f / 128.0f;
        if (t == 0) return Matrix4x4::Identity();
        const float s = 1 - t;
        return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, camera.X * t, camera.Y * t, camera.Z * t, 1};
    }
};

} // namespace Qel::Engine::Render
