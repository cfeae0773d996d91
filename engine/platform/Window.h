#pragma once
// The program's one window and its link to SDL3's video, event and gamepad services: starts
// SDL, creates the window, pumps the events into Input once a frame, applies display modes and
// reports size, safe area and density.
//
// A headless window (WindowHeadless) runs without SDL for tests: it has a fixed size, pumps
// nothing but the start of a frame, and ignores display setups.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/DisplayModes.h"
#include "engine/platform/Gamepads.h"
#include "engine/platform/HeadTracker.h"
#include "engine/platform/Input.h"
#include "engine/platform/Sdl.h"

namespace Qel::Engine {

enum class Visibility { Shown = 0, Hidden = 1 };
enum class TouchButtons { Auto = 0, Off = 1, On = 2 };

struct WindowRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const WindowRect&) const = default;
};

class ScreenDensity {
public:
    static constexpr float BaseDpi = 96.0f;
};

struct WindowHeadless {
    int Width = 1280;
    int Height = 960;
};

// The state of on-screen touch controls (engine/platform/TouchControls.h); Touch() gives none
// in this build.
class TouchControls;

class Window {
public:
    // Starts SDL (loaded by name) and creates the window; throws MissingRequirement without the
    // library or a display ("No display (SDL_Init: ...): ..."), IoError with
    // "SDL_CreateWindow: ..." when the window is refused.
    Window(std::string_view title, int width, int height, Engine::Visibility visibility);
    // The same on a given SDL function table.
    Window(const Sdl::Api& sdl, std::string_view title, int width, int height, Engine::Visibility visibility);
    explicit Window(WindowHeadless headless);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Once at the start of every frame; false when the user asked to quit.
    bool PumpEvents(Input& input);
    // Brings the window into the requested display mode (nothing for an equal setup or a
    // hidden window).
    void Apply(const DisplaySetup& setup);
    // The mode of the last applied setup; Off while none was applied.
    Engine::Fullscreen Fullscreen() const;
    // The desktop mode of the window's display; all zero when SDL cannot tell.
    ScreenMode Desktop() const;
    std::vector<Resolution> WindowedSizes() const;
    std::vector<ScreenMode> ExclusiveModes() const;
    // "major.minor.micro" of the loaded SDL; "" without SDL.
    std::string SdlVersion() const;
    // The window's size in window coordinates, asked of SDL at each call.
    Resolution Size() const;
    // Window units per millimetre; 0 when SDL reports no scale or density.
    float UnitsPerMm() const;
    // The safe area; the whole window when SDL reports none.
    WindowRect SafeArea() const;
    // A colour cursor from tightly packed RGBA pixels; nothing changes when it cannot be made.
    void SetCursor(std::span<const std::uint8_t> rgba, int width, int height, int hotX, int hotY);
    // Records the flag and switches relative mouse mode.
    void CaptureMouse(bool captured);
    bool MouseCaptured() const { return captured_; }
    // The on-screen touch controls in use: always none, unless a test handed a headless
    // window a touch state.
    TouchControls* Touch() const { return touch_; }
    // Test seam of a headless window: the touch state it reports and its window units per
    // millimetre (a window on SDL ignores both).
    void SetHeadlessTouch(TouchControls* touch, float unitsPerMm);
    // On-screen keyboard control for touch use (without touch controls SetTyping does nothing).
    void SetTyping(bool typing);
    void StartTyping();
    // Destroys the cursor, closes pads and gyroscope, destroys the window and quits SDL.
    void Dispose();

    // The touch_controls setting.
    Engine::TouchButtons TouchButtons = Engine::TouchButtons::Auto;

    Sdl::SDL_Window* Handle() const { return window_; }
    // The SDL function table; null for a headless window.
    const Sdl::Api* SdlApi() const { return sdl_; }
    bool Headless() const { return sdl_ == nullptr; }
    Engine::Visibility Visibility() const { return visibility_; }
    // The gamepad service; null for a hidden or headless window or without SDL's gamepads.
    Gamepads* Pads() { return pads_.get(); }
    HeadTracker& Head() { return head_; }

private:
    void Start(std::string_view title, int width, int height);
    std::string Error(const char* call) const;
    void WatchKeyboard(Input& input);
    void HandleEvent(const Sdl::SDL_Event& event, Input& input);
    void ApplyExclusive(const DisplaySetup& setup);

    const Sdl::Api* sdl_ = nullptr;
    Engine::Visibility visibility_ = Engine::Visibility::Hidden;
    Resolution headlessSize_;
    Sdl::SDL_Window* window_ = nullptr;
    std::unique_ptr<Gamepads> pads_;
    HeadTracker head_;
    Sdl::SDL_Cursor* cursor_ = nullptr;
    bool captured_ = false;
    bool typing_ = false;
    bool started_ = false;
    std::optional<DisplaySetup> applied_;
    TouchControls* touch_ = nullptr;
    float headlessUnitsPerMm_ = 0;
};

} // namespace Qel::Engine
