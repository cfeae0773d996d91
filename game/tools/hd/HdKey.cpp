/*
 * Derives a texture's content key: a SHA-256 over its size, its pixel indices and the colours of
 * the palette entries it uses, cut to the digest's first 8 bytes as hex, so a texture keeps its
 * key while its pixels and used colours stay the same.
 */
#include "game/tools/hd/HdKey.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/platform/Sha256.h"
#include "formats/Palette.h"
#include "formats/Texture.h"

namespace Qel::Game::HdTextures {

namespace {

// Little-endian: 258 gives bytes 02 01 00 00.
void PutInt32(std::uint8_t* out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

} // namespace

std::string HdKey::Of(const Formats::Texture& texture, const Formats::Palette& palette) {
    std::array<bool, Formats::Palette::ColourCount> used{};
    for (std::uint8_t index : texture.Pixels) used[index] = true;
    // Colour 0 stays out of the key.
    used[0] = false;

    std::vector<std::uint8_t> colours;
    for (std::size_t i = 1; i < used.size(); ++i) {
        if (!used[i]) continue;
        colours.push_back(static_cast<std::uint8_t>(i));
        // Each used index is followed by its red, green and blue bytes; alpha is not hashed.
        colours.insert(colours.end(), palette.Rgba.begin() + 4 * i, palette.Rgba.begin() + 4 * i + 3);
    }

    std::array<std::uint8_t, 12> size{};
    PutInt32(size.data(), texture.Width);
    PutInt32(size.data() + 4, texture.Height);
    PutInt32(size.data() + 8, texture.Frames);

    Engine::Sha256 hash;
    hash.Update(size);
    hash.Update(texture.Pixels);
    hash.Update(colours);
    const Engine::Sha256::Digest digest = hash.Finish();
    return Engine::Sha256::Hex(std::span<const std::uint8_t>(digest.data(), 8));
}

} // namespace Qel::Game::HdTextures
