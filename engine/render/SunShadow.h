#pragma once
// The sun's shadow view-projection: an orthographic square around the camera, seen along the
// sunlight, with its centre snapped to whole shadow texels.
#include "engine/core/Math.h"

namespace Qel::Engine::Render::SunShadow {

// The light view looks along the normalised sun direction (up (0, 1, 0) for a sun within
// about 8 degrees of straight up or down, else (0, 0, 1)); the square of half side halfSize
// around the camera is snapped to texels of 2 x halfSize / mapSide and covers 4,000 units of
// depth on either side of the camera along the light (depth 0 at the near side).
Matrix4x4 Matrix(Vector3 sunDirection, Vector3 centre, float halfSize, int mapSide);

} // namespace Qel::Engine::Render::SunShadow
