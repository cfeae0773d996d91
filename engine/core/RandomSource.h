#pragma once
// What a consumer of random numbers draws: whole numbers below a bound and fractions in [0, 1).
// Random is the program's generator; tests hand in a scripted source.
#include <cstdint>

namespace Qel::Engine {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // 0 .. maxExclusive - 1 (0 when maxExclusive is 0).
    virtual std::int32_t Next(std::int32_t maxExclusive) = 0;
    // [0, 1).
    virtual double NextDouble() = 0;
};

} // namespace Qel::Engine
