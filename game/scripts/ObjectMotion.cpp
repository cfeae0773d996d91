#include "game/scripts/ObjectMotion.h"

#include <cmath>

#include "engine/core/Math.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

void ObjectMotion::Update(Objects::QelObject&) {
    (void)runtime_;
}

void ObjectMotion::PlanMove(Objects::QelObject&) {}

Engine::Vector3 ObjectMotion::FormationPosition(const Objects::QelObject& leader, Engine::Vector3 offset) {
    const float a = Engine::Radians(leader.Yaw);
    const float s = std::sin(a), c = std::cos(a);
    return {offset.X * s - offset.Y * c + leader.Position.X, leader.Position.Y - offset.Y * s - offset.X * c,
            leader.Position.Z + offset.Z};
}

} // namespace Qel::Game::Scripts
