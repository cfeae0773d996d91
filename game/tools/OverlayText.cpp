/*
 * Builds the developer overlay's text from an OverlaySample, builds the level play screen's status
 * lines, and takes the memory figures for MemorySample. Lines returns four fixed lines (frame
 * rate, section times, draw statistics and memory), followed by the display and status lines
 * unchanged.
 */
#include "game/tools/OverlayText.h"

#include <array>

#include "engine/core/Numbers.h"
#include "engine/diagnostics/Profiler.h"
#include "engine/platform/ProcessMemory.h"

namespace Qel::Game::Tools {

using Engine::FormatFixed;

namespace {

// Bytes per megabyte, so 52428800 heap bytes show as "50.0".
constexpr double Megabyte = 1024.0 * 1024.0;

} // namespace

MemorySample MemorySample::Now() {
    MemorySample sample;
    // One count per generation, so Collections has Generations entries.
    for (int g = 0; g < Generations; ++g) sample.Collections.push_back(CollectionCount(g));
    sample.HeapBytes = Engine::Platform::HeapBytesInUse();
    sample.WorkingSetBytes = Engine::Platform::ResidentBytes();
    return sample;
}

std::string_view OverlayText::SectionName(int section) {
    static constexpr std::array<std::string_view, Engine::Diagnostics::SectionCount> names{"scene", "render", "physics",
                                                                                           "scripts", "audio"};
    // Any section outside 0 to SectionCount - 1 shows as "?".
    return section >= 0 && section < Engine::Diagnostics::SectionCount ? names[static_cast<std::size_t>(section)]
                                                                       : std::string_view("?");
}

std::vector<std::string> OverlayText::Lines(const OverlaySample& sample) {
    std::vector<std::string> lines;
    // The four fixed lines plus the passed-through ones, so the vector is sized once.
    lines.reserve(4 + sample.Display.size() + sample.Status.size());
    // A sample without a profiler is shown with the figures of this static profiler, which nothing
    // updates.
    static const Engine::Diagnostics::Profiler idle;
    const Engine::Diagnostics::Profiler& p = sample.Profiler ? *sample.Profiler : idle;
    lines.push_back(
        Engine::Cat("FPS ", FormatFixed(p.FramesPerSecond(), 0), " (", FormatFixed(p.FrameMilliseconds(), 1), " ms)"));
    std::string sections;
    for (int s = 0; s < Engine::Diagnostics::SectionCount; ++s) {
        // Sections are joined by two spaces, as in "scene 1.2  render 3.4", with one " ms" at the
        // end.
        if (s) sections += "  ";
        sections += SectionName(s);
        sections += ' ';
        sections += FormatFixed(p.SectionMilliseconds(static_cast<Engine::Diagnostics::Section>(s)), 1);
    }
    sections += " ms";
    lines.push_back(std::move(sections));
    lines.push_back(Engine::Cat("draw calls ", sample.DrawCalls, ", triangles ", sample.Triangles, ", GPU wait ",
                                FormatFixed(sample.GpuWait, 1), " ms"));
    std::string collections;
    // Generation counts are joined by "/", as in "0/0".
    for (std::size_t i = 0; i < sample.Memory.Collections.size(); ++i)
        collections += Engine::Cat(i ? "/" : "", sample.Memory.Collections[i]);
    lines.push_back(Engine::Cat("GC heap ", FormatFixed(static_cast<double>(sample.Memory.HeapBytes) / Megabyte, 1),
                                " MB, working set ",
                                FormatFixed(static_cast<double>(sample.Memory.WorkingSetBytes) / Megabyte, 1),
                                " MB, collections ", collections));
    lines.insert(lines.end(), sample.Display.begin(), sample.Display.end());
    lines.insert(lines.end(), sample.Status.begin(), sample.Status.end());
    return lines;
}

std::vector<std::string> OverlayText::Level(const Placement& where, int objects, std::string_view word) {
    // Positions have two decimals and the yaw none; word ends the first line as given.
    return {
        Engine::Cat("Vuzo ", FormatFixed(where.Position.X, 2), " ", FormatFixed(where.Position.Y, 2), " ",
                    FormatFixed(where.Position.Z, 2), " yaw ", FormatFixed(where.Yaw, 0), " ", word),
        Engine::Cat("level ", where.Level, " arena ", where.Arena, ", objects ", objects),
    };
}

} // namespace Qel::Game::Tools
