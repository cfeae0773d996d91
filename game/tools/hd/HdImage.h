#pragma once
// A mod's replacement image in colour: Frames frames of Width x Height RGBA pixels stacked
// top to bottom in one byte array (frame i is the i-th block of Height rows). The bytes are
// shared, and two images compare equal only when they share the same bytes.
#include <cstdint>
#include <memory>
#include <vector>

namespace Qel::Game::HdTextures {

struct HdImage {
    std::int32_t Width = 0;  // of one frame
    std::int32_t Height = 0; // of one frame
    std::int32_t Frames = 1;
    std::shared_ptr<const std::vector<std::uint8_t>> Rgba;

    bool operator==(const HdImage&) const = default;
};

} // namespace Qel::Game::HdTextures
