#pragma once
// The key of a colour texture: an index texture, the palette it is expanded through, and how
// many animation frames are stacked in it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Format.h"
#include "engine/core/Records.h"

namespace Qel::Engine::Render {

struct ColourKey {
    std::int32_t Texture = -1; // index texture handle
    std::int32_t Palette = -1; // palette texture handle
    std::int32_t Frames = 1;   // at least 1

    bool operator==(const ColourKey&) const = default;
    std::size_t Hash() const { return HashAll(Texture, Palette, Frames); }
    std::string ToString() const {
        return Cat("ColourKey { Texture = ", Texture, ", Palette = ", Palette, ", Frames = ", Frames, " }");
    }
};

} // namespace Qel::Engine::Render

template <> struct std::hash<Qel::Engine::Render::ColourKey> {
    std::size_t operator()(const Qel::Engine::Render::ColourKey& k) const noexcept { return k.Hash(); }
};
