/*
 * Builds and shows a level's loading picture. The constructor reads the picture from the level's
 * LBB file, or from the beta demo for beta levels. It checks that every pixel is present, then
 * uploads the image and picks a font and two bar colours from the picture's own palette. Show
 * draws the picture, the centred text and the bar. It then presents the frame while a WithoutScene
 * guard keeps the renderer's sky and lighting away.
 */
#include "game/menu/LoadingScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "formats/Bin.h"
#include "formats/BetaDemo.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/menu/Fonts.h"
#include "game/menu/Ui.h"
#include "game/play/hud/FontView.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Menu {

namespace {

// The palette is followed by two u16 values, width and height, so the pixels begin 772 bytes in.
constexpr std::size_t HeaderBytes = LoadingScreen::PaletteBytes + 4;

std::vector<std::uint8_t> PictureBytes(const Ui& ui, int level) {
    std::vector<std::uint8_t> bytes;
    const std::filesystem::path file =
        Formats::CaseInsensitivePath::Resolve(ui.Data.Root, "MISC/LOAD_" + std::to_string(level) + ".LBB");
    std::error_code error; // a file that cannot be looked at is no picture
    // The error_code overload keeps a file that cannot be inspected from throwing, and leaves the
    // bytes empty.
    if (std::filesystem::is_regular_file(file, error)) bytes = Engine::ReadAllBytes(file);
    // For a beta level the demo's picture takes the place of whatever the file gave, even when the
    // file existed.
    if (level > LoadingScreen::BetaBase && ui.Beta) bytes = ui.Beta->LoadingScreen(level - LoadingScreen::BetaBase);
    return bytes;
}

// Whether the bytes hold the palette, the size and every pixel of a picture that is not empty.
bool Whole(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < HeaderBytes) return false;
    const std::uint64_t width = Formats::Bin::U16(bytes, LoadingScreen::PaletteBytes);
    const std::uint64_t height = Formats::Bin::U16(bytes, LoadingScreen::PaletteBytes + 2);
    // The product is taken in 64 bits so that 65535 x 65535 cannot overflow. For example, 600 x
    // 360 needs at least 216000 bytes after the 772-byte header.
    return width > 0 && height > 0 && bytes.size() - HeaderBytes >= width * height;
}

// Takes the renderer's sky and lighting away for its lifetime.
class WithoutScene {
public:
    explicit WithoutScene(Engine::Render::Renderer& renderer)
        : renderer_(renderer), panorama_(std::move(renderer.Panorama)), lighting_(std::move(renderer.Lighting)) {
        // A moved-from optional still holds a (moved-from) value, so reset is what really leaves
        // the renderer without sky and lighting.
        renderer_.Panorama.reset();
        renderer_.Lighting.reset();
    }
    ~WithoutScene() {
        renderer_.Panorama = std::move(panorama_);
        renderer_.Lighting = std::move(lighting_);
    }
    WithoutScene(const WithoutScene&) = delete;
    WithoutScene& operator=(const WithoutScene&) = delete;

private:
    Engine::Render::Renderer& renderer_;
    std::optional<Engine::Render::Panorama> panorama_;
    std::optional<Engine::Render::Lighting> lighting_;
};

} // namespace

LoadingScreen::LoadingScreen(Ui& ui, int level) : ui_(&ui) {
    const std::vector<std::uint8_t> bytes = PictureBytes(ui, level);
    if (!Whole(bytes)) return;
    const std::span<const std::uint8_t> rgb(bytes.data(), PaletteBytes);
    const std::string name = "LOAD_" + std::to_string(level);
    // Parsing starts at offset PaletteBytes, where the size and the indices begin.
    const Formats::Texture texture = Formats::Texture::Parse(name, bytes, PaletteBytes);
    std::shared_ptr<Mods::ModImages> mods = ui.CanvasMods();
    PalettedImage image = PalettedImage::Of(ui.Renderer, texture, rgb, mods.get());
    const Formats::Palette palette = Formats::Palette::FromRgb(rgb);
    // The fonts are tinted with this picture's palette. Only the Big font's shared pointer
    // outlives this local.
    Fonts fonts(ui.Renderer, ui.Texts, &palette, mods.get());
    picture_.emplace(Picture{true, image, fonts.Big, Colour(palette, 3), Colour(palette, 4)});
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::Show(float fraction, const std::optional<std::filesystem::path>& shot) {
    ScreenView& view = ui_->View;
    view.Layout(ScreenView::Fit::Height);
    Engine::Render::Renderer& renderer = ui_->Renderer;
    if (picture_) {
        picture_->Image.Draw(view, PicturePosition);

        const std::vector<std::uint8_t> text = ui_->Texts.GetTextBytes("LOAD_MSG");
        const Hud::FontView& font = *picture_->Font;
        // Centres the text on the default canvas width before scaling. For example, a 600-wide
        // canvas and a 200-wide text give x = 200.
        const float x = (ScreenView::DefaultSize.X - static_cast<float>(font.Font.Width(text))) * 0.5f;
        font.Draw(text, view.Offset.X + x * view.Scale, view.Offset.Y + TextBaseline * view.Scale, view.Scale, 1);

        const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
        Engine::Render::Material bar;
        bar.Colour = picture_->BarColour;
        bar.FrameCount = 1;
        bar.Pass = Engine::Render::Pass::Overlay;
        // The fill is the bar's rectangle cut to fraction f of its width. For example, f = 0.5
        // gives 290 of the 580 units.
        renderer.AddQuad(view.ToCanvas({Bar.X, Bar.Y, Bar.Width * f, Bar.Height}), {0, 0}, {0, 0}, bar);
        renderer.FrameRect(view.ToCanvas(Bar), view.Scale, picture_->FrameColour);
    }
    // The guard lives to the end of the function, so Present runs without the scene. The
    // destructor puts sky and lighting back, even when Present throws.
    WithoutScene bare(renderer);
    ui_->Present(shot);
}

Engine::Vector4 LoadingScreen::Colour(const Formats::Palette& palette, int index) {
    // Each palette entry takes 4 bytes. Index 3 reads bytes 12 to 14, and an index out of range is
    // clamped to the nearest colour.
    const std::size_t i = static_cast<std::size_t>(std::clamp(index, 0, Formats::Palette::ColourCount - 1)) * 4;
    return {palette.Rgba[i] / 255.0f, palette.Rgba[i + 1] / 255.0f, palette.Rgba[i + 2] / 255.0f, 1};
}

} // namespace Qel::Game::Menu
