#include "game/play/player/CameraRoll.h"

#include <algorithm>
#include <cmath>

namespace Qel::Game::Player {

namespace {

constexpr float Lean = 7.5f;     // degrees per second
constexpr float Snap = 2;        // extra degrees when crossing back over zero
constexpr float MaxLean = 10;
constexpr float FollowRate = 45; // degrees per second

float MoveToward(float value, float target, float step) {
    if (std::fabs(target - value) <= step) return target;
    return value + (target > value ? step : -step);
}

} // namespace

void CameraRoll::Walk(float turn, float forward, float dt) {
    if (turn == 0 || forward == 0) return;
    Held = true;
    const float s = Lean * dt;
    if (turn * forward > 0) {
        Angle += s;
        if (Angle < 0) Angle += Snap;
        Angle = std::min(Angle, MaxLean);
    } else {
        Angle -= s;
        if (Angle > 0) Angle -= Snap;
        Angle = std::max(Angle, -MaxLean);
    }
}

void CameraRoll::Follow(float target, float dt) {
    Held = true;
    Angle = MoveToward(Angle, target, FollowRate * dt);
}

void CameraRoll::Settle(float dt) {
    if (Held) {
        Held = false;
        return;
    }
    const float rate = std::clamp(0.35f * std::fabs(Angle), 0.05f, 2.5f);
    Angle = MoveToward(Angle, 0, rate * 30 * dt);
}

} // namespace Qel::Game::Player
