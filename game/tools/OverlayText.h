#pragma once
// The lines of the developer overlay: frame rate and section times, draw statistics, memory,
// the technical lines of the display and the current screen's status lines; and the level
// play screen's two status lines. Also the memory figures the overlay and the performance log
// read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Format.h"
#include "game/tools/Placement.h"

namespace Qel::Engine::Diagnostics {
class Profiler;
}

namespace Qel::Game::Tools {

// The process's memory. This build has no collected heap: the heap is the allocator's bytes in
// use and there is one collection count, always 0.
struct MemorySample {
    static constexpr int Generations = 1;
    // The collections of a generation so far (always 0 here).
    static int CollectionCount(int /*generation*/) { return 0; }

    std::vector<int> Collections; // per generation, the collections so far
    std::int64_t HeapBytes = 0;
    std::int64_t WorkingSetBytes = 0;

    bool operator==(const MemorySample&) const = default;
    std::string ToString() const {
        return Engine::Cat("MemorySample { Collections = ", Engine::ListText(Collections), ", HeapBytes = ", HeapBytes,
                           ", WorkingSetBytes = ", WorkingSetBytes, " }");
    }

    static MemorySample Now();
};

// What the overlay is made from.
struct OverlaySample {
    const Engine::Diagnostics::Profiler* Profiler = nullptr;
    std::vector<std::string> Status;  // the current screen's status lines
    std::vector<std::string> Display; // the technical lines of the display
    int DrawCalls = 0;
    int Triangles = 0;
    float GpuWait = 0; // milliseconds
    MemorySample Memory;
};

class OverlayText {
public:
    // The section names in the overlay and the performance log, in the sections' order.
    static std::string_view SectionName(int section);

    // "FPS 60 (16.7 ms)", the section times, the draw statistics, the memory, then the display
    // and status lines.
    static std::vector<std::string> Lines(const OverlaySample& sample);
    // The level play screen's two status lines: "Vuzo x y z yaw a word" (positions "0.00",
    // the yaw "0") and "level n arena name, objects k".
    static std::vector<std::string> Level(const Placement& where, int objects, std::string_view word);
};

} // namespace Qel::Game::Tools
