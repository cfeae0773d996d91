#pragma once
// SDL3 types shared by every area: booleans, init flags, property ids, rectangles.
#include <cstdint>

namespace Qel::Engine::Sdl {

using SDL_bool = bool; // SDL3's bool is C99 bool, one byte
using SDL_InitFlags = std::uint32_t;
using SDL_PropertiesID = std::uint32_t;

inline constexpr SDL_InitFlags SDL_INIT_AUDIO = 0x00000010u;
inline constexpr SDL_InitFlags SDL_INIT_VIDEO = 0x00000020u;
inline constexpr SDL_InitFlags SDL_INIT_JOYSTICK = 0x00000200u;
inline constexpr SDL_InitFlags SDL_INIT_HAPTIC = 0x00001000u;
inline constexpr SDL_InitFlags SDL_INIT_GAMEPAD = 0x00002000u;
inline constexpr SDL_InitFlags SDL_INIT_EVENTS = 0x00004000u;
inline constexpr SDL_InitFlags SDL_INIT_SENSOR = 0x00008000u;

struct SDL_Rect {
    int x, y, w, h;
};
struct SDL_FRect {
    float x, y, w, h;
};
struct SDL_Point {
    int x, y;
};

// Log output: SDL hands every log line to one function of ours.
using SDL_LogPriority = int;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_TRACE = 1;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_VERBOSE = 2;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_DEBUG = 3;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_INFO = 4;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_WARN = 5;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_ERROR = 6;
inline constexpr SDL_LogPriority SDL_LOG_PRIORITY_CRITICAL = 7;
using SDL_LogOutputFunction = void (*)(void* userdata, int category, SDL_LogPriority priority, const char* message);

} // namespace Qel::Engine::Sdl
