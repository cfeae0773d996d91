/*
 * Turns gyroscope readings into view movement. Set opens the first gyroscope SDL lists when
 * tracking is turned on and closes it when turned off. Event converts each sensor update into a
 * turn using the time since the previous update, and adds the turn to Input's look only while the
 * mouse is captured. FromGyro does the axis mapping, the dead zone and the conversion to degrees.
 */
#include "engine/platform/HeadTracker.h"

#include <algorithm>
#include <cmath>

namespace Qel::Engine {

// Each signed rate below DeadZone becomes 0, and the rest is negated, multiplied by dt and
// converted to degrees. For example, r0 = 1 rad/s over 0.01 s unflipped gives x = -1 * 0.01 *
// 57.3, about -0.573.
Vector2 HeadLook::FromGyro(float r0, float r1, float dt, bool flipped) {
    float s = flipped ? -1.0f : 1.0f;
    float a = s * r0;
    float b = -s * r1;
    float x = std::fabs(a) < DeadZone ? 0.0f : -a;
    float y = std::fabs(b) < DeadZone ? 0.0f : -b;
    return Vector2(x, y) * dt * (180.0f / Pi);
}

HeadTracker::HeadTracker(const Sdl::Api* sdl) : sdl_(sdl) {}

HeadTracker::~HeadTracker() {
    Close();
}

void HeadTracker::Set(HeadTracking mode) {
    bool on = mode == HeadTracking::On;
    // Does nothing when the state already matches; otherwise Close also clears the stored
    // timestamp.
    if (on == IsOpen()) return;
    Close();
    if (!on || !sdl_) return;
    // If the subsystem fails, no gyroscope is listed or no list comes back, the tracker stays
    // closed.
    if (!sdl_->SDL_InitSubSystem(Sdl::SDL_INIT_SENSOR)) return;
    int count = 0;
    Sdl::SDL_SensorID* ids = sdl_->SDL_GetSensors(&count);
    if (!ids) return;
    for (int i = 0; i < count; ++i) {
        if (sdl_->SDL_GetSensorTypeForID(ids[i]) == Sdl::SDL_SENSOR_GYRO) {
            sensor_ = sdl_->SDL_OpenSensor(ids[i]);
            break;
        }
    }
    sdl_->SDL_free(ids);
}

bool HeadTracker::Event(const Sdl::SDL_Event& event, Input& input, bool captured, Sdl::SDL_Window* window) {
    if (event.type != Sdl::SDL_EVENT_SENSOR_UPDATE) return false;
    if (!sensor_) return true;
    std::uint64_t t =
        event.sensor.sensor_timestamp != 0 ? event.sensor.sensor_timestamp : event.sensor.timestamp;
    float dt = 0;
    // A timestamp that runs backwards wraps to a huge count and is capped like a long pause.
    if (lastTimestamp_ != 0)
        dt = static_cast<float>(std::min(0.1, static_cast<double>(t - lastTimestamp_) / 1e9));
    lastTimestamp_ = t;
    // The first update after opening only records its timestamp, because dt is still 0.
    if (captured && dt > 0) {
        Vector2 turn = HeadLook::FromGyro(event.sensor.data[0], event.sensor.data[1], dt, Turn(window));
        input.Look.X += turn.X / 0.15f;
        input.Look.Y += turn.Y / 0.15f;
    }
    return true;
}

bool HeadTracker::Turn(Sdl::SDL_Window* window) const {
    if (!sdl_ || !window) return false;
    return sdl_->SDL_GetCurrentDisplayOrientation(sdl_->SDL_GetDisplayForWindow(window)) ==
           Sdl::SDL_ORIENTATION_LANDSCAPE_FLIPPED;
}

void HeadTracker::Close() {
    // Resetting lastTimestamp_ makes the next opened sensor start without a stale interval.
    if (sensor_) sdl_->SDL_CloseSensor(sensor_);
    sensor_ = nullptr;
    lastTimestamp_ = 0;
}

} // namespace Qel::Engine
