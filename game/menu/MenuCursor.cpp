/*
 * Turns the first frame of the ARROW sprite in the text archive into a window cursor. The sprite
 * is scaled up by a whole-number factor, taken from how many times the 600 x 360 menu picture fits
 * the window. Build maps indices through SYS_PAL and leaves index 0 transparent. Apply passes the
 * result to the window and keeps the current cursor when Build gives none.
 */
#include "game/menu/MenuCursor.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/core/Numbers.h"
#include "engine/platform/Window.h"
#include "formats/Fti.h"
#include "formats/Palette.h"
#include "formats/SpriteAnimation.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

namespace {

constexpr const char* CursorEntry = "ARROW";

// The first frame of the cursor's sprite animation; none when the entry has no frame or does
// not decode.
std::optional<Formats::SpriteAnimation::Frame> FirstFrame(const Formats::Fti& texts) {
    const Formats::ArchiveIndex::Entry* entry = texts.Index.Entries.find(CursorEntry);
    if (!entry) return std::nullopt;
    try {
        // The frame count stands 4 bytes into the entry.
        Formats::SpriteAnimation animation(CursorEntry, texts.Index.Data, std::int64_t{entry->Offset} + 4);
        if (animation.FrameCount < 1) return std::nullopt;
        return animation.GetFrame(0);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

} // namespace

int MenuCursor::ScaleOf(int width, int height) {
    // The smaller of the two ratios is used. For example, 1920 x 1080 gives min(3.2, 3.0), so the
    // scale is 3; 1280 x 720 gives 2.
    const float s = std::min(static_cast<float>(width) / 600.0f, static_cast<float>(height) / 360.0f);
    // Windows smaller than 600 x 360 still get scale 1.
    return std::max(1, Engine::SaturatingInt(s));
}

void MenuCursor::Apply(Ui& ui) {
    const Engine::Resolution size = ui.Window.Size();
    std::optional<Image> image = Build(ui.Texts, ScaleOf(size.Width, size.Height));
    if (!image) return;
    ui.Window.SetCursor(image->Rgba, image->Width, image->Height, image->HotX, image->HotY);
}

std::optional<MenuCursor::Image> MenuCursor::Build(const Formats::Fti& texts, int scale) {
    std::optional<Formats::SpriteAnimation::Frame> frame = FirstFrame(texts);
    if (!frame || !frame->Image) return std::nullopt;
    const Formats::Texture& picture = *frame->Image;
    const std::int64_t s = std::max(1, scale);
    const std::int64_t w = picture.Width, h = picture.Height;
    const std::int64_t outW = s * w, outH = s * h;
    // The frame must have a size and hold at least w x h indices before any row is read.
    if (w < 1 || h < 1 || static_cast<std::uint64_t>(w * h) > picture.Pixels.size()) return std::nullopt;
    // The cursor's pixels and row pitch must stay in int range.
    if (outW * outH > std::numeric_limits<std::int32_t>::max() / 4) return std::nullopt;

    const Formats::Palette palette = Formats::Palette::FromRgb(texts.Index.GetBytes("SYS_PAL"));
    Image image;
    image.Width = static_cast<int>(outW);
    image.Height = static_cast<int>(outH);
    // The buffer is zero-filled, so pixels skipped as transparent keep alpha 0.
    image.Rgba.assign(static_cast<std::size_t>(outW * outH * 4), 0);
    std::uint8_t* out = image.Rgba.data();
    for (std::int64_t y = 0; y < outH; ++y) {
        // Nearest-neighbour upscaling: output row y reads source row y / s. With s = 2, output
        // pixel (5, 3) takes source pixel (2, 1).
        const std::uint8_t* row = picture.Pixels.data() + (y / s) * w;
        for (std::int64_t x = 0; x < outW; ++x, out += 4) {
            const std::uint8_t index = row[x / s];
            if (index == 0) continue; // transparent
            // Each palette entry takes 4 bytes, so colour index i starts at byte 4i.
            const std::uint8_t* colour = palette.Rgba.data() + 4 * index;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = 255;
        }
    }
    // The hotspot is scaled along with the image and clamped inside it, so the window always
    // receives a valid point.
    image.HotX = static_cast<int>(std::clamp<std::int64_t>(s * frame->HotspotX, 0, outW - 1));
    image.HotY = static_cast<int>(std::clamp<std::int64_t>(s * frame->HotspotY, 0, outH - 1));
    return image;
}

} // namespace Qel::Game::Menu
