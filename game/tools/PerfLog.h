#pragma once
// The performance log of a run with "--perf": frames after the first seconds of the run are
// measured and summed, and the report's lines are printed when the run ends. Until the log
// arrives with its own work it counts frames only.
#include <string>
#include <vector>

#include "engine/core/Format.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Diagnostics {
class Profiler;
}

namespace Qel::Game::Tools {

class PerfLog {
public:
    explicit PerfLog(float startSeconds) : StartSeconds(startSeconds) {}

    // One frame at run time t, after the profiler closed it.
    void Frame(float t, const Engine::Diagnostics::Profiler& profiler, const Engine::Render::RenderStats& stats) {
        (void)profiler;
        (void)stats;
        if (t >= StartSeconds) ++Frames;
    }
    std::vector<std::string> Report() const {
        return {Engine::Cat("Perf: ", Frames, " frames, load ", Engine::FormatFixed(LoadMs, 0), " ms")};
    }

    float StartSeconds;
    double LoadMs = 0; // the last level load, set by the game
    int Frames = 0;
};

} // namespace Qel::Game::Tools
