#pragma once
// The replacement of some parts of one model by a mod's meshes. Each replaced part's mesh is
// drawn with that part's matrix from Poses, which Pose fits to the object's current pose.
// Meshes come from glTF files (y up), each named like the part it replaces, and are turned
// into the game's coordinates (z up) and colours.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Glb.h"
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
        std::string Name;                         // the glTF material's name, which may name a game texture
        Engine::Vector4 Colour;                   // sRGB red, green, blue and alpha from 0 to 1
        std::optional<HdTextures::HdImage> Image; // one frame, colour multiplied by alpha
        bool operator==(const Surface&) const = default;
    };

    std::vector<std::optional<Mesh>> Meshes; // per model part; none for a part not replaced
    std::vector<Surface> Surfaces;
    std::vector<PartFit> Fits;               // per model part
    std::vector<Engine::Matrix4x4> Poses;    // per model part; all zero until first posed

    // For each part with a replacement mesh whose bit (index mod 32) in the hidden mask is
    // clear, fits its matrix in Poses to the part's vertices in the given pose; the other
    // matrices keep their values. Allocates nothing.
    void Pose(const Formats::Pose& pose, std::int32_t hidden);

    // The swap of the scene's meshes for the model's parts: a mesh replaces the next part, in
    // part order, whose PartName equals its name ignoring case; the names of the meshes that
    // replace nothing are added to `unmatched`. None when no mesh replaces a part.
    static std::optional<ModelSwap> Of(const Formats::Glb::Scene& scene, const Formats::Model& model,
                                       std::vector<std::string>& unmatched);
    // The part's name, or the model's when the part has none.
    static std::string PartName(const Formats::Model& model, std::size_t part);
    // All primitives of the mesh in one, in game coordinates: the indices of each primitive
    // moved past the vertices before it, and its material once per triangle (kept as it is,
    // -1 for none).
    static Mesh Merge(const Formats::Glb::Mesh& mesh);
    // glTF (x, y, z) with y up as the game's (x, -z, y) with z up.
    static Engine::Vector3 ToQel(Engine::Vector3 v) { return {v.X, -v.Z, v.Y}; }
    // Red, green and blue raised to the power 1/2.2 (linear to sRGB), alpha kept.
    static Engine::Vector4 ToSrgb(Engine::Vector4 colour);
    // Red, green and blue raised to the power 2.2 (sRGB to linear), alpha kept.
    static Engine::Vector4 ToLinear(Engine::Vector4 colour);
    // The PNG as one frame with colour multiplied by alpha; none, said in one "Mod model image: "
    // line, when it cannot be decoded.
    static std::optional<HdTextures::HdImage> Decode(std::span<const std::uint8_t> png);
};

} // namespace Qel::Game::Mods
