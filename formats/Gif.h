#pragma once
// The first image of a GIF file as palette indices on its logical screen, with the 256-colour
// RGB palette in use (the global table, or the image's local one).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "formats/SharedBytes.h"

namespace Qel::Formats {

class Gif {
public:
    // The largest screen side accepted.
    static constexpr std::int32_t MaxSide = 8192;

    SharedBytes Data;
    std::int32_t Width = 0;  // the logical screen
    std::int32_t Height = 0;
    // Width x Height palette indices, row after row; what the image does not cover stays 0.
    std::vector<std::uint8_t> Pixels;
    // 256 RGB colours, zero where the file's table is shorter.
    std::array<std::uint8_t, 768> Palette{};

    // Null when the file has 12 bytes or fewer, does not begin with "GIF", or ends (or meets
    // an unknown block) before its first image. A colour table or image descriptor cut short
    // throws std::out_of_range; a screen side above MaxSide (refused before any pixel is
    // allocated), a minimum code size of 12 or more, a first code that is not a literal or a
    // code above the next free one throws Engine::FormatError. A code stream that ends early
    // leaves the missing pixels at 0.
    static std::optional<Gif> Parse(SharedBytes bytes);
    static std::optional<Gif> Parse(std::vector<std::uint8_t> bytes) { return Parse(ShareBytes(std::move(bytes))); }
    // Parse of the whole file; throws IoError when it cannot be read.
    static std::optional<Gif> Load(const std::filesystem::path& path);
};

} // namespace Qel::Formats
