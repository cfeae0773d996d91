#pragma once
// The gamepad service: opens every pad SDL announces and turns its buttons, triggers and
// sticks into Input's pad buttons, walking actions, menu keys and view turning.
#include <cstdint>
#include <map>
#include <optional>

#include "engine/core/Math.h"
#include "engine/platform/Input.h"
#include "engine/platform/Sdl.h"

namespace Qel::Engine {

class Gamepads {
public:
    explicit Gamepads(const Sdl::Api& sdl);
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Takes the five gamepad events (true); leaves every other event (false).
    bool Event(const Sdl::SDL_Event& event, Input& input);
    // Once a frame after the event queue: stick walking, menu steering and looking.
    void Update(Input& input);

    void Open(Sdl::SDL_JoystickID id);
    // Forgets and closes the pad, centres the sticks and releases everything pad buttons and
    // the stick hold.
    void Close(Sdl::SDL_JoystickID id, Input& input);
    // An axis value of about -1 to 1 (SDL's value / 32767).
    void Axis(int axis, float value, Input& input);
    static std::optional<PadButton> Button(int sdlButton);
    // Closes every open pad.
    void Dispose();

    int OpenCount() const { return static_cast<int>(pads_.size()); }
    Vector2 LeftStick() const { return left_; }
    Vector2 RightStick() const { return right_; }

private:
    const Sdl::Api* sdl_;
    std::map<Sdl::SDL_JoystickID, Sdl::SDL_Gamepad*> pads_;
    std::uint64_t lastUpdate_ = 0;
    Vector2 left_;
    Vector2 right_;
};

} // namespace Qel::Engine
