#pragma once
// Draws the fall sequence once a frame: the backdrops (space, moon and earth during the intro;
// the level's ground with the crawler and the haze layers during the fall), the models, the
// radar beam, the missiles' smoke trails and the full-screen fades, and keeps the fall
// palette's fades on the GPU. The scene is looked at straight down from FallSim::Camera.
// Backdrops are flat quads laid out in canvas units and placed thousands of units below the
// camera: a canvas point (x, y) at depth D lies at (camera.x + (x - width / 2) D / 250,
// camera.y - (y - 180) D / 250, camera.z - D), so the canvas is the view at distance 250.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/flow/FallGround.h"
#include "game/flow/FallHud.h"
#include "game/flow/FallModels.h"
#include "game/flow/FallPalette.h"
#include "game/flow/FallSim.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Fti;
class TextureArchive;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Flow {

class FallView {
public:
    // An index texture and its size in pixels.
    struct Picture {
        int Texture = -1;
        Engine::Vector2 Size;
        bool operator==(const Picture&) const = default;
    };

    // A backdrop quad of the frame: its six vertices from First in Vertices.
    struct QuadEntry {
        int First = 0;
        int Frame = 0;
        Engine::Render::Material Material;
        bool operator==(const QuadEntry&) const = default;
    };

    static constexpr std::array<std::int32_t, 24> HazeAlpha = {0,  0,  0,  0,   0,   0,   0,   0,   3,   6,   12,  18,
                                                               24, 48, 72, 96, 120, 144, 168, 192, 215, 230, 245, 255};
    static constexpr std::array<std::int32_t, 5> RadarAlpha = {48, 64, 80, 96, 128};
    static constexpr std::array<float, 6> TrailWidths = {1, 1.25f, 1.2f, 1.1f, 1.05f, 1};
    static constexpr Engine::Vector2 SpaceSize{600, 360};
    static constexpr Engine::Vector2 MoonAt{300, 270};
    static constexpr Engine::Vector2 MoonScale{64, 256};
    static constexpr Engine::Vector2 EarthAt{300, 488};
    static constexpr Engine::Vector2 EarthScaleX{300, 128};
    static constexpr Engine::Vector2 EarthScaleY{100, 42};
    // 90 degrees about y, then 90 about z: stands Vuzo's and Bones' models upright for a view
    // from above.
    static constexpr Engine::Matrix4x4 ModelTurn{0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    // -90 degrees about y.
    static constexpr Engine::Matrix4x4 ExplosionTurn{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    static constexpr int QuadCapacity = 96;
    static constexpr int RadarVertices = 138;
    static constexpr int TrailCapacity = 4608;
    static constexpr std::size_t TrailMissiles = 24;
    static constexpr int HazeLayers = 8;
    static constexpr float NearPlane = 0.5f;
    static constexpr float FarPlane = 8000;

    // Fall `index` (0..4). A missing archive entry or texture, or a palette that runs past the
    // archive, fails with the reader's error. The archives must outlive the view.
    FallView(Engine::Render::Renderer& renderer, Formats::Bni& archive, const Formats::TextureArchive& textures,
             std::int32_t index, const Formats::Fti& fti, Mods::ModImages* mods);
    FallView(const FallView&) = delete;
    FallView& operator=(const FallView&) = delete;

    Engine::Render::Renderer* Renderer;
    std::int32_t Index = 0;
    FallPalette Palette;
    int PaletteTexture = -1;
    int SpaceTexture = -1;
    int WhiteTexture = -1;
    FallModels Models;
    // The span of the MISSILE model along x; (-1, 0, 0) to (1, 0, 0) without one.
    Engine::Vector3 MissileLeft{-1, 0, 0};
    Engine::Vector3 MissileRight{1, 0, 0};
    FallHud Hud;
    FallGround Ground;
    int GroundTexture = -1;
    std::vector<Picture> CrawlerFrames;
    Picture SpaceImage;
    Picture MoonImage;
    Picture EarthImage;
    std::vector<int> HazeTextures;
    int QuadMesh = -1;
    int RadarMesh = -1;
    int TrailMesh = -1;
    // The backdrop quads of the current frame.
    std::vector<Engine::Render::Vertex> Vertices;
    std::vector<QuadEntry> Quads;

    // The first 768 bytes of the entry as 256 RGB colours. Throws KeyNotFoundError when absent
    // and std::out_of_range when fewer than 768 bytes lie between the entry and the archive's end.
    static Formats::Palette PaletteOf(Formats::Bni& archive, const std::string& name);
    Picture Image(const Formats::Texture& texture);
    // A 600 x 1440 index texture of 8 frames: in frame k a pixel is 1 where the 600 x 180 haze
    // holds k + 1, else 0.
    int HazeTexture(const std::vector<std::uint8_t>& haze);
    // Radians: 2 atan(0.72), widened on windows narrower than 4:3.
    float FieldOfView() const;
    // The part of the canvas plane that the camera sees.
    Engine::Render::CanvasRect ViewArea(float width) const;

    // Queues the frame's scene and gives the view to present it with.
    Engine::Render::View Draw(const FallSim& sim);
    // The full-screen white and black fades on the canvas; called after the HUD.
    void DrawEffects(const FallSim& sim);

    void SetEffects(const FallSim& sim);
    // A backdrop quad; dropped once the quad mesh is full. The source defaults to (0, 0, 1, 1).
    void Quad(Engine::Vector3 camera, float width, const Engine::Render::CanvasRect& rect, float depth,
              const Engine::Render::Material& material, std::optional<Engine::Render::CanvasRect> source, int frame);
    void Sprite(Engine::Vector3 camera, float width, const Picture& image, Engine::Vector2 centre,
                Engine::Vector2 scale, float depth, int palette);
    void QueueIntro(const FallSim& sim, Engine::Vector3 camera, float width);
    void QueueGround(const FallSim& sim, Engine::Vector3 camera, float width, const Engine::Render::CanvasRect& area);
    void QueueModels(const FallSim& sim);
    // Rows right, forward (the direction), up: model y goes along the flight. A vertical
    // direction takes (1, 0, 0) as right.
    static Engine::Matrix4x4 Orient(Engine::Vector3 direction);
    void QueueRadar(const FallSim& sim);
    void QueueTrails(const FallSim& sim);
    // The ribbon's width at k points behind the newest.
    static float TrailWidth(std::int32_t k);
    // The vertex colour (bytes red, green, blue, alpha) of segment i of a trail of count points.
    static std::uint32_t TrailColour(std::int32_t i, std::int32_t count);

private:
    // The radar beam's and the trails' vertices of the frame, kept so that a frame reuses them.
    std::vector<Engine::Render::Vertex> radar_;
    std::vector<Engine::Render::Vertex> trails_;

    Engine::Render::DrawCommand Command(int mesh, int first, int count, const Engine::Render::Material& material,
                                        int frame) const;
};

} // namespace Qel::Game::Flow
