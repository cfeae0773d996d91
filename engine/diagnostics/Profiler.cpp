/*
 * Turns clock ticks into frame and section times. Scope objects add ticks to a section during a
 * frame. EndFrame turns those ticks into last values and smoothed averages, then zeroes them for
 * the next frame.
 */
#include "engine/diagnostics/Profiler.h"

#include <chrono>

namespace Qel::Engine::Diagnostics {

Profiler::Profiler()
    : Profiler(
          [] {
              return static_cast<std::int64_t>(
                  std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                      .count());
          },
          1'000'000'000) {}

Profiler::Profiler(Clock clock, std::int64_t frequency)
    : clock_(std::move(clock)), frequency_(frequency > 0 ? frequency : 1), lastFrameEnd_(clock_()) {}

void Profiler::EndFrame() {
    std::int64_t now = clock_();
    float frameMs = Milliseconds(now - lastFrameEnd_);
    lastFrameEnd_ = now;
    float factor = seenFrame_ ? 0.1f : 1.0f;
    seenFrame_ = true;
    // This is a moving average with weight 0.1. With a smoothed 16 ms and a 26 ms frame, the
    // result is 16 + 10 × 0.1 = 17 ms.
    smoothedFrameMs_ = smoothedFrameMs_ + (frameMs - smoothedFrameMs_) * factor;
    lastFrameMs_ = frameMs;
    for (std::size_t i = 0; i < ticks_.size(); ++i) {
        lastMs_[i] = Milliseconds(ticks_[i]);
        smoothedMs_[i] = smoothedMs_[i] + (lastMs_[i] - smoothedMs_[i]) * factor;
        ticks_[i] = 0;
    }
}

float Profiler::FramesPerSecond() const {
    return smoothedFrameMs_ > 0 ? static_cast<float>(1000.0 / static_cast<double>(smoothedFrameMs_)) : 0.0f;
}

float Profiler::Milliseconds(std::int64_t ticks) const {
    return static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency_));
}

} // namespace Qel::Engine::Diagnostics
