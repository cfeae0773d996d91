/*
 * Works out what is left of a frame in 100 ns ticks and sleeps it away, using SDL's precise delay
 * when SDL loads.
 */
#include "engine/platform/FrameLimiter.h"

#include <chrono>
#include <thread>

#include "engine/platform/Sdl.h"

namespace Qel::Engine {

std::int64_t FrameLimiter::Remaining(std::int64_t elapsedTicks, int fps) {
    if (fps <= 0) return 0;
    // One second is 10,000,000 ticks, so 60 fps gives 166,666 ticks, and 100,000 elapsed leaves
    // 66,666.
    std::int64_t budget = 10'000'000 / fps;
    return elapsedTicks < budget ? budget - elapsedTicks : 0;
}

void FrameLimiter::Wait(std::int64_t elapsedTicks, int fps) {
    std::int64_t ticks = Remaining(elapsedTicks, fps);
    if (ticks <= 0) return;
    // Multiplying by 100 turns ticks into nanoseconds for both sleep paths.
    if (const Sdl::Api* sdl = Sdl::TryLoad())
        sdl->SDL_DelayPrecise(static_cast<std::uint64_t>(ticks) * 100);
    else
        std::this_thread::sleep_for(std::chrono::nanoseconds(ticks * 100));
}

} // namespace Qel::Engine
