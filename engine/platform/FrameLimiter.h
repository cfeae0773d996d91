#pragma once
// Sleeps out the rest of a frame when the display does not wait for vertical sync. Ticks are
// 100 ns.
#include <cstdint>

namespace Qel::Engine {

class FrameLimiter {
public:
    // The ticks left of a frame of 10,000,000 / fps ticks after elapsed ticks; 0 when fps <= 0
    // or the frame is used up.
    static std::int64_t Remaining(std::int64_t elapsedTicks, int fps);
    // Sleeps the remaining ticks (SDL's precise delay, or the thread's sleep without SDL).
    static void Wait(std::int64_t elapsedTicks, int fps);
};

} // namespace Qel::Engine
