/*
 * Keeps one roll angle that Walk and Follow set during a step and Settle relaxes otherwise. Held
 * links them: a step that set the roll makes the next Settle skip once and clear the flag.
 */
#include "game/play/player/CameraRoll.h"

#include <algorithm>
#include <cmath>

#include "game/play/player/VuzoTuning.h"

namespace Qel::Game::Player {

using VuzoTuning::MoveToward;

namespace {

constexpr float Lean = 7.5f;     // degrees per second
constexpr float Snap = 2;        // extra degrees when crossing back over zero
constexpr float MaxLean = 10;
constexpr float FollowRate = 45; // degrees per second

} // namespace

void CameraRoll::Walk(float turn, float forward, float dt) {
    // No lean without both turn and forward input, and Held stays unset.
    if (turn == 0 || forward == 0) return;
    Held = true;
    const float s = Lean * dt;
    // Like signs lean positive, so turning while running backwards leans the other way.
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
    // The return speed grows with the angle: at 10 degrees, 3.5 is clamped to 2.5, which gives 75
    // degrees per second.
    const float rate = std::clamp(0.35f * std::fabs(Angle), 0.05f, 2.5f);
    Angle = MoveToward(Angle, 0, rate * 30 * dt);
}

} // namespace Qel::Game::Player
