#pragma once
// The fall sequence's head-up display on the 2-D canvas: Vuzo's health in the status panel at
// the bottom right (blinking when low), the items caught so far along the bottom left, the
// message queue, and the skull that grows in the middle when he dies. Every image comes from
// the fall's image archive and is drawn through the fall's palette texture at one canvas unit
// a pixel; a mod image of the same name may take its place.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/play/hud/FontView.h"
#include "game/play/hud/Messages.h"
#include "game/play/player/Inventory.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Fti;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Flow {

class FallHud {
public:
    struct Image {
        // The index texture (or the mod texture put in its place).
        int Texture = -1;
        // Pixels, which are also canvas units.
        Engine::Vector2 Size;
        // Subtracted from the position the image is drawn at.
        std::int32_t HotspotX = 0;
        std::int32_t HotspotY = 0;
        bool operator==(const Image&) const = default;
    };

    enum class Life { Alive = 0, Dead = 1 };

    static constexpr Engine::Vector2 InventoryOrigin{32, 328};
    static constexpr float SlotPitch = 48;
    static constexpr std::size_t ShownSlots = 5;
    static constexpr float DigitWidth = 8;
    static constexpr float PanelRight = 16, PanelBottom = 10;
    static constexpr std::int32_t BlinkTicks = 32;
    static constexpr std::int32_t LowHealth = 20;
    static constexpr std::int32_t MaxShown = 999;

    // Reads SC_STAT, SKULL, SNIP_TXT, the PICKUPS animation and the fonts FONTBIG and FONTSML
    // of the text archive, which must outlive the display; a missing one fails with its
    // archive's error. The palette and the mod images serve only to find mod images.
    FallHud(Engine::Render::Renderer& renderer, Formats::Bni& archive, int paletteTexture, const Formats::Fti& fti,
            const Formats::Palette* palette, Mods::ModImages* mods);
    FallHud(const FallHud&) = delete;
    FallHud& operator=(const FallHud&) = delete;

    Engine::Render::Renderer* Renderer;
    int PaletteTexture = -1;
    std::optional<Formats::Palette> Palette;
    Mods::ModImages* Mods;
    Image Panel;
    Image Skull;
    // A strip whose columns 8d to 8d + 7 hold the digit d.
    Image Digits;
    // Icon k shows the slot item whose value is k + 1.
    std::vector<Image> ItemIcons;
    std::unique_ptr<Hud::FontView> BigFont;
    std::unique_ptr<Hud::FontView> SmallFont;
    Hud::Messages Messages;
    // 0..31, advanced by the fall screen; a low health number hides while it is 16 or more.
    std::int32_t Blink = 0;

    // The skull (when dead, grown by red), the messages, the panel with the health number and
    // the inventory, in that order.
    void Draw(std::int32_t health, const Player::Inventory& inventory, Life life, float red);

    Image Load(const std::pair<std::string, std::shared_ptr<const Formats::Texture>>& image, std::int32_t hotspotX,
               std::int32_t hotspotY);
    void DrawImage(const Image& image, Engine::Vector2 position, Engine::Vector2 size);
    // At most 999, centred on x with its top edge at y.
    void DrawNumber(std::int32_t value, Engine::Vector2 centre);
    // The first five slots.
    void DrawInventory(const Player::Inventory& inventory);
};

} // namespace Qel::Game::Flow
