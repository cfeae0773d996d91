#pragma once
// A palette of 256 colours, 4 bytes each (red, green, blue, alpha) as the game stores them.
// A level's palette is layered: the level's own colours (FromRgb), the system colours over
// 1..63 (WithSystemColors) and each arena's 112 colours over 64..175 (WithArenaColors).
#include <array>
#include <cstdint>

#include "formats/Bin.h"

namespace Qel::Formats {

class Palette {
public:
    static constexpr int ColourCount = 256;
    // The first colour that an arena's own colours replace.
    static constexpr int ArenaFirst = 64;

    // 256 colours of (r, g, b, a); all zero (transparent black) by default.
    std::array<std::uint8_t, 4 * ColourCount> Rgba{};

    // Each whole RGB triple, up to 256, becomes (r, g, b, 255); colours past the data stay
    // (0, 0, 0, 0). Colour 0's red, green and blue are then cleared (its alpha is kept).
    static Palette FromRgb(Bytes rgb);
    // A copy with triple i written to colour 64 + i (red, green, blue; alpha kept). More than
    // 192 triples throws std::invalid_argument.
    Palette WithArenaColors(Bytes rgb) const;
    // A copy with colours 1..63 taken from the same colours of the table (triple i to colour
    // i while i is below both the number of whole triples and 64); colour 0 and alpha kept.
    Palette WithSystemColors(Bytes rgb) const;

    bool operator==(const Palette&) const = default;
};

} // namespace Qel::Formats
