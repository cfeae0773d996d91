/*
 * Rotations and model matrices for tube bases. Rotation builds a basis from an axis and an angle,
 * and At turns a basis plus a position into a matrix for row vectors.
 */
#include "game/flow/TubeBasis.h"

#include "engine/core/Format.h"
#include "engine/render/RenderTypes.h"

#include <cmath>

namespace Qel::Game::Flow {

using Engine::Vector3;

TubeBasis TubeBasis::Rotation(Vector3 axis, float degrees) {
    const float theta = degrees * 3.1415927f / 180;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    auto turn = [&](Vector3 v) {
        // Rodrigues' rotation formula: v cos θ + (axis × v) sin θ + axis (axis · v)(1 − cos θ). It
        // holds only for a unit axis; any other length scales and skews the result. For example,
        // about UnitZ by 90 degrees, UnitX goes to UnitY within float rounding.
        return v * c + Vector3::Cross(axis, v) * s + axis * (Vector3::Dot(axis, v) * (1 - c));
    };
    // The turned unit axes become X, Y and Z, so Apply on the result turns any vector by the same
    // rotation.
    return {turn(Vector3::UnitX()), turn(Vector3::UnitY()), turn(Vector3::UnitZ())};
}

Engine::Matrix4x4 TubeBasis::At(Vector3 position) const {
    return {X.X,        X.Y,        X.Z,        0, //
            Y.X,        Y.Y,        Y.Z,        0, //
            Z.X,        Z.Y,        Z.Z,        0, //
            position.X, position.Y, position.Z, 1};
}

std::string TubeBasis::ToString() const {
    return Engine::Cat("TubeBasis { X = ", Engine::Render::ToString(X), ", Y = ", Engine::Render::ToString(Y),
                       ", Z = ", Engine::Render::ToString(Z), " }");
}

} // namespace Qel::Game::Flow
