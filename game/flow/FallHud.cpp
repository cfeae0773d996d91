/*
 * Uploads every HUD image from the fall's archive once, in the constructor, and draws them each
 * frame through the palette texture. The constructor takes images by position from
 * HudView::Images: panel, skull, digit strip, then one icon for each PICKUPS frame. The fonts are
 * built before Messages is pointed at them. Load swaps in a mod image only when a palette was
 * given. Draw then layers skull, messages, panel and inventory through DrawImage and DrawNumber.
 */
#include "game/flow/FallHud.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Font.h"
#include "formats/Fti.h"
#include "game/play/hud/HudView.h"
#include "game/tools/mods/CanvasImages.h"

namespace Qel::Game::Flow {

using Engine::Vector2;
using Engine::Vector4;
using Player::Inventory;

namespace {

constexpr float CanvasHeight = Engine::Render::Renderer::CanvasHeight;
constexpr Vector4 White{1, 1, 1, 1};

std::unique_ptr<Hud::FontView> MakeFont(Engine::Render::Renderer& renderer, const Formats::Fti& fti, const char* name,
                                        std::int32_t blankWidth, int paletteTexture) {
    return std::make_unique<Hud::FontView>(renderer, Formats::Font::Parse(fti.Index.GetBytes(name), blankWidth),
                                           paletteTexture);
}

} // namespace

FallHud::FallHud(Engine::Render::Renderer& renderer, Formats::Bni& archive, int paletteTexture,
                 const Formats::Fti& fti, const Formats::Palette* palette, Mods::ModImages* mods)
    : Renderer(&renderer), PaletteTexture(paletteTexture),
      Palette(palette ? std::optional<Formats::Palette>(*palette) : std::nullopt), Mods(mods),
      Messages(&fti, nullptr, nullptr) {
    const auto images = Hud::HudView::Images(archive);
    Panel = Load(images[0], 0, 0);
    Skull = Load(images[1], 0, 0);
    Digits = Load(images[2], 0, 0);
    auto pickups = archive.GetAnimation("PICKUPS");
    // Icon i is images[i + 3], so the image list needs at least three entries more than the
    // animation has frames.
    for (std::int32_t i = 0; i < pickups->FrameCount; ++i) {
        const auto& frame = pickups->GetFrame(i);
        // The frame's hotspot is kept so DrawInventory can anchor the icon at its slot point.
        ItemIcons.push_back(Load(images[static_cast<std::size_t>(i) + 3], frame.HotspotX, frame.HotspotY));
    }
    BigFont = MakeFont(renderer, fti, "FONTBIG", 6, paletteTexture);
    SmallFont = MakeFont(renderer, fti, "FONTSML", 4, paletteTexture);
    Messages.BigFont = BigFont.get();
    Messages.SmallFont = SmallFont.get();
}

FallHud::Image FallHud::Load(const std::pair<std::string, std::shared_ptr<const Formats::Texture>>& image,
                             std::int32_t hotspotX, std::int32_t hotspotY) {
    const Formats::Texture& texture = *image.second;
    // Only one frame's pixels are uploaded, or fewer when the texture is short, and a negative
    // side counts as zero.
    const std::size_t frame = static_cast<std::size_t>(std::max(0, texture.Width)) *
                              static_cast<std::size_t>(std::max(0, texture.Height));
    const std::span<const std::uint8_t> pixels(texture.Pixels.data(), std::min(frame, texture.Pixels.size()));
    const int handle = Renderer->CreateIndexTexture(texture.Width, texture.Height, pixels);
    if (Palette)
        Mods::CanvasImages::Replace(*Renderer, Mods, image.first, texture, *Palette, handle, PaletteTexture);
    return {handle, {static_cast<float>(texture.Width), static_cast<float>(texture.Height)}, hotspotX, hotspotY};
}

void FallHud::Draw(std::int32_t health, const Inventory& inventory, Life life, float red) {
    // The canvas width follows from its fixed height and the window's aspect ratio.
    const float w = CanvasHeight * Renderer->AspectRatio();
    if (life == Life::Dead) {
        // Red 0.5 draws the skull at about 0.498 of its size; from 256/255 on it is full size,
        // always centred on the canvas.
        const float k = std::min(1.0f, red * 255 / 256);
        const Vector2 size = Skull.Size * k;
        DrawImage(Skull, Vector2{w / 2, CanvasHeight / 2} - size / 2, size);
    }
    Messages.Draw(w);
    // The panel's bottom right corner sits PanelRight and PanelBottom units in from the canvas's.
    const Vector2 at{w - (Panel.Size.X + PanelRight), CanvasHeight - (Panel.Size.Y + PanelBottom)};
    DrawImage(Panel, at, Panel.Size);
    // Health above 20 always shows; at 20 or below it shows only while Blink is 0..15, which makes
    // it blink.
    if (health > LowHealth || Blink < BlinkTicks / 2) {
        const auto width = static_cast<std::int32_t>(Panel.Size.X);
        const auto height = static_cast<std::int32_t>(Panel.Size.Y) - static_cast<std::int32_t>(Digits.Size.Y);
        // For a panel 100 x 40 with digits 8 high, the number centres at (50, 16) from the panel's
        // corner; the shifts halve by rounding down.
        DrawNumber(health, at + Vector2{static_cast<float>(width >> 1), static_cast<float>(height >> 1)});
    }
    DrawInventory(inventory);
}

void FallHud::DrawInventory(const Inventory& inventory) {
    const auto& slots = inventory.Slots();
    const std::size_t shown = std::min(slots.size(), ShownSlots);
    for (std::size_t i = 0; i < shown; ++i) {
        const Inventory::Slot& slot = slots[i];
        // Item value 0 or a value with no icon is skipped, but the next slot keeps its own
        // position, leaving a gap.
        const auto k = static_cast<std::int64_t>(slot.Item) - 1;
        if (k < 0 || k >= static_cast<std::int64_t>(ItemIcons.size())) continue;
        const Image& icon = ItemIcons[static_cast<std::size_t>(k)];
        const Vector2 p = InventoryOrigin + Vector2{SlotPitch * static_cast<float>(i), 0};
        DrawImage(icon, p - Vector2{static_cast<float>(icon.HotspotX), static_cast<float>(icon.HotspotY)}, icon.Size);
        // The super chain gun shows the inventory's own count instead of the slot count; counts of
        // 0 or 1 show no number.
        const std::int32_t n = slot.Item == Inventory::Item::SuperChainGun ? inventory.SuperChainGun : slot.Count;
        if (n > 1) DrawNumber(n, p - Vector2{0, 12});
    }
}

void FallHud::DrawImage(const Image& image, Vector2 position, Vector2 size) {
    // The whole image is the source, stretched to size, which is how the skull grows.
    Renderer->DrawImage(image.Texture, PaletteTexture, image.Size, {0, 0, image.Size.X, image.Size.Y},
                        {position.X, position.Y, size.X, size.Y}, White);
}

void FallHud::DrawNumber(std::int32_t value, Vector2 centre) {
    // Values above 999 show as 999.
    Hud::HudView::DrawDigits(*Renderer, Digits.Texture, Digits.Size, PaletteTexture, std::min(value, MaxShown), centre);
}

} // namespace Qel::Game::Flow
