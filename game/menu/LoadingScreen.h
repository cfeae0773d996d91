#pragma once
// The picture shown while a level loads: "MISC/LOAD_" + level + ".LBB" (a 768-byte RGB palette,
// u16 width, u16 height, the indices), or the beta demo's own picture for a beta level, with the
// text "LOAD_MSG" and a progress bar in the picture's colours 3 and 4. Each Show draws and
// presents a whole frame at once, because the game loop does not run during the load. Without a
// usable picture every frame is plain black.
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "game/menu/PalettedImage.h"

namespace Qel::Formats {
class Palette;
}
namespace Qel::Game::Hud {
class FontView;
}

namespace Qel::Game::Menu {

class Ui;

class LoadingScreen {
public:
    static constexpr Engine::Vector2 PicturePosition{200, 25};
    static constexpr Engine::Render::CanvasRect Bar{10, 290, 580, 20};
    static constexpr float TextBaseline = 260;
    static constexpr int PaletteBytes = 768;
    // Levels above this number are the beta demo's (level - BetaBase).
    static constexpr int BetaBase = 960;

    // Reads the level's picture; a missing file, one shorter than its header or one whose
    // pixels are cut short gives none.
    LoadingScreen(Ui& ui, int level);
    ~LoadingScreen();
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;

    // Draws the picture, the text and the bar filled to the fraction (clamped to 0..1, NaN as
    // 0) and presents the frame without the level's sky and lighting, which are put back
    // afterwards (also when presenting throws). With a path the frame is also saved there.
    void Show(float fraction, const std::optional<std::filesystem::path>& shot = std::nullopt);
    // The palette's colour as (R, G, B) / 255 with alpha 1.
    static Engine::Vector4 Colour(const Formats::Palette& palette, int index);

    // Whether a picture was read.
    bool HasPicture() const { return picture_.has_value(); }

private:
    struct Picture {
        bool Shown = false;
        PalettedImage Image;
        std::shared_ptr<Hud::FontView> Font;
        Engine::Vector4 BarColour;
        Engine::Vector4 FrameColour;
    };

    Ui* ui_;
    std::optional<Picture> picture_;
};

} // namespace Qel::Game::Menu
