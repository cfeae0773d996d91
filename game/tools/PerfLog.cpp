/*
 * Sums per-frame performance figures for a run and turns them into three report lines. Frame is
 * called once per frame. Before StartSeconds it does nothing, and its first measured call only
 * records the starting points. Each later call first counts the sample held from the previous
 * call, then holds the new one. Report reads the sums together with the clock and a fresh
 * MemorySample.
 */
#include "game/tools/PerfLog.h"

#include <algorithm>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/diagnostics/AllocationCounter.h"

namespace Qel::Game::Tools {

using Engine::FormatFixed;

namespace {

constexpr double BytesPerMegabyte = 1024.0 * 1024.0;

} // namespace

PerfLog::PerfLog(float startSeconds, const Engine::Clock& clock)
    : StartSeconds(startSeconds), Clock(&clock), Created(clock.Seconds()) {}

void PerfLog::Frame(float t, const Engine::Diagnostics::Profiler& profiler, const Engine::Render::RenderStats& stats) {
    const std::int64_t allocated = Engine::Diagnostics::AllocationCounter::ThreadBytes();
    if (t < StartSeconds) return;
    // No earlier byte total exists yet, so this frame only sets the base for the next difference.
    if (LastAllocated < 0) {
        LastAllocated = allocated;
        FirstFrame = Clock->Seconds();
        for (int g = 0; g < MemorySample::Generations; ++g)
            CollectionsAtStart[static_cast<std::size_t>(g)] = MemorySample::CollectionCount(g);
        return;
    }
    // The sample held from the previous call goes in now. On the first such call it is the empty
    // sample of 0 ms, which Count leaves out.
    Count(Pending);
    Pending = {allocated - LastAllocated, profiler.LastFrameMilliseconds(), stats};
    // Kept until the next Count, so the summed section times belong to the same frame as Pending.
    for (int s = 0; s < Engine::Diagnostics::SectionCount; ++s)
        LastSections[static_cast<std::size_t>(s)] =
            profiler.LastSectionMilliseconds(static_cast<Engine::Diagnostics::Section>(s));
    LastAllocated = allocated;
}

void PerfLog::Count(const Sample& sample) {
    // Checks Ms alone; a sample of 0 ms adds nothing at all, not even its bytes.
    if (sample.Ms == 0) return;
    AllocatedSum += sample.Allocated;
    AllocatedMax = std::max(AllocatedMax, sample.Allocated);
    ++Frames;
    MsSum += sample.Ms;
    GpuWaitSum += sample.Stats.GpuWait;
    LastStats = sample.Stats;
    for (std::size_t s = 0; s < SectionSums.size(); ++s) SectionSums[s] += LastSections[s];
}

std::vector<std::string> PerfLog::Report() const {
    if (Frames == 0) return {"Perf: no frame measured"};
    const double frames = Frames;
    // With 600 frames summing to 10000 ms, the average is 16.67 ms and the rate shows as "60" FPS.
    const double average = MsSum / frames;
    std::string sections;
    for (int s = 0; s < Engine::Diagnostics::SectionCount; ++s)
        sections += Engine::Cat(s ? " " : "", OverlayText::SectionName(s), " ",
                                FormatFixed(SectionSums[static_cast<std::size_t>(s)] / frames, 2));
    std::string collections;
    for (int g = 0; g < MemorySample::Generations; ++g)
        collections += Engine::Cat(g ? "/" : "",
                                   MemorySample::CollectionCount(g) - CollectionsAtStart[static_cast<std::size_t>(g)]);
    // Run time counts from the log's creation; the measured span counts from the first measured
    // frame.
    const double now = Clock->Seconds();
    const MemorySample memory = MemorySample::Now();
    // Nothing is collected here, so the live heap is the heap in use.
    const std::string heap = FormatFixed(static_cast<double>(memory.HeapBytes) / BytesPerMegabyte, 1);
    // The bytes per frame in the second line are the whole-number quotient of the sum by the frame
    // count.
    return {
        Engine::Cat("Perf: ", Frames, " frames, ", FormatFixed(average, 2), " ms (", FormatFixed(1000 / average, 0),
                    " FPS): ", sections, " ms (GPU wait ", FormatFixed(GpuWaitSum / frames, 2), ")"),
        Engine::Cat("Perf: allocated ", AllocatedSum / Frames, " B/frame (max ", AllocatedMax, "), collections ",
                    collections, " in ", FormatFixed(now - FirstFrame, 1), " s, draw calls ", LastStats.DrawCalls,
                    ", triangles ", LastStats.Triangles),
        Engine::Cat("Perf: load ", FormatFixed(LoadMs, 0), " ms, run ", FormatFixed(now - Created, 1), " s, GC heap ",
                    heap, " MB (live ", heap, " MB), working set ",
                    FormatFixed(static_cast<double>(memory.WorkingSetBytes) / BytesPerMegabyte, 1), " MB"),
    };
}

} // namespace Qel::Game::Tools
