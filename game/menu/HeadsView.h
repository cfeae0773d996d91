#pragma once
// The spinning heads of the score page: one mesh of the head model of "MISC/STATS.BNI",
// textured from "MISC/STATS.MTI", drawn once per head shown into an inset under the canvas.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Model;
class Palette;
class QelData;
class TextureArchive;
} // namespace Qel::Formats

namespace Qel::Game::Menu {

class HeadsView {
public:
    // Heads that spin and show at most; heads are placed in up to two rows.
    static constexpr int MaxHeads = 16;
    static constexpr float DegreesPerSecond = 157;

    // A run of the mesh's vertices drawn with one material.
    struct Batch {
        int First = 0;
        int Count = 0;
        Engine::Render::Material Material;

        bool operator==(const Batch&) const = default;
        std::string ToString() const;
    };

    // 768 RGB bytes of the archive's palette to the 768 the page shows.
    using PagePalette = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

    Engine::Render::Renderer* Renderer;
    std::vector<Batch> Batches;           // one per material, in the order materials first occur
    std::array<float, MaxHeads> Angles{}; // degrees
    int Mesh = -1;                        // -1 when there is nothing to draw

    // Builds the mesh from the archive's "XGHEAD" model and "PAL" palette. Without either, or
    // when "MISC/STATS.MTI" cannot be read, the view draws nothing (the latter with one line on
    // the error stream).
    HeadsView(Engine::Render::Renderer& renderer, const Formats::Bni& archive, const PagePalette& pagePalette,
              const Formats::QelData& data);

    // Spins the first min(shown, 16) heads by 157 degrees a second.
    void Update(int shown, float seconds);
    // Queues an inset over the rectangle holding one copy of the mesh per place, under the canvas.
    void Draw(int shown, int total, const Engine::Render::CanvasRect& rect);
    // The positions of the shown heads, in order: total spread over up to two rows (8 a row when
    // there are more than 16), each row evenly over x -10 .. 10 at y 8, z -3 then -4.5.
    static std::vector<Engine::Vector3> Places(int shown, int total);
    // Object to world of a head: scaled by 0.8, turned about z by the angle, moved to the place.
    static Engine::Matrix4x4 World(float angleDegrees, Engine::Vector3 place);

private:
    int Build(const Formats::Model& model, const Formats::Palette& palette,
              const Formats::TextureArchive& textures);
};

} // namespace Qel::Game::Menu
