#pragma once
// The performance log of a run with "--perf": every frame after the first S seconds of run
// time is measured (frame time, profiler sections, GPU wait, bytes the game thread allocated)
// and summed, each one call late so that a frame's figures are complete; the report's lines
// are printed when the run ends. Frame allocates nothing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/diagnostics/Profiler.h"
#include "engine/render/RenderTypes.h"
#include "game/tools/OverlayText.h"

namespace Qel::Game::Tools {

class PerfLog {
public:
    // One measured frame: the bytes allocated, its milliseconds and its draw statistics.
    struct Sample {
        std::int64_t Allocated = 0;
        float Ms = 0;
        Engine::Render::RenderStats Stats;
    };

    explicit PerfLog(float startSeconds, const Engine::Clock& clock = Engine::Clock::System());

    // One frame at run time t (the sum of the run's frame times), after the profiler closed it.
    void Frame(float t, const Engine::Diagnostics::Profiler& profiler, const Engine::Render::RenderStats& stats);
    // Adds a sample to the sums; a sample of 0 ms (the empty first one) is left out.
    void Count(const Sample& sample);
    // "Perf: no frame measured", or the three summary lines.
    std::vector<std::string> Report() const;

    float StartSeconds;
    const Engine::Clock* Clock;
    double Created = 0;    // clock seconds when the log was made
    double FirstFrame = 0; // clock seconds when measuring began
    double LoadMs = 0;     // the last level load, set by the game
    int Frames = 0;
    double MsSum = 0;
    double GpuWaitSum = 0;
    std::array<double, Engine::Diagnostics::SectionCount> SectionSums{};
    std::int64_t AllocatedSum = 0;
    std::int64_t AllocatedMax = 0;
    std::int64_t LastAllocated = -1; // the thread's byte total at the previous measured frame
    std::array<int, MemorySample::Generations> CollectionsAtStart{};
    Sample Pending;
    std::array<float, Engine::Diagnostics::SectionCount> LastSections{};
    Engine::Render::RenderStats LastStats;
};

} // namespace Qel::Game::Tools
