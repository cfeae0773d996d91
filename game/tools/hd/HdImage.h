#pragma once
// A mod's replacement image in colour: Frames frames of Width x Height RGBA pixels stacked
// top to bottom in one byte array (frame i is the i-th block of Height rows). The bytes are
// shared, and two images compare equal only when they share the same bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Format.h"

namespace Qel::Game::HdTextures {

struct HdImage {
    std::int32_t Width = 0;  // of one frame
    std::int32_t Height = 0; // of one frame
    std::int32_t Frames = 1;
    std::shared_ptr<const std::vector<std::uint8_t>> Rgba;

    bool operator==(const HdImage&) const = default;
    // The bytes print as their count, as bulk arrays do: "Rgba = Byte[16]".
    std::string ToString() const {
        return Engine::Cat("HdImage { Width = ", Width, ", Height = ", Height, ", Frames = ", Frames, ", Rgba = Byte[",
                           Rgba ? Rgba->size() : std::size_t{0}, "] }");
    }
};

} // namespace Qel::Game::HdTextures
