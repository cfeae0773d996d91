#pragma once
// An axis-aligned box from Min to Max. Equality compares the vectors component-wise, a NaN
// component counting as equal to a NaN.
#include <cstddef>
#include <functional>
#include <string>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "engine/core/Records.h"
#include "formats/BspNode.h"

namespace Qel::Formats {

struct Box {
    Engine::Vector3 Min;
    Engine::Vector3 Max;

    bool operator==(const Box& o) const { return Min == o.Min && Max == o.Max; }
    std::string ToString() const {
        return Engine::Cat("Box { Min = ", VectorText(Min), ", Max = ", VectorText(Max), " }");
    }
};

} // namespace Qel::Formats

template <> struct std::hash<Qel::Formats::Box> {
    std::size_t operator()(const Qel::Formats::Box& b) const {
        return Qel::Engine::HashAll(b.Min.X, b.Min.Y, b.Min.Z, b.Max.X, b.Max.Y, b.Max.Z);
    }
};
