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

#include "engine/core/Numbers.h"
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

    // How Set moves a position: Frame sets the frame (numbered from 1), Rate advances by frames
    // a second, Step by a number of frames.
    enum class Mode : std::int32_t { Frame = 0, Rate = 1, Step = 2 };

    explicit AnimatedTextures(FrameCounter frameCount = {}) : FrameCount(std::move(frameCount)) {}

    // 0 Frame, 1 Rate, anything else Step.
    static Mode ModeOf(std::int32_t mode) { return mode == 0 ? Mode::Frame : mode == 1 ? Mode::Rate : Mode::Step; }

    // Moves the texture's position by the mode and wraps it into the frame count; a texture
    // the arena does not have (no frames) changes nothing.
    void Set(const std::string& arena, const std::string& texture, Mode mode, float value, float tick) {
        const std::int32_t count = FrameCount ? FrameCount(arena, texture) : 0;
        if (count < 1) return;
        Key key{arena, texture};
        const float* stored = Frames.find(key);
        const float current = stored != nullptr ? *stored : 0.0f;
        float p = 0;
        switch (mode) {
        case Mode::Frame: p = value - 1; break;
        case Mode::Rate: p = current + value * tick; break;
        case Mode::Step: p = current + value; break;
        }
        p = Engine::PositiveMod(p, static_cast<float>(count));
        // A position that is not a number (damaged operand) starts the texture over.
        Frames.set(std::move(key), p == p ? p : 0.0f);
    }

    FrameCounter FrameCount;
    // Frame positions from 0 up to (not including) the texture's frame count.
    Engine::OrderedMap<Key, float, KeyHash> Frames;
};

} // namespace Qel::Game::Scripts
