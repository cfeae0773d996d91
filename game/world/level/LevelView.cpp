/*
 * Builds and draws GPU meshes for every arena of a level. The constructor computes depth layers in
 * parallel, then copies each arena's corners, palette, tables and entered flag into an ArenaView
 * and builds one mesh per triangle group through Collect and Build. It subscribes to group changes
 * so Rebuild can redraw a retextured group from a dynamic mesh. Collect records a Placement for
 * each drawn triangle, which Tear and DrawPieces later use to break the arena apart at the end of
 * the level. Draw queues one command per batch, and the destructor drops the subscription.
 */
#include "game/world/level/LevelView.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <tbb/parallel_for.h>

#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "game/world/level/Layers.h"
#include "game/world/level/Outlines.h"

namespace Qel::Game::Level {

using Engine::Vector2;
using Engine::Vector3;
using Engine::Render::DepthBand;
using Engine::Render::DrawCommand;
using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::Primitive;
using Engine::Render::Vertex;

namespace {

constexpr std::uint32_t White = 0xFFFFFFFFu;
constexpr int Front = static_cast<int>(DepthBand::Front);
constexpr int Back = static_cast<int>(DepthBand::Back);

} // namespace

LevelView::LevelView(Engine::Render::Renderer& renderer, LevelData& level, TriangleGroups& groups,
                     Engine::Render::Shading shading, MaterialResolver& resolver)
    : Renderer(renderer), Resolver(resolver), Groups(groups), Lit(shading != Engine::Render::Shading::Original) {
    // The depth layers of the arenas are independent of each other and the costliest step of
    // the load: they are worked out across threads first.
    std::vector<std::vector<std::int32_t>> layers(level.Arenas.size());
    // Each iteration writes only layers[k]. The sequential loop below then moves them out in the
    // same arena order through next.
    tbb::parallel_for(std::size_t{0}, level.Arenas.size(), [&](std::size_t k) { layers[k] = Layers::Of(*level.Arenas[k]); });
    std::size_t next = 0;
    for (const auto& arenaPtr : level.Arenas) {
        Formats::Arena& arena = *arenaPtr;
        // Groups.Add must come first, because the loop at the end of this body reads
        // Groups.Groups.at for this arena.
        Groups.Add(arena);
        ArenaView view;
        view.Arena = &arena;
        view.Corners.reserve(arena.Indices.size());
        // The corners are flattened per index, so corner i of triangle t sits at 3t + i, the same
        // layout the Uvs use.
        for (std::int32_t index : arena.Indices) view.Corners.push_back(arena.Vertices.at(static_cast<std::size_t>(index)));
        view.Layers = std::move(layers[next++]);
        view.Palette = &level.PaletteOf(arena);
        view.Archives = level.ArchivesOf(arena);
        view.Entered = level.IsReachable(arena.Name);
        Views.set(arena.Name, std::move(view));
        // The view is fetched again after the move: Collect writes placements into the stored
        // view, not into the moved-from local.
        ArenaView& stored = Views.at(arena.Name);
        for (const auto& [number, group] : Groups.Groups.at(arena.Name)) stored.Meshes.set(number, Build(stored, group));
    }
    // The subscription starts only after every initial mesh exists.
    connection_ = Groups.Changed.Connect([this](const std::string& a, std::int32_t g) { Rebuild(a, g); });
}

LevelView::~LevelView() { Groups.Changed.Disconnect(connection_); }

std::shared_ptr<LevelView::GroupMesh> LevelView::Collect(ArenaView& view, const TriangleGroups::Group& group) {
    const Formats::Arena& arena = *view.Arena;
    std::vector<Key> keys;
    std::unordered_map<Material, std::size_t> keyIndex;
    for (std::int32_t t : group.Triangles) {
        const auto ut = static_cast<std::size_t>(t);
        // Every triangle of the group loses its old placement, so a triangle that is now skipped
        // leaves none behind for Tear or DrawPieces.
        view.Placements.erase(t);
        if ((arena.TriangleFlags.at(ut) & (arena.HiddenMask | TriangleGroups::NeverDrawn)) != 0) continue;
        // A group's material override replaces the material of every one of its triangles.
        const std::int32_t index = group.Material ? *group.Material : arena.Materials.at(ut);
        auto surface = Resolver.Resolve(index, arena.MaterialNames, *view.Palette, view.Archives, Pass::Solid);
        if (!surface) continue;
        Material key = surface->Material;
        // The depth layer is part of the batch key, so one material split across layers yields
        // separate batches.
        key.DepthLayer = view.Layers.at(ut);
        auto [it, added] = keyIndex.try_emplace(key, keys.size());
        if (added) keys.push_back({key, surface->Texture, {}});
        keys[it->second].Triangles.push_back(t);
    }
    auto mesh = std::make_shared<GroupMesh>();
    for (const Key& key : keys) {
        // UVs are stored in texels; for example, a 64x32 texture scales them by (1/64, 1/32). An
        // untextured key gets zero UVs.
        const Vector2 scale = key.Texture ? Vector2{1.0f / static_cast<float>(key.Texture->Width),
                                                    1.0f / static_cast<float>(key.Texture->Height)}
                                          : Vector2{0, 0};
        const auto first = static_cast<std::int32_t>(mesh->Vertices.size());
        for (std::size_t j = 0; j < key.Triangles.size(); ++j) {
            const auto t = static_cast<std::size_t>(key.Triangles[j]);
            for (std::size_t i = 0; i < 3; ++i)
                mesh->Vertices.push_back({view.Corners.at(3 * t + i), arena.Uvs.at(3 * t + i) * scale, White});
            // The triangle's first vertex inside this group's mesh, used later by Tear.
            view.Placements[key.Triangles[j]] = {group.Id, first + 3 * static_cast<std::int32_t>(j), key.Material, scale};
        }
        std::optional<std::string> animated;
        // Only a texture with at least two frames is tracked by name for animation.
        if (key.Texture && key.Texture->Frames >= 2) animated = key.Texture->Name;
        mesh->Batches.push_back({first, static_cast<std::int32_t>(mesh->Vertices.size()) - first, key.Material,
                                 animated, Primitive::Triangles});
    }
    // A group with nothing drawn yields no mesh, so it adds nothing to the triangle count and gets
    // no outlines.
    if (mesh->Vertices.empty()) return nullptr;
    TriangleCount += static_cast<std::int32_t>(mesh->Vertices.size() / 3);
    AddOutlines(arena, keys, mesh->Vertices, mesh->Batches);
    return mesh;
}

void LevelView::AddOutlines(const Formats::Arena& arena, const std::vector<Key>& keys, std::vector<Vertex>& vertices,
                            std::vector<Batch>& batches) {
    for (const Key& key : keys) {
        // Outlines go only to untextured keys that are not mirrors.
        if (key.Texture || key.Material.Pass == Pass::Mirror) continue;
        const auto points = Outlines::Of(arena, key.Triangles, Lit);
        if (points.empty()) continue;
        // The points come in pairs, one pair per line.
        OutlineCount += static_cast<std::int32_t>(points.size() / 2);
        batches.push_back({static_cast<std::int32_t>(vertices.size()), static_cast<std::int32_t>(points.size()),
                           key.Material, std::nullopt, Primitive::Lines});
        for (const Vector3& p : points) vertices.push_back({p, {0, 0}, White});
    }
}

std::shared_ptr<LevelView::GroupMesh> LevelView::Build(ArenaView& view, const TriangleGroups::Group& group) {
    auto mesh = Collect(view, group);
    // Build creates a static mesh; a change that goes through Rebuild draws from a dynamic one
    // instead.
    if (mesh) mesh->Mesh = Renderer.CreateMesh(mesh->Vertices);
    return mesh;
}

void LevelView::Rebuild(const std::string& arenaName, std::int32_t g) {
    ArenaView& view = Views.at(arenaName);
    const TriangleGroups::Group& group = Groups.Groups.at(arenaName).at(g);
    // A group without a material override is left with its current mesh.
    if (!group.Material) return;
    // A retextured group draws from one dynamic mesh of its own, sized for every triangle of
    // the group with all three outline edges, and updated in place on every later change, so a
    // script that toggles a group each tick does not pile up GPU buffers.
    auto mesh = Collect(view, group);
    if (mesh) {
        // A new slot starts with mesh -1 and capacity 0, so the allocation below always runs for
        // it.
        auto [slot, added] = view.Retextured.try_emplace(g, -1, 0);
        const auto need = static_cast<std::int32_t>(mesh->Vertices.size());
        if (added || slot->second.second < need) {
            // Nine vertices per triangle cover its 3 corners plus 3 outline edges of 2 points
            // each; 10 triangles give 90. A larger need replaces the buffer.
            const auto capacity = std::max(need, 9 * static_cast<std::int32_t>(group.Triangles.size()));
            slot->second = {Renderer.CreateDynamicMesh(capacity), capacity};
        }
        mesh->Mesh = slot->second.first;
        mesh->Dynamic = true;
        Renderer.UpdateMesh(mesh->Mesh, mesh->Vertices);
    }
    // A null mesh is stored as well, and Draw skips it.
    view.Meshes.set(g, mesh);
}

void LevelView::Enter(const std::string& name) {
    if (ArenaView* view = Views.find(name)) view->Entered = true;
}

void LevelView::Draw(const std::vector<std::string>& visible, const Scripts::AnimatedTextures& animated,
                     const std::string& current) {
    // A non-empty visible list draws only those arenas, in list order: the current arena in the
    // front band, the rest in the back band. The band is reset to front afterwards.
    if (!visible.empty()) {
        for (const std::string& name : visible) {
            ArenaView* view = Views.find(name);
            if (!view) continue;
            Renderer.Band = name == current ? Front : Back;
            Draw(*view, animated);
        }
        Renderer.Band = Front;
        return;
    }
    for (auto& [name, view] : Views)
        if (view.Entered) Draw(view, animated);
}

void LevelView::Draw(ArenaView& view, const Scripts::AnimatedTextures& animated) {
    const auto& groups = Groups.Groups.at(view.Arena->Name);
    for (const auto& [g, mesh] : view.Meshes) {
        if (!mesh) continue;
        const TriangleGroups::Group* group = groups.find(g);
        // A group marked Hidden keeps its mesh but is not queued.
        if (group && (group->Flags & TriangleGroups::Hidden) != 0) continue;
        for (const Batch& b : mesh->Batches) {
            int frame = 0;
            if (b.Primitive == Primitive::Triangles && b.Animated) {
                if (const float* f = animated.Frames.find({view.Arena->Name, *b.Animated}))
                    frame = Engine::SaturatingInt(std::trunc(*f));
            }
            DrawCommand cmd;
            cmd.Mesh = mesh->Mesh;
            cmd.First = b.First;
            cmd.Count = b.Count;
            cmd.Material = b.Material;
            cmd.Frame = frame;
            cmd.World = Engine::Matrix4x4::Identity();
            cmd.Primitive = b.Primitive;
            cmd.Band = Renderer.Band;
            Renderer.Queue().push_back(cmd);
        }
    }
}

void LevelView::DrawEnd(const Scripts::EndLevel* end, const std::string& current) {
    if (!end) return;
    ArenaView* view = Views.find(end->Arena());
    if (!view) return;
    Tear(*view, end->Torn);
    Renderer.Band = end->Arena() == current ? Front : Back;
    DrawPieces(*view, end->Pieces);
    Renderer.Band = Front;
}

void LevelView::Tear(ArenaView& view, const std::vector<std::int32_t>& torn) {
    // TornCount remembers how many torn entries are already applied, so each call only handles the
    // entries added since the last one.
    if (static_cast<std::int32_t>(torn.size()) == TornCount) return;
    std::vector<GroupMesh*> changed;
    for (; TornCount < static_cast<std::int32_t>(torn.size()); ++TornCount) {
        const std::int32_t t = torn[static_cast<std::size_t>(TornCount)];
        auto p = view.Placements.find(t);
        if (p == view.Placements.end()) continue;
        auto* slot = view.Meshes.find(p->second.Group);
        if (!slot || !*slot) continue;
        GroupMesh& m = **slot;
        const auto first = static_cast<std::size_t>(p->second.First);
        // Moving two corners onto the first collapses the triangle to a point, so it no longer
        // shows.
        m.Vertices.at(first + 1) = m.Vertices.at(first);
        m.Vertices.at(first + 2) = m.Vertices.at(first);
        if (std::find(changed.begin(), changed.end(), &m) == changed.end()) changed.push_back(&m);
    }
    for (GroupMesh* m : changed) {
        // The first change to a static mesh replaces it with a dynamic mesh of the same size;
        // later changes update that mesh in place.
        if (!m->Dynamic) {
            m->Mesh = Renderer.CreateDynamicMesh(static_cast<int>(m->Vertices.size()));
            m->Dynamic = true;
        }
        Renderer.UpdateMesh(m->Mesh, m->Vertices);
    }
}

void LevelView::DrawPieces(ArenaView& view, const std::vector<Scripts::EndLevel::Piece>& pieces) {
    if (PieceMesh < 0) {
        // The buffer is created once, with three vertices for every triangle of the arena it first
        // draws.
        PieceVertices.assign(3 * static_cast<std::size_t>(view.Arena->TriangleCount()), Vertex{});
        PieceMesh = Renderer.CreateDynamicMesh(static_cast<int>(PieceVertices.size()));
    }
    std::vector<std::pair<Material, std::vector<const Scripts::EndLevel::Piece*>>> groups;
    for (const auto& piece : pieces) {
        auto p = view.Placements.find(piece.Triangle);
        if (p == view.Placements.end()) continue;
        // Pieces are grouped by material in order of first appearance, with one draw per material.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == p->second.Material; });
        if (it == groups.end()) {
            groups.push_back({p->second.Material, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(&piece);
    }
    std::vector<Batch> batches;
    std::int32_t count = 0;
    for (const auto& [material, list] : groups) {
        const std::int32_t first = count;
        for (const auto* piece : list) {
            // Once the buffer is full, the remaining pieces are dropped.
            if (count + 3 > static_cast<std::int32_t>(PieceVertices.size())) break;
            count = AddPiece(view, *piece, count);
        }
        batches.push_back({first, count - first, material, std::nullopt, Primitive::Triangles});
    }
    // If no piece has a placement, nothing is uploaded or queued.
    if (count == 0) return;
    Renderer.UpdateMesh(PieceMesh, std::span<const Vertex>(PieceVertices.data(), static_cast<std::size_t>(count)));
    for (const Batch& b : batches) {
        DrawCommand cmd;
        cmd.Mesh = PieceMesh;
        cmd.First = b.First;
        cmd.Count = b.Count;
        cmd.Material = b.Material;
        cmd.Frame = 0;
        cmd.World = Engine::Matrix4x4::Identity();
        cmd.Primitive = Primitive::Triangles;
        cmd.Band = Renderer.Band;
        Renderer.Queue().push_back(cmd);
    }
}

std::int32_t LevelView::AddPiece(ArenaView& view, const Scripts::EndLevel::Piece& piece, std::int32_t n) {
    const auto t = static_cast<std::size_t>(piece.Triangle);
    const Placement& p = view.Placements.at(piece.Triangle);
    const Vector3 c0 = view.Corners.at(3 * t), c1 = view.Corners.at(3 * t + 1), c2 = view.Corners.at(3 * t + 2);
    const Vector3 centre = (c0 + c1 + c2) / 3.0f;
    // Degrees become radians, and the corners are rotated about z around the centroid: 90 degrees
    // turns an offset (1,0,z) into (0,1,z). The rotated corners are then moved to the piece's
    // position.
    const float theta = piece.Angle * 3.1415927f / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    const Vector3 corners[3] = {c0, c1, c2};
    for (std::size_t i = 0; i < 3; ++i) {
        const Vector3 d = corners[i] - centre;
        PieceVertices.at(static_cast<std::size_t>(n) + i) = {
            piece.Position + Vector3{d.X * c - d.Y * s, d.X * s + d.Y * c, d.Z}, view.Arena->Uvs.at(3 * t + i) * p.Scale,
            White};
    }
    return n + 3;
}

} // namespace Qel::Game::Level
