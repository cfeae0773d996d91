// The technical report lines, the display state they are printed on, and the build facts.
#include "game/tools/TechInfo.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/render/GpuBackend.h"
#include "game/tools/BuildInfo.h"
#include "game/tools/ScreenInfo.h"

namespace Qel::Game::Tools {
namespace {

using Engine::Fullscreen;
using Engine::Visibility;
using Engine::Render::GpuBackend;
using Engine::Render::GpuInfo;

// Builds the display state every test starts from before changing one field. The expected texts
// below come straight from these values: desktop 2560x1440, window 1280x720, render target
// 1920x1080, MSAA 4x, MAILBOX. Fullscreen and Visibility keep their defaults, which the expected
// "(windowed)" text shows to be windowed and shown.
ScreenInfo Screen() {
    ScreenInfo s;
    s.Swapchain = "B8G8R8A8_UNORM";
    s.Depth = "D32_FLOAT";
    s.Samples = 4;
    s.PresentMode = Engine::Render::PresentMailbox;
    s.Desktop = {2560, 1440, 59.951f};
    s.WindowSize = {1280, 720};
    s.Target = {1920, 1080};
    return s;
}

// The build line is "QEL SDL", the version, the runtime with "native" for ahead-of-time or "jit"
// for just-in-time compilation, then "SDL" and the SDL version. An empty SDL version still keeps
// the "SDL " label, so the line then ends in a space rather than a version.
TEST(TechInfo, BuildLineNamesVersionRuntimeAndSdl) {
    BuildInfo build{"1.2.3", "12.2.0", Compilation::AheadOfTime, "3.2.10"};
    EXPECT_EQ(TechInfo::Build(build), "QEL SDL 1.2.3 | g++ 12.2.0 native | SDL 3.2.10");
    build.Compilation = Compilation::JustInTime;
    build.Sdl = "";
    EXPECT_EQ(TechInfo::Build(build), "QEL SDL 1.2.3 | g++ 12.2.0 jit | SDL ");
}

// Each case pairs one GpuInfo with its start-up line and its first overlay line. An empty name
// prints "unknown". An empty driver drops the ", driver ..." tail from the start-up line. The
// overlay line never shows the driver. The backend Direct3D12 prints as "Direct3D 12".
TEST(TechInfo, GpuLinesSayUnknownForNoNameAndDropAnEmptyDriver) {
    const struct {
        GpuInfo Gpu;
        const char* Start;
        const char* Overlay;
    } cases[] = {
        {{"Radeon", "24.1", GpuBackend::Vulkan}, "GPU: Radeon (Vulkan via SDL_GPU), driver 24.1", "GPU Radeon, Vulkan"},
        {{"", "24.1", GpuBackend::Vulkan}, "GPU: unknown (Vulkan via SDL_GPU), driver 24.1", "GPU unknown, Vulkan"},
        {{"Radeon", "", GpuBackend::Metal}, "GPU: Radeon (Metal via SDL_GPU)", "GPU Radeon, Metal"},
        {{"", "", GpuBackend::Direct3D12}, "GPU: unknown (Direct3D 12 via SDL_GPU)", "GPU unknown, Direct3D 12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TechInfo::Gpu(c.Gpu), c.Start);
        // Screen() is passed only because Overlay needs a display state; only the first overlay
        // line depends on the GPU.
        EXPECT_EQ(TechInfo::Overlay(c.Gpu, Screen()).front(), c.Overlay);
    }
}

// Mods are joined with ", " in the order given; an empty list prints "none" rather than an empty
// tail.
TEST(TechInfo, LookLineListsTheModsOrNone) {
    EXPECT_EQ(TechInfo::Look(Flow::Graphics::Enhanced, {"hd-textures", "shiny"}),
              "Look: Enhanced, mods: hd-textures, shiny");
    EXPECT_EQ(TechInfo::Look(Flow::Graphics::Original, {}), "Look: Original, mods: none");
}

// A hidden window reports "hidden" whatever its fullscreen setting, so all three Hidden rows
// expect the same text. A shown window names its fullscreen mode, with "windowed" for Off.
TEST(TechInfo, WindowModeAndMsaa) {
    const struct {
        Fullscreen Full;
        Visibility Shown;
        const char* Mode;
    } modes[] = {
        {Fullscreen::Off, Visibility::Shown, "windowed"},
        {Fullscreen::Desktop, Visibility::Shown, "fullscreen"},
        {Fullscreen::Exclusive, Visibility::Shown, "exclusive fullscreen"},
        {Fullscreen::Off, Visibility::Hidden, "hidden"},
        {Fullscreen::Desktop, Visibility::Hidden, "hidden"},
        {Fullscreen::Exclusive, Visibility::Hidden, "hidden"},
    };
    for (const auto& m : modes) {
        ScreenInfo s = Screen();
        s.Fullscreen = m.Full;
        s.Visibility = m.Shown;
        EXPECT_EQ(TechInfo::WindowMode(s), m.Mode);
    }
    // Sample counts 0 and 1 both mean no multisampling and print "off"; higher counts print as the
    // count followed by "x". The count is streamed into the failure message so a failing row can
    // be told apart.
    const struct {
        int Samples;
        const char* Text;
    } msaa[] = {{0, "off"}, {1, "off"}, {2, "2x"}, {4, "4x"}, {8, "8x"}};
    for (const auto& m : msaa) EXPECT_EQ(TechInfo::Msaa(m.Samples), m.Text) << m.Samples;
}

// The refresh rate is printed with at most two decimals and no trailing zeros: 59.951 prints as
// "59.95", 59.9 keeps one decimal, and 60 and 0 print as whole numbers. NaN prints as "NaN" rather
// than failing. The rest of the line comes from Screen() unchanged, including "8 bits per channel,
// SDR" shown for the B8G8R8A8_UNORM swapchain.
TEST(TechInfo, DisplayLinePrintsTheRefreshInAtMostTwoDecimals) {
    const struct {
        float Refresh;
        const char* Text;
    } cases[] = {{59.951f, "59.95"}, {60, "60"}, {59.9f, "59.9"}, {0, "0"},
                 {std::numeric_limits<float>::quiet_NaN(), "NaN"}};
    for (const auto& c : cases) {
        ScreenInfo s = Screen();
        s.Desktop.Refresh = c.Refresh;
        EXPECT_EQ(TechInfo::Display(s),
                  std::string("Display: 2560x1440 @ ") + c.Text +
                      " Hz, window 1280x720 (windowed), render target 1920x1080, swapchain B8G8R8A8_UNORM (8 bits per "
                      "channel, SDR), depth D32_FLOAT, MSAA 4x, present mode MAILBOX");
    }
    // The last overlay line is a short form of the display line: window size and mode, render
    // target, swapchain format and present mode, with no desktop, depth or MSAA.
    EXPECT_EQ(TechInfo::Overlay({"Radeon", "", GpuBackend::Vulkan}, Screen()).back(),
              "window 1280x720 windowed, target 1920x1080, B8G8R8A8_UNORM, MAILBOX");
}

// Layout takes a scale factor, a safe area, a render-scale percentage, the window size and an
// effect quality. A factor of 4.0 prints as 102 units/inch. A non-zero render scale prints as
// given. A render scale of 0 prints "Auto" with a percentage chosen from the window size: 75 % at
// 2560x1440, 50 % at 3840x2160 and 100 % at 800x600.
TEST(TechInfo, LayoutLinePrintsTheRenderScaleOrItsAutomaticPercentage) {
    const Engine::WindowRect safe{0, 30, 2560, 1410};
    const struct {
        int Scale;
        Engine::Resolution Window;
        const char* Text;
    } cases[] = {
        {150, {2560, 1440}, "150 %"},
        {100, {2560, 1440}, "100 %"},
        {0, {2560, 1440}, "Auto (75 %)"},
        {0, {3840, 2160}, "Auto (50 %)"},
        {0, {800, 600}, "Auto (100 %)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TechInfo::Layout(4.0f, safe, c.Scale, c.Window, Engine::Render::EffectQuality::Full),
                  std::string("Layout: 102 units/inch, safe area 0,30 2560x1410, render scale ") + c.Text +
                      ", quality Full");
    // A zero factor and an empty safe area print as zeros, not as an error. A non-zero scale is
    // printed unchanged even for a small window.
    EXPECT_EQ(TechInfo::Layout(0, {}, 50, {640, 480}, Engine::Render::EffectQuality::Mobile),
              "Layout: 0 units/inch, safe area 0,0 0x0, render scale 50 %, quality Mobile");
}

// Two NaN refresh rates compare equal here, which a plain float == would not allow, so a state
// with an unknown refresh still equals its copy. A change to the refresh, the render target or the
// visibility each makes the states unequal.
TEST(ScreenInfo, EqualityComparesEveryFieldAndTwoNaNRefreshRatesMatch) {
    ScreenInfo a = Screen();
    ScreenInfo b = Screen();
    a.Desktop.Refresh = b.Desktop.Refresh = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(a, b);
    b.Desktop.Refresh = 60;
    EXPECT_NE(a, b);
    b = a;
    b.Target = {960, 540};
    EXPECT_NE(a, b) << "a changed render target";
    b = a;
    b.Visibility = Visibility::Hidden;
    EXPECT_NE(a, b);
}

// VersionOf keeps only what comes before the first '+', so a version that starts with '+' becomes
// empty. Current() must give a non-empty version with no '+', ahead-of-time compilation, a runtime
// of three dot-separated parts, and an empty Sdl field, as its ToString shows.
TEST(BuildInfo, VersionIsCutBeforeItsFirstPlus) {
    EXPECT_EQ(BuildInfo::VersionOf("1.2.3+g1a2b3c"), "1.2.3");
    EXPECT_EQ(BuildInfo::VersionOf("1.2.3"), "1.2.3");
    EXPECT_EQ(BuildInfo::VersionOf("+abc"), "");
    const BuildInfo now = BuildInfo::Current();
    EXPECT_FALSE(now.Version.empty());
    EXPECT_EQ(now.Version.find('+'), std::string::npos);
    EXPECT_EQ(now.Compilation, Compilation::AheadOfTime);
    EXPECT_EQ(std::count(now.Runtime.begin(), now.Runtime.end(), '.'), 2) << now.Runtime;
    EXPECT_EQ(now.ToString(), "BuildInfo { Version = " + now.Version + ", Runtime = " + now.Runtime +
                                  ", Compilation = AheadOfTime, Sdl =  }");
}

} // namespace
} // namespace Qel::Game::Tools
