#pragma once
// The display state of one frame: the window's size, its display's desktop mode, its
// fullscreen kind and visibility, and the renderer's targets and present mode. The game prints
// the display lines whenever it changes.
#include <string>

#include "engine/core/Format.h"

namespace Qel::Game::Tools {

struct ScreenInfo {
    int WindowWidth = 0;
    int WindowHeight = 0;
    int DesktopWidth = 0;
    int DesktopHeight = 0;
    float DesktopRefresh = 0;
    int Fullscreen = 0;
    int Visibility = 0;
    int RenderWidth = 0;
    int RenderHeight = 0;
    std::string SwapchainFormat;
    std::string DepthFormat;
    int Samples = 0;
    int PresentMode = 0;

    bool operator==(const ScreenInfo&) const = default;
};

} // namespace Qel::Game::Tools
