/*
 * Turns archive models into renderer meshes and caches them. Draw looks up (model, animation,
 * frame) in Meshes and calls Build on a miss. Build fetches the model through Get and the pose
 * through Animation and Poses, then sorts triangles into groups by the (pen, material) that
 * Resolve picks. Resolve chooses a texture, a colour entry or a PEN_ number, and TextureId uploads
 * each texture once. Draw queues one command per batch and reads a pen batch's colour from the
 * palette at draw time, so palette fades show without a rebuild.
 */
#include "game/flow/FallModels.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/TextureArchive.h"
#include "game/flow/FallPalette.h"

namespace Qel::Game::Flow {

using Engine::Vector2;
using Engine::Vector4;
using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::Vertex;

namespace {

// A white vertex colour leaves the material colour and texture to decide the result.
constexpr std::uint32_t PackedWhite = 0xFFFFFFFFu;
constexpr std::string_view PenPrefix = "PEN_";

// One (pen, material) group of triangles while a pose is laid out.
struct Group {
    // -1 marks a textured group.
    int Pen = -1;
    Engine::Render::Material Material;
    // Null for flat-colour groups; their vertices keep the default texture coordinates.
    const Formats::Texture* Texture = nullptr;
    std::vector<Vertex> Vertices;
};

} // namespace

// These names are parsed with the multi-part argument 1 and all others with 0.
const std::set<std::string> FallModels::MultiPart = {"VUZO",    "MISSILE", "CHUTE",    "BONES",   "SW_DUMMY",
                                                      "SW_H150", "SW_THUMP", "SW_TWIST", "SW_INTER"};

FallModels::FallModels(Engine::Render::Renderer& renderer, Formats::Bni& archive,
                       const Formats::TextureArchive& textures, const FallPalette& palette, int paletteTexture)
    : Renderer(&renderer), Archive(&archive), TextureArchive(&textures), Palette(&palette),
      PaletteTexture(paletteTexture) {}

const Formats::ModelAnimation& FallModels::Animation(const std::string& name) {
    // The reference stays valid while the map grows, because unordered_map never moves its
    // elements.
    if (auto found = Animations.find(name); found != Animations.end()) return found->second;
    // Parse runs before emplace, so a throwing parse caches nothing and the next call tries again.
    const auto& entry = Archive->Index.Get(name);
    return Animations.emplace(name, Formats::ModelAnimation::Parse(name, Archive->Index.Data, entry.Offset))
        .first->second;
}

const Formats::Model* FallModels::Get(const std::string& name) {
    auto found = Models.find(name);
    if (found == Models.end()) {
        std::optional<Formats::Model> model;
        // A missing entry is stored as an empty optional, so later calls skip the search.
        if (const auto* entry = Archive->Index.Entries.find(name)) {
            const bool multi = MultiPart.contains(name);
            model = Formats::Model::Parse(name, *Archive->Index.Data, entry->Offset, true, multi ? 1 : 0);
        }
        found = Models.emplace(name, std::move(model)).first;
    }
    // The pointer points into the map, which is never erased.
    return found->second ? &*found->second : nullptr;
}

void FallModels::Draw(const std::string& model, const Engine::Matrix4x4& world, const std::string& animation,
                      std::int32_t frame, std::int32_t textureFrame, Pass pass) {
    // The frame is part of the key even for the rest pose, so each frame number with an empty
    // animation builds its own copy.
    MeshKey key{model, animation, frame};
    auto found = Meshes.find(key);
    if (found == Meshes.end()) {
        auto built = Build(model, animation, frame);
        found = Meshes.emplace(std::move(key), std::move(built)).first;
    }
    // A failed build is cached as empty, so it draws nothing each frame without being rebuilt.
    if (!found->second) return;
    const PoseMesh& mesh = *found->second;
    auto& queue = Renderer->Queue();
    for (const Batch& batch : mesh.Batches) {
        Engine::Render::DrawCommand command;
        command.Mesh = mesh.Mesh;
        command.First = batch.First;
        command.Count = batch.Count;
        command.Material = batch.Material;
        // Pen batches take the palette's current colour on every draw, so a fade reaches them.
        // Textured batches keep the colour set by Resolve.
        if (batch.Pen != -1) command.Material.Colour = Palette->Colour(batch.Pen);
        command.Material.Pass = pass;
        command.Frame = textureFrame;
        command.World = world;
        command.Primitive = Engine::Render::Primitive::Triangles;
        command.Band = Renderer->Band;
        queue.push_back(command);
    }
}

std::optional<FallModels::PoseMesh> FallModels::Build(const std::string& model, const std::string& animation,
                                                       std::int32_t frame) {
    const Formats::Model* m = Get(model);
    if (!m) return std::nullopt;

    Formats::Pose rest;
    const Formats::Pose* pose = nullptr;
    if (animation.empty()) {
        rest = m->RestPose();
        pose = &rest;
    } else {
        auto baked = Poses.find(animation);
        // The bake is keyed by animation name only, so a second model using that animation reuses
        // the pose baked on the first model.
        if (baked == Poses.end()) baked = Poses.emplace(animation, Animation(animation).Bake(*m)).first;
        const auto& frames = baked->second;
        if (frame < 0 || static_cast<std::size_t>(frame) >= frames.size())
            throw std::out_of_range(Engine::Cat("Animation ", animation, " has ", frames.size(), " frames, not frame ",
                                                frame));
        pose = &frames[static_cast<std::size_t>(frame)];
    }

    std::vector<Group> groups;
    for (std::size_t p = 0; p < m->Parts.size(); ++p) {
        // A pose baked on another model may have fewer parts: those draw nothing.
        if (p >= pose->size() || !(*pose)[p] || (*pose)[p]->empty()) continue;
        const Formats::VertexArray& positions = *(*pose)[p];
        const Formats::Model::Part& part = m->Parts[p];
        for (std::size_t t = 0; t < part.TriangleCount(); ++t) {
            // Stops at the first triangle whose indices or texture coordinates run short; later
            // triangles of the part are dropped as well.
            if (part.Indices.size() < 3 * t + 3 || part.Uvs.size() < 3 * t + 3) break;
            const auto corners = std::span(part.Indices).subspan(3 * t, 3);
            // A triangle with any corner outside the posed vertices is skipped.
            if (std::any_of(corners.begin(), corners.end(), [&](std::int32_t i) {
                    return i < 0 || static_cast<std::size_t>(i) >= positions.size();
                }))
                continue;
            const auto r = Resolve(part.Materials[t], m->Materials);
            if (!r) continue;
            // A linear search keeps groups in order of first occurrence, and that order becomes
            // the batch order.
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const Group& g) { return g.Pen == r->Pen && g.Material == r->Material; });
            if (group == groups.end()) {
                groups.push_back({r->Pen, r->Material, r->Texture, {}});
                group = groups.end() - 1;
            }
            for (std::size_t c = 0; c < 3; ++c) {
                Vertex v;
                v.Position = positions[static_cast<std::size_t>(corners[c])];
                if (group->Texture) {
                    const Vector2 uv = part.Uvs[3 * t + c];
                    // Texel coordinates are scaled by one frame's size. For example, u 32 on a
                    // 64-wide texture becomes 0.5.
                    v.TexCoord = {uv.X / static_cast<float>(group->Texture->Width),
                                  uv.Y / static_cast<float>(group->Texture->Height)};
                }
                v.Colour = PackedWhite;
                group->Vertices.push_back(v);
            }
        }
    }

    PoseMesh mesh;
    std::vector<Vertex> vertices;
    for (Group& g : groups) {
        // All batches share one vertex buffer; First is each group's offset into it.
        const int first = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), g.Vertices.begin(), g.Vertices.end());
        mesh.Batches.push_back({first, static_cast<int>(g.Vertices.size()), g.Material, g.Pen});
    }
    // No drawable triangle means no renderer mesh is created.
    if (vertices.empty()) return std::nullopt;
    mesh.Mesh = Renderer->CreateMesh(vertices);
    return mesh;
}

