/*
 * Builds the technical report lines, all in static methods that only format text. Display,
 * WindowMode, Msaa and Overlay read the same ScreenInfo snapshot, so the display line and the
 * overlay name the window mode, target and present mode alike, and Gpu and Overlay share one
 * fallback for a GPU with no name.
 */
#include "game/tools/TechInfo.h"

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/render/GpuBackend.h"
#include "engine/render/Renderer.h"

namespace Qel::Game::Tools {

namespace {

// Shared by Gpu and Overlay, so both print "unknown" for an empty name.
std::string NameOf(const Engine::Render::GpuInfo& gpu) {
    return gpu.Name.empty() ? std::string("unknown") : gpu.Name;
}

} // namespace

std::string_view TechInfo::CompilationWord(Compilation c) {
    return c == Compilation::JustInTime ? "jit" : "native";
}

std::string TechInfo::Build(const BuildInfo& build) {
    return Engine::Cat("QEL SDL ", build.Version, " | ", BuildInfo::RuntimeName, " ", build.Runtime, " ",
                       CompilationWord(build.Compilation), " | SDL ", build.Sdl);
}

std::string TechInfo::Gpu(const Engine::Render::GpuInfo& gpu) {
    std::string line =
        Engine::Cat("GPU: ", NameOf(gpu), " (", Engine::Render::GpuBackends::Name(gpu.Backend), " via SDL_GPU)");
    // With an empty driver version the line ends after the backend.
    if (!gpu.DriverVersion.empty()) line += ", driver " + gpu.DriverVersion;
    return line;
}

std::string TechInfo::Look(Flow::Graphics graphics, const std::vector<std::string>& mods) {
    std::string line = Engine::Cat("Look: ", Flow::ToString(graphics), ", mods: ");
    // With no mods the loop below does nothing and "none" stands alone.
    if (mods.empty()) line += "none";
    for (std::size_t i = 0; i < mods.size(); ++i) {
        // A separator before every name but the first: "a, b".
        if (i) line += ", ";
        line += mods[i];
    }
    return line;
}

std::string TechInfo::WindowMode(const ScreenInfo& info) {
    // Hidden comes before the fullscreen kind, so a hidden window in exclusive fullscreen still
    // reads "hidden".
    if (info.Visibility == Engine::Visibility::Hidden) return "hidden";
    switch (info.Fullscreen) {
    case Engine::Fullscreen::Desktop: return "fullscreen";
    case Engine::Fullscreen::Exclusive: return "exclusive fullscreen";
    // Off leaves the switch and falls through to "windowed".
    case Engine::Fullscreen::Off: break;
    }
    return "windowed";
}

std::string TechInfo::Msaa(int samples) {
    // Example: 0 or 1 sample gives "off", 4 gives "4x".
    return samples < 2 ? std::string("off") : Engine::Cat(samples, "x");
}

std::string TechInfo::Display(const ScreenInfo& info) {
    return Engine::Cat("Display: ", info.Desktop.Size().ToString(), " @ ",
                       Engine::FormatOptionalDecimals(info.Desktop.Refresh, 2), " Hz, window ",
                       info.WindowSize.ToString(), " (", WindowMode(info), "), render target ", info.Target.ToString(),
                       ", swapchain ", info.Swapchain, " (8 bits per channel, SDR), depth ", info.Depth, ", MSAA ",
                       Msaa(info.Samples), ", present mode ", Engine::Render::PresentModes::Name(info.PresentMode));
}

std::string TechInfo::Layout(float unitsPerMm, const Engine::WindowRect& safe, int renderScale,
                             Engine::Resolution window, Engine::Render::EffectQuality quality) {
    // A render scale of 0 means automatic: the renderer's automatic percentage for the window size
    // is shown in brackets.
    const std::string scale =
        renderScale == 0
            ? Engine::Cat("Auto (", Engine::Render::Renderer::AutoPercent(window.Width, window.Height), " %)")
            : Engine::Cat(renderScale, " %");
    // Units per millimetre times 25.4 gives units per inch, shown without decimals: 4 units/mm
    // prints 102.
    return Engine::Cat("Layout: ", Engine::FormatFixed(static_cast<double>(unitsPerMm) * 25.4, 0),
                       " units/inch, safe area ", safe.X, ",", safe.Y, " ", safe.Width, "x", safe.Height,
                       ", render scale ", scale, ", quality ", Engine::Render::ToString(quality));
}

// The overlay's two lines, shorter than the start-up lines and built from the same helpers.
std::vector<std::string> TechInfo::Overlay(const Engine::Render::GpuInfo& gpu, const ScreenInfo& info) {
    return {
        Engine::Cat("GPU ", NameOf(gpu), ", ", Engine::Render::GpuBackends::Name(gpu.Backend)),
        Engine::Cat("window ", info.WindowSize.ToString(), " ", WindowMode(info), ", target ", info.Target.ToString(),
                    ", ", info.Swapchain, ", ", Engine::Render::PresentModes::Name(info.PresentMode)),
    };
}

} // namespace Qel::Game::Tools
