#pragma once
// One node of an arena's BSP world: a plane (Normal, D; a point p lies at the signed distance
// dot(Normal, p) + D), its two children (-1 for none; Positive holds distances >= 0) and the
// two ranges of the arena's triangle list that lie in the plane, facing along the normal
// (front) and against it (back).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "engine/core/Records.h"

namespace Qel::Formats {

inline std::string VectorText(const Engine::Vector3& v) {
    return Engine::Cat("<", v.X, ", ", v.Y, ", ", v.Z, ">");
}

struct BspNode {
    static constexpr std::int32_t None = -1;

    Engine::Vector3 Normal;
    float D = 0;
    std::int32_t Negative = None;
    std::int32_t Positive = None;
    std::int32_t FrontFirst = 0;
    std::int32_t FrontCount = 0;
    std::int32_t BackFirst = 0;
    std::int32_t BackCount = 0;

    bool operator==(const BspNode& o) const {
        return Normal == o.Normal && Engine::FloatEq(D, o.D) && Negative == o.Negative && Positive == o.Positive &&
               FrontFirst == o.FrontFirst && FrontCount == o.FrontCount && BackFirst == o.BackFirst &&
               BackCount == o.BackCount;
    }
    std::string ToString() const {
        return Engine::Cat("BspNode { Normal = ", VectorText(Normal), ", D = ", D, ", Negative = ", Negative,
                           ", Positive = ", Positive, ", FrontFirst = ", FrontFirst, ", FrontCount = ", FrontCount,
                           ", BackFirst = ", BackFirst, ", BackCount = ", BackCount, " }");
    }
};

} // namespace Qel::Formats

template <> struct std::hash<Qel::Formats::BspNode> {
    std::size_t operator()(const Qel::Formats::BspNode& n) const {
        return Qel::Engine::HashAll(n.Normal.X, n.Normal.Y, n.Normal.Z, n.D, n.Negative, n.Positive, n.FrontFirst,
                                    n.FrontCount, n.BackFirst, n.BackCount);
    }
};
