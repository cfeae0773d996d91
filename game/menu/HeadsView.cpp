/*
 * Loads and draws the score page's heads. The constructor checks for the model and palette
 * entries, parses the model, maps the palette through the page's function and reads the texture
 * archive. It gives up at the first failure, printing a line for damaged or unreadable parts.
 * Build then turns the model into one mesh whose vertices are grouped into Batches by material.
 * Update advances Angles. Draw lays out the heads with Places and queues every batch once per
 * head, with World's matrix, inside an inset.
 */
#include "game/menu/HeadsView.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Model.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "formats/TextureArchive.h"
#include "game/play/player/CameraMath.h"

namespace Qel::Game::Menu {

using Engine::Matrix4x4;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;
using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::Vertex;

namespace {

constexpr const char* ModelEntry = "XGHEAD";
constexpr const char* PaletteEntry = "PAL";
constexpr const char* TextureFile = "MISC/STATS.MTI";
constexpr std::uint32_t White = 0xFFFFFFFFu;
constexpr float Pi = 3.1415927f;

// A material of one palette colour, c in 0 .. 255: the RGB at byte 4c, with alpha forced to 1,
// drawn double-sided.
Material FlatColour(const Formats::Palette& palette, std::int32_t c) {
    Material m;
    const std::size_t at = static_cast<std::size_t>(c) * 4;
    m.Colour =
        Vector4(palette.Rgba[at] / 255.0f, palette.Rgba[at + 1] / 255.0f, palette.Rgba[at + 2] / 255.0f, 1);
    m.Pass = Pass::DoubleSided;
    return m;
}

} // namespace

std::string HeadsView::Batch::ToString() const {
    return Engine::Cat("Batch { First = ", First, ", Count = ", Count, ", Material = ", Material.ToString(),
                       " }");
}

HeadsView::HeadsView(Engine::Render::Renderer& renderer, const Formats::Bni& archive,
                     const PagePalette& pagePalette, const Formats::QelData& data)
    : Renderer(&renderer) {
    const auto& entries = archive.Index.Entries;
    // Missing entries leave Mesh at -1, so Draw does nothing.
    if (!entries.contains(ModelEntry) || !entries.contains(PaletteEntry)) return;

    std::optional<Formats::Model> model;
    try {
        std::vector<std::uint8_t> bytes = archive.Index.GetBytes(ModelEntry);
        // Only FormatError and out_of_range are caught here; any other exception leaves the
        // constructor.
        model = Formats::Model::Parse(ModelEntry, bytes, 0, true, 0);
    } catch (const Engine::FormatError& e) {
        std::cerr << "Statistics: no heads, " << ModelEntry << " is damaged: " << e.what() << "\n";
    } catch (const std::out_of_range& e) {
        std::cerr << "Statistics: no heads, " << ModelEntry << " is damaged: " << e.what() << "\n";
    }
    if (!model) return;

    std::vector<std::uint8_t> rgb = archive.Index.GetBytes(PaletteEntry);
    // A short palette is padded with zeros and a long one is cut, so pagePalette always gets 768
    // bytes.
    rgb.resize(768);
    const Formats::Palette palette = Formats::Palette::FromRgb(pagePalette(rgb));

    std::optional<Formats::TextureArchive> textures;
    const std::string path = Formats::CaseInsensitivePath::Resolve(data.Root, TextureFile);
    try {
        // A read failure or an out_of_range while parsing leaves no heads.
        textures = Formats::TextureArchive::Parse(Engine::ReadAllBytes(path), 4, 16, false, false);
    } catch (const Engine::IoError& e) {
        std::cerr << "Statistics: no heads, " << TextureFile << " cannot be read: " << e.what() << "\n";
    } catch (const std::out_of_range& e) {
        std::cerr << "Statistics: no heads, " << TextureFile << " is damaged: " << e.what() << "\n";
    }
    if (!textures) return;

    Mesh = Build(*model, palette, *textures);
}

int HeadsView::Build(const Formats::Model& model, const Formats::Palette& palette,
                     const Formats::TextureArchive& textures) {
    // One palette texture is shared by every textured material.
    const int paletteTexture = Renderer->CreatePaletteTexture(std::span<const std::uint8_t>(palette.Rgba));

    struct Surface {
        Engine::Render::Material Material;
        Vector2 TexelSize; // (0, 0) for a flat colour
    };
    std::map<std::string, int> indexTextures; // texture name -> handle, made once each
    auto flat = [&](std::int32_t c) -> std::optional<Surface> {
        // A colour outside 0 .. 255 has no palette entry, so the triangle is dropped.
        if (c < 0 || c > 255) return std::nullopt;
        return Surface{FlatColour(palette, c), {0, 0}};
    };
    auto surfaceOf = [&](std::int32_t m) -> std::optional<Surface> {
        // A negative material is the flat colour −m; for example, −17 is colour 17. INT32_MIN is
        // excluded because negating it overflows.
        if (m < 0) return m == std::numeric_limits<std::int32_t>::min() ? std::nullopt : flat(-m);
        if (static_cast<std::size_t>(m) >= model.Materials.size()) return std::nullopt;
        const std::string& name = model.Materials[static_cast<std::size_t>(m)];
        if (const auto* found = textures.Textures.find(name)) {
            const Formats::Texture& t = **found;
            // The frames are stacked vertically in one texture, so its height is Height × Frames.
            // The product is computed in 64 bits so the check against int cannot overflow; for
            // example, height 64 with 8 frames gives 512.
            const std::int64_t stacked = std::int64_t{t.Height} * t.Frames;
            // A texture without texels, or too tall to make, has nothing to show.
            if (t.Width <= 0 || t.Height <= 0 || t.Frames <= 0 || stacked > std::numeric_limits<int>::max())
                return std::nullopt;
            // Each texture name is uploaded once, however many triangles use it.
            auto made = indexTextures.find(name);
            if (made == indexTextures.end())
                made = indexTextures
                           .emplace(name, Renderer->CreateIndexTexture(t.Width, static_cast<int>(stacked),
                                                                       t.Pixels))
                           .first;
            Material material;
            material.Texture = made->second;
            material.Palette = paletteTexture;
            // FrameCount tells the material how many frames are stacked in its texture.
            material.FrameCount = t.Frames;
            material.Pass = Pass::DoubleSided;
            // TexelSize scales UVs given in texels into 0 .. 1 of one frame. For a 64 × 32
            // texture, u 32 becomes 0.5 and v 16 becomes 0.5.
            return Surface{material,
                           {1.0f / static_cast<float>(t.Width), 1.0f / static_cast<float>(t.Height)}};
        }
        if (const auto* colour = textures.Colours.find(name)) return flat(*colour);
        return std::nullopt;
    };

    // Vertex groups by material, in the order the materials first occur.
    std::vector<std::pair<Material, std::vector<Vertex>>> groups;
    for (const Formats::Model::Part& part : model.Parts) {
        const Formats::VertexArray& positions = *part.Vertices;
        for (std::size_t t = 0; t < part.TriangleCount(); ++t) {
            const std::optional<Surface> surface = surfaceOf(part.Materials[t]);
            if (!surface) continue;
            // Materials compare by value, so triangles from different parts with equal materials
            // share one group. The search is linear in the number of groups.
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& g) { return g.first == surface->Material; });
            if (group == groups.end()) {
                groups.emplace_back(surface->Material, std::vector<Vertex>{});
                group = groups.end() - 1;
            }
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const std::size_t k = 3 * t + corner;
                const Vector2 uv = part.Uvs[k];
                Vertex v;
                // Indices[k] picks the corner's position from the part's vertex array. UVs are
                // stored per corner, not per vertex.
                v.Position = positions[static_cast<std::size_t>(part.Indices[k])];
                v.TexCoord = {uv.X * surface->TexelSize.X, uv.Y * surface->TexelSize.Y};
                v.Colour = White;
                group->second.push_back(v);
            }
        }
    }

    std::vector<Vertex> vertices;
    for (auto& [material, group] : groups) {
        // First and Count count vertices of the combined array, where the groups lie end to end in
        // order of first use. For example, groups of 6 and 9 vertices give batches (0, 6) and (6,
        // 9).
        Batches.push_back({static_cast<int>(vertices.size()), static_cast<int>(group.size()), material});
        vertices.insert(vertices.end(), group.begin(), group.end());
    }
    // When no triangle has a usable surface there is no mesh: Build returns -1 and Draw returns
    // early.
    if (vertices.empty()) return -1;
    return Renderer->CreateMesh(vertices);
}

