#pragma once
// The replacement of some parts of one model by a mod's meshes. Each replaced part's mesh is
// drawn with that part's matrix from Poses, which Pose fits to the object's current pose.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Model.h"
#include "game/tools/hd/HdImage.h"
#include "game/tools/mods/PartFit.h"

namespace Qel::Game::Mods {

class ModelSwap {
public:
    struct Mesh {
        std::vector<Engine::Vector3> Vertices; // game coordinates, in the model's rest space
        std::vector<Engine::Vector2> Uvs;      // one per vertex, texture units 0 to 1
        std::vector<std::int32_t> Triangles;   // three vertex indices per triangle
        std::vector<std::int32_t> Materials;   // one index into Surfaces per triangle
        bool operator==(const Mesh&) const = default;
    };

    struct Surface {
        std::string Name;                       // a game texture to use when there is no image
        Engine::Vector4 Colour;                 // red, green, blue, alpha from 0 to 1
        std::optional<HdTextures::HdImage> Image;
        bool operator==(const Surface&) const = default;
    };

    std::vector<std::optional<Mesh>> Meshes; // per model part; none for a part not replaced
    std::vector<Surface> Surfaces;
    std::vector<PartFit> Fits;               // per model part
    std::vector<Engine::Matrix4x4> Poses;    // per model part; all zero until first posed

    // For each part with a replacement mesh whose bit (index mod 32) in the hidden mask is
    // clear, fits its matrix in Poses to the part's vertices in the given pose; the other
    // matrices keep their values.
    void Pose(const Formats::Pose& pose, std::int32_t hidden);
};

} // namespace Qel::Game::Mods
