/*
 * Loads frame 0 of the two sight animations into canvas images and draws them with the remaining
 * bomb count. The constructor passes each name through LoadFirstFrame, then FirstFrame, then Load,
 * and Load makes the texture through CanvasImages::Create. A frame that cannot be found leaves an
 * Image whose Texture is -1, and DrawImage skips it. Images runs the same FirstFrame lookup, so
 * the export list holds exactly the frames the constructor could load. Draw places everything in
 * the 600-wide display space, shifted horizontally so its middle sits at the canvas's middle.
 */
#include "game/play/hud/BomberOverlay.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/play/hud/FontView.h"
#include "game/tools/mods/CanvasImages.h"

namespace Qel::Game::Hud {

using Engine::Vector2;

namespace {

// Frame 0 of the animation with a picture; none when the archive lacks it, it does not decode
// or it has no frames.
const Formats::SpriteAnimation::Frame* FirstFrame(Formats::Bni& sprites, const std::string& name) {
    // Returns null in three cases: the archive has no such animation, the animation has no frames,
    // or frame 0 has no picture.
    const std::shared_ptr<Formats::SpriteAnimation> animation = sprites.FindAnimation(name);
    if (!animation || animation->FrameCount < 1) return nullptr;
    const Formats::SpriteAnimation::Frame& frame = animation->GetFrame(0);
    return frame.Image ? &frame : nullptr;
}

} // namespace

BomberOverlay::BomberOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites, int paletteTexture,
                             const FontView& font, const Formats::Palette& palette, Mods::ModImages* mods)
    : Renderer(&renderer), PaletteTexture(paletteTexture), Font(&font),
      Target(LoadFirstFrame(sprites, TargetName, palette, mods)),
      Cross(LoadFirstFrame(sprites, CrossName, palette, mods)) {}

BomberOverlay::Image BomberOverlay::LoadFirstFrame(Formats::Bni& sprites, const char* name,
                                                   const Formats::Palette& palette, Mods::ModImages* mods) {
    const Formats::SpriteAnimation::Frame* frame = FirstFrame(sprites, name);
    // This warning is printed at construction, once for each missing image.
    if (frame == nullptr) {
        std::cout << "Warning: the sprite archive has no frame of " << name << "; the bomb sight is drawn without it"
                  << std::endl;
        return {};
    }
    return Load(name, *frame, palette, mods);
}

BomberOverlay::Image BomberOverlay::Load(const std::string& name, const Formats::SpriteAnimation::Frame& frame,
                                         const Formats::Palette& palette, Mods::ModImages* mods) {
    if (!frame.Image) return {};
    const Formats::Texture& texture = *frame.Image;
    // The texture is registered under the frame name at index 0, so a mod image with that name can
    // take its place. The size and hotspot still come from the sprite frame.
    const int handle = Mods::CanvasImages::Create(*Renderer, mods, Mods::CanvasImages::FrameName(name, 0), texture,
                                                  palette, PaletteTexture);
    return {handle,
            {static_cast<float>(texture.Width), static_cast<float>(texture.Height)},
            {static_cast<float>(frame.HotspotX), static_cast<float>(frame.HotspotY)}};
}

std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>
BomberOverlay::Images(Formats::Bni& sprites) {
    std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> images;
    for (const char* name : {TargetName, CrossName})
        if (const Formats::SpriteAnimation::Frame* frame = FirstFrame(sprites, name))
            images.emplace_back(Mods::CanvasImages::FrameName(name, 0), frame->Image);
    return images;
}

void BomberOverlay::Draw(float canvasWidth, const BomberSight& sight) {
    // This offset puts display x 300 at the canvas's centre. For an 800-wide canvas, left is 100
    // and the target's hotspot lands at (400, 180).
    const float left = canvasWidth * 0.5f - Centre.X;
    DrawImage(Target, Vector2{left, 0} + Centre);
    // The cross offset is rounded half to even to whole pixels. Only x gets the horizontal shift,
    // because the display space is not moved vertically.
    DrawImage(Cross, {left + Engine::RoundHalfEven(sight.Offset.X), Engine::RoundHalfEven(sight.Offset.Y)});

    // Twelve bytes hold any int32 in decimal with its sign. std::to_chars writes no terminator, so
    // the view is cut at the returned end.
    char text[12];
    const auto end = std::to_chars(text, text + sizeof text, sight.Bombs).ptr;
    const std::string_view count(text, static_cast<std::size_t>(end - text));
    const float right = left + CountRight;
    // The count is right-aligned so it ends at left + 472. For example, text 20 wide starts at
    // left + 452, with its baseline at y 56.
    Font->Draw(count, right - static_cast<float>(Font->Font.Width(count)), CountY, 1, 1);
}

void BomberOverlay::DrawImage(const Image& image, Vector2 position) {
    if (image.Texture < 0) return;
    // Subtracting the hotspot places the image's hotspot pixel exactly on the given position.
    const Vector2 at = position - image.Hotspot;
    Renderer->DrawImage(image.Texture, PaletteTexture, image.Size, {0, 0, image.Size.X, image.Size.Y},
                        {at.X, at.Y, image.Size.X, image.Size.Y}, {1, 1, 1, 1});
}

} // namespace Qel::Game::Hud
