#pragma once
// Draws the ropes and chains that script objects hang between their reference points and fixed
// points: one dynamic line mesh rebuilt every frame, one draw per object.
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "game/play/FrameBlend.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Palette;
}
namespace Qel::Game::Level {
class LevelData;
}

namespace Qel::Game::Objects {

class QelObject;

class RopeView {
public:
    static constexpr int Capacity = 4096; // vertices of the line mesh

    // The lines of one object.
    struct Range {
        int First = 0;
        int Count = 0;
        int Band = 0;
        Engine::Render::Material Material;
    };

    Engine::Render::Renderer& Renderer;
    Level::LevelData& Level;
    // The palette of each arena name asked for.
    std::unordered_map<std::string, const Formats::Palette*> Palettes;
    std::vector<Engine::Render::Vertex> Vertices;
    std::vector<Range> Ranges;
    std::vector<Engine::Vector3> Points;
    int Mesh = 0;
    // Blending off: the rope lines as they are now.
    static const Play::FrameBlend Unblended;

    // Creates the line mesh.
    RopeView(Engine::Render::Renderer& renderer, Level::LevelData& level);

    // Rebuilds the mesh from the objects that are visible, alive and have a rope mask, and queues
    // one line draw per object: Front for the current arena, Back for the others.
    void Draw(std::span<QelObject* const> objects, const Play::FrameBlend& blend, const std::string& currentArena);
    // Appends the object's rope segments as point pairs. Mask 255: from reference point i + 1 to
    // RopePoints[i] for every point that is not zero. Otherwise, for bits 0 and 1 of the mask:
    // from RopePoints[2k] as carried, raised by 5, to RopePoints[2k + 1].
    static void AddLines(const QelObject& object, const Play::FrameBlend& blend, std::vector<Engine::Vector3>& points);
    // The colour of the palette entry (clamped to 0 .. 255) of the arena's palette, the level
    // palette for an unknown arena; alpha 1.
    Engine::Vector4 Colour(const std::string& arena, int index);
};

} // namespace Qel::Game::Objects
