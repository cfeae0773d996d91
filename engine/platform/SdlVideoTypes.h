/*
 * Declares the video-side types of SDL3's C ABI, so the window and input code can read SDL's
 * events and call the loaded functions without SDL's headers. Ids and flags are unsigned aliases,
 * and the constants carry SDL's numbers. Every event struct opens with type, reserved and
 * timestamp, so code reads SDL_Event::type first and then the member that type selects. The union
 * reserves SDL's full event size, so SDL can write any event, including kinds not declared here,
 * into storage the engine owns.
 */
#pragma once
// SDL3 types of the video side (see Sdl.h): windows, displays, surfaces, cursors, events,
// keyboard, mouse, gamepads, sensors, text input and the hints the window sets.
#include <cstdint>

#include "engine/platform/SdlCommonTypes.h"

namespace Qel::Engine::Sdl {

// Opaque handles.
struct SDL_Window;
struct SDL_Cursor;
struct SDL_Gamepad;
struct SDL_Sensor;

using SDL_WindowID = std::uint32_t;
using SDL_DisplayID = std::uint32_t;
using SDL_KeyboardID = std::uint32_t;
using SDL_MouseID = std::uint32_t;
using SDL_JoystickID = std::uint32_t;
using SDL_SensorID = std::uint32_t;
using SDL_WindowFlags = std::uint64_t;
using SDL_SurfaceFlags = std::uint32_t;
using SDL_PixelFormat = std::uint32_t;
using SDL_EventType = std::uint32_t;
using SDL_Scancode = int;
using SDL_Keycode = std::uint32_t;
using SDL_Keymod = std::uint16_t;
using SDL_MouseButtonFlags = std::uint32_t;
using SDL_MouseWheelDirection = int;
using SDL_DisplayOrientation = int;
using SDL_SensorType = int;
using SDL_GamepadButton = int;
using SDL_GamepadAxis = int;

// Window flags.
inline constexpr SDL_WindowFlags SDL_WINDOW_HIDDEN = 0x0000000000000008ull;
// Flags combine with |: a hidden, resizable window has 0x28.
inline constexpr SDL_WindowFlags SDL_WINDOW_RESIZABLE = 0x0000000000000020ull;

// Pixel formats: RGBA32 is the byte order R, G, B, A in memory (ABGR8888 on little-endian).
inline constexpr SDL_PixelFormat SDL_PIXELFORMAT_ABGR8888 = 0x16762004u;
// An alias, not a second value, so a format compares equal under either name.
inline constexpr SDL_PixelFormat SDL_PIXELFORMAT_RGBA32 = SDL_PIXELFORMAT_ABGR8888;

// Display orientations.
inline constexpr SDL_DisplayOrientation SDL_ORIENTATION_UNKNOWN = 0;
inline constexpr SDL_DisplayOrientation SDL_ORIENTATION_LANDSCAPE = 1;
inline constexpr SDL_DisplayOrientation SDL_ORIENTATION_LANDSCAPE_FLIPPED = 2;
inline constexpr SDL_DisplayOrientation SDL_ORIENTATION_PORTRAIT = 3;
inline constexpr SDL_DisplayOrientation SDL_ORIENTATION_PORTRAIT_FLIPPED = 4;

// Key modifiers.
inline constexpr SDL_Keymod SDL_KMOD_CAPS = 0x2000u;

// Scancodes run from 0 (unknown) up to, not including, this count.
inline constexpr SDL_Scancode SDL_SCANCODE_UNKNOWN = 0;
// A table indexed by scancode needs 512 entries; valid indices run from 0 to 511.
inline constexpr SDL_Scancode SDL_SCANCODE_COUNT = 512;

// Mouse buttons.
inline constexpr std::uint8_t SDL_BUTTON_LEFT = 1;
// Buttons are numbered from 1, as SDL_MouseButtonEvent::button carries them; 0 names no button.
inline constexpr std::uint8_t SDL_BUTTON_MIDDLE = 2;
inline constexpr std::uint8_t SDL_BUTTON_RIGHT = 3;
inline constexpr std::uint8_t SDL_BUTTON_X1 = 4;
inline constexpr std::uint8_t SDL_BUTTON_X2 = 5;

// Gamepad buttons and axes.
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_SOUTH = 0;
// Face buttons are named by their position, not by the letters printed on them.
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_EAST = 1;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_WEST = 2;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_NORTH = 3;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_BACK = 4;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_GUIDE = 5;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_START = 6;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_LEFT_STICK = 7;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_RIGHT_STICK = 8;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_LEFT_SHOULDER = 9;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER = 10;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_DPAD_UP = 11;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_DPAD_DOWN = 12;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_DPAD_LEFT = 13;
inline constexpr SDL_GamepadButton SDL_GAMEPAD_BUTTON_DPAD_RIGHT = 14;
// SDL_GamepadAxisEvent::axis holds these numbers; stick values span -32768 to 32767, and trigger
// values span 0 to 32767.
inline constexpr SDL_GamepadAxis SDL_GAMEPAD_AXIS_LEFTX = 0;
inline constexpr SDL_GamepadAxis SDL_GAMEPAD_AXIS_LEFTY = 1;
inline constexpr SDL_GamepadAxis SDL_GAMEPAD_AXIS_RIGHTX = 2;
inline constexpr SDL_GamepadAxis SDL_GAMEPAD_AXIS_RIGHTY = 3;
inline constexpr SDL_GamepadAxis SDL_GAMEPAD_AXIS_LEFT_TRIGGER = 4;
inline constexpr SDL_GamepadAxis SDL_GAMEPAD_AXIS_RIGHT_TRIGGER = 5;

// Sensor types.
inline constexpr SDL_SensorType SDL_SENSOR_INVALID = -1;
inline constexpr SDL_SensorType SDL_SENSOR_UNKNOWN = 0;
inline constexpr SDL_SensorType SDL_SENSOR_ACCEL = 1;
inline constexpr SDL_SensorType SDL_SENSOR_GYRO = 2;

// Event types.
inline constexpr SDL_EventType SDL_EVENT_QUIT = 0x100;
// Compared with SDL_Event::type to pick the member to read: key for KEY_*, text for TEXT_INPUT,
// motion, button and wheel for the mouse, gdevice, gaxis and gbutton for gamepads, and sensor for
// SENSOR_UPDATE.
inline constexpr SDL_EventType SDL_EVENT_KEY_DOWN = 0x300;
inline constexpr SDL_EventType SDL_EVENT_KEY_UP = 0x301;
inline constexpr SDL_EventType SDL_EVENT_TEXT_EDITING = 0x302;
inline constexpr SDL_EventType SDL_EVENT_TEXT_INPUT = 0x303;
inline constexpr SDL_EventType SDL_EVENT_MOUSE_MOTION = 0x400;
inline constexpr SDL_EventType SDL_EVENT_MOUSE_BUTTON_DOWN = 0x401;
inline constexpr SDL_EventType SDL_EVENT_MOUSE_BUTTON_UP = 0x402;
inline constexpr SDL_EventType SDL_EVENT_MOUSE_WHEEL = 0x403;
inline constexpr SDL_EventType SDL_EVENT_GAMEPAD_AXIS_MOTION = 0x650;
inline constexpr SDL_EventType SDL_EVENT_GAMEPAD_BUTTON_DOWN = 0x651;
inline constexpr SDL_EventType SDL_EVENT_GAMEPAD_BUTTON_UP = 0x652;
inline constexpr SDL_EventType SDL_EVENT_GAMEPAD_ADDED = 0x653;
inline constexpr SDL_EventType SDL_EVENT_GAMEPAD_REMOVED = 0x654;
inline constexpr SDL_EventType SDL_EVENT_SENSOR_UPDATE = 0x1200;

// Hints and properties the window sets.
inline constexpr const char* SDL_HINT_ANDROID_TRAP_BACK_BUTTON = "SDL_ANDROID_TRAP_BACK_BUTTON";
inline constexpr const char* SDL_HINT_ORIENTATIONS = "SDL_ORIENTATIONS";
inline constexpr const char* SDL_PROP_TEXTINPUT_AUTOCORRECT_BOOLEAN = "SDL.textinput.autocorrect";
inline constexpr const char* SDL_PROP_TEXTINPUT_CAPITALIZATION_NUMBER = "SDL.textinput.capitalization";
inline constexpr int SDL_CAPITALIZE_NONE = 0;

struct SDL_DisplayModeData;
// refresh_rate is the rounded float; numerator over denominator gives the exact rate, as 60000
// over 1001 for about 59.94 Hz. internal belongs to SDL.
struct SDL_DisplayMode {
    SDL_DisplayID displayID;
    SDL_PixelFormat format;
    int w;
    int h;
    float pixel_density;
    float refresh_rate;
    int refresh_rate_numerator;
    int refresh_rate_denominator;
    SDL_DisplayModeData* internal;
};

// pitch is the byte length of one row and may exceed w times the pixel size; in an RGBA32 surface,
// pixel (x, y) starts y * pitch + x * 4 bytes into pixels.
struct SDL_Surface {
    SDL_SurfaceFlags flags;
    SDL_PixelFormat format;
    int w;
    int h;
    int pitch;
    void* pixels;
    int refcount;
    void* reserved;
};

// Events: every member starts with the type, a reserved word and the nanosecond timestamp.
struct SDL_CommonEvent {
    std::uint32_t type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
};

struct SDL_QuitEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
};

