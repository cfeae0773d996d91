/*
 * Chooses and names GPU backends and present modes. On lists the backends for a host system, and
 * Resolve and Attempts turn a wish into the backends to try. Driver and Of map between backends
 * and driver names, and Parse and Name handle user text. PresentModes orders present modes by the
 * vsync setting.
 */
#include "engine/render/GpuBackend.h"

#include <algorithm>

#include "engine/core/Text.h"

namespace Qel::Engine::Render {

namespace GpuBackends {

std::vector<GpuBackend> On(HostOs os) {
    switch (os) {
    // The first backend listed is the one Resolve falls back to.
    case HostOs::Windows: return {GpuBackend::Direct3D12, GpuBackend::Vulkan};
    case HostOs::MacOs: return {GpuBackend::Metal};
    default: return {GpuBackend::Vulkan};
    }
}

GpuBackend Resolve(GpuBackend wish, HostOs os) {
    std::vector<GpuBackend> offered = On(os);
    // A wish the system does not offer takes the first offered: Metal on Windows gives Direct3D12.
    return std::find(offered.begin(), offered.end(), wish) != offered.end() ? wish : offered.front();
}

std::vector<GpuBackend> Attempts(GpuBackend wish, HostOs os) {
    // Auto is left to SDL as it stands; only a named wish is resolved against the system.
    GpuBackend resolved = wish == GpuBackend::Auto ? GpuBackend::Auto : Resolve(wish, os);
    if (resolved == GpuBackend::Auto) return {GpuBackend::Auto};
    // A named backend is tried first, then Auto: Vulkan on Linux gives {Vulkan, Auto}.
    return {resolved, GpuBackend::Auto};
}

const char* Driver(GpuBackend backend) {
    switch (backend) {
    case GpuBackend::Direct3D12: return "direct3d12";
    case GpuBackend::Vulkan: return "vulkan";
    case GpuBackend::Metal: return "metal";
    // Auto has no driver name, and Of skips the null.
    default: return nullptr;
    }
}

GpuBackend Of(std::string_view driver) {
    for (GpuBackend b : {GpuBackend::Auto, GpuBackend::Direct3D12, GpuBackend::Vulkan, GpuBackend::Metal}) {
        const char* name = Driver(b);
        if (name && driver == name) return b;
    }
    // An unknown driver name maps to Auto.
    return GpuBackend::Auto;
}

std::optional<GpuBackend> Parse(std::string_view text) {
    // Matching ignores ASCII case, so "D3D12" is accepted.
    std::string t = ToLowerAscii(text);
    if (t == "d3d12" || t == "direct3d12") return GpuBackend::Direct3D12;
    if (t == "vulkan") return GpuBackend::Vulkan;
    if (t == "metal") return GpuBackend::Metal;
    if (t == "auto") return GpuBackend::Auto;
    return std::nullopt;
}

std::string Name(GpuBackend backend) {
    switch (backend) {
    case GpuBackend::Auto: return "Auto";
    case GpuBackend::Direct3D12: return "Direct3D 12";
    case GpuBackend::Vulkan: return "Vulkan";
    case GpuBackend::Metal: return "Metal";
    }
    // A value outside the listed backends is named by its number.
    return std::to_string(static_cast<int>(backend));
}

} // namespace GpuBackends

namespace PresentModes {

std::vector<int> Order(VSync vsync) {
    switch (vsync) {
    // Off tries immediate first, then mailbox, then vsync.
    case VSync::Off: return {PresentImmediate, PresentMailbox, PresentVSync};
    case VSync::Adaptive: return {PresentMailbox, PresentVSync};
    default: return {PresentVSync};
    }
}

std::string Name(int mode) {
    if (mode == PresentImmediate) return "IMMEDIATE";
    if (mode == PresentMailbox) return "MAILBOX";
    // Any mode other than immediate or mailbox is named VSYNC.
    return "VSYNC";
}

} // namespace PresentModes

} // namespace Qel::Engine::Render
