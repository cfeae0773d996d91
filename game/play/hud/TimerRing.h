#pragma once
// Reveals a sector of the town timer's ring image pixel by pixel: the ring's lit pixels
// between two angles are copied into the panel's working pixels. Angles are radians counted
// counter-clockwise from +x with up on screen; edges step in 16.16 fixed point.
#include <cstdint>
#include <span>

namespace Qel::Formats {
class Texture;
}

namespace Qel::Game::Hud {

class TimerRing {
public:
    static constexpr float Pi = 3.1415927f;
    static constexpr float TwoPi = 6.2831855f;

    // Copies the ring's sector from one angle to the other into the target (the ring image's
    // size, one byte a pixel). Does nothing when the sizes differ, an angle is not finite or
    // from >= to once both are brought into 0 to 2 pi.
    static void Wipe(std::span<std::uint8_t> target, const Formats::Texture& ring, float from, float to);
    // The angle brought into 0 to 2 pi; one more than a turn outside is first brought near the
    // range with a positive remainder.
    static float Wrap(float angle);
    // The sector between a and b of one half of the ring (the lower half when either lies
    // above pi).
    static void Fan(std::span<std::uint8_t> target, const Formats::Texture& ring, float a, float b);
    // The 16.16 step of an edge at that angle per row, for a ring of that width.
    static std::int32_t Slope(float angle, std::int32_t width);
};

} // namespace Qel::Game::Hud
