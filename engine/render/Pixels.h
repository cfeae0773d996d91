#pragma once
// A picture kept by the renderer for colour expansion: one byte a texel for an index copy,
// four (red, green, blue, alpha) for a replacement image. The frames are stacked, frame 0 at
// the top. The bytes are shared with their owner; two records are equal only when they
// hold the same array.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Format.h"

namespace Qel::Engine::Render {

struct Pixels {
    std::int32_t Width = 0;
    std::int32_t Height = 0; // all frames stacked
    std::shared_ptr<const std::vector<std::uint8_t>> Data;

    bool operator==(const Pixels& o) const { return Width == o.Width && Height == o.Height && Data == o.Data; }
    std::string ToString() const {
        return Cat("Pixels { Width = ", Width, ", Height = ", Height, ", Data = ", Data ? "Byte[]" : "", " }");
    }
};

} // namespace Qel::Engine::Render
