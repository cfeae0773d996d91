#pragma once
// The interpolation of one drawn frame between fixed steps: how far the frame lies into the
// current script tick, the object the player rides and how far his drawn position lies from
// his position. A default FrameBlend has blending off and draws everything as it is now.
#include <cstdint>

#include "engine/core/Math.h"

namespace Qel::Game::Objects {
class QelObject;
}
namespace Qel::Game::Player {
class Vuzo;
}

namespace Qel::Game::Play {

class FrameBlend {
public:
    explicit FrameBlend(bool enabled = false) : Enabled(enabled) {}

    bool Enabled;
    // How far the frame lies into the current 1/30 s tick, 0 to 1.
    float ObjectFraction = 1.0f;
    // The object the player rides (walker or board), none while he flies a bomber.
    const Objects::QelObject* Ridden = nullptr;
    // The player's drawn position minus his position.
    Engine::Vector3 VuzoOffset;

    // Once per step, after the player, the runtime and the follow camera have moved. (Only
    // the ridden object is kept so far.)
    void Record(const Player::Vuzo& vuzo, const Objects::QelObject* carrier, const Objects::QelObject* ridden,
                std::int32_t tick);
    // Once per frame, with the yaw the mouse turned the player by.
    void Turn(float yaw);
    // Once per frame before drawing.
    void Update(const Player::Vuzo& vuzo, float stepFraction, float objectFraction);

    // Where a point fixed to the carrier is drawn this frame: turned about the carrier by the
    // difference between its drawn and its current yaw, and moved with its drawn position.
    // The point itself with blending off.
    Engine::Vector3 Carried(const Objects::QelObject& carrier, Engine::Vector3 point) const;
};

} // namespace Qel::Game::Play