std::optional<FallModels::Resolved> FallModels::Resolve(std::int32_t material,
                                                        const std::vector<std::string>& materialNames) {
    // Materials -1 to -255 give pens 1 to 255, and -256 and below give none. Material 0 is looked
    // up by name, so pen 0 is never reached through a negative number.
    if (material < 0) return material < -255 ? std::nullopt : Colour(-material);
    // Parsed models do not check their material numbers: one past the names draws nothing.
    if (static_cast<std::size_t>(material) >= materialNames.size()) return std::nullopt;
    const std::string& name = materialNames[static_cast<std::size_t>(material)];
    // The name must map to a non-null texture; otherwise the colour lookups follow.
    if (const auto* texture = TextureArchive->Textures.find(name); texture && *texture) {
        Resolved r;
        r.Texture = texture->get();
        r.Material.Texture = TextureId(*r.Texture);
        r.Material.Palette = PaletteTexture;
        r.Material.Colour = {1, 1, 1, 1};
        r.Material.FrameCount = r.Texture->Frames;
        r.Material.Pass = Pass::DoubleSided;
        return r;
    }
    // Named colour entries are checked before the PEN_ spelling. For example, "PEN_17" gives pen
    // 17 only when no colour entry is named so.
    if (const auto* pen = TextureArchive->Colours.find(name)) return Colour(*pen);
    if (name.starts_with(PenPrefix)) {
        // An unparsable number falls through to none, and a number outside 0..255 is rejected by
        // Colour.
        if (const auto pen = Engine::ParseInt(std::string_view(name).substr(PenPrefix.size()))) return Colour(*pen);
    }
    return std::nullopt;
}

std::optional<FallModels::Resolved> FallModels::Colour(std::int32_t pen) const {
    if (pen < 0 || pen > 255) return std::nullopt;
    Resolved r;
    r.Pen = pen;
    // Texture and palette -1 mean a flat colour.
    r.Material.Texture = -1;
    r.Material.Palette = -1;
    r.Material.Colour = Palette->Colour(pen);
    r.Material.FrameCount = 1;
    r.Material.Pass = Pass::DoubleSided;
    return r;
}

int FallModels::TextureId(const Formats::Texture& texture) {
    // Keyed by address, so the texture archive's textures must not move while this map is in use.
    if (auto found = Textures.find(&texture); found != Textures.end()) return found->second;
    // Negative sizes count as 0 and fewer than one frame counts as one.
    const std::size_t width = static_cast<std::size_t>(std::max(0, texture.Width));
    const std::size_t height = static_cast<std::size_t>(std::max(0, texture.Height)) *
                               static_cast<std::size_t>(std::max(1, texture.Frames));
    // For example, 64 × 32 with 4 frames wants 8192 bytes. A shorter pixel buffer is passed as is
    // rather than read past its end.
    const std::span<const std::uint8_t> pixels(texture.Pixels.data(), std::min(width * height, texture.Pixels.size()));
    const int handle = Renderer->CreateIndexTexture(texture.Width, texture.Height * std::max(1, texture.Frames), pixels);
    Textures.emplace(&texture, handle);
    return handle;
}

} // namespace Qel::Game::Flow
