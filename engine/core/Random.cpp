/*
 * Implements Random with two paths fixed at construction. A seed fills a 56-slot table, with slot
 * 0 unused, that Sample steps through with two cyclic indices. Without a seed, a 64-bit Mersenne
 * Twister is seeded from the clock xor a random_device draw. Both bounded Next forms scale
 * NextDouble, so they follow whichever path the object took.
 */
#include "engine/core/Random.h"

#include <chrono>
#include <stdexcept>

namespace Qel::Engine {
namespace {
// Every table entry and every Sample result is kept in 0 .. M - 1, the range the header promises
// for Next().
constexpr std::int32_t M = 2147483647;
constexpr std::int32_t MSeed = 161803398;
// 32-bit wrapping subtraction: the seeding steps may overflow for extreme seeds, and the
// generator is defined with wrapping arithmetic.
std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
} // namespace

Random::Random()
    : seeded_(false),
      engine_(static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
              std::random_device{}()) {}

Random::Random(std::int32_t seed) : seeded_(true) {
    // INT32_MIN cannot be negated in 32 bits, so it maps to M; any other negative seed flips sign,
    // so -5 and 5 give the same sequence.
    std::int32_t s = seed == INT32_MIN ? M : (seed < 0 ? -seed : seed);
    std::int32_t mj = Sub(MSeed, s);
    a_[55] = mj;
    std::int32_t mk = 1;
    // Fills slots 1..54 in the scattered order 21 * i mod 55 (i = 1 gives 21, i = 2 gives 42, i =
    // 3 gives 8), each slot taking the previous running difference; slot 55 already holds mj.
    for (int i = 1; i < 55; ++i) {
        int ii = (21 * i) % 55;
        a_[ii] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk += M;
        mj = a_[ii];
    }
    // Four passes subtract slot 1 + (i + 30) % 55 from each slot (i = 1 reads 32, i = 25 reads 1),
    // so every entry depends on the whole seed; negatives are brought back by adding M.
    for (int k = 1; k < 5; ++k) {
        for (int i = 1; i < 56; ++i) {
            a_[i] = Sub(a_[i], a_[1 + (i + 30) % 55]);
            if (a_[i] < 0) a_[i] += M;
        }
    }
    // Sample increments before reading, so the first draw uses slots 1 and 22.
    inext_ = 0;
    inextp_ = 21;
}

std::int32_t Random::Sample() {
    // Both indices cycle through 1..55; slot 0 is never read. The result is stored back into
    // a_[inext_], so the table evolves with each draw.
    if (++inext_ >= 56) inext_ = 1;
    if (++inextp_ >= 56) inextp_ = 1;
    std::int32_t r = Sub(a_[inext_], a_[inextp_]);
    if (r == M) r = M - 1;
    if (r < 0) r += M;
    a_[inext_] = r;
    return r;
}

std::int32_t Random::Next() {
    // Taken modulo M, so the unseeded range matches the seeded one.
    if (!seeded_) return static_cast<std::int32_t>(engine_() % static_cast<std::uint64_t>(M));
    return Sample();
}

double Random::NextDouble() {
    if (!seeded_) return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
    // At most (M - 1) / M, so always below 1.
    return Sample() * (1.0 / M);
}

std::int32_t Random::Next(std::int32_t maxExclusive) {
    if (maxExclusive < 0) throw std::invalid_argument("Random.Next: maxValue must be non-negative");
    // NextDouble is below 1, so truncation gives 0 .. max - 1; for example 0.75 * 10 = 7.5 gives
    // 7, and a max of 0 gives 0.
    return static_cast<std::int32_t>(NextDouble() * maxExclusive);
}

std::int32_t Random::Next(std::int32_t minInclusive, std::int32_t maxExclusive) {
    if (minInclusive > maxExclusive) throw std::invalid_argument("Random.Next: minValue must not exceed maxValue");
    // The span is computed in double, so max - min cannot overflow; min -2^31 and max 2^31 - 1
    // give 4294967295. Min equal to max gives min.
    double range = static_cast<double>(maxExclusive) - minInclusive;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(NextDouble() * range) + minInclusive);
}

} // namespace Qel::Engine
