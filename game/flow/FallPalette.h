#pragma once
// The fall sequence's 256-colour palette with its fades: the white-out toward white, the red
// boost of the death red-out, and whether entry 0 (the black of the screen) takes part. Set
// rebuilds the working copy only when the figures change, so an unchanged fade costs nothing;
// the view uploads Pixels when Set reports a change.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"

namespace Qel::Game::Flow {

class FallPalette {
public:
    // How entry 0 is treated.
    enum class Zero {
        Whiten = 0, // whitened like the others
        Keep = 1,   // left as stored
    };

    static constexpr std::size_t Bytes = 1024;

    // 256 entries of red, green, blue and alpha as loaded; entry 0 is black.
    std::vector<std::uint8_t> Base;
    // The faded copy.
    std::vector<std::uint8_t> Pixels;
    // The figures Pixels holds: level 0..256, red boost 0..255, the treatment of entry 0.
    std::int32_t LevelApplied = 256;
    std::int32_t RedApplied = 0;
    Zero ZeroApplied = Zero::Whiten;

    // Throws std::invalid_argument unless the bytes are exactly 1024.
    explicit FallPalette(std::span<const std::uint8_t> rgba);

    // A fade level of 0 (white) to 1 (as stored) in 1/256 steps, 0..256.
    static std::int32_t Level(float level);
    // Fades the palette: level 1 leaves the colours, 0 makes them white; red 0..1 adds to the
    // red of every entry but the first and the last. Whether Pixels changed.
    bool Set(float level, float red, Zero zero);
    // Entry index of Pixels with alpha 1. Throws std::out_of_range outside 0..255.
    Engine::Vector4 Colour(std::int32_t index) const;
    // The applied fade on a colour that is not in the palette.
    Engine::Vector4 Apply(Engine::Vector4 colour) const;
};

} // namespace Qel::Game::Flow