// scancode names the physical key position, and key names the symbol the current layout gives it;
// repeat is true for auto-repeated presses.
struct SDL_KeyboardEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_WindowID windowID;
    SDL_KeyboardID which;
    SDL_Scancode scancode;
    SDL_Keycode key;
    SDL_Keymod mod;
    std::uint16_t raw;
    bool down;
    bool repeat;
};

// text is UTF-8 in memory that SDL owns; the event holds only the pointer.
struct SDL_TextInputEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_WindowID windowID;
    const char* text;
};

// x and y are the pointer position in the window; xrel and yrel are the movement since the
// previous motion event; state has one bit per held button.
struct SDL_MouseMotionEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_WindowID windowID;
    SDL_MouseID which;
    SDL_MouseButtonFlags state;
    float x;
    float y;
    float xrel;
    float yrel;
};

// clicks counts quick successive clicks: 2 for a double click.
struct SDL_MouseButtonEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_WindowID windowID;
    SDL_MouseID which;
    std::uint8_t button;
    bool down;
    std::uint8_t clicks;
    std::uint8_t padding;
    float x;
    float y;
};

// x and y may be fractional, while integer_x and integer_y hold whole steps; mouse_x and mouse_y
// are the pointer position.
struct SDL_MouseWheelEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_WindowID windowID;
    SDL_MouseID which;
    float x;
    float y;
    SDL_MouseWheelDirection direction;
    float mouse_x;
    float mouse_y;
    std::int32_t integer_x;
    std::int32_t integer_y;
};

