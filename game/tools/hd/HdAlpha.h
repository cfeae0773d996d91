#pragma once
// How the transparency of an enlarged image is rebuilt from the game's image.
#include <string_view>

namespace Qel::Game::HdTextures {

enum class HdAlpha {
    Hard = 0, // every pixel fully opaque or fully transparent: level textures
    Soft = 1, // smooth edges, the sampled coverage itself: sprite frames and canvas images
};

constexpr std::string_view ToString(HdAlpha a) {
    return a == HdAlpha::Hard ? "Hard" : a == HdAlpha::Soft ? "Soft" : "";
}

} // namespace Qel::Game::HdTextures
