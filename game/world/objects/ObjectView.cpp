/*
 * Builds a cached layout per model and palette, then each frame writes the visible vertices of
 * each batch into the renderer's stream and queues one draw per batch. Build groups triangles
 * through BatchFor, resolving model materials through the resolver and mod surfaces through
 * SurfacesOf. Arrange orders the batches before Draw streams them. A swapped part's triangles take
 * the place of that part's own triangles in the ordering.
 */
#include "game/world/objects/ObjectView.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "game/tools/mods/ModModels.h"
#include "game/tools/mods/ModelSwap.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Objects {

using Engine::Vector2;
using Engine::Vector3;
using namespace Engine::Render;

namespace {

// The source is part of the key because model and mod vertices are fetched differently in Draw, so
// equal materials from the two sources stay in separate batches.
struct BatchKey {
    ObjectView::Source Source;
    Material Mat;
    bool operator==(const BatchKey&) const = default;
};
struct BatchKeyHash {
    // Source is 0 or 1, so the same material gives hashes one apart for the two sources.
    std::size_t operator()(const BatchKey& k) const { return k.Mat.Hash() * 2u + static_cast<std::size_t>(k.Source); }
};

// The batch of the key, appended when new.
ObjectView::Batch& BatchFor(std::vector<ObjectView::Batch>& batches,
                            std::unordered_map<BatchKey, std::size_t, BatchKeyHash>& index, ObjectView::Source source,
                            const Material& material, std::size_t parts) {
    // The returned reference is only good until the next call, since emplace_back may move the
    // batches.
    BatchKey key{source, material};
    auto it = index.find(key);
    if (it != index.end()) return batches[it->second];
    index.emplace(key, batches.size());
    ObjectView::Batch& b = batches.emplace_back();
    b.Source = source;
    b.Material = material;
    // Per-part arrays are sized to every model part, so Draw and Arrange can index any part of any
    // batch.
    b.PartVertices.assign(parts, 0);
    b.FirstTriangles.assign(parts, ObjectView::NoTriangle);
    return b;
}

} // namespace

ObjectView::Layout* ObjectView::LayoutOf(const Formats::Model& model, const Look& look) {
    auto key = std::make_pair(&model, look.Palette);
    auto it = Layouts.find(key);
    // The key holds the palette but not the archives, so two looks that differ only in archives
    // share a layout. A model with nothing to draw is cached as an empty optional, so it is not
    // built again.
    if (it == Layouts.end()) it = Layouts.emplace(key, Build(model, look)).first;
    return it->second ? &*it->second : nullptr;
}

// Gives one material per swap surface: image surfaces come from the resolver, named ones are
// resolved in the look, and unresolved ones become a flat colour. A final flat white entry is
// appended, which Build uses for out-of-range surface indices. Results are cached per swap and
// palette.
const std::vector<Material>& ObjectView::SurfacesOf(const Mods::ModelSwap& swap, const Look& look) {
    auto key = std::make_pair(&swap, look.Palette);
    auto it = ModSurfaces.find(key);
    if (it != ModSurfaces.end()) return it->second;
    auto flat = [&](Engine::Vector4 colour) {
        Material m;
        m.Texture = -1;
        m.Palette = -1;
        m.Colour = colour;
        m.FrameCount = 1;
        m.Pass = Pass::DoubleSided;
        m.RowShift = 0;
        m.Shading = Resolver.ShadingOf(Pass::DoubleSided);
        m.Blend = Blend::Alpha;
        m.DepthLayer = 0;
        return m;
    };
    std::vector<Material> list;
    for (const auto& surface : swap.Surfaces) {
        if (surface.Image) {
            list.push_back(Resolver.Image(*surface.Image, Pass::DoubleSided));
            continue;
        }
        // Resolve takes a list of names, so the surface's one name is passed as index 0 of a
        // one-entry list.
        const std::string names[] = {surface.Name};
        auto resolved = Resolver.Resolve(0, names, *look.Palette, look.Archives, Pass::DoubleSided);
        list.push_back(resolved ? resolved->Material : flat(surface.Colour));
    }
    list.push_back(flat({1, 1, 1, 1}));
    return ModSurfaces.emplace(key, std::move(list)).first->second;
}

