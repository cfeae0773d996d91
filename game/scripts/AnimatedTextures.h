#pragma once
// The level's script-driven texture animation: the current frame position of each animated
// texture, by arena and texture name, in the order the pairs were first set. The level view
// draws an animated batch with the whole part of its position, frame 0 when the pair is
// absent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/core/OrderedMap.h"
#include "engine/core/Records.h"

namespace Qel::Game::Scripts {

class AnimatedTextures {
public:
    struct Key {
        std::string Arena;
        std::string Texture;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return Engine::HashAll(k.Arena, k.Texture); }
    };

    // The number of frames of a texture as an arena uses it; 0 when it has none.
    using FrameCounter = std::function<std::int32_t(const std::string& arena, const std::string& texture)>;

    explicit AnimatedTextures(FrameCounter frameCount = {}) : FrameCount(std::move(frameCount)) {}

    FrameCounter FrameCount;
    // Frame positions from 0 up to (not including) the texture's frame count.
    Engine::OrderedMap<Key, float, KeyHash> Frames;
};

} // namespace Qel::Game::Scripts
