#pragma once
// On-screen touch controls on the renderer's 2-D canvas: round-cornered translucent buttons
// with a centred label, captions, discs, and the movement stick with its knob. Shapes are one
// 65 x 65 mask (a disc, or its outer ring) cut into nine slices, so that its corners keep
// their roundness at any size. Callers give rectangles in window coordinates; the view turns
// them into canvas units itself. The touch-layout editor draws every control through Button,
// Caption and Disc; the game's pre-present hook calls Draw for every presented frame, which
// draws nothing while the window has no touch state (always so in this build).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/TouchLayout.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine {
class TouchControls;
class Window;
} // namespace Qel::Engine
namespace Qel::Engine::Render {
class Renderer;
}

namespace Qel::Game::Hud {

class FontView;

class TouchView {
public:
    // The look of a button: the editor marks the control being edited and overlapping ones; in
    // play a held button is pressed.
    enum class Shade : std::int32_t { Normal = 0, Pressed = 1, Selected = 2, Overlap = 3 };
    // Which mask MaskOf builds.
    enum class Cover : std::int32_t { Fill = 0, Rim = 1 };

    static constexpr Engine::Vector4 NormalFill{1, 1, 1, 0.18f};
    static constexpr Engine::Vector4 PressedFill{1, 1, 1, 0.45f};
    static constexpr Engine::Vector4 RimColour{1, 1, 1, 0.55f};
    static constexpr Engine::Vector4 StickFill{1, 1, 1, 0.1f};
    static constexpr Engine::Vector4 KnobFill{1, 1, 1, 0.4f};
    static constexpr Engine::Vector4 SelectedFill{1, 0.8f, 0.2f, 0.45f};
    static constexpr Engine::Vector4 OverlapFill{1, 0.2f, 0.15f, 0.55f};
    // The masks' size in texels, and the texel edges of their three columns and rows.
    static constexpr Engine::Vector2 MaskSize{65, 65};
    static constexpr std::array<int, 4> SliceEdges{0, 32, 33, 65};

    // Makes the two masks and the all-white palette.
    TouchView(Engine::Render::Renderer& renderer, const FontView& labelFont);

    Engine::Render::Renderer* Renderer;
    const FontView* LabelFont;
    // Labels already turned into bytes, by their text; never cleared.
    std::unordered_map<std::string, std::vector<std::uint8_t>> Labels;
    int FillMask = -1;
    int RimMask = -1;
    int WhitePalette = -1;
    // Multiplies the alpha of every shape (and, by 0.85, of the labels).
    float Opacity = 1.0f;

    // The controls of the game in play: the window's touch state at the window's size.
    void Draw(const Engine::Window& window);
    // The same for a touch state (none draws nothing, as does the Vr stereo mode) and a window
    // size: the buttons last to first, so that the first lies on top, then the stick's base and
    // knob when both are shown.
    void Draw(const Engine::TouchControls* touch, Engine::Vector2 windowSize);
    // A button at the rectangle; with a size, its label is measured against the square of that
    // size at the rectangle's top-left corner.
    void Button(const Engine::RectF& rect, const std::string& label, Shade shade,
                std::optional<float> size = std::nullopt);
    // A label alone, as tall as the rectangle allows.
    void Caption(const Engine::RectF& rect, const std::string& text);
    // A round disc filling the rectangle.
    void Disc(const Engine::RectF& rect);
    // One nine-sliced mask over the canvas rectangle with corners of size k; cells of no width
    // or height are skipped.
    void Shape(int mask, const Engine::Render::CanvasRect& rect, float corner, Engine::Vector4 colour);
    // The text centred on the canvas rectangle, at most 30 % of the height tall and 70 % of the
    // rectangle wide.
    void Label(std::span<const std::uint8_t> bytes, const Engine::Render::CanvasRect& rect, float height);
    // Window coordinates to canvas units (360 units for the window's height); empty at (0, 0)
    // for a window without height.
    Engine::Render::CanvasRect Canvas(const Engine::RectF& rect) const;
    // The label's ASCII bytes ("?" for each other character), converted once.
    const std::vector<std::uint8_t>& Bytes(const std::string& text);
    // 65 x 65 palette indices: the disc of radius 32 around the middle texel, or its outer 4
    // texels.
    static std::vector<std::uint8_t> MaskOf(Cover cover);

private:
    // The shade's body colour; NormalFill for a value that names none.
    static Engine::Vector4 FillOf(Shade shade);
};

} // namespace Qel::Game::Hud