std::optional<ObjectView::Layout> ObjectView::Build(const Formats::Model& model, const Look& look) {
    std::vector<Batch> batches;
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> index;
    const std::size_t parts = model.Parts.size();
    const Mods::ModelSwap* swap = nullptr;
    if (ModModels != nullptr) {
        auto found = ModModels->Swaps.find(&model);
        if (found != ModModels->Swaps.end()) swap = &found->second;
    }
    // Counts the original model's triangles across parts. It gives every batch the number of the
    // first triangle it holds, which is the key Arrange sorts by.
    std::int32_t n = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        const Formats::Model::Part& part = model.Parts[p];
        const std::int32_t own = static_cast<std::int32_t>(part.TriangleCount());
        if (swap != nullptr && p < swap->Meshes.size() && swap->Meshes[p]) {
            const auto& mesh = *swap->Meshes[p];
            const auto& surfaces = SurfacesOf(*swap, look);
            // Index triples beyond the material list, and materials beyond the triples, are
            // ignored.
            const std::size_t triangles = std::min(mesh.Triangles.size() / 3, mesh.Materials.size());
            for (std::size_t t = 0; t < triangles; ++t) {
                const std::int32_t s = mesh.Materials[t];
                const Material& material = s < 0 || static_cast<std::size_t>(s) >= surfaces.size()
                                               ? surfaces.back()
                                               : surfaces[static_cast<std::size_t>(s)];
                Batch& b = BatchFor(batches, index, Source::Mod, material, parts);
                // Every mod triangle of a part takes the part's first original triangle number, so
                // the swapped part sorts where the original part would.
                b.FirstTriangles[p] = std::min(b.FirstTriangles[p], n);
                b.PartVertices[p] += 3;
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t v = mesh.Triangles[3 * t + static_cast<std::size_t>(k)];
                    b.Parts.push_back(static_cast<std::int32_t>(p));
                    b.Corners.push_back(v);
                    b.Uvs.push_back(v >= 0 && static_cast<std::size_t>(v) < mesh.Uvs.size()
                                        ? mesh.Uvs[static_cast<std::size_t>(v)]
                                        : Vector2{0, 0});
                }
            }
            // Advances by the original part's triangle count, not the mod's, so later parts keep
            // the numbers they would have without the swap.
            n += own;
            continue;
        }
        // The number advances even for triangles that are dropped, so numbering always follows the
        // model's triangle order.
        for (std::int32_t t = 0; t < own; ++t, ++n) {
            const auto ti = static_cast<std::size_t>(t);
            auto surface = Resolver.Resolve(part.Materials[ti], model.Materials, *look.Palette, look.Archives,
                                            Pass::DoubleSided);
            if (!surface) continue;
            Batch& b = BatchFor(batches, index, Source::Model, surface->Material, parts);
            b.FirstTriangles[p] = std::min(b.FirstTriangles[p], n);
            b.PartVertices[p] += 3;
            // Model UVs are in texels and are divided by the texture size, so (32, 16) on a 64 x
            // 64 texture becomes (0.5, 0.25). Without a sized texture every UV is (0, 0).
            const bool scaled = surface->Texture && surface->Texture->Width > 0 && surface->Texture->Height > 0;
            for (std::size_t k = 0; k < 3; ++k) {
                b.Parts.push_back(static_cast<std::int32_t>(p));
                b.Corners.push_back(part.Indices[3 * ti + k]);
                Vector2 uv{0, 0};
                if (scaled && 3 * ti + k < part.Uvs.size())
                    uv = {part.Uvs[3 * ti + k].X / static_cast<float>(surface->Texture->Width),
                          part.Uvs[3 * ti + k].Y / static_cast<float>(surface->Texture->Height)};
                b.Uvs.push_back(uv);
            }
        }
    }
    // Happens when no triangle resolved to a material, so LayoutOf caches the model as drawing
    // nothing.
    if (batches.empty()) return std::nullopt;
    Layout layout;
    // Order and Keys are sized once here, so Arrange sorts in place without allocating.
    layout.Order.assign(batches.size(), 0);
    layout.Keys.assign(batches.size(), 0);
    layout.Batches = std::move(batches);
    return layout;
}

