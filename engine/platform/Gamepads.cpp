/*
 * Tracks open SDL gamepads by joystick id and feeds their state into Input. Event handles button,
 * axis and connect or disconnect events as they arrive and stores stick positions in left_ and
 * right_. Update runs once a frame and turns the stored sticks into walking, menu steering and
 * look turning, using the time since its previous call. Closing a pad centres the sticks and
 * releases pad buttons so nothing stays held, and the destructor closes any remaining pads through
 * Dispose.
 */
#include "engine/platform/Gamepads.h"

#include <algorithm>

#include "engine/platform/GamepadMap.h"

namespace Qel::Engine {
namespace {

// Update sets or clears each of these every frame, so a direction drops as soon as the stick
// leaves it.
constexpr Key WalkKeys[] = {Key::Forward, Key::Back, Key::StrafeLeft, Key::StrafeRight};
constexpr MenuKey SteerKeys[] = {MenuKey::Up, MenuKey::Down, MenuKey::Left, MenuKey::Right};

} // namespace

// Keeps only a pointer, so the Api must outlive this object.
Gamepads::Gamepads(const Sdl::Api& sdl) : sdl_(&sdl) {}

Gamepads::~Gamepads() {
    Dispose();
}

bool Gamepads::Event(const Sdl::SDL_Event& event, Input& input) {
    switch (event.type) {
    case Sdl::SDL_EVENT_GAMEPAD_AXIS_MOTION:
        // Dividing by 32767 maps SDL's lowest value, -32768, slightly below -1.
        Axis(event.gaxis.axis, event.gaxis.value / 32767.0f, input);
        return true;
    case Sdl::SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case Sdl::SDL_EVENT_GAMEPAD_BUTTON_UP:
        // SDL buttons without a mapping are still consumed, but they change nothing.
        if (auto button = Button(event.gbutton.button)) input.SetPadButton(*button, event.gbutton.down);
        return true;
    case Sdl::SDL_EVENT_GAMEPAD_ADDED:
        Open(event.gdevice.which);
        return true;
    case Sdl::SDL_EVENT_GAMEPAD_REMOVED:
        Close(event.gdevice.which, input);
        return true;
    default:
        return false;
    }
}

void Gamepads::Update(Input& input) {
    std::uint64_t now = sdl_->SDL_GetTicksNS();
    // The first call gives a dt of 0, and longer gaps are capped at 0.1 s, so after a 2 s stall
    // the view turns as if 0.1 s had passed.
    float dt = lastUpdate_ == 0 ? 0.0f : std::min(0.1f, static_cast<float>((now - lastUpdate_) / 1e9));
    lastUpdate_ = now;
    // The timestamp advances even without pads, so a pad connected later does not get one long
    // first step.
    if (pads_.empty()) return;
    for (Key key : WalkKeys)
        input.SetStick(key, GamepadMap::Walks(left_.X, left_.Y, key));
    for (MenuKey key : SteerKeys)
        input.SetStickMenu(key, GamepadMap::Steers(left_.X, left_.Y, key));
    input.AddPadLook(GamepadMap::Look(right_, dt));
}

void Gamepads::Open(Sdl::SDL_JoystickID id) {
    // A repeated connect event for an open id is ignored, and a failed open records nothing.
    if (pads_.count(id)) return;
    if (Sdl::SDL_Gamepad* pad = sdl_->SDL_OpenGamepad(id)) pads_.emplace(id, pad);
}

void Gamepads::Close(Sdl::SDL_JoystickID id, Input& input) {
    auto it = pads_.find(id);
    // An id that was never opened is ignored.
    if (it == pads_.end()) return;
    Sdl::SDL_Gamepad* pad = it->second;
    pads_.erase(it);
    sdl_->SDL_CloseGamepad(pad);
    // The sticks are shared by all pads, so removing any pad centres both sticks even while
    // another pad remains.
    left_ = {};
    right_ = {};
    // Releases every pad button, including the triggers set from axes.
    for (int i = 0; i < PadButtonCount; ++i)
        input.SetPadButton(static_cast<PadButton>(i), false);
    // Without this, walking set by the stick would stay held once no pad is left to update it.
    input.ReleaseStick();
}

// The triggers do not keep a stored value; they become pad buttons, pressed only strictly above
// 0.5.
void Gamepads::Axis(int axis, float value, Input& input) {
    switch (axis) {
    case Sdl::SDL_GAMEPAD_AXIS_LEFTX:
        left_.X = value;
        break;
    case Sdl::SDL_GAMEPAD_AXIS_LEFTY:
        left_.Y = value;
        break;
    case Sdl::SDL_GAMEPAD_AXIS_RIGHTX:
        right_.X = value;
        break;
    case Sdl::SDL_GAMEPAD_AXIS_RIGHTY:
        right_.Y = value;
        break;
    case Sdl::SDL_GAMEPAD_AXIS_LEFT_TRIGGER:
        input.SetPadButton(PadButton::LeftTrigger, value > 0.5f);
        break;
    case Sdl::SDL_GAMEPAD_AXIS_RIGHT_TRIGGER:
        input.SetPadButton(PadButton::RightTrigger, value > 0.5f);
        break;
    default:
        break;
    }
}

// The triggers are absent because SDL reports them as axes.
std::optional<PadButton> Gamepads::Button(int sdlButton) {
    switch (sdlButton) {
    case Sdl::SDL_GAMEPAD_BUTTON_SOUTH:
        return PadButton::South;
    case Sdl::SDL_GAMEPAD_BUTTON_EAST:
        return PadButton::East;
    case Sdl::SDL_GAMEPAD_BUTTON_WEST:
        return PadButton::West;
    case Sdl::SDL_GAMEPAD_BUTTON_NORTH:
        return PadButton::North;
    case Sdl::SDL_GAMEPAD_BUTTON_BACK:
        return PadButton::Back;
    case Sdl::SDL_GAMEPAD_BUTTON_START:
        return PadButton::Start;
    case Sdl::SDL_GAMEPAD_BUTTON_LEFT_STICK:
        return PadButton::LeftStick;
    case Sdl::SDL_GAMEPAD_BUTTON_RIGHT_STICK:
        return PadButton::RightStick;
    case Sdl::SDL_GAMEPAD_BUTTON_LEFT_SHOULDER:
        return PadButton::LeftShoulder;
    case Sdl::SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER:
        return PadButton::RightShoulder;
    case Sdl::SDL_GAMEPAD_BUTTON_DPAD_UP:
        return PadButton::DpadUp;
    case Sdl::SDL_GAMEPAD_BUTTON_DPAD_DOWN:
        return PadButton::DpadDown;
    case Sdl::SDL_GAMEPAD_BUTTON_DPAD_LEFT:
        return PadButton::DpadLeft;
    case Sdl::SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
        return PadButton::DpadRight;
    default:
        return std::nullopt;
    }
}

// Calling it again finds an empty map and does nothing; Input is not touched here.
void Gamepads::Dispose() {
    for (auto& [id, pad] : pads_)
        sdl_->SDL_CloseGamepad(pad);
    pads_.clear();
}

} // namespace Qel::Engine
