#pragma once
// A pseudo-random generator. Seeded, it is the classic subtractive generator, so that seeded
// runs repeat exactly; unseeded, it draws from a clock-seeded engine.
#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "engine/core/RandomSource.h"

namespace Qel::Engine {

class Random final : public RandomSource {
public:
    Random();                           // seeded from the clock
    explicit Random(std::int32_t seed); // repeatable

    // 0 .. 2^31 - 2.
    std::int32_t Next();
    // 0 .. maxExclusive - 1 (0 when maxExclusive is 0).
    std::int32_t Next(std::int32_t maxExclusive) override;
    // minInclusive .. maxExclusive - 1 (minInclusive when the range is empty).
    std::int32_t Next(std::int32_t minInclusive, std::int32_t maxExclusive);
    // [0, 1).
    double NextDouble() override;
    float NextSingle() { return static_cast<float>(NextDouble()); }

private:
    std::int32_t Sample();

    bool seeded_;
    std::array<std::int32_t, 56> a_{};
    int inext_ = 0, inextp_ = 21;
    std::mt19937_64 engine_;
};

} // namespace Qel::Engine