void HeadsView::Update(int shown, float seconds) {
    // Angles has MaxHeads slots. Heads past that do not spin, and Places never gives more than
    // MaxHeads places.
    const int spinning = std::min(shown, MaxHeads);
    for (int i = 0; i < spinning; ++i)
        Angles[static_cast<std::size_t>(i)] += DegreesPerSecond * seconds;
}

std::vector<Vector3> HeadsView::Places(int shown, int total) {
    std::vector<Vector3> places;
    if (total <= 0) return places;
    int perRow = total;
    // Up to 4 heads share one row. From 5 to 16, two rows, with the first row taking the odd one.
    // More than 16 use two rows of 8. For example, total 7 gives perRow 4, so rows of 4 and 3.
    if (total > 4) perRow = total > MaxHeads ? 8 : (total + 1) / 2;
    // Only shown heads get places, and never more than two full rows.
    const int n = std::min(2 * perRow, shown);
    for (int i = 0; i < n; ++i) {
        const int row = i / perRow;
        // Heads in this row: a full row, or what is left in the last one.
        const int inRow = std::min(n - perRow * row, perRow);
        // Spreads the row's heads evenly inside −10 .. 10, with a gap at each end. For example, 3
        // heads step by 20/4 and sit at x −5, 0 and 5.
        const float x = static_cast<float>((i % perRow) + 1) * 20.0f / static_cast<float>(inRow + 1) - 10.0f;
        // Both rows are at y 8; the first row is at z −3 and the second at z −4.5.
        places.emplace_back(x, 8.0f, row == 0 ? -3.0f : -4.5f);
    }
    return places;
}

