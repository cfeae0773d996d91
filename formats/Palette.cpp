/*
 * Builds a palette from raw RGB triples and lays later tables over copies of it. The original is
 * left unchanged. Only FromRgb sets alpha, so overlays keep the alpha the base gave each colour.
 */
#include "formats/Palette.h"

#include <algorithm>
#include <stdexcept>

namespace Qel::Formats {

Palette Palette::FromRgb(Bytes rgb) {
    Palette p;
    const std::size_t count = std::min<std::size_t>(rgb.size() / 3, ColourCount);
    for (std::size_t i = 0; i < count; ++i) {
        p.Rgba[4 * i] = rgb[3 * i];
        p.Rgba[4 * i + 1] = rgb[3 * i + 1];
        p.Rgba[4 * i + 2] = rgb[3 * i + 2];
        p.Rgba[4 * i + 3] = 255;
    }
    // This runs after the loop, so colour 0 ends as (0, 0, 0, 0) with no triples and as (0, 0, 0,
    // 255) with at least one.
    p.Rgba[0] = p.Rgba[1] = p.Rgba[2] = 0;
    return p;
}

Palette Palette::WithArenaColors(Bytes rgb) const {
    const std::size_t count = rgb.size() / 3;
    // The limit is 256 - 64 = 192 triples, so the last one lands at colour 255 at most.
    if (count > ColourCount - ArenaFirst) {
        throw std::invalid_argument("Arena colours hold more than 192 colours.");
    }
    Palette p = *this;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 4 * (ArenaFirst + i);
        p.Rgba[at] = rgb[3 * i];
        p.Rgba[at + 1] = rgb[3 * i + 1];
        p.Rgba[at + 2] = rgb[3 * i + 2];
    }
    return p;
}

Palette Palette::WithSystemColors(Bytes rgb) const {
    Palette p = *this;
    const std::size_t count = std::min<std::size_t>(rgb.size() / 3, ArenaFirst);
    // Starting at 1 keeps colour 0 as the base set it.
    for (std::size_t i = 1; i < count; ++i) {
        p.Rgba[4 * i] = rgb[3 * i];
        p.Rgba[4 * i + 1] = rgb[3 * i + 1];
        p.Rgba[4 * i + 2] = rgb[3 * i + 2];
    }
    return p;
}

} // namespace Qel::Formats
