// The video side: windows, displays, surfaces, events, keyboard, mouse, gamepads, sensors,
// text input and hints; and our scancode name table against SDL's own names.
#include "tests/sdl_abi/SdlAbi.h"

#include "engine/core/Text.h"
#include "engine/platform/Scancodes.h"
#include "engine/platform/Sdl.h"

#include <gtest/gtest.h>
#include <string>

// Each entry expands to one or more AbiFact initializers, each ending in a comma. QEL_ABI_SIZE
// gives sizeof and alignof, QEL_ABI_FIELD gives a member's offset and size, QEL_ABI_CONST gives a
// value cast to long long, QEL_ABI_TEXT gives a string, and FN gives a call shape. Both Facts()
// functions expand this one list, so their facts come out in the same order with the same
// stringified names. That is what lets ExpectSameFacts pair them by index. A name that cannot be
// resolved on either side is a compile error, not a test failure.
#define QEL_VIDEO_FACTS(FN)                                                                                  \
    QEL_ABI_SIZE(SDL_WindowID)                                                                               \
    QEL_ABI_SIZE(SDL_DisplayID)                                                                              \
    QEL_ABI_SIZE(SDL_KeyboardID)                                                                             \
    QEL_ABI_SIZE(SDL_MouseID)                                                                                \
    QEL_ABI_SIZE(SDL_JoystickID)                                                                             \
    QEL_ABI_SIZE(SDL_SensorID)                                                                               \
    QEL_ABI_SIZE(SDL_WindowFlags)                                                                            \
    QEL_ABI_SIZE(SDL_SurfaceFlags)                                                                           \
    QEL_ABI_SIZE(SDL_PixelFormat)                                                                            \
    QEL_ABI_SIZE(SDL_EventType)                                                                              \
    QEL_ABI_SIZE(SDL_Scancode)                                                                               \
    QEL_ABI_SIZE(SDL_Keycode)                                                                                \
    QEL_ABI_SIZE(SDL_Keymod)                                                                                 \
    QEL_ABI_SIZE(SDL_MouseButtonFlags)                                                                       \
    QEL_ABI_SIZE(SDL_MouseWheelDirection)                                                                    \
    QEL_ABI_SIZE(SDL_DisplayOrientation)                                                                     \
    QEL_ABI_SIZE(SDL_SensorType)                                                                             \
    QEL_ABI_SIZE(SDL_GamepadButton)                                                                          \
    QEL_ABI_SIZE(SDL_GamepadAxis)                                                                            \
    QEL_ABI_CONST(SDL_WINDOW_HIDDEN)                                                                         \
    QEL_ABI_CONST(SDL_WINDOW_RESIZABLE)                                                                      \
    QEL_ABI_CONST(SDL_PIXELFORMAT_ABGR8888)                                                                  \
    QEL_ABI_CONST(SDL_PIXELFORMAT_RGBA32)                                                                    \
    QEL_ABI_CONST(SDL_ORIENTATION_UNKNOWN)                                                                   \
    QEL_ABI_CONST(SDL_ORIENTATION_LANDSCAPE)                                                                 \
    QEL_ABI_CONST(SDL_ORIENTATION_LANDSCAPE_FLIPPED)                                                         \
    QEL_ABI_CONST(SDL_ORIENTATION_PORTRAIT)                                                                  \
    QEL_ABI_CONST(SDL_ORIENTATION_PORTRAIT_FLIPPED)                                                          \
    QEL_ABI_CONST(SDL_KMOD_CAPS)                                                                             \
    QEL_ABI_CONST(SDL_SCANCODE_UNKNOWN)                                                                      \
    QEL_ABI_CONST(SDL_SCANCODE_COUNT)                                                                        \
    QEL_ABI_CONST(SDL_BUTTON_LEFT)                                                                           \
    QEL_ABI_CONST(SDL_BUTTON_MIDDLE)                                                                         \
    QEL_ABI_CONST(SDL_BUTTON_RIGHT)                                                                          \
    QEL_ABI_CONST(SDL_BUTTON_X1)                                                                             \
    QEL_ABI_CONST(SDL_BUTTON_X2)                                                                             \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_SOUTH)                                                                  \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_EAST)                                                                   \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_WEST)                                                                   \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_NORTH)                                                                  \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_BACK)                                                                   \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_GUIDE)                                                                  \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_START)                                                                  \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_LEFT_STICK)                                                             \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_RIGHT_STICK)                                                            \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER)                                                          \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)                                                         \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_DPAD_UP)                                                                \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_DPAD_DOWN)                                                              \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_DPAD_LEFT)                                                              \
    QEL_ABI_CONST(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)                                                             \
    QEL_ABI_CONST(SDL_GAMEPAD_AXIS_LEFTX)                                                                    \
    QEL_ABI_CONST(SDL_GAMEPAD_AXIS_LEFTY)                                                                    \
    QEL_ABI_CONST(SDL_GAMEPAD_AXIS_RIGHTX)                                                                   \
    QEL_ABI_CONST(SDL_GAMEPAD_AXIS_RIGHTY)                                                                   \
    QEL_ABI_CONST(SDL_GAMEPAD_AXIS_LEFT_TRIGGER)                                                             \
    QEL_ABI_CONST(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)                                                            \
    QEL_ABI_CONST(SDL_SENSOR_INVALID)                                                                        \
    QEL_ABI_CONST(SDL_SENSOR_UNKNOWN)                                                                        \
    QEL_ABI_CONST(SDL_SENSOR_ACCEL)                                                                          \
    QEL_ABI_CONST(SDL_SENSOR_GYRO)                                                                           \
    QEL_ABI_CONST(SDL_EVENT_QUIT)                                                                            \
    QEL_ABI_CONST(SDL_EVENT_KEY_DOWN)                                                                        \
    QEL_ABI_CONST(SDL_EVENT_KEY_UP)                                                                          \
    QEL_ABI_CONST(SDL_EVENT_TEXT_EDITING)                                                                    \
    QEL_ABI_CONST(SDL_EVENT_TEXT_INPUT)                                                                      \
    QEL_ABI_CONST(SDL_EVENT_MOUSE_MOTION)                                                                    \
    QEL_ABI_CONST(SDL_EVENT_MOUSE_BUTTON_DOWN)                                                               \
    QEL_ABI_CONST(SDL_EVENT_MOUSE_BUTTON_UP)                                                                 \
    QEL_ABI_CONST(SDL_EVENT_MOUSE_WHEEL)                                                                     \
    QEL_ABI_CONST(SDL_EVENT_GAMEPAD_AXIS_MOTION)                                                             \
    QEL_ABI_CONST(SDL_EVENT_GAMEPAD_BUTTON_DOWN)                                                             \
    QEL_ABI_CONST(SDL_EVENT_GAMEPAD_BUTTON_UP)                                                               \
    QEL_ABI_CONST(SDL_EVENT_GAMEPAD_ADDED)                                                                   \
    QEL_ABI_CONST(SDL_EVENT_GAMEPAD_REMOVED)                                                                 \
    QEL_ABI_CONST(SDL_EVENT_SENSOR_UPDATE)                                                                   \
    QEL_ABI_CONST(SDL_CAPITALIZE_NONE)                                                                       \
    QEL_ABI_TEXT(SDL_HINT_ANDROID_TRAP_BACK_BUTTON)                                                          \
    QEL_ABI_TEXT(SDL_HINT_ORIENTATIONS)                                                                      \
    QEL_ABI_TEXT(SDL_PROP_TEXTINPUT_AUTOCORRECT_BOOLEAN)                                                     \
    QEL_ABI_TEXT(SDL_PROP_TEXTINPUT_CAPITALIZATION_NUMBER)                                                   \
    QEL_ABI_SIZE(SDL_DisplayMode)                                                                            \
    QEL_ABI_FIELD(SDL_DisplayMode, displayID)                                                                \
    QEL_ABI_FIELD(SDL_DisplayMode, format)                                                                   \
    QEL_ABI_FIELD(SDL_DisplayMode, w)                                                                        \
    QEL_ABI_FIELD(SDL_DisplayMode, h)                                                                        \
    QEL_ABI_FIELD(SDL_DisplayMode, pixel_density)                                                            \
    QEL_ABI_FIELD(SDL_DisplayMode, refresh_rate)                                                             \
    QEL_ABI_FIELD(SDL_DisplayMode, refresh_rate_numerator)                                                   \
    QEL_ABI_FIELD(SDL_DisplayMode, refresh_rate_denominator)                                                 \
    QEL_ABI_FIELD(SDL_DisplayMode, internal)                                                                 \
    QEL_ABI_SIZE(SDL_Surface)                                                                                \
    QEL_ABI_FIELD(SDL_Surface, flags)                                                                        \
    QEL_ABI_FIELD(SDL_Surface, format)                                                                       \
    QEL_ABI_FIELD(SDL_Surface, w)                                                                            \
    QEL_ABI_FIELD(SDL_Surface, h)                                                                            \
    QEL_ABI_FIELD(SDL_Surface, pitch)                                                                        \
    QEL_ABI_FIELD(SDL_Surface, pixels)                                                                       \
    QEL_ABI_FIELD(SDL_Surface, refcount)                                                                     \
    QEL_ABI_FIELD(SDL_Surface, reserved)                                                                     \
    QEL_ABI_SIZE(SDL_CommonEvent)                                                                            \
    QEL_ABI_FIELD(SDL_CommonEvent, type)                                                                     \
    QEL_ABI_FIELD(SDL_CommonEvent, reserved)                                                                 \
    QEL_ABI_FIELD(SDL_CommonEvent, timestamp)                                                                \
    QEL_ABI_SIZE(SDL_QuitEvent)                                                                              \
    QEL_ABI_FIELD(SDL_QuitEvent, type)                                                                       \
    QEL_ABI_FIELD(SDL_QuitEvent, reserved)                                                                   \
    QEL_ABI_FIELD(SDL_QuitEvent, timestamp)                                                                  \
    QEL_ABI_FIELD(SDL_QuitEvent, reserved)                                                                   \
    QEL_ABI_SIZE(SDL_KeyboardEvent)                                                                          \
    QEL_ABI_FIELD(SDL_KeyboardEvent, type)                                                                   \
    QEL_ABI_FIELD(SDL_KeyboardEvent, timestamp)                                                              \
    QEL_ABI_FIELD(SDL_KeyboardEvent, reserved)                                                               \
    QEL_ABI_FIELD(SDL_KeyboardEvent, windowID)                                                               \
    QEL_ABI_FIELD(SDL_KeyboardEvent, which)                                                                  \
    QEL_ABI_FIELD(SDL_KeyboardEvent, scancode)                                                               \
    QEL_ABI_FIELD(SDL_KeyboardEvent, key)                                                                    \
    QEL_ABI_FIELD(SDL_KeyboardEvent, mod)                                                                    \
    QEL_ABI_FIELD(SDL_KeyboardEvent, raw)                                                                    \
    QEL_ABI_FIELD(SDL_KeyboardEvent, down)                                                                   \
    QEL_ABI_FIELD(SDL_KeyboardEvent, repeat)                                                                 \
    QEL_ABI_SIZE(SDL_TextInputEvent)                                                                         \
    QEL_ABI_FIELD(SDL_TextInputEvent, type)                                                                  \
    QEL_ABI_FIELD(SDL_TextInputEvent, timestamp)                                                             \
    QEL_ABI_FIELD(SDL_TextInputEvent, reserved)                                                              \
    QEL_ABI_FIELD(SDL_TextInputEvent, windowID)                                                              \
    QEL_ABI_FIELD(SDL_TextInputEvent, text)                                                                  \
    QEL_ABI_SIZE(SDL_MouseMotionEvent)                                                                       \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, type)                                                                \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, timestamp)                                                           \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, reserved)                                                            \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, windowID)                                                            \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, which)                                                               \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, state)                                                               \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, x)                                                                   \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, y)                                                                   \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, xrel)                                                                \
    QEL_ABI_FIELD(SDL_MouseMotionEvent, yrel)                                                                \
    QEL_ABI_SIZE(SDL_MouseButtonEvent)                                                                       \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, type)                                                                \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, timestamp)                                                           \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, reserved)                                                            \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, padding)                                                             \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, windowID)                                                            \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, which)                                                               \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, button)                                                              \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, down)                                                                \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, clicks)                                                              \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, x)                                                                   \
    QEL_ABI_FIELD(SDL_MouseButtonEvent, y)                                                                   \
    QEL_ABI_SIZE(SDL_MouseWheelEvent)                                                                        \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, type)                                                                 \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, timestamp)                                                            \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, reserved)                                                             \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, windowID)                                                             \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, which)                                                                \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, x)                                                                    \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, y)                                                                    \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, direction)                                                            \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, mouse_x)                                                              \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, mouse_y)                                                              \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, integer_x)                                                            \
    QEL_ABI_FIELD(SDL_MouseWheelEvent, integer_y)                                                            \
    QEL_ABI_SIZE(SDL_GamepadAxisEvent)                                                                       \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, type)                                                                \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, timestamp)                                                           \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, reserved)                                                            \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, padding1)                                                            \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, padding2)                                                            \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, padding3)                                                            \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, padding4)                                                            \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, which)                                                               \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, axis)                                                                \
    QEL_ABI_FIELD(SDL_GamepadAxisEvent, value)                                                               \
    QEL_ABI_SIZE(SDL_GamepadButtonEvent)                                                                     \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, type)                                                              \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, timestamp)                                                         \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, reserved)                                                          \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, padding1)                                                          \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, padding2)                                                          \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, which)                                                             \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, button)                                                            \
    QEL_ABI_FIELD(SDL_GamepadButtonEvent, down)                                                              \
    QEL_ABI_SIZE(SDL_GamepadDeviceEvent)                                                                     \
    QEL_ABI_FIELD(SDL_GamepadDeviceEvent, type)                                                              \
    QEL_ABI_FIELD(SDL_GamepadDeviceEvent, timestamp)                                                         \
    QEL_ABI_FIELD(SDL_GamepadDeviceEvent, reserved)                                                          \
    QEL_ABI_FIELD(SDL_GamepadDeviceEvent, which)                                                             \
    QEL_ABI_SIZE(SDL_SensorEvent)                                                                            \
    QEL_ABI_FIELD(SDL_SensorEvent, type)                                                                     \
    QEL_ABI_FIELD(SDL_SensorEvent, timestamp)                                                                \
    QEL_ABI_FIELD(SDL_SensorEvent, reserved)                                                                 \
    QEL_ABI_FIELD(SDL_SensorEvent, which)                                                                    \
    QEL_ABI_FIELD(SDL_SensorEvent, data)                                                                     \
    QEL_ABI_FIELD(SDL_SensorEvent, sensor_timestamp)                                                         \
    QEL_ABI_SIZE(SDL_Event)                                                                                  \
    QEL_ABI_FIELD(SDL_Event, type)                                                                           \
    QEL_ABI_FIELD(SDL_Event, common)                                                                         \
    QEL_ABI_FIELD(SDL_Event, key)                                                                            \
    QEL_ABI_FIELD(SDL_Event, text)                                                                           \
    QEL_ABI_FIELD(SDL_Event, motion)                                                                         \
    QEL_ABI_FIELD(SDL_Event, button)                                                                         \
    QEL_ABI_FIELD(SDL_Event, wheel)                                                                          \
    QEL_ABI_FIELD(SDL_Event, gdevice)                                                                        \
    QEL_ABI_FIELD(SDL_Event, gaxis)                                                                          \
    QEL_ABI_FIELD(SDL_Event, gbutton)                                                                        \
    QEL_ABI_FIELD(SDL_Event, sensor)                                                                         \
    QEL_ABI_FIELD(SDL_Event, quit)                                                                           \
    QEL_ABI_FIELD(SDL_Event, padding)                                                                        \
    FN(SDL_CreateWindow)                                                                                     \
    FN(SDL_DestroyWindow)                                                                                    \
    FN(SDL_SetWindowIcon)                                                                                    \
    FN(SDL_GetWindowSize)                                                                                    \
    FN(SDL_SetWindowSize)                                                                                    \
    FN(SDL_SetWindowFullscreen)                                                                              \
    FN(SDL_SetWindowFullscreenMode)                                                                          \
    FN(SDL_GetWindowSafeArea)                                                                                \
    FN(SDL_GetWindowDisplayScale)                                                                            \
    FN(SDL_GetWindowPixelDensity)                                                                            \
    FN(SDL_GetDisplayForWindow)                                                                              \
    FN(SDL_GetDesktopDisplayMode)                                                                            \
    FN(SDL_GetFullscreenDisplayModes)                                                                        \
    FN(SDL_GetDisplayUsableBounds)                                                                           \
    FN(SDL_GetCurrentDisplayOrientation)                                                                     \
    FN(SDL_CreateSurface)                                                                                    \
    FN(SDL_CreateSurfaceFrom)                                                                                \
    FN(SDL_DestroySurface)                                                                                   \
    FN(SDL_CreateColorCursor)                                                                                \
    FN(SDL_SetCursor)                                                                                        \
    FN(SDL_DestroyCursor)                                                                                    \
    FN(SDL_SetWindowRelativeMouseMode)                                                                       \
    FN(SDL_PollEvent)                                                                                        \
    FN(SDL_GetModState)                                                                                      \
    FN(SDL_GetScancodeName)                                                                                  \
    FN(SDL_GetScancodeFromName)                                                                              \
    FN(SDL_StartTextInput)                                                                                   \
    FN(SDL_StartTextInputWithProperties)                                                                     \
    FN(SDL_StopTextInput)                                                                                    \
    FN(SDL_TextInputActive)                                                                                  \
    FN(SDL_OpenGamepad)                                                                                      \
    FN(SDL_CloseGamepad)                                                                                     \
    FN(SDL_GetSensors)                                                                                       \
    FN(SDL_GetSensorTypeForID)                                                                               \
    FN(SDL_OpenSensor)                                                                                       \
    FN(SDL_CloseSensor)

