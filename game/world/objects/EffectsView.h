#pragma once
// Draws what the script runtime keeps flying each frame: debris pieces (pieces of broken
// models, and sparks coloured by how they face the camera), sprite effects facing the camera,
// the objects spawned as boxes, shown as a sprite sized to their box, and the ribbons that the
// player's twisters trail. Everything goes into one dynamic mesh rebuilt every frame, with one
// draw per run of vertices sharing a material; what lies in another arena than the camera's is
// drawn in the Back band.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/Texture.h"
#include "game/scripts/Ribbon.h"
#include "game/world/objects/Look.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Game::Level {
class LevelData;
class MaterialResolver;
}
namespace Qel::Game::Scripts {
class Debris;
class Effects;
class Items;
class Twister;
}

namespace Qel::Game::Objects {

class QelObject;

class EffectsView {
public:
    static constexpr int Capacity = 65536; // vertices of the mesh

    // One draw of this frame.
    struct Range {
        int First = 0;
        int Count = 0;
        int Frame = 0;
        int Band = 0;
        Engine::Render::Material Material;
    };
    // A resolved sprite texture; not found when its name did not resolve to a texture.
    struct Sprite {
        bool Found = false;
        std::shared_ptr<Formats::Texture> Texture;
        Engine::Render::Material Material;
    };
    // What the script runtime has alive this frame.
    struct Scene {
        const Scripts::Effects* Effects = nullptr;
        const Scripts::Debris* Debris = nullptr;
        // The objects spawned as boxes.
        std::span<QelObject* const> BoxObjects;
        // The runtime's tick counter.
        std::int64_t Tick = 0;
        // The items, whose twisters trail ribbons.
        const Scripts::Items* Items = nullptr;
    };
    // The texture of the twisters' ribbons.
    static constexpr const char* RibbonTexture = "WMIBTEX";
    using PieceKey = std::pair<int, Engine::Render::Material>;
    struct PieceKeyHash {
        std::size_t operator()(const PieceKey& k) const { return k.second.Hash() * 31u + static_cast<std::size_t>(k.first); }
    };

    Engine::Render::Renderer& Renderer;
    Level::MaterialResolver& Resolver;
    Level::LevelData& Level;
    std::unordered_map<std::string, Look> Looks;
    std::vector<Engine::Render::Vertex> Vertices;
    std::vector<Range> Ranges;
    std::vector<PieceKey> PieceKeys;
    std::unordered_map<PieceKey, int, PieceKeyHash> PieceIndex;
    std::vector<std::vector<Engine::Render::Vertex>> PieceVertices;
    std::map<std::pair<std::string, std::string>, Sprite> Sprites;
    std::vector<std::string> SpriteName = std::vector<std::string>(1);
    // The vertices of one ribbon in texels, reused for every ribbon.
    std::vector<Scripts::Ribbon::Point> RibbonPoints;
    // Sprite in the enhanced look, Original in the original look.
    Engine::Render::Shading Shading;
    int Mesh = 0;

    // Creates the mesh.
    EffectsView(Engine::Render::Renderer& renderer, Level::MaterialResolver& resolver, Level::LevelData& level,
                Engine::Render::Shading shading);

    // Rebuilds and queues the frame's effects. The fraction (0 to 1) is how far the frame lies
    // from the last tick toward the next, 1 when nothing is interpolated; the renderer's band is
    // Front again afterwards.
    void Draw(const Scene& scene, const Engine::Render::View& view, float fraction, const std::string& currentArena);
    // The look of an arena: its palette and tables; the level's palette and table when no
    // arena has the name.
    const Look& LookOf(const std::string& arena);
    // The sprite of a texture name in an arena, cached with the misses.
    const Sprite& SpriteOf(const std::string& arena, const std::string& name);
    // Two triangles of the sprite's texture size, the vectors scaled by half of its width and
    // height, centred at c with its top edge toward +u; left out when it would pass the mesh.
    void AddQuad(const Sprite& sprite, Engine::Vector3 c, Engine::Vector3 r, Engine::Vector3 u, int frame, int band);
    // The ribbon a twister trails, with the ribbon texture of its arena; left out whole when it
    // would pass the mesh or the texture does not resolve.
    void AddRibbon(const Scripts::Twister& twister, int band);
    // The flat material of a spark triangle: palette entry Colour + Shade x how squarely the
    // camera sees it.
    Engine::Render::Material SparkSurface(Engine::Vector3 a, Engine::Vector3 b, Engine::Vector3 c,
                                          Engine::Vector3 forward, std::int32_t colour, std::int32_t shade,
                                          const Look& look) const;

private:
    void AddPieces(const Scripts::Debris& debris, Engine::Vector3 forward, float fraction,
                   const std::string& currentArena);
    std::vector<Engine::Render::Vertex>& PieceBatch(int band, const Engine::Render::Material& material);
};

} // namespace Qel::Game::Objects
