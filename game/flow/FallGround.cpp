/*
 * Holds the fall's ground and draws the crawler's track into it. The constructor checks the sizes
 * and copies one frame of ground into both Ground and Pixels. Then each UpdateTrack call can only
 * move TrackRow upward, copying the track picture's middle columns over Pixels. Visible and
 * Crawler are static and share the camera scale camera.Z / UnitHeight and the 0.36 factor on
 * camera X and Y.
 */
#include "game/flow/FallGround.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

namespace Qel::Game::Flow {

namespace {

std::size_t FrameSize(const Formats::Texture& t) {
    // A negative side counts as zero, so the product never wraps to a huge size.
    return static_cast<std::size_t>(std::max(0, t.Width)) * static_cast<std::size_t>(std::max(0, t.Height));
}

} // namespace

FallGround::FallGround(const Formats::Texture& ground, Formats::Texture track) : TrackPicture(std::move(track)) {
    if (ground.Width != Size || ground.Height != Size || ground.Pixels.size() < FrameSize(ground))
        throw Engine::FormatError(Engine::Cat("The fall's ground ", ground.Name, " is ", ground.Width, " x ",
                                              ground.Height, ", not ", Size, " x ", Size));
    if (TrackPicture.Width < TrackMinWidth || TrackPicture.Height < TrackMinHeight ||
        TrackPicture.Pixels.size() < FrameSize(TrackPicture))
        throw Engine::FormatError(Engine::Cat("The fall's track ", TrackPicture.Name, " is ", TrackPicture.Width,
                                              " x ", TrackPicture.Height, ", smaller than ", TrackMinWidth, " x ",
                                              TrackMinHeight));
    Ground.assign(ground.Pixels.begin(), ground.Pixels.begin() + static_cast<std::ptrdiff_t>(FrameSize(ground)));
    Pixels = Ground;
}

std::int32_t FallGround::TrackWidth(std::int32_t distance) {
    // Half-widths are 16 at the front, 24 at distance 12 and round(31.33) = 31 at 23; from 24 on
    // they are 32.
    if (distance > Taper - 1) return 32;
    return static_cast<std::int32_t>(Engine::RoundHalfEven(distance * 2.0 / 3.0 + 16));
}

bool FallGround::UpdateTrack(float row) {
    // The front lies 33.75 rows ahead of the crawler's row: row 824 gives round(790.25) = 790,
    // clamped to 0..Size.
    const std::int32_t first = std::clamp(Engine::SaturatingInt(Engine::RoundHalfEven(row - 33.75f)), 0, Size);
    // The track only grows upward; a front at or below the drawn one changes nothing.
    if (first >= TrackRow) return false;
    // Redrawing down to old front + Taper widens the previous call's taper rows, which now lie
    // farther behind the new front.
    const std::int32_t last = std::min(TrackRow + Taper, Size);
    const std::size_t pitch = static_cast<std::size_t>(TrackPicture.Width);
    for (std::int32_t i = first; i < last; ++i) {
        const std::int32_t w = TrackWidth(i - first);
        const auto from = TrackPicture.Pixels.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * pitch + pitch / 2 - static_cast<std::size_t>(w));
        // The span lands on ground columns Middle - w up to Middle + w - 1.
        const auto to = Pixels.begin() + static_cast<std::ptrdiff_t>(i) * Size + (Middle - w);
        std::copy_n(from, 2 * w, to);
    }
    TrackRow = first;
    return true;
}

std::pair<Engine::Render::CanvasRect, Engine::Render::CanvasRect>
FallGround::Visible(Engine::Vector3 camera, float row, const Engine::Render::CanvasRect& view) {
    const float s = camera.Z / UnitHeight;
    // A zero, negative or NaN height gives two empty rectangles.
    if (!(s > 0)) return {};
    // At height UnitHeight (s = 1), camera X 0 and a view 640 wide, the picture seen runs from
    // column 512 - 320 = 192 to 832.
    const float left = 0.36f * camera.X + Middle - view.Width * s * 0.5f;
    const float top = row - 0.36f * camera.Y + (view.Y - 180) * s;
    const float right = left + view.Width * s;
    const float bottom = top + view.Height * s;
    const float x0 = std::max(left, 0.0f), y0 = std::max(top, 0.0f);
    const float x1 = std::min(right, static_cast<float>(Size)), y1 = std::min(bottom, static_cast<float>(Size));
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return {};
    const Engine::Render::CanvasRect source{x0, y0, x1 - x0, y1 - y0};
    // Clipping the source shifts the screen rectangle the same amount divided by s, so both stay
    // aligned.
    const Engine::Render::CanvasRect screen{(source.X - left) / s + view.X, (source.Y - top) / s + view.Y,
                                            source.Width / s, source.Height / s};
    return {screen, source};
}

std::pair<Engine::Vector2, float> FallGround::Crawler(Engine::Vector3 camera, float canvasWidth) {
    const float s = camera.Z / UnitHeight;
    // At s = 1 the crawler is drawn at 0.75 scale, 180 units down and centred across the canvas
    // when camera X and Y are 0.
    return {{canvasWidth * 0.5f - 0.36f * camera.X / s, 0.36f * camera.Y / s + 180}, 0.75f / s};
}

} // namespace Qel::Game::Flow