struct SDL_GamepadAxisEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_JoystickID which;
    std::uint8_t axis;
    std::uint8_t padding1;
    std::uint8_t padding2;
    std::uint8_t padding3;
    std::int16_t value;
    std::uint16_t padding4;
};

struct SDL_GamepadButtonEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_JoystickID which;
    std::uint8_t button;
    bool down;
    std::uint8_t padding1;
    std::uint8_t padding2;
};

struct SDL_GamepadDeviceEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_JoystickID which;
};

// Only as many of the six data values as the sensor type fills carry data, three for ACCEL and
// GYRO; sensor_timestamp comes from the sensor, while timestamp comes from SDL.
struct SDL_SensorEvent {
    SDL_EventType type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    SDL_SensorID which;
    float data[6];
    std::uint64_t sensor_timestamp;
};

// Only the members the engine reads are declared; the padding gives the union SDL's size.
union SDL_Event {
    // This overlaps the first field of every member, so it can be read before knowing which member
    // is active.
    std::uint32_t type;
    SDL_CommonEvent common;
    SDL_KeyboardEvent key;
    SDL_TextInputEvent text;
    SDL_MouseMotionEvent motion;
    SDL_MouseButtonEvent button;
    SDL_MouseWheelEvent wheel;
    SDL_GamepadDeviceEvent gdevice;
    SDL_GamepadAxisEvent gaxis;
    SDL_GamepadButtonEvent gbutton;
    SDL_SensorEvent sensor;
    SDL_QuitEvent quit;
    std::uint8_t padding[128];
};

} // namespace Qel::Engine::Sdl
