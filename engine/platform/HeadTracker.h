#pragma once
// Head tracking: the device's gyroscope turns the view while the mouse is captured.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/platform/Input.h"
#include "engine/platform/Sdl.h"

namespace Qel::Engine {

enum class HeadTracking { Off = 0, On = 1 };

class HeadLook {
public:
    static constexpr float DeadZone = 0.02f; // radians per second, per axis
    // The view turn in degrees (x, y) for the gyroscope's first two rotation rates (radians per
    // second) over dt seconds; flipped reverses both for a display in flipped landscape.
    static Vector2 FromGyro(float r0, float r1, float dt, bool flipped);
};

class HeadTracker {
public:
    // Without SDL (a headless window) the tracker never opens a sensor.
    explicit HeadTracker(const Sdl::Api* sdl);
    ~HeadTracker();
    HeadTracker(const HeadTracker&) = delete;
    HeadTracker& operator=(const HeadTracker&) = delete;

    // Opens the first gyroscope for On (when there is one), closes it for Off.
    void Set(HeadTracking mode);
    // Takes every sensor update event (true); leaves every other event (false).
    bool Event(const Sdl::SDL_Event& event, Input& input, bool captured, Sdl::SDL_Window* window);
    // Whether the window's display is in flipped landscape orientation.
    bool Turn(Sdl::SDL_Window* window) const;
    void Close();
    void Dispose() { Close(); }
    bool IsOpen() const { return sensor_ != nullptr; }

private:
    const Sdl::Api* sdl_;
    Sdl::SDL_Sensor* sensor_ = nullptr;
    std::uint64_t lastTimestamp_ = 0;
};

} // namespace Qel::Engine
