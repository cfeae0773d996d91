/*
 * Builds an editable glTF scene from a game model. Scene walks each part's triangles, drops those
 * MaterialResolver says are not drawn, and groups the rest into one Building per material, whose
 * Corners map merges corners that share a vertex and texture coordinate. Material names map to
 * scene indices across all parts, so Material builds each scene material once, from a texture
 * found in the archives or from a palette colour.
 */
#include "game/tools/mods/ModelExport.h"

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "formats/Png.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/mods/ModelSwap.h"
#include "game/world/level/MaterialResolver.h"

namespace Qel::Game::Mods {
namespace {

using Engine::Vector2;
using Engine::Vector3;
using Level::MaterialResolver;

// The name of a triangle's material number.
std::string MaterialName(const Formats::Model& model, std::int32_t m) {
    // A non-negative number indexes the model's material names, checked by at.
    if (m >= 0) return model.Materials.at(static_cast<std::size_t>(m));
    // Widening to 64 bits before negating keeps the lowest int32 from overflowing; m = -7 gives
    // "PEN_7".
    return "PEN_" + std::to_string(-static_cast<std::int64_t>(m));
}

// The colour number of a material name: a colour entry of the first archive that has one,
// else a pen number.
std::optional<std::int32_t> ColourOf(const std::string& name, const ModelExport::Archives& archives) {
    // Null archives are skipped; the pen number from the name is used only when no archive has a
    // colour entry.
    for (const Formats::TextureArchive* archive : archives)
        if (archive)
            if (const auto* value = archive->Colours.find(name)) return *value;
    return MaterialResolver::PenOf(name);
}

// One primitive of a part being built: its corners' vertex map.
struct Building {
    Formats::Glb::Primitive Primitive;
    // (part vertex, texture coordinate bits) -> vertex of the primitive.
    std::map<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>, std::int32_t> Corners;
    // 1 / width and 1 / height of the material's texture, or (0, 0) without one.
    Vector2 Scale;
};

} // namespace

Formats::Glb::Scene ModelExport::Scene(const Formats::Model& model, const Formats::Palette& palette,
                                       const Archives& archives) {
    Formats::Glb::Scene scene;
    // Kept across parts, so a material used in several parts is added to the scene once.
    std::unordered_map<std::string, std::int32_t> materials;
    for (std::size_t p = 0; p < model.Parts.size(); ++p) {
        const Formats::Model::Part& part = model.Parts[p];
        const Formats::VertexArray& vertices = *part.Vertices;
        std::vector<Building> primitives;
        // Scene material index to slot in primitives, giving each part one primitive per material.
        std::unordered_map<std::int32_t, std::size_t> byMaterial;
        for (std::size_t t = 0; t < part.TriangleCount(); ++t) {
            const std::int32_t m = part.Materials[t];
            if (!MaterialResolver::IsDrawn(m, model.Materials, archives)) continue;
            const std::string name = MaterialName(model, m);
            auto [known, added] =
                materials.try_emplace(name, static_cast<std::int32_t>(scene.Materials.size()));
            if (added) scene.Materials.push_back(Material(name, palette, archives));
            const std::int32_t index = known->second;

            auto [slot, fresh] = byMaterial.try_emplace(index, primitives.size());
            if (fresh) {
                Building b;
                b.Primitive.Material = index;
                const auto texture = Find(name, archives);
                b.Scale = texture ? Vector2(1.0f / static_cast<float>(texture->Width),
                                            1.0f / static_cast<float>(texture->Height))
                                  : Vector2(0, 0);
                primitives.push_back(std::move(b));
            }
            Building& b = primitives[slot->second];
            for (std::size_t k = 0; k < 3; ++k) {
                const std::int32_t v = part.Indices.at(3 * t + k);
                const Vector2 stored = part.Uvs.at(3 * t + k);
                // Divides the stored coordinate by the texture size: (32, 16) on a 64 by 32
                // texture gives (0.5, 0.5); without a texture every corner gets (0, 0).
                const Vector2 uv = b.Scale.X == 0 && b.Scale.Y == 0
                                       ? Vector2(0, 0)
                                       : Vector2(stored.X * b.Scale.X, stored.Y * b.Scale.Y);
                // Keys on the exact float bits, so only identical coordinates share a vertex.
                const auto key = std::make_tuple(v, std::bit_cast<std::uint32_t>(uv.X),
                                                 std::bit_cast<std::uint32_t>(uv.Y));
                auto [corner, made] =
                    b.Corners.try_emplace(key, static_cast<std::int32_t>(b.Primitive.Positions.size()));
                if (made) {
                    const Vector3 at = vertices.at(static_cast<std::size_t>(v));
                    // Game z becomes glTF y and game y becomes -z: (1, 2, 3) turns into (1, 3,
                    // -2).
                    b.Primitive.Positions.emplace_back(at.X, at.Z, -at.Y);
                    b.Primitive.Uvs.push_back(uv);
                }
                b.Primitive.Indices.push_back(corner->second);
            }
        }
        // A mesh is pushed for every part, even one with no drawn triangle, so mesh n stays part
        // n.
        Formats::Glb::Mesh mesh;
        mesh.Name = ModelSwap::PartName(model, p);
        for (Building& b : primitives)
            mesh.Primitives.push_back(std::move(b.Primitive));
        scene.Meshes.push_back(std::move(mesh));
    }
    return scene;
}

Formats::Glb::Material ModelExport::Material(const std::string& name, const Formats::Palette& palette,
                                             const Archives& archives) {
    Formats::Glb::Material material;
    material.Name = name;
    if (const auto texture = Find(name, archives)) {
        material.Colour = {1, 1, 1, 1};
        material.Png = Formats::Png::Encode(HdTextures::TextureExport::Frame(*texture, palette, 0),
                                            texture->Width, texture->Height, true);
        return material;
    }
    const std::optional<std::int32_t> colour = ColourOf(name, archives);
    if (!colour || *colour < 0 || *colour > 255) {
        material.Colour = {0.5f, 0.5f, 0.5f, 1};
        return material;
    }
    // About 1 / 255, mapping a byte 0 to 255 onto 0 to 1.
    constexpr float Unit = 0.003921569f;
    // Four bytes per palette entry, so colour 10 starts at byte 40; only red, green and blue are
    // read, and alpha is set to 1.
    const std::uint8_t* c = &palette.Rgba[static_cast<std::size_t>(4 * *colour)];
    material.Colour = ModelSwap::ToLinear({c[0] * Unit, c[1] * Unit, c[2] * Unit, 1});
    return material;
}

std::shared_ptr<const Formats::Texture> ModelExport::Find(const std::string& name, const Archives& archives) {
    return HdTextures::TextureExport::Find(name, archives);
}

} // namespace Qel::Game::Mods
