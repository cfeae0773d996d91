#pragma once
// The ground of the fall sequence: the level's picture as seen from orbit, with the track that
// the crawler leaves as it drives up the middle column of the picture, from row 824 at the
// start of the fall to row 200 at 33 seconds. It also works out which part of the picture a
// camera sees and where on the canvas the crawler stands. Pure: the view uploads Pixels.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/Texture.h"

namespace Qel::Game::Flow {

class FallGround {
public:
    // The ground picture's side in pixels.
    static constexpr std::int32_t Size = 1024;
    // The column the crawler drives up.
    static constexpr std::int32_t Middle = 512;
    // The track picture's least width and height.
    static constexpr std::int32_t TrackMinWidth = 64;
    static constexpr std::int32_t TrackMinHeight = Size;
    // Rows behind the front over which the track widens to its full width.
    static constexpr std::int32_t Taper = 24;
    // The camera height at which the picture shows at one canvas unit a pixel.
    static constexpr float UnitHeight = 5280;

    // The level's ground, Size x Size palette indices.
    std::vector<std::uint8_t> Ground;
    // The picture whose middle columns hold the track.
    Formats::Texture TrackPicture;
    // Ground with the track drawn in.
    std::vector<std::uint8_t> Pixels;
    // The first row that already holds the track.
    std::int32_t TrackRow = Size;

    // Throws FormatError when the ground is not Size x Size or the track is narrower than
    // TrackMinWidth or lower than TrackMinHeight (or either lacks its pixels).
    FallGround(const Formats::Texture& ground, Formats::Texture track);

    // The ground row under the crawler that many seconds into the fall.
    static float CentreRow(float time) { return 824 - time * 624 / 33; }
    // Half the track's width that many rows behind its front.
    static std::int32_t TrackWidth(std::int32_t distance);
    // Draws the track up to the front a little ahead of the row; whether Pixels changed.
    bool UpdateTrack(float row);
    // The canvas rectangle (screen) where the ground shows and the part of the picture
    // (source, in pixels) it shows, for a camera (x, y sideways, z height) over the row and the
    // part of the canvas it sees; both empty when nothing of the picture is seen.
    static std::pair<Engine::Render::CanvasRect, Engine::Render::CanvasRect>
    Visible(Engine::Vector3 camera, float row, const Engine::Render::CanvasRect& view);
    // Where on the canvas the crawler is drawn, and its scale.
    static std::pair<Engine::Vector2, float> Crawler(Engine::Vector3 camera, float canvasWidth);
};

} // namespace Qel::Game::Flow
