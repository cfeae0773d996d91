#pragma once
// The technical report lines: the build, the GPU and the look at start-up, the display and the
// canvas layout whenever the display state changes, and the overlay's two technical lines.
#include <string>
#include <vector>

#include "engine/platform/DisplayModes.h"
#include "engine/platform/Window.h"
#include "engine/render/Lighting.h"
#include "game/flow/Settings.h"
#include "game/tools/BuildInfo.h"
#include "game/tools/ScreenInfo.h"

namespace Qel::Engine::Render {
struct GpuInfo;
}

namespace Qel::Game::Tools {

class TechInfo {
public:
    // The word of the build line for each way of compiling.
    static std::string_view CompilationWord(Compilation c);

    // "QEL SDL 1.0.0 | g++ 12.2.0 native | SDL 3.2.10"
    static std::string Build(const BuildInfo& build);
    // "GPU: name (Vulkan via SDL_GPU), driver text"; "unknown" for no name, no driver part
    // without one.
    static std::string Gpu(const Engine::Render::GpuInfo& gpu);
    // "Look: Enhanced, mods: a, b" or "..., mods: none".
    static std::string Look(Flow::Graphics graphics, const std::vector<std::string>& mods);
    static std::string Display(const ScreenInfo& info);
    static std::string Layout(float unitsPerMm, const Engine::WindowRect& safe, int renderScale,
                              Engine::Resolution window, Engine::Render::EffectQuality quality);
    // "GPU name, backend" and "window WxH mode, target WxH, swapchain, present mode".
    static std::vector<std::string> Overlay(const Engine::Render::GpuInfo& gpu, const ScreenInfo& info);
    // "hidden", "fullscreen", "exclusive fullscreen" or "windowed".
    static std::string WindowMode(const ScreenInfo& info);
    // "off" below 2 samples, else "4x".
    static std::string Msaa(int samples);
};

} // namespace Qel::Game::Tools
