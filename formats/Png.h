#pragma once
// PNG reading and writing for mod images, exported textures and HD textures. Writes 8-bit RGB
// or RGBA without filtering; reads non-interlaced 8-bit grey, grey with alpha, RGB and RGBA
// images up to 8192 x 8192 and always returns 8-bit RGBA.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Qel::Formats {

class Png {
public:
    struct Image {
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        // Width x Height x 4 bytes: red, green, blue, alpha, rows from the first stored row on.
        std::vector<std::uint8_t> Rgba;

        bool operator==(const Image&) const = default;
        std::string ToString() const;
    };

    // A whole PNG file of the 4-byte-per-pixel `rgba` (row after row). With `alpha` false the
    // alpha bytes are dropped and an RGB image is written. Fails with std::invalid_argument when
    // a size is negative or `rgba` is shorter than width x height x 4 bytes.
    static std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> rgba, std::int32_t width,
                                            std::int32_t height, bool alpha);

    // Decodes a PNG file. Fails with Engine::FormatError carrying the refusal's text, or with
    // std::out_of_range when the image data ends before the last row.
    static Image Decode(std::span<const std::uint8_t> bytes);

    static constexpr std::int32_t MaxSize = 8192;
};

} // namespace Qel::Formats
