#pragma once
// The in-level overlay on the 2-D canvas: the status panel with the health number and the
// town timer ring in the bottom-right corner, the item slots along the bottom left, the boss
// bar at the top, the red and white screen flashes, the death skull, the messages, and the
// sniper screen and bomb sight it owns. Every image comes from the level's sprite archive, is
// drawn at one canvas unit per pixel through one palette texture that takes the colours of
// the arena the player is in, and may be replaced by a mod image.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/play/hud/BomberOverlay.h"
#include "game/play/hud/BomberSight.h"
#include "game/play/hud/FontView.h"
#include "game/play/hud/Messages.h"
#include "game/play/hud/SniperOverlay.h"
#include "game/play/player/Inventory.h"
#include "game/tools/hd/HdImage.h"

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

namespace Qel::Game::Hud {

// What the display shows this frame, filled by the play screen.
struct HudState {
    // The inventory's slots in order (a view of the play screen's reused list).
    std::span<const Player::Inventory::Slot> Slots;
    std::int32_t Health = 0;
    float HurtFlash = 0;  // the red flash level, 0 to 255
    float WhiteFlash = 0; // 0 to 255
    std::int32_t Selected = 0;
    std::int32_t SuperChainGun = 0;
    std::int32_t BarValue = 0;
    std::int32_t BarMax = 0;
    float TownTimeLeft = 1; // 0 to 1
    bool Dead = false;
    std::optional<BomberSight> Bomber;
};

class HudView {
public:
    struct Image {
        int Texture = -1;     // canvas texture handle
        Engine::Vector2 Size; // pixels
        std::int32_t HotspotX = 0;
        std::int32_t HotspotY = 0;
        bool operator==(const Image&) const = default;
    };

    // Layout (canvas units).
    static constexpr Engine::Vector2 SlotCentre{32, 328};
    static constexpr float SlotX = 8, SlotY = 304, SlotWidth = 47, SlotHeight = 47;
    static constexpr float SlotPitch = 48;
    static constexpr Engine::Vector4 SlotShade{0, 0, 0, 0.5f};
    static constexpr Engine::Vector4 SlotFrame{0.75f, 0.75f, 0.75f, 1};
    static constexpr float DigitWidth = 8;
    static constexpr float PanelRight = 16, PanelBottom = 10;
    // Blink ticks: a low health number is hidden while the counter is at or above half of them.
    static constexpr std::int32_t BlinkTicks = 32;
    static constexpr std::int32_t LowHealth = 20;

    // Loads the images of the sprite archive, the fonts and the system palette of the font
    // archive. An entry that either archive lacks fails with the archive's error.
    HudView(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
            const Formats::Fti& fonts, Mods::ModImages* mods);
    HudView(const HudView&) = delete;
    HudView& operator=(const HudView&) = delete;

    Engine::Render::Renderer* Renderer;
    Mods::ModImages* Mods;
    Formats::Palette LevelPalette;
    int PaletteTexture = -1;
    // The palette the texture holds; none until the first Enter.
    std::optional<Formats::Palette> ArenaPalette;
    Image Panel;
    Image Skull;
    Image Digits;
    std::vector<Image> Pickups;

    // The timer ring: SC_STAT as read, the working copy of its pixels (wiped toward SC_BSTAT),
    // the lit ring image and the angle wiped so far (radians).
    std::shared_ptr<const Formats::Texture> PanelSource;
    std::vector<std::uint8_t> PanelPixels;
    std::shared_ptr<const Formats::Texture> RingImage;
    float RingAngle = 0;
    // False when SC_BSTAT is not SC_STAT's size: the panel is then drawn unwiped.
    bool RingFits = true;
    // A mod's replacement of SC_STAT and the pixels last handed to the renderer for it.
    std::optional<HdTextures::HdImage> PanelMod;
    std::shared_ptr<std::vector<std::uint8_t>> PanelModPixels;

    Engine::Vector4 BarFill;
    Engine::Vector4 BarFrame;
    // The blink clock, 0 to 31, advanced by the play screen at 30 Hz.
    std::int32_t FrameCounter = 0;

    // The fonts FONTBIG and FONTSML with their palette textures of SYS_PAL.
    std::unique_ptr<FontView> BigFont;
    std::unique_ptr<FontView> SmallFont;
    Hud::Messages Messages;
    Hud::SniperOverlay SniperOverlay;
    Hud::BomberOverlay BomberOverlay;

    // The palette of the arena the player is in; every step.
    void Enter(const Formats::Palette& palette);
    // Once a frame.
    void Draw(const HudState& state);
    // Advances the blink clock by one tick (0 to 31, wrapping).
    void Tick() { FrameCounter = (FrameCounter + 1) % BlinkTicks; }

    // The canvas images this display draws, for export: SC_STAT, SKULL, SNIP_TXT and each
    // PICKUPS frame under its frame name. An entry the archive lacks fails with its error.
    static std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> Images(Formats::Bni& sprites);
    // The number (0 to 999, a negative one as 0) in the digit strip's 8-unit cells, centred on
    // the position's x.
    static void DrawDigits(Engine::Render::Renderer& renderer, int digits, Engine::Vector2 size, int palette,
                           std::int32_t value, Engine::Vector2 position);

    Image Load(const std::string& name, const Formats::Texture& texture, std::int32_t hotspotX, std::int32_t hotspotY);
    void DrawImage(const Image& image, Engine::Vector2 position, Engine::Vector4 colour);
    void DrawFlashes(const HudState& state, float width);
    void DrawInventory(const HudState& state);
    void DrawNumber(std::int32_t value, Engine::Vector2 position);
    void DrawBar(std::int32_t value, std::int32_t max);
    void UpdateTimer(float timeLeft);
    // Sends the working pixels to the panel texture, and the wipe onto the mod image.
    void Upload();
    // Whether a low health number is hidden in this frame.
    bool Blinking(std::int32_t health) const { return health <= LowHealth && FrameCounter >= BlinkTicks / 2; }

private:
    // A font of the archive with its own palette texture of SYS_PAL; a mod image of its name
    // replaces its atlas.
    std::unique_ptr<FontView> MakeFont(const Formats::Fti& fonts, const char* name, std::int32_t blankWidth);
};

} // namespace Qel::Game::Hud