// Does an insertion sort on each batch's smallest visible first triangle. For keys 10, 3 and a
// fully hidden batch, Order becomes [1, 0] and 2 is returned. Because the comparison is strict,
// equal keys keep batch order.
int ObjectView::Arrange(Layout& layout, std::int32_t hidden) {
    int c = 0;
    for (std::size_t i = 0; i < layout.Batches.size(); ++i) {
        const Batch& b = layout.Batches[i];
        std::int32_t key = NoTriangle;
        for (std::size_t p = 0; p < b.FirstTriangles.size(); ++p)
            if (!Hidden(hidden, p)) key = std::min(key, b.FirstTriangles[p]);
        if (key == NoTriangle) continue;
        int at = c;
        while (at > 0 && layout.Keys[static_cast<std::size_t>(at - 1)] > key) {
            layout.Keys[static_cast<std::size_t>(at)] = layout.Keys[static_cast<std::size_t>(at - 1)];
            layout.Order[static_cast<std::size_t>(at)] = layout.Order[static_cast<std::size_t>(at - 1)];
            --at;
        }
        layout.Keys[static_cast<std::size_t>(at)] = key;
        layout.Order[static_cast<std::size_t>(at)] = static_cast<std::int32_t>(i);
        ++c;
    }
    return c;
}

int ObjectView::Draw(const QelObject& object, const Look& look, const Engine::Matrix4x4& world,
                     const Formats::Pose& pose) {
    if (!object.Model || object.Dead) return 0;
    Layout* layout = LayoutOf(*object.Model, look);
    if (layout == nullptr) return 0;
    const std::int32_t hidden = object.HiddenParts;
    Mods::ModelSwap* swap = nullptr;
    if (ModModels != nullptr) {
        auto found = ModModels->Swaps.find(object.Model.get());
        if (found != ModModels->Swaps.end()) {
            swap = &found->second;
            // The swap's per-part transforms are refreshed from this pose and mask before any mod
            // vertex is read below.
            swap->Pose(pose, hidden);
        }
    }
    // A negative texture frame is drawn as frame 0.
    const int frame = std::max(object.TextureFrame, 0);
    const bool asSprite = object.EffectFrames > 0;
    const int c = Arrange(*layout, hidden);
    for (int o = 0; o < c; ++o) {
        const Batch& b = layout->Batches[static_cast<std::size_t>(layout->Order[static_cast<std::size_t>(o)])];
        int v = 0;
        // Counts with the same hidden filter as the write loop, so the requested count matches the
        // vertices written.
        for (std::size_t p = 0; p < b.PartVertices.size(); ++p)
            if (!Hidden(hidden, p)) v += b.PartVertices[p];
        auto span = Renderer.Stream(v);
        // With no stream room the batch is skipped, but it is still counted in the returned total.
        if (span.Vertices.empty()) continue;
        std::size_t w = 0;
        for (std::size_t j = 0; j < b.Parts.size() && w < span.Vertices.size(); ++j) {
            const auto p = static_cast<std::size_t>(b.Parts[j]);
            if (Hidden(hidden, p)) continue;
            const auto corner = static_cast<std::size_t>(b.Corners[j]);
            Vector3 position{};
            if (b.Source == Source::Model) {
                // A part missing from the pose, or a corner past its array, leaves the vertex at
                // the origin.
                if (p < pose.size() && pose[p] && corner < pose[p]->size()) position = (*pose[p])[corner];
            } else if (swap != nullptr && p < swap->Meshes.size() && swap->Meshes[p] &&
                       corner < swap->Meshes[p]->Vertices.size() && p < swap->Poses.size()) {
                // Mod vertices are in the mod mesh's own space and are placed by the part's fitted
                // transform.
                position = Engine::Transform(swap->Meshes[p]->Vertices[corner], swap->Poses[p]);
            }
            span.Vertices[w++] = Vertex{position, b.Uvs[j], 0xFFFFFFFFu};
        }
        DrawCommand command;
        command.Mesh = span.Mesh;
        command.First = span.First;
        command.Count = v;
        command.Material = b.Material;
        // Objects with effect frames turn lit materials into sprite shading. Other shadings are
        // kept as they are.
        if (asSprite && command.Material.Shading == Shading::Lit) command.Material.Shading = Shading::Sprite;
        command.Frame = frame;
        command.World = world;
        command.Primitive = Primitive::Triangles;
        command.Band = Renderer.Band;
        Renderer.Queue().push_back(command);
    }
    return c;
}

} // namespace Qel::Game::Objects
