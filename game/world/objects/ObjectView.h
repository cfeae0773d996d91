#pragma once
// Turns a posed object into renderer work each frame. For every model and palette a layout is
// built once: the model's triangles grouped into batches by (source, material), each vertex
// remembered as (part, vertex of that part, texture coordinate). Drawing writes the vertices of
// the visible parts of each batch into the renderer's per-frame stream and queues one draw per
// batch, in the order of the batches' first visible triangle. Parts replaced by a mod are drawn
// from the mod's mesh, placed by the transform fitted to the pose of the part they replace.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/Model.h"
#include "game/world/objects/Look.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Game::Level {
class MaterialResolver;
}
namespace Qel::Game::Mods {
class ModModels;
class ModelSwap;
}

namespace Qel::Game::Objects {

class QelObject;

class ObjectView {
public:
    using Look = Objects::Look;
    enum class Source : int { Model = 0, Mod = 1 };
    static constexpr std::int32_t NoTriangle = std::numeric_limits<std::int32_t>::max();

    // The triangles of one (source, material) pair, three vertices per triangle in triangle order.
    struct Batch {
        std::vector<std::int32_t> Parts;
        std::vector<std::int32_t> Corners;
        std::vector<Engine::Vector2> Uvs;
        std::vector<std::int32_t> PartVertices;   // per model part
        std::vector<std::int32_t> FirstTriangles; // per model part; NoTriangle for none
        ObjectView::Source Source = ObjectView::Source::Model;
        Engine::Render::Material Material;
    };
    struct Layout {
        std::vector<Batch> Batches; // in order of first occurrence
        std::vector<std::int32_t> Order; // batch indices in drawing order, refilled by Draw
        std::vector<std::int32_t> Keys;
    };

    Engine::Render::Renderer& Renderer;
    Level::MaterialResolver& Resolver;
    std::map<std::pair<const Formats::Model*, const Formats::Palette*>, std::optional<Layout>> Layouts;
    Mods::ModModels* ModModels = nullptr;
    std::map<std::pair<const Mods::ModelSwap*, const Formats::Palette*>, std::vector<Engine::Render::Material>>
        ModSurfaces;

    ObjectView(Engine::Render::Renderer& renderer, Level::MaterialResolver& resolver)
        : Renderer(renderer), Resolver(resolver) {}

    // The cached layout, built on first use; none when the model has nothing to draw.
    Layout* LayoutOf(const Formats::Model& model, const Look& look);
    // Queues the object's batches with the world transform (row-vector convention) and the pose
    // (one vertex array per model part, model space); the number of batches with a visible part.
    int Draw(const QelObject& object, const Look& look, const Engine::Matrix4x4& world, const Formats::Pose& pose);
    // Keeps the batches with a visible part in Order, ascending by their first visible triangle;
    // the number kept.
    static int Arrange(Layout& layout, std::int32_t hidden);
    static bool Hidden(std::int32_t mask, std::size_t part) { return (mask >> (part % 32) & 1) != 0; }

private:
    std::optional<Layout> Build(const Formats::Model& model, const Look& look);
    const std::vector<Engine::Render::Material>& SurfacesOf(const Mods::ModelSwap& swap, const Look& look);
};

} // namespace Qel::Game::Objects