Matrix4x4 HeadsView::World(float angleDegrees, Vector3 place) {
    const float a = angleDegrees * Pi / 180;
    const float c = 0.8f * std::cos(a), s = 0.8f * std::sin(a);
    // A row-vector layout: the first two rows are the x and y axes turned by the angle and scaled
    // by 0.8, the third row scales z, and the last row is the translation.
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 0.8f, 0, place.X, place.Y, place.Z, 1};
}

void HeadsView::Draw(int shown, int total, const Engine::Render::CanvasRect& rect) {
    if (Mesh < 0 || shown < 1) return;
    // 2 atan(180 / 250), converted to degrees, is about 71.5.
    const float fov = 2 * std::atan(360 * 0.5f / 250) * 180 / Pi;
    // The aspect ratio is taken from the rectangle, so the heads keep their proportions at any
    // inset size.
    const Engine::Render::View view =
        Player::CameraMath::View({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, fov, rect.Width / rect.Height, 0.5f, 1000);
    using R = Engine::Render::Renderer;
    Renderer->BeginInset(view, rect, R::InsetContent::Own, R::InsetLayer::Under);
    const std::vector<Vector3> places = Places(shown, total);
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Places returns at most MaxHeads entries, so i stays within Angles.
        const Matrix4x4 world = World(Angles[i], places[i]);
        for (const Batch& batch : Batches) {
            Engine::Render::DrawCommand command;
            command.Mesh = Mesh;
            command.First = batch.First;
            command.Count = batch.Count;
            command.Material = batch.Material;
            // Frame 0, so textures with several stacked frames always show their first frame.
            command.Frame = 0;
            command.World = world;
            command.Primitive = Engine::Render::Primitive::Triangles;
            command.Band = Renderer->Band;
            Renderer->Queue().push_back(command);
        }
    }
    Renderer->EndInset();
}

} // namespace Qel::Game::Menu
