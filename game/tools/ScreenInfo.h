#pragma once
// The display state of one frame: the swapchain's and depth buffer's formats, the window's
// fullscreen kind and visibility, the scene's sample count, the present mode, the desktop mode
// of the window's display, the window's size and the render target's. The game builds it
// every frame and prints the display lines whenever it changes.
#include <string>

#include "engine/core/Format.h"
#include "engine/platform/DisplayModes.h"
#include "engine/platform/Window.h"

namespace Qel::Game::Tools {

struct ScreenInfo {
    std::string Swapchain; // the swapchain texture format's name
    std::string Depth;     // the depth buffer format's name
    Engine::Fullscreen Fullscreen = Engine::Fullscreen::Off;
    Engine::Visibility Visibility = Engine::Visibility::Shown;
    int Samples = 1;
    int PresentMode = 0; // the renderer's present mode number
    Engine::ScreenMode Desktop;
    Engine::Resolution WindowSize;
    Engine::Resolution Target;

    // Field by field; two NaN refresh rates count as equal (ScreenMode's equality).
    bool operator==(const ScreenInfo&) const = default;
    std::string ToString() const {
        return Engine::Cat("ScreenInfo { Swapchain = ", Swapchain, ", Depth = ", Depth,
                           ", Fullscreen = ", static_cast<int>(Fullscreen), ", Visibility = ",
                           static_cast<int>(Visibility), ", Samples = ", Samples, ", PresentMode = ", PresentMode,
                           ", Desktop = ", Desktop.ToString(), ", WindowSize = ", WindowSize.ToString(),
                           ", Target = ", Target.ToString(), " }");
    }
};

} // namespace Qel::Game::Tools
