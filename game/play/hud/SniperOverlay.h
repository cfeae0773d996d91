#pragma once
// The 2-D sniper screen drawn over the scope view while the player looks through the scope:
// the scope frame and its round view mask, the crosshair, the zoom percentage and gauge, the
// three round-camera windows, the red iris of the air strike, the ammunition panel and the
// health. The scope pictures are laid out for 640 x 480; the overlay scales that layout to the
// canvas height and centres it, with black bars beside it on wider canvases. The head-up
// display owns one and draws it in place of its status panel while the frame has a sniper
// state.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/Palette.h"
#include "game/scripts/SniperRounds.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Texture;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Hud {

// Whether the air strike can be called where the scope points.
enum class StrikeAim : std::int32_t { Off = 0, Blocked = 1, Clear = 2 };

// The frame's sniper state, handed in by the sniper view.
struct SniperHud {
    // The counts of the special ammunition kinds 1 to 5.
    std::span<const std::int32_t> Ammo;
    // What the three round slots show.
    std::span<const Scripts::SniperRounds::RoundCamera> Cameras;
    float Zoom = 1;
    std::int32_t Selected = 0;
    StrikeAim Strike = StrikeAim::Off;
};

class SniperOverlay {
public:
    using CanvasRect = Engine::Render::CanvasRect;
    using Vector2 = Engine::Vector2;
    using Vector4 = Engine::Vector4;

    // A canvas image: texture -1 and size 0 for one the archive lacks (drawn as nothing).
    struct Image {
        int Texture = -1;
        Vector2 Size; // layout units
        Vector2 Hotspot;
        bool operator==(const Image&) const = default;
    };

    // Where the layout lands on the canvas.
    struct Screen {
        Engine::Render::Renderer* Renderer = nullptr;
        int Palette = -1;
        float Scale = 0.75f;
        float Offset = 0;

        // A rectangle of layout space in canvas units.
        CanvasRect ToCanvas(const CanvasRect& rect) const;
        // The source rectangle of the image at the layout position, at its own size.
        void Part(const Image& image, const CanvasRect& source, Vector2 position) const;
        // A plain quad over the layout rectangle.
        void Fill(const CanvasRect& rect, Vector4 colour) const;
    };

    // Window space: the 600 x 360 scope window, whose top-left corner is Origin in layout space.
    static constexpr Vector2 Origin{20, 60};
    static constexpr float WindowWidth = 600, WindowHeight = 360;
    static constexpr float LayoutWidth = 640, LayoutHeight = 480;
    static constexpr std::array<CanvasRect, 3> RoundWindows{
        {{72, 10, 140, 70}, {228, 0, 140, 70}, {384, 10, 140, 70}}};
    static constexpr Vector2 CrossAt{299, 219};
    static constexpr Vector2 ZoomNumberAt{564, 155};
    static constexpr Vector2 RangeAt{552, 176};
    static constexpr float RangeHeight = 88;
    static constexpr Vector2 WeaponsAt{112, 304};
    static constexpr std::array<Vector2, 6> WeaponIconAt{
        {{0, 256}, {0, 280}, {0, 300}, {4, 320}, {16, 336}, {32, 344}}};
    static constexpr std::array<Vector2, 6> WeaponLabelAt{
        {{12, 268}, {12, 288}, {12, 308}, {20, 320}, {24, 328}, {36, 336}}};
    static constexpr Vector2 CountAt{64, 315};
    static constexpr Vector2 IrisCentre{300, 220};
    static constexpr Vector4 IrisColour{200 / 255.0f, 0, 0, 96 / 255.0f};
    static constexpr Vector4 RingColour{200 / 255.0f, 0, 0, 196 / 255.0f};
    static constexpr Vector4 Black{0, 0, 0, 1};
    // The iris: its half-width, the open radius, the ring's outer and inner radii at a flash of 1.
    static constexpr float IrisHalfWidth = 192, IrisOpen = 384, RingOuter = 392, RingInner = 376;
    // The window rows the iris covers.
    static constexpr int IrisTop = 80, IrisBottom = 359;
    static constexpr float DigitWidth = 8;
    // Palette colours of the Empty, Hit and Kill windows.
    static constexpr int EmptyColour = 0, HitColour = 60, KillColour = 244;
    static constexpr std::int32_t StrikeAmmo = 5; // the air strike's ammunition kind

    // Loads the images from the sprite archive; an image it lacks stays empty with one line
    // naming it.
    SniperOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
                  int paletteTexture, Mods::ModImages* mods);

    Engine::Render::Renderer* Renderer;
    Formats::Palette Palette;
    Mods::ModImages* Mods;
    int PaletteTexture;

    Image Frame;                     // SNIPERS1 with the window cut out
    Image Mask;                      // SNIPERS2
    Image Cross;                     // CROSS frame 0, with its hotspot
    Image Range;                     // SNIP_RNG
    Image Weapons;                   // SNIP_WEP
    Image Digits;                    // SNIP_TXT
    std::vector<Image> WeaponIcons;  // SNIP_W1 .. SNIP_W6
    std::vector<Image> WeaponLabels; // SNIP_L1 .. SNIP_L6
    std::vector<Image> MissFrames;   // every frame of SNIPERGA
    // The shown height of the zoom gauge, 0 to 88.
    std::int32_t ZoomBar = 0;
    // 1 = open; 0 = shut.
    float Iris = 1;
    // 1 = at rest; falls to 0 over a ring pulse.
    float Flash = 1;
    bool StrikeReady = false;

    // The frame's sniper state; none outside sniper mode.
    std::optional<SniperHud> Hud;

    // Once per frame, from the sniper view.
    void Update(float dt, std::optional<SniperHud> hud);
    void UpdateIris(float dt, const SniperHud& hud);
    // From the head-up display while Hud is present; blink is 1 while a low health number is
    // blinked off, the status rectangle is the panel's in window space.
    void Draw(float canvasWidth, std::int32_t health, std::int32_t blink, Vector2 statusPosition,
              Vector2 statusSize);
    void DrawFrame(const Screen& screen) const;
    void DrawCameras(const Screen& screen, const SniperHud& hud) const;
    void DrawIris(const Screen& screen) const;
    // Two quads one unit high at window row y, from inner to outer on each side of the centre.
    static void DrawSpan(const Screen& screen, int y, float inner, float outer, Vector4 colour);
    void DrawAmmo(const Screen& screen, const SniperHud& hud) const;
    // The value (0 to 999) in the digit strip's 8-unit cells, centred on the position's x.
    void DrawNumber(const Screen& screen, std::int32_t value, Vector2 position) const;

    // (scale, horizontal offset) of the layout on a canvas of that width.
    static std::pair<float, float> Placement(float canvasWidth);
    // The zoom gauge's fraction, 0 at the widest zoom.
    static float ZoomFraction(float zoom);
    // A canvas image of the texture, replaced by a mod image of that name when there is one.
    Image Load(const std::string& name, const Formats::Texture& texture, Vector2 hotspot);
    // The frame with the scope window made transparent: everything strictly inside it, and on
    // its outermost rows and columns where the mask is 0. A frame or mask of another size comes
    // back uncut, with one line saying so.
    static Formats::Texture CutView(const Formats::Texture& frame, const Formats::Texture& mask);
    // Palette entry i, fully opaque.
    Vector4 Colour(int index) const;

    // The canvas images the overlay draws, by name, for the canvas export; an image the
    // archive lacks is left out.
    static std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>
    Images(Formats::Bni& sprites);
};

} // namespace Qel::Game::Hud
