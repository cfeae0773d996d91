/*
 * Draws the rope lines of objects. Each Draw call rebuilds one shared dynamic mesh of line
 * vertices. AddLines gives each object its endpoint pairs, and Colour takes its rope colour from
 * the palette of its arena. One line draw command per object is then queued, in the front band for
 * the current arena and the back band otherwise.
 */
#include "game/world/objects/RopeView.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "game/world/level/LevelData.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Objects {

using Engine::Vector3;
using namespace Engine::Render;

const Play::FrameBlend RopeView::Unblended{false};

// The mesh is created once with room for Capacity vertices, and Draw never grows it.
RopeView::RopeView(Engine::Render::Renderer& renderer, Level::LevelData& level)
    : Renderer(renderer), Level(level), Mesh(renderer.CreateDynamicMesh(Capacity)) {}

void RopeView::Draw(std::span<QelObject* const> objects, const Play::FrameBlend& blend,
                    const std::string& currentArena) {
    Vertices.clear();
    Ranges.clear();
    for (const QelObject* object : objects) {
        if (object == nullptr || object->RopeMask == 0 || !object->Visible || object->Dead) continue;
        Points.clear();
        AddLines(*object, blend, Points);
        const int c = static_cast<int>(Points.size());
        // An object whose lines would pass Capacity is skipped whole rather than cut short, so a
        // later object with fewer points may still fit.
        if (c == 0 || static_cast<int>(Vertices.size()) + c > Capacity) continue;
        Range range;
        range.First = static_cast<int>(Vertices.size());
        range.Count = c;
        range.Band = static_cast<int>(object->Arena == currentArena ? DepthBand::Front : DepthBand::Back);
        range.Material.Texture = -1;
        range.Material.Palette = -1;
        range.Material.Colour = Colour(object->Arena, object->RopeColor);
        range.Material.FrameCount = 1;
        range.Material.Pass = Pass::Solid;
        range.Material.RowShift = 0;
        range.Material.Shading = Shading::Original;
        range.Material.Blend = Blend::Alpha;
        range.Material.DepthLayer = 0;
        Ranges.push_back(range);
        for (Vector3 p : Points)
            Vertices.push_back(Vertex{p, {0, 0}, 0xFFFFFFFFu});
    }
    // With nothing gathered, no upload and no commands happen.
    if (Vertices.empty()) return;
    Renderer.UpdateMesh(Mesh, Vertices);
    for (const Range& range : Ranges) {
        // command.Band is read back from Renderer.Band.
        Renderer.Band = range.Band;
        DrawCommand command;
        command.Mesh = Mesh;
        command.First = range.First;
        command.Count = range.Count;
        command.Material = range.Material;
        command.Frame = 0;
        command.World = Engine::Matrix4x4::Identity();
        command.Primitive = Primitive::Lines;
        command.Band = Renderer.Band;
        Renderer.Queue().push_back(command);
    }
    // Resets the band so drawing after this is not left in the back band.
    Renderer.Band = static_cast<int>(DepthBand::Front);
}

void RopeView::AddLines(const QelObject& object, const Play::FrameBlend& blend, std::vector<Vector3>& points) {
    const auto& rope = object.RopePoints;
    // With mask 255, each non-zero RopePoints entry i gives a line from reference point i+1 to
    // that entry, and a zero entry marks an unused slot.
    if (object.RopeMask == 255) {
        for (int i = 0; i < static_cast<int>(rope.size()); ++i) {
            if (rope[i] == Vector3{0, 0, 0}) continue;
            points.push_back(blend.Carried(object, object.ReferencePoint(i + 1)));
            points.push_back(rope[i]);
        }
        return;
    }
    // Otherwise bit 0 draws rope[0] to rope[1] and bit 1 draws rope[2] to rope[3], each start
    // raised 5 units in z. For example, mask 2 gives only the second line.
    for (int k = 0; k < 2; ++k) {
        if ((object.RopeMask & (1 << k)) == 0) continue;
        points.push_back(blend.Carried(object, rope[2 * k]) + Vector3{0, 0, 5});
        points.push_back(rope[2 * k + 1]);
    }
}

Engine::Vector4 RopeView::Colour(const std::string& arena, int index) {
    // The palette is looked up once per arena name. An arena the level does not know uses
    // Level.Dti.Palette.
    auto it = Palettes.find(arena);
    if (it == Palettes.end()) {
        const Formats::Arena* found = Level.ArenaNamed(arena);
        const Formats::Palette* palette = found != nullptr ? &Level.PaletteOf(*found) : &Level.Dti.Palette;
        it = Palettes.emplace(arena, palette).first;
    }
    // The palette holds 4 bytes per entry and alpha is forced to 1. For example, index 300 clamps
    // to 255 and reads bytes 1020 to 1022.
    const int i = std::clamp(index, 0, 255);
    const auto& rgba = it->second->Rgba;
    return {rgba[4 * i] / 255.0f, rgba[4 * i + 1] / 255.0f, rgba[4 * i + 2] / 255.0f, 1.0f};
}

} // namespace Qel::Game::Objects
