#pragma once
// The stream's seeded generator, shared by the tube and the flight: a linear congruential
// generator with 15-bit results. The order of draws shapes the whole stream, so the
// generator counts them.
#include <cstdint>

namespace Qel::Game::Flow {

class WatcomRandom {
public:
    std::uint32_t Seed = 0;
    // Draws made so far.
    std::uint64_t Draws = 0;

    WatcomRandom() = default;
    explicit WatcomRandom(std::uint32_t seed) : Seed(seed) {}

    // Seed = Seed x 1103515245 + 12345 (mod 2^32); returns (Seed >> 16) & 0x7FFF, 0 .. 32767.
    int Next() {
        Seed = Seed * 1103515245u + 12345u;
        ++Draws;
        return static_cast<int>((Seed >> 16) & 0x7FFFu);
    }
};

} // namespace Qel::Game::Flow
