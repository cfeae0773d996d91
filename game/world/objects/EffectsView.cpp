/*
 * Each frame, Draw gathers debris pieces, sprite effects, objects drawn as boxes and twister
 * ribbons into one vertex list. Each piece of that list has a Range, and everything is uploaded to
 * a single dynamic mesh of Capacity vertices. One draw command is queued per range. Looks are
 * cached per arena and sprites per arena and name; an unresolved sprite is cached with Found
 * false, so it is not resolved again. Vertices are in world space, with billboards built from
 * camera axes taken from the view-projection matrix. Things outside the current arena go to the
 * back depth band.
 */
#include "game/world/objects/EffectsView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "game/scripts/Debris.h"
#include "game/scripts/Effects.h"
#include "game/scripts/Items.h"
#include "game/scripts/Twister.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Objects {

using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;
using namespace Engine::Render;

namespace {

// Every vertex is untinted, so colour comes from the material alone.
constexpr std::uint32_t White = 0xFFFFFFFFu;

int BandOf(const std::string& arena, const std::string& current) {
    return static_cast<int>(arena == current ? DepthBand::Front : DepthBand::Back);
}

// An untextured material of one colour (Texture and Palette -1) that is alpha-blended and seen
// from both sides.
Material Flat(Engine::Vector4 colour, Shading shading) {
    Material m;
    m.Texture = -1;
    m.Palette = -1;
    m.Colour = colour;
    m.FrameCount = 1;
    m.Pass = Pass::DoubleSided;
    m.RowShift = 0;
    m.Shading = shading;
    m.Blend = Blend::Alpha;
    m.DepthLayer = 0;
    return m;
}

} // namespace

EffectsView::EffectsView(Engine::Render::Renderer& renderer, Level::MaterialResolver& resolver,
                         Level::LevelData& level, Engine::Render::Shading shading)
    : Renderer(renderer), Resolver(resolver), Level(level), Shading(shading),
      Mesh(renderer.CreateDynamicMesh(Capacity)) {}

const Look& EffectsView::LookOf(const std::string& arena) {
    if (auto it = Looks.find(arena); it != Looks.end()) return it->second;
    return Looks.emplace(arena, Level.LookOf(arena)).first->second;
}

const EffectsView::Sprite& EffectsView::SpriteOf(const std::string& arena, const std::string& name) {
    auto key = std::make_pair(arena, name);
    auto it = Sprites.find(key);
    if (it != Sprites.end()) return it->second;
    const Look& look = LookOf(arena);
    // SpriteName is reused as a one-name list, and Resolve picks its entry 0.
    SpriteName[0] = name;
    Sprite sprite;
    auto surface = Resolver.Resolve(0, SpriteName, *look.Palette, look.Archives, Pass::DoubleSided);
    if (surface && surface->Texture) {
        sprite.Found = true;
        sprite.Texture = surface->Texture;
        sprite.Material = surface->Material;
        sprite.Material.Shading = Shading;
        // Keeps the frame count at least 1, so Draw's Tick modulo cannot divide by zero.
        sprite.Material.FrameCount = std::max(sprite.Material.FrameCount, 1);
        Renderer.Prepare(sprite.Material);
    }
    return Sprites.emplace(std::move(key), std::move(sprite)).first->second;
}

void EffectsView::AddQuad(const Sprite& sprite, Vector3 c, Vector3 r, Vector3 u, int frame, int band) {
    // A quad needs six vertices: with Capacity 6000 a list of 5994 still fits, and at 5995 the
    // quad is dropped.
    if (Vertices.size() > static_cast<std::size_t>(Capacity - 6)) return;
    const float w = static_cast<float>(sprite.Texture->Width);
    const float h = static_cast<float>(sprite.Texture->Height);
    // r and u are world vectors per texel, so the quad spans the texture's pixel size times their
    // lengths.
    const Vector3 hr = r * (w / 2), hu = u * (h / 2);
    Ranges.push_back({static_cast<int>(Vertices.size()), 6, frame, band, sprite.Material});
    static constexpr float Corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto& st : Corners) {
        const float s = st[0], t = st[1];
        // Two triangles over the unit square; s 0 lies on the left, and t 0 lies at the top (+hu).
        Vertices.push_back(Vertex{c + hr * (2 * s - 1) + hu * (1 - 2 * t), {s, t}, White});
    }
}

