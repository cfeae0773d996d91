#pragma once
// The 3-D models of the fall sequence (Vuzo, Bones, the missile, the pickups, their parachute,
// the explosion) as renderer meshes. Models and animations are entries of the fall's image
// archive, their textures come from the fall's texture archive, and triangles without a
// texture take a flat colour of the fall's palette. Every (model, animation, frame) drawn is
// baked once into a static mesh of batches, one per distinct (pen, material), and kept for the
// rest of the fall; a frame then only queues one draw command per batch.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Records.h"
#include "engine/render/RenderTypes.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "formats/Texture.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class TextureArchive;
} // namespace Qel::Formats

namespace Qel::Game::Flow {

class FallPalette;

class FallModels {
public:
    struct Batch {
        // The batch's vertices in the mesh, three per triangle.
        int First = 0;
        int Count = 0;
        Engine::Render::Material Material;
        // The palette entry whose current colour tints the batch; -1 for a textured batch.
        int Pen = -1;
        bool operator==(const Batch&) const = default;
    };

    struct PoseMesh {
        int Mesh = -1;
        // In the order their (pen, material) pairs first occur.
        std::vector<FallModels::Batch> Batches;
        bool operator==(const PoseMesh&) const = default;
    };

    // How a triangle's material is drawn: the material, its texture (none for a flat colour)
    // and its pen (-1 for a texture).
    struct Resolved {
        Engine::Render::Material Material;
        const Formats::Texture* Texture = nullptr;
        int Pen = -1;
        bool operator==(const Resolved&) const = default;
    };

    // (model, animation, frame).
    using MeshKey = std::tuple<std::string, std::string, std::int32_t>;
    struct MeshKeyHash {
        std::size_t operator()(const MeshKey& k) const noexcept {
            return Engine::HashAll(std::get<0>(k), std::get<1>(k), std::get<2>(k));
        }
    };

    // The models stored with several parts; every other name is a model of one part.
    static const std::set<std::string> MultiPart;

    // The archives, the palette and the renderer must outlive the models.
    FallModels(Engine::Render::Renderer& renderer, Formats::Bni& archive, const Formats::TextureArchive& textures,
               const FallPalette& palette, int paletteTexture);
    FallModels(const FallModels&) = delete;
    FallModels& operator=(const FallModels&) = delete;

    Engine::Render::Renderer* Renderer;
    Formats::Bni* Archive;
    const Formats::TextureArchive* TextureArchive;
    const FallPalette* Palette;
    int PaletteTexture = -1;

    // Caches filled on first use and never emptied; a miss is cached too.
    std::unordered_map<std::string, std::optional<Formats::Model>> Models;
    std::unordered_map<std::string, Formats::ModelAnimation> Animations;
    // Animation name -> per frame, per part, the posed vertices.
    std::unordered_map<std::string, std::vector<Formats::Pose>> Poses;
    std::unordered_map<MeshKey, std::optional<PoseMesh>, MeshKeyHash> Meshes;
    // Texture -> its index texture.
    std::unordered_map<const Formats::Texture*, int> Textures;

    // The archive's entry of that name read as a model animation. Throws KeyNotFoundError when
    // absent and the reader's error when it does not read.
    const Formats::ModelAnimation& Animation(const std::string& name);
    // The archive's model of that name (several parts when the name is in MultiPart), or null
    // when the archive has no such entry. Throws the reader's error for a damaged entry.
    const Formats::Model* Get(const std::string& name);

    // Queues the model in pose `frame` of the animation (the rest pose when the name is empty),
    // each batch drawn in the pass, with texture frame textureFrame. A frame outside the
    // animation's baked frames throws std::out_of_range.
    void Draw(const std::string& model, const Engine::Matrix4x4& world, const std::string& animation,
              std::int32_t frame, std::int32_t textureFrame, Engine::Render::Pass pass);
    // The pose's mesh, none when the model is absent or the pose has no triangle to draw.
    std::optional<PoseMesh> Build(const std::string& model, const std::string& animation, std::int32_t frame);
    // A negative material is the flat colour of -material; otherwise the named texture, colour
    // entry or "PEN_" number. None when nothing fits: the triangle is not drawn.
    std::optional<Resolved> Resolve(std::int32_t material, const std::vector<std::string>& materialNames);
    // The flat colour of a palette entry, none outside 0..255.
    std::optional<Resolved> Colour(std::int32_t pen) const;
    // The texture's index texture, all its frames stacked top to bottom; made once.
    int TextureId(const Formats::Texture& texture);
};

} // namespace Qel::Game::Flow
