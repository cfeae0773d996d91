#pragma once
// The tuning and the small helpers that Vuzo's source files share (Vuzo.cpp, VuzoCombat.cpp,
// VuzoSlides.cpp, and the camera roll that follows him).
#include <cmath>

#include "engine/core/Math.h"
#include "engine/platform/Input.h"

namespace Qel::Game::Player::VuzoTuning {

// Degrees of turn a unit of mouse look.
inline constexpr float LookDegrees = 0.15f;
// The push he is given drains toward nothing by this much a second.
inline constexpr float PushDrain = 90;
// The slide threshold of his moves over the ground (ArenaSpace::Move).
inline constexpr float SlideLimit = 0.75f;

// The value stepped toward the target by at most step; the target itself within step.
inline float MoveToward(float value, float target, float step) {
    if (std::fabs(target - value) <= step) return target;
    return value + (target > value ? step : -step);
}

// 1 while the key is down, else 0.
inline float Held(const Engine::Input& input, Engine::Key key) { return input.IsDown(key) ? 1.0f : 0.0f; }

inline bool IsZero(Engine::Vector3 v) { return v.X == 0 && v.Y == 0 && v.Z == 0; }

} // namespace Qel::Game::Player::VuzoTuning
