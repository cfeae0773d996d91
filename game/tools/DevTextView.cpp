/*
 * Turns UTF-8 text into the font's one-byte characters and passes them to the font to measure or
 * draw. Width and Draw both go through Bytes and its shared buffer.
 */
#include "game/tools/DevTextView.h"

#include <algorithm>

#include "engine/core/Text.h"
#include "game/play/hud/FontView.h"

namespace Qel::Game::Tools {

std::span<const std::uint8_t> DevTextView::Bytes(std::string_view text) {
    std::size_t count = 0;
    // A first pass counts the characters, so the buffer is big enough before any byte is written.
    for (std::size_t at = 0; at < text.size(); ++count) at += Engine::DecodeUtf8(text, at).Length;
    // Growth example: a buffer of 40 and a 50-character text give a new buffer of 80.
    if (Buffer.size() < count) Buffer = std::vector<std::uint8_t>(std::max(2 * Buffer.size(), count));
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Engine::CodePoint c = Engine::DecodeUtf8(text, at);
        at += c.Length;
        Buffer[n++] = c.Valid && c.Value <= 0xFF ? static_cast<std::uint8_t>(c.Value) : static_cast<std::uint8_t>('?');
    }
    return {Buffer.data(), n};
}

float DevTextView::Width(std::string_view text) {
    // The font's width in its own units, scaled by 0.5; 20 becomes 10.
    return static_cast<float>(Font->Font.Width(Bytes(text))) * Scale;
}

float DevTextView::Draw(std::string_view text, float x, float y, float alpha) {
    return Font->Draw(Bytes(text), x, y, Scale, alpha);
}

} // namespace Qel::Game::Tools
