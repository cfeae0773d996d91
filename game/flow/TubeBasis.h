#pragma once
// The orientation of one ring of the stream tube: X across to the right, Y forward along the
// tube, Z = X x Y across. A basis also serves as a rotation: applied to a vector v it gives
// v.X X + v.Y Y + v.Z Z.
#include "engine/core/Math.h"

#include <string>

namespace Qel::Game::Flow {

struct TubeBasis {
    Engine::Vector3 X = Engine::Vector3::UnitX();
    Engine::Vector3 Y = Engine::Vector3::UnitY();
    Engine::Vector3 Z = Engine::Vector3::UnitZ();

    bool operator==(const TubeBasis&) const = default;

    static constexpr TubeBasis Identity() { return {}; }
    // The images of the unit axes under the right-handed rotation by the angle about the
    // unit axis.
    static TubeBasis Rotation(Engine::Vector3 axis, float degrees);

    constexpr Engine::Vector3 Apply(Engine::Vector3 v) const { return X * v.X + Y * v.Y + Z * v.Z; }
    // This basis turned in its own frame by the other: the images of the other's vectors.
    constexpr TubeBasis operator*(const TubeBasis& other) const {
        return {Apply(other.X), Apply(other.Y), Apply(other.Z)};
    }
    // Rows (X, 0), (Y, 0), (Z, 0), (position, 1): the model matrix for row vectors.
    Engine::Matrix4x4 At(Engine::Vector3 position) const;

    std::string ToString() const;
};

} // namespace Qel::Game::Flow
