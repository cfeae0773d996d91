#pragma once
// The geometry and pixel work of bullet holes: the triangle of a model part nearest a shot's
// point with the point's barycentric weights, and the copy of a hole image into a texture.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/core/Math.h"
#include "formats/Model.h"

namespace Qel::Formats {
class Texture;
}

namespace Qel::Game::Scripts {

class BulletHoles {
public:
    BulletHoles() = delete;

    // A triangle of a part and the weights of its first, second and third corner (each in 0
    // to 1, summing to 1).
    struct Face {
        std::int32_t Triangle = 0;
        std::array<float, 3> Barycentric{};
        bool operator==(const Face&) const = default;
    };
    // Takes a triangle's material index; says whether the triangle may carry a hole.
    using Filter = std::function<bool(std::int32_t material)>;

    // The triangle of the part (its corners taken from the posed vertices) whose closest point
    // to the given one, projected onto its plane and pulled into it, lies nearest; the earlier
    // triangle on a tie. Triangles the filter refuses, degenerate ones and ones naming a
    // corner outside the vertices are skipped; none when no triangle is left.
    static std::optional<Face> Nearest(const Formats::Model::Part& part, std::span<const Engine::Vector3> vertices,
                                       Engine::Vector3 point, const Filter& filter);
    // The point's barycentric weights for the triangle a, b, c, each clamped to 0 .. 1 and then
    // divided by their sum (at least 1e-6): a point outside lands on an edge or a corner.
    static std::array<float, 3> Weights(Engine::Vector3 p, Engine::Vector3 a, Engine::Vector3 b, Engine::Vector3 c);
    // Copies the hole's non-zero bytes into the target's first frame, centred on the texel
    // (rounded half away from zero), wrapping around the target's edges. Nothing on an empty
    // target or with an empty hole.
    static void Stamp(Formats::Texture& target, Engine::Vector2 texel, const Formats::Texture& hole);
};

} // namespace Qel::Game::Scripts
