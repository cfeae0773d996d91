#pragma once
// The arenas of a loaded level as GPU meshes: one static mesh per triangle group, its vertices
// sorted into batches that share a material and depth layer, flat colours with their outline
// lines. Draws the visible arenas every frame, skips hidden groups, rebuilds a retextured group
// and, at the end of a level, tears the torn arena apart into flying pieces.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/OrderedMap.h"
#include "engine/render/RenderTypes.h"
#include "formats/Arena.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/scripts/AnimatedTextures.h"
#include "game/scripts/EndLevel.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/level/TriangleGroups.h"

namespace Qel::Engine::Render {
class Renderer;
}

namespace Qel::Game::Level {

class LevelView {
public:
    struct Batch {
        std::int32_t First = 0;
        std::int32_t Count = 0;
        Engine::Render::Material Material;
        std::optional<std::string> Animated; // the texture's name when it has two frames or more
        Engine::Render::Primitive Primitive = Engine::Render::Primitive::Triangles;
        bool operator==(const Batch&) const = default;
    };
    struct Placement {
        std::int32_t Group = 0;
        std::int32_t First = 0;
        Engine::Render::Material Material;
        Engine::Vector2 Scale;
        bool operator==(const Placement&) const = default;
    };
    class GroupMesh {
    public:
        std::vector<Batch> Batches;
        std::vector<Engine::Render::Vertex> Vertices;
        std::int32_t Mesh = -1;
        bool Dynamic = false;
    };
    class ArenaView {
    public:
        Formats::Arena* Arena = nullptr;
        std::vector<Engine::Vector3> Corners;
        std::vector<std::int32_t> Layers;
        const Formats::Palette* Palette = nullptr;
        std::vector<const Formats::TextureArchive*> Archives;
        Engine::OrderedMap<std::int32_t, std::shared_ptr<GroupMesh>> Meshes;
        std::unordered_map<std::int32_t, Placement> Placements;
        bool Entered = false;
        // A retextured group's own dynamic mesh and its capacity, reused by every later
        // rebuild of that group.
        std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> Retextured;
    };

    Engine::Render::Renderer& Renderer;
    MaterialResolver& Resolver;
    TriangleGroups& Groups;
    Engine::OrderedMap<std::string, ArenaView> Views;
    std::vector<Engine::Render::Vertex> PieceVertices;
    bool Lit = false;
    std::int32_t TornCount = 0;
    std::int32_t PieceMesh = -1;
    std::int32_t TriangleCount = 0;
    std::int32_t OutlineCount = 0;

    LevelView(Engine::Render::Renderer& renderer, LevelData& level, TriangleGroups& groups,
              Engine::Render::Shading shading, MaterialResolver& resolver);
    ~LevelView();
    LevelView(const LevelView&) = delete;
    LevelView& operator=(const LevelView&) = delete;

    void Enter(const std::string& name);
    void Draw(const std::vector<std::string>& visible, const Scripts::AnimatedTextures& animated,
              const std::string& current);
    void Draw(ArenaView& view, const Scripts::AnimatedTextures& animated);
    void DrawEnd(const Scripts::EndLevel* end, const std::string& current);
    // The handler of TriangleGroups.Changed; throws KeyNotFoundError for an unknown arena.
    void Rebuild(const std::string& arena, std::int32_t group);
    // The group's mesh on a new static GPU mesh, or null when nothing of it is drawn.
    std::shared_ptr<GroupMesh> Build(ArenaView& view, const TriangleGroups::Group& group);
    void Tear(ArenaView& view, const std::vector<std::int32_t>& torn);
    void DrawPieces(ArenaView& view, const std::vector<Scripts::EndLevel::Piece>& pieces);
    std::int32_t AddPiece(ArenaView& view, const Scripts::EndLevel::Piece& piece, std::int32_t n);

private:
    struct Key {
        Engine::Render::Material Material;
        std::shared_ptr<Formats::Texture> Texture;
        std::vector<std::int32_t> Triangles;
    };
    // Vertices and batches of a group, without a GPU mesh; null when nothing is drawn.
    std::shared_ptr<GroupMesh> Collect(ArenaView& view, const TriangleGroups::Group& group);
    void AddOutlines(const Formats::Arena& arena, const std::vector<Key>& keys,
                     std::vector<Engine::Render::Vertex>& vertices, std::vector<Batch>& batches);

    std::uint64_t connection_ = 0;
};

} // namespace Qel::Game::Level
