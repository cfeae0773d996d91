#pragma once
// GPU backends and present modes: the choices of the settings and the "--gpu=" option, and the
// pure rules that turn them into SDL drivers and present modes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/OsInfo.h"

namespace Qel::Engine::Render {

enum class GpuBackend : int { Auto = 0, Direct3D12 = 1, Vulkan = 2, Metal = 3 };

// The VSync setting.
enum class VSync : int { On = 0, Off = 1, Adaptive = 2 };

// Where frames go while the window is hidden: the renderer's own targets at HiddenSize, or
// the hidden window's swapchain.
enum class HiddenFrames : int { Offscreen = 0, Swapchain = 1 };

// SDL's present modes.
inline constexpr int PresentVSync = 0;
inline constexpr int PresentImmediate = 1;
inline constexpr int PresentMailbox = 2;

namespace GpuBackends {
// The system's backends, preferred first.
std::vector<GpuBackend> On(HostOs os);
// The wish when the system offers it, else the system's first backend.
GpuBackend Resolve(GpuBackend wish, HostOs os);
// The backends tried for a wish: the resolved one, then Auto; Auto alone for Auto.
std::vector<GpuBackend> Attempts(GpuBackend wish, HostOs os);
// SDL's driver name; null for Auto.
const char* Driver(GpuBackend backend);
// The backend of an SDL driver name; Auto when none matches.
GpuBackend Of(std::string_view driver);
// "d3d12"/"direct3d12", "vulkan", "metal", "auto" in any case; none for anything else.
std::optional<GpuBackend> Parse(std::string_view text);
// "Direct3D 12", "Auto", "Vulkan", "Metal".
std::string Name(GpuBackend backend);
} // namespace GpuBackends

namespace PresentModes {
// The present modes to try for a VSync setting, preferred first.
std::vector<int> Order(VSync vsync);
// "IMMEDIATE", "MAILBOX", else "VSYNC".
std::string Name(int mode);
} // namespace PresentModes

// The device facts read once after the device is made.
struct GpuInfo {
    std::string Name;          // "" when SDL gives none
    std::string DriverVersion; // "" when SDL gives none
    GpuBackend Backend = GpuBackend::Auto;

    bool operator==(const GpuInfo&) const = default;
};

} // namespace Qel::Engine::Render
