#pragma once
// The content key of one of the game's textures: 16 lower-case hex digits, the first 8 bytes
// of a SHA-256 digest over the texture's size, frame count, pixels and the colours its pixels
// use. HD replacements are named by it, so that one file replaces every texture of the same
// content whatever the texture is called.
#include <string>

namespace Qel::Formats {
class Texture;
class Palette;
} // namespace Qel::Formats

namespace Qel::Game::HdTextures {

class HdKey {
public:
    // The digest covers Width, Height and Frames as 32-bit little-endian integers, the pixel
    // bytes as stored, then for each colour index that occurs in them except 0, in ascending
    // order, the index and that palette entry's red, green and blue (alpha plays no part).
    static std::string Of(const Formats::Texture& texture, const Formats::Palette& palette);
};

} // namespace Qel::Game::HdTextures
