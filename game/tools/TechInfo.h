#pragma once
// The technical report lines: the build, the GPU and the look at start-up, and the display and
// layout whenever the display state changes. The full report arrives with the overlay's work;
// until then the lines are short.
#include <string>
#include <vector>

#include "engine/platform/DisplayModes.h"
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
    static std::string Build(const BuildInfo& build);
    static std::string Gpu(const Engine::Render::GpuInfo& gpu);
    static std::string Look(Flow::Graphics graphics, const std::vector<std::string>& mods);
    static std::string Display(const ScreenInfo& info);
    static std::string Layout(float unitsPerMm, const Engine::WindowRect& safe, int renderScale,
                              Engine::Resolution window, Engine::Render::EffectQuality quality);
    static std::vector<std::string> Overlay(const Engine::Render::GpuInfo& gpu, const ScreenInfo& info);
};

} // namespace Qel::Game::Tools
