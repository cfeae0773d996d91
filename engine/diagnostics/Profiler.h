#pragma once
// The frame timer of the game loop: frame time, frames per second and the time spent in the
// sections of a frame, each as the last frame's value and as a smoothed average. Used by the
// game loop's thread only.
#include <array>
#include <cstdint>
#include <functional>

namespace Qel::Engine::Diagnostics {

enum class Section { Scene = 0, Render = 1, Physics = 2, Scripts = 3, Audio = 4 };
inline constexpr int SectionCount = 5;

class Profiler {
public:
    // A clock in ticks and its ticks per second; the default is the monotonic clock.
    using Clock = std::function<std::int64_t()>;

    Profiler();
    Profiler(Clock clock, std::int64_t frequency);

    // Adds the time from its construction to its end to the section's current frame.
    class Scope {
    public:
        Scope(Profiler& profiler, Section section)
            : profiler_(&profiler), section_(section), start_(profiler.clock_()) {}
        ~Scope() {
            if (profiler_) profiler_->ticks_[Index(section_)] += profiler_->clock_() - start_;
        }
        Scope(Scope&& other) noexcept : profiler_(other.profiler_), section_(other.section_), start_(other.start_) {
            other.profiler_ = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;

    private:
        Profiler* profiler_;
        Section section_;
        std::int64_t start_;
    };

    [[nodiscard]] Scope Measure(Section section) { return Scope(*this, section); }
    // Closes a frame: the time since the previous end, and every section's ticks, become the
    // last values and are blended into the averages (the first frame sets them outright).
    void EndFrame();

    float FramesPerSecond() const;
    float FrameMilliseconds() const { return smoothedFrameMs_; }
    float LastFrameMilliseconds() const { return lastFrameMs_; }
    float SectionMilliseconds(Section section) const { return smoothedMs_[Index(section)]; }
    float LastSectionMilliseconds(Section section) const { return lastMs_[Index(section)]; }
    float Milliseconds(std::int64_t ticks) const;

private:
    static constexpr std::size_t Index(Section s) { return static_cast<std::size_t>(s); }

    Clock clock_;
    std::int64_t frequency_;
    std::array<std::int64_t, SectionCount> ticks_{};
    std::array<float, SectionCount> lastMs_{};
    std::array<float, SectionCount> smoothedMs_{};
    std::int64_t lastFrameEnd_ = 0;
    float lastFrameMs_ = 0;
    float smoothedFrameMs_ = 0;
    bool seenFrame_ = false;
};

} // namespace Qel::Engine::Diagnostics
