#pragma once
// The developer text of the console and the overlay: UTF-8 lines drawn in the small menu font
// at half its size, each turned into Latin-1 bytes in one reused buffer.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Game::Hud {
class FontView;
}

namespace Qel::Game::Tools {

class DevTextView {
public:
    static constexpr float Scale = 0.5f;

    DevTextView(Engine::Render::Renderer& renderer, const Hud::FontView& font) : Renderer(&renderer), Font(&font) {}

    // The text's width in canvas units at the drawing scale.
    float Width(std::string_view text);
    // One byte per character: Latin-1, '?' beyond it and for a malformed sequence. Valid until
    // the next call; the buffer grows to max(2 x its length, the text's) when too short.
    std::span<const std::uint8_t> Bytes(std::string_view text);
    // Draws the text with its baseline at y; gives the x after it.
    float Draw(std::string_view text, float x, float y, float alpha = 1);

    Engine::Render::Renderer* Renderer;
    const Hud::FontView* Font;
    std::vector<std::uint8_t> Buffer;
};

} // namespace Qel::Game::Tools