void EffectsView::AddRibbon(const Scripts::Twister& twister, int band) {
    // RibbonPoints is a reused buffer that Trail fills with (position, texel) corners, three per
    // triangle.
    twister.Trail.Triangles(RibbonPoints);
    const std::size_t count = RibbonPoints.size();
    // A ribbon that would overflow the mesh is dropped whole, while debris batches are cut short
    // instead.
    if (count == 0 || Vertices.size() + count > static_cast<std::size_t>(Capacity)) return;
    const Sprite& sprite = SpriteOf(twister.Arena, RibbonTexture);
    if (!sprite.Found) return;
    // A resolved texture has a size; a zero one would only make the coordinates infinite.
    const float w = sprite.Texture->Width > 0 ? static_cast<float>(sprite.Texture->Width) : 1.0f;
    const float h = sprite.Texture->Height > 0 ? static_cast<float>(sprite.Texture->Height) : 1.0f;
    Ranges.push_back({static_cast<int>(Vertices.size()), static_cast<int>(count), 0, band, sprite.Material});
    for (const auto& [position, texel] : RibbonPoints)
        Vertices.push_back(Vertex{position, {texel.X / w, texel.Y / h}, White});
}

Material EffectsView::SparkSurface(Vector3 a, Vector3 b, Vector3 c, Vector3 forward, std::int32_t colour,
                                   std::int32_t shade, const Look& look) const {
    const Vector3 n = Vector3::Cross(b - a, c - a);
    const float length = n.Length();
    // f measures how face-on the triangle is to the camera's forward axis, from 0 to 1; a
    // degenerate triangle takes 0, the base colour.
    const float f = length > 0 ? std::fabs(Vector3::Dot(n / length, forward)) : 0.0f;
    // With colour 32, shade 15 and f 0.6, the palette index is round(41), which is 41; it is then
    // clamped to 0..255.
    const float index = std::nearbyint(f * static_cast<float>(shade) + static_cast<float>(colour));
    const int i = static_cast<int>(std::clamp(index, 0.0f, 255.0f));
    const auto& rgba = look.Palette->Rgba;
    return Flat({rgba[4 * i] / 255.0f, rgba[4 * i + 1] / 255.0f, rgba[4 * i + 2] / 255.0f, 1.0f},
                Shading::Original);
}

// PieceKeys and PieceIndex are cleared each frame, but PieceVertices keeps its vectors so their
// storage is reused. A new key takes the next slot and clears what last frame left there.
std::vector<Vertex>& EffectsView::PieceBatch(int band, const Material& material) {
    PieceKey key{band, material};
    auto it = PieceIndex.find(key);
    if (it != PieceIndex.end()) return PieceVertices[static_cast<std::size_t>(it->second)];
    const int i = static_cast<int>(PieceKeys.size());
    PieceKeys.push_back(key);
    PieceIndex.emplace(std::move(key), i);
    if (PieceVertices.size() <= static_cast<std::size_t>(i)) PieceVertices.emplace_back();
    auto& list = PieceVertices[static_cast<std::size_t>(i)];
    list.clear();
    return list;
}