namespace {
namespace ours {
using namespace Qel::Engine::Sdl;
// Unqualified SDL_ names here are found through the using-directive, so they resolve to our
// declarations. FN entries go through QEL_ABI_OUR_FN, which casts nullptr to the type of Api::name
// and passes it to ShapeOf. Each such Api member must therefore have a plain function pointer type
// for ShapeOf to deduce its result and parameters, and nothing is called. Both ours and real sit
// in an anonymous namespace, so these Facts functions have internal linkage. Another translation
// unit can define its own ours::Facts without a link clash.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    // The list ends in the comma left by its last entry, which a braced initializer accepts.
    // Struct entries check layout field by field. In SDL_DisplayMode, a field declared with the
    // wrong width can shift the offset of every field after it, so one mistake may show as several
    // offsetof failures starting at that field, while the sizeof(T::f) facts point at the field
    // whose width changed. Constants are compared after conversion to long long, so a flag or
    // enumerator must have the same numeric value; its type is not compared.
    return {QEL_VIDEO_FACTS(QEL_ABI_OUR_FN)};
}
} // namespace ours
} // namespace

#include <SDL3/SDL.h>

namespace {
namespace real {
// Here the SDL_ names resolve to what <SDL3/SDL.h> declares. Macros such as the hint and property
// names expand before lookup, and types, enumerators and functions are found in the global
// namespace. The using-directive from ours is scoped to that namespace, so it does not reach this
// function and cannot make a name ambiguous between the two declarations. Sizes, offsets and
// shapes are computed by the same compiler for the same target on both sides, so the comparison is
// against SDL's layout on the platform being built.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    // QEL_ABI_REAL_FN takes &::name, and the leading :: makes lookup find only the global SDL
    // function. The pointer's type drives the same ShapeOf template used for ours. On a 64-bit
    // target, a function with one window pointer parameter and no result gives "v0(p8)". Shapes
    // catch only differences in kind and width. Signedness, constness and pointee types are not
    // compared, so a parameter of SDL_Window* in SDL and void* in ours both give "p8" and pass.
    return {QEL_VIDEO_FACTS(QEL_ABI_REAL_FN)};
}
} // namespace real
} // namespace

