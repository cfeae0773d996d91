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

} // namespace Qel::Engine::Sdl
