#pragma once
// glTF 2.0 binary files (GLB): triangle meshes with positions, texture coordinates and
// indices, and materials with a base colour and an embedded PNG. `Read` accepts a strict
// subset (one embedded buffer, triangle lists, node hierarchies); `Write` produces files of one
// fixed shape inside that subset.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Qel::Formats {

class Glb {
public:
    struct Primitive {
        // Already moved into the scene's space by the node transforms.
        std::vector<Engine::Vector3> Positions;
        // As many as Positions, as stored (not flipped).
        std::vector<Engine::Vector2> Uvs;
        // Three per triangle, each an index into Positions.
        std::vector<std::int32_t> Indices;
        // Index into Scene::Materials, -1 for none.
        std::int32_t Material = -1;

        bool operator==(const Primitive&) const = default;
        std::string ToString() const;
    };

    struct Mesh {
        std::string Name;
        std::vector<Primitive> Primitives;

        bool operator==(const Mesh&) const = default;
        std::string ToString() const;
    };

    struct Material {
        std::string Name; // "" when the file has none
        Engine::Vector4 Colour{1, 1, 1, 1};
        // The embedded base-colour image's bytes (PNG, not decoded here), or none.
        std::optional<std::vector<std::uint8_t>> Png;

        bool operator==(const Material&) const = default;
        std::string ToString() const;
    };

    struct Scene {
        std::vector<Mesh> Meshes;
        std::vector<Material> Materials;

        bool operator==(const Scene&) const = default;
        std::string ToString() const;
    };

    // Parses a whole file. Fails with Engine::FormatError carrying the refusal's message.
    static Scene Read(std::span<const std::uint8_t> bytes);

    // The bytes of a whole GLB file. Fails with std::invalid_argument when a colour component
    // or a position is not finite (JSON has no NaN or infinity).
    static std::vector<std::uint8_t> Write(const Scene& scene);
};

} // namespace Qel::Formats
