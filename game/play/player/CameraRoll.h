#pragma once
// The roll of the follow camera: the player character owns it and leans it into running
// turns, the snowboard ride and the slide steer it, and the camera reads its angle.
namespace Qel::Game::Player {

class CameraRoll {
public:
    // Degrees.
    float Angle = 0;
    // Something set the roll in this step, so Settle leaves it alone once.
    bool Held = false;

    // Running while turning (turn: right minus left; forward: the forward axis) leans the
    // view into the turn, at most 10 degrees; a reversal snaps across zero faster.
    void Walk(float turn, float forward, float dt);
    // Eases the angle toward the target at 45 degrees per second.
    void Follow(float target, float dt);
    // Once per player step before his moves: returns the roll toward 0 unless it was held.
    void Settle(float dt);
};

} // namespace Qel::Game::Player
