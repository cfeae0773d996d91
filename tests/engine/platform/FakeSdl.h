#pragma once
// A stand-in for SDL3 behind the binding's function table: the window, gamepad and sensor
// code runs against it without a library. Only one instance may exist at a time; its table
// routes every call to it, logs the call's name, and answers from its public fields.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/Sdl.h"

namespace Qel::Tests {

class FakeSdl {
public:
    FakeSdl();
    ~FakeSdl();
    FakeSdl(const FakeSdl&) = delete;
    FakeSdl& operator=(const FakeSdl&) = delete;

    const Engine::Sdl::Api& Api() const { return api_; }

    // Events for SDL_PollEvent, oldest first.
    void Push(const Engine::Sdl::SDL_Event& event) { Events.push_back(event); }
    void Key(int scancode, bool down, bool repeat = false);
    void Quit();
    void PadButton(std::uint32_t pad, int button, bool down);
    void PadAxis(std::uint32_t pad, int axis, std::int16_t value);
    void PadAdded(std::uint32_t pad);
    void PadRemoved(std::uint32_t pad);
    void Gyro(float r0, float r1, std::uint64_t sensorTimestamp, std::uint64_t timestamp = 1);

    // How many calls of that name were made.
    int Count(const std::string& name) const;

    std::vector<std::string> Calls;
    std::deque<Engine::Sdl::SDL_Event> Events;
    std::string Error = "fake failure";
    bool InitOk = true;
    bool GamepadSubsystemOk = true;
    bool SensorSubsystemOk = true;
    bool CreateWindowOk = true;
    bool SurfaceOk = true;
    bool IconOk = true;
    bool CursorOk = true;
    bool FullscreenModeOk = true;
    bool TextInputActive = true;
    int Version = 3'004'014;
    int WindowWidth = 800;
    int WindowHeight = 600;
    float DisplayScale = 1;
    float PixelDensity = 1;
    std::optional<Engine::Sdl::SDL_Rect> SafeArea;     // none: the call fails
    std::optional<Engine::Sdl::SDL_Rect> UsableBounds; // none: the call fails
    std::optional<Engine::Sdl::SDL_DisplayMode> DesktopMode;
    std::optional<std::vector<Engine::Sdl::SDL_DisplayMode>> FullscreenModes; // none: the call fails
    Engine::Sdl::SDL_DisplayOrientation Orientation = Engine::Sdl::SDL_ORIENTATION_LANDSCAPE;
    Engine::Sdl::SDL_Keymod ModState = 0;
    std::uint64_t Ticks = 0;
    std::map<std::uint32_t, Engine::Sdl::SDL_SensorType> Sensors;
    std::vector<std::uint32_t> PadsRefused;

    // What the calls did.
    std::vector<std::uint32_t> OpenPads;
    int OpenSensors = 0;
    int LiveSurfaces = 0;
    int LiveCursors = 0;
    Engine::Sdl::SDL_Cursor* ShownCursor = nullptr;
    std::optional<Engine::Sdl::SDL_DisplayMode> FullscreenMode; // the last mode set (none: desktop)
    std::optional<bool> FullscreenOn;
    std::optional<bool> RelativeMouse;
    std::vector<std::uint8_t> IconPixels;
    std::map<std::string, std::string> Hints;
    Engine::Sdl::SDL_WindowFlags WindowFlags = 0;
    std::string WindowTitle;

    static FakeSdl* Current;

private:
    Engine::Sdl::Api api_{};
};

} // namespace Qel::Tests
