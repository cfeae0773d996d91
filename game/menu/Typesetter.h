#pragma once
// Lays out a briefing page: text bytes with a backslash markup of line breaks, positions,
// centring and teletype pacing, turned into positioned lines and the page's typing length.
//
// Markup: a backslash, an optional number (the run of "0"-"9" and "-" after it, read as a
// 32-bit decimal with an optional leading minus; anything else in the run is no number) and
// one code letter:
//   \Nc  end the line; the next one is centred on x = N (300)
//   \Nn  end the line; y += 36 + N (N 0); the next starts at x 0
//   \Nx  end the line; the next starts at x = N (0)
//   \Ny  end the line; y += N (36); the next starts at x 0
//   \Np  add N to the typing position (0)
//   \d   typed mode on: each following byte adds one to the typing position
//   \i   typed mode off
// Any other letter is dropped with its backslash and number; a trailing backslash is dropped.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Qel::Game::Menu {

class Typesetter {
public:
    struct Line {
        std::vector<std::uint8_t> Text; // the line's bytes, markup removed
        float X = 0;                    // left edge, or the centre when Centred
        float Y = 0;                    // baseline in the 600 x 360 page's units
        bool Centred = false;
        std::int32_t Start = 0; // typing position at which the line begins

        bool operator==(const Line&) const = default;
        std::string ToString() const;
    };

    struct Page {
        std::vector<Line> Lines; // in text order; the last one may be empty
        std::int32_t Length = 0; // the typing position after the last byte
        bool operator==(const Page&) const = default;
    };

    // The page's lines, the first at y = startY.
    static Page Layout(std::span<const std::uint8_t> page, float startY);
};

} // namespace Qel::Game::Menu