// The first argument is ours and the second is SDL's, which is the order ExpectSameFacts uses in
// its messages ("ours ..., SDL ..."). Values and texts are checked with EXPECT, so one run reports
// every differing constant, layout fact and shape rather than stopping at the first. Only a length
// or name mismatch ends the comparison early.
TEST(SdlAbi, Video) {
    // Both lists are built in full before anything is compared. For a function fact, the message
    // shows the two shape strings side by side: for example, ours "p8(p8)" against SDL "b1(p8)"
    // when the result kind and width differ.
    Qel::Tests::SdlAbi::ExpectSameFacts(ours::Facts(), real::Facts());
}

// Unlike the Video test, this one calls SDL at run time. It checks that the engine's ScancodeName
// and ScancodeFromName give, code by code and name by name, exactly what SDL_GetScancodeName and
// SDL_GetScancodeFromName give. It comes after the include, so SDL_SCANCODE_COUNT and SDL_Scancode
// here are SDL's own. The Video facts separately check that our count matches SDL's. SDL's lookup
// results are cast to int to compare with the engine side.
TEST(SdlAbi, ScancodeNamesMatchSdl) {
    // The range runs from -1 through SDL_SCANCODE_COUNT inclusive, one step past each end of the
    // codes 0 to SDL_SCANCODE_COUNT - 1. Ours must therefore also agree with SDL on a negative
    // code and on the count itself. If the count were 512, the loop would visit 514 codes, and -1
    // and 512 would be the out-of-range ones.
    for (int code = -1; code <= SDL_SCANCODE_COUNT; ++code) {
        // The int is converted to SDL_Scancode because SDL's function takes that type. Whatever
        // SDL returns for the code, null or a string, becomes the expected name below.
        const char* sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
        // A null result counts as the empty name, so ours is expected to return "" wherever SDL
        // returns null or "". ScancodeName must itself return a non-null pointer, since its result
        // goes straight into std::string.
        std::string expected = sdl ? sdl : "";
        // The code is streamed into the failure message, so a wrong table entry names the exact
        // scancode to look at. EXPECT keeps the loop going, so every wrong entry is listed in one
        // run.
        EXPECT_EQ(std::string(Qel::Engine::ScancodeName(code)), expected) << "scancode " << code;
        // Codes without a name skip the reverse lookup. Several codes, including -1 and the count,
        // can have the empty name, and the empty string is checked once in the unknown list below.
        // For a named code, the result is compared with SDL's lookup rather than with code itself,
        // so if two codes shared a name, ours would have to pick the one SDL picks. If SDL names a
        // code "Left Ctrl", the loop also tries "left ctrl" and "LEFT CTRL", and ours must treat
        // each one as SDL does.
        if (expected.empty()) continue;
        // Every name, also in other letter cases, finds the scancode SDL finds.
        for (const std::string& name :
             {expected, Qel::Engine::ToLowerAscii(expected), Qel::Engine::ToUpperAscii(expected)})
            EXPECT_EQ(Qel::Engine::ScancodeFromName(name),
                      static_cast<int>(SDL_GetScancodeFromName(name.c_str())))
                << "name \"" << name << "\"";
    }
    // These names cover empty input, one name in two letter cases, a bare word, doubled inner
    // whitespace and a leading space. The test does not fix what they map to; it only requires
    // ours to return the same value SDL does. Ours should not trim, collapse spaces or accept
    // partial matches unless SDL gives the same result for these inputs.
    for (const char* unknown : {"", "mouse 4", "Mouse 4", "Keypad", "Left  Ctrl", " A"})
        EXPECT_EQ(Qel::Engine::ScancodeFromName(unknown), static_cast<int>(SDL_GetScancodeFromName(unknown)))
            << "name \"" << unknown << "\"";
}
