#include "game/tools/TechInfo.h"

#include "engine/core/Format.h"
#include "engine/render/GpuBackend.h"

namespace Qel::Game::Tools {

std::string TechInfo::Build(const BuildInfo& build) {
    return Engine::Cat("Build: ", build.Version.empty() ? "?" : build.Version, ", runtime ", build.Runtime, ", ",
                       build.Compilation, ", SDL ", build.Sdl.empty() ? "none" : build.Sdl);
}

std::string TechInfo::Gpu(const Engine::Render::GpuInfo& gpu) {
    return Engine::Cat("GPU: ", gpu.Name.empty() ? "?" : gpu.Name, ", driver ",
                       gpu.DriverVersion.empty() ? "?" : gpu.DriverVersion, ", ",
                       Engine::Render::GpuBackends::Name(gpu.Backend));
}

std::string TechInfo::Look(Flow::Graphics graphics, const std::vector<std::string>& mods) {
    std::string line = Engine::Cat("Look: ", graphics == Flow::Graphics::Enhanced ? "Enhanced" : "Original", ", mods ");
    if (mods.empty()) line += "none";
    for (std::size_t i = 0; i < mods.size(); ++i)
        line += (i ? ", " : "") + mods[i];
    return line;
}

std::string TechInfo::Display(const ScreenInfo& info) {
    return Engine::Cat("Display: window ", info.WindowWidth, "x", info.WindowHeight, ", desktop ", info.DesktopWidth,
                       "x", info.DesktopHeight, ", render ", info.RenderWidth, "x", info.RenderHeight, ", ",
                       info.SwapchainFormat.empty() ? "offscreen" : info.SwapchainFormat, ", present mode ",
                       info.PresentMode);
}

std::string TechInfo::Layout(float unitsPerMm, const Engine::WindowRect& safe, int renderScale,
                             Engine::Resolution window, Engine::Render::EffectQuality quality) {
    return Engine::Cat("Layout: ", Engine::FormatFixed(unitsPerMm, 2), " units/mm, safe ", safe.X, ",", safe.Y, " ",
                       safe.Width, "x", safe.Height, ", render scale ", renderScale, "%, window ", window.Width, "x",
                       window.Height, ", quality ", quality == Engine::Render::EffectQuality::Mobile ? "Mobile" : "Full");
}

std::vector<std::string> TechInfo::Overlay(const Engine::Render::GpuInfo& gpu, const ScreenInfo& info) {
    return {Gpu(gpu), Display(info)};
}

} // namespace Qel::Game::Tools