void EffectsView::AddPieces(const Scripts::Debris& debris, Vector3 forward, float fraction,
                            const std::string& currentArena) {
    PieceKeys.clear();
    PieceIndex.clear();
    for (const auto& owned : debris.Pieces) {
        const Scripts::Debris::Piece& piece = *owned;
        const Look& look = LookOf(piece.Arena);
        const int band = BandOf(piece.Arena, currentArena);
        // Interpolates only when a previous state exists and fraction is below 1; at 1 the current
        // state is used as is.
        const bool blend = piece.HasPrevious && fraction < 1;
        const Vector3 position =
            blend ? piece.PreviousPosition + (piece.Position - piece.PreviousPosition) * fraction : piece.Position;
        const Quaternion rotation =
            blend ? Quaternion::Slerp(piece.PreviousRotation, piece.Rotation, fraction) : piece.Rotation;
        // Three vertices per triangle; a leftover vertex or two is ignored.
        const std::size_t triangles = piece.Vertices.size() / 3;
        for (std::size_t k = 0; k < triangles; ++k) {
            Vector3 corners[3];
            for (int j = 0; j < 3; ++j)
                corners[j] = Engine::Rotate(piece.Vertices[3 * k + static_cast<std::size_t>(j)], rotation);
            Material material;
            std::shared_ptr<Formats::Texture> texture;
            if (piece.Names) {
                // Textured pieces take one material per triangle; a triangle without one, or whose
                // surface does not resolve, is skipped.
                if (k >= piece.Materials.size()) continue;
                auto surface = Resolver.Resolve(piece.Materials[k], *piece.Names, *look.Palette, look.Archives,
                                                Pass::DoubleSided);
                if (!surface) continue;
                material = surface->Material;
                texture = surface->Texture;
            } else {
                material = SparkSurface(corners[0], corners[1], corners[2], forward, piece.ColourBase,
                                        piece.ColourRange, look);
            }
            auto& list = PieceBatch(band, material);
            for (int j = 0; j < 3; ++j) {
                const std::size_t corner = 3 * k + static_cast<std::size_t>(j);
                Vector2 uv{0, 0};
                // Without a usable texture or stored UV the corner gets (0, 0).
                if (texture && corner < piece.Uvs.size() && texture->Width > 0 && texture->Height > 0)
                    uv = {piece.Uvs[corner].X / static_cast<float>(texture->Width),
                          piece.Uvs[corner].Y / static_cast<float>(texture->Height)};
                list.push_back(Vertex{position + corners[j], uv, White});
            }
        }
    }
    // Batches go out in order of first use, each cut to the remaining room in whole triangles:
    // with room 10 and 12 vertices, 9 are taken. The first batch that gets none ends the loop.
    for (std::size_t i = 0; i < PieceKeys.size(); ++i) {
        const auto& list = PieceVertices[i];
        const std::size_t room = static_cast<std::size_t>(Capacity) - Vertices.size();
        const std::size_t n = std::min(list.size(), room) / 3 * 3;
        if (n == 0) break;
        Ranges.push_back({static_cast<int>(Vertices.size()), static_cast<int>(n), 0, PieceKeys[i].first,
                          PieceKeys[i].second});
        Vertices.insert(Vertices.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void EffectsView::Draw(const Scene& scene, const View& view, float fraction, const std::string& currentArena) {
    Vertices.clear();
    Ranges.clear();
    const auto& m = view.ViewProjection;
    // The first and fourth columns of the view-projection are taken as the camera's world right
    // and forward; up is their cross product.
    const Vector3 right = Vector3::Normalize({m.M11, m.M21, m.M31});
    const Vector3 forward = Vector3::Normalize({m.M14, m.M24, m.M34});
    const Vector3 up = Vector3::Cross(right, forward);

    // Debris goes first, so its ranges come before every quad and ribbon.
    if (scene.Debris != nullptr) AddPieces(*scene.Debris, forward, fraction, currentArena);

    if (scene.Effects != nullptr) {
        for (const auto& owned : scene.Effects->Live) {
            const Scripts::Effects::Effect& effect = *owned;
            const Sprite& sprite = SpriteOf(effect.Arena, effect.Name);
            if (!sprite.Found) continue;
            Vector3 at = effect.Position;
            // Interpolation is skipped when the effect moved more than about 50 units (2500
            // squared) in one step, so a jump is not drawn as a slide.
            if (effect.HasPrevious && Vector3::DistanceSquared(effect.PreviousPosition, effect.Position) <= 2500.0005f &&
                fraction < 1)
                at = effect.PreviousPosition + (effect.Position - effect.PreviousPosition) * fraction;
            // A Scale of 512 gives 2 world units per texel.
            const float size = effect.Scale / 256.0f;
            AddQuad(sprite, at, right * size, up * size, effect.Frame(), BandOf(effect.Arena, currentArena));
        }
    }

    for (const QelObject* object : scene.BoxObjects) {
        if (object == nullptr || object->Dead || !object->Visible || !object->Model) continue;
        const Sprite& sprite = SpriteOf(object->Arena, object->Model->Name);
        if (!sprite.Found) continue;
        const float w = sprite.Texture->Width > 0 ? static_cast<float>(sprite.Texture->Width) : 1.0f;
        const float h = sprite.Texture->Height > 0 ? static_cast<float>(sprite.Texture->Height) : 1.0f;
        const auto& box = object->Model->Bounds;
        const int frames = std::max(sprite.Material.FrameCount, 1);
        // Divides the model bounds' X and Z extents by the texture size, so the quad covers the
        // box's width and height; frames cycle with scene.Tick.
        AddQuad(sprite, object->Position, right * ((box.Max.X - box.Min.X) / w), up * ((box.Max.Z - box.Min.Z) / h),
                static_cast<int>(scene.Tick % frames), BandOf(object->Arena, currentArena));
    }

    if (scene.Items != nullptr) {
        for (const auto& twister : scene.Items->Twisters)
            if (twister) AddRibbon(*twister, BandOf(twister->Arena, currentArena));
    }

    // With nothing gathered, the mesh is not updated and no commands are queued.
    if (Vertices.empty()) return;
    Renderer.UpdateMesh(Mesh, Vertices);
    for (const Range& range : Ranges) {
        // The band is set for each command and put back to Front afterwards, so later drawing
        // starts in the front band.
        Renderer.Band = range.Band;
        DrawCommand command;
        command.Mesh = Mesh;
        command.First = range.First;
        command.Count = range.Count;
        command.Material = range.Material;
        command.Frame = range.Frame;
        command.World = Engine::Matrix4x4::Identity();
        command.Primitive = Primitive::Triangles;
        command.Band = Renderer.Band;
        Renderer.Queue().push_back(command);
    }
    Renderer.Band = static_cast<int>(DepthBand::Front);
}

} // namespace Qel::Game::Objects
