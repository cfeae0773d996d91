#include "game/scripts/ObjectBehaviors.h"

#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

void ObjectBehaviors::UpdateDoor(Objects::QelObject&) {
    (void)runtime_;
}

void ObjectBehaviors::Shut(Objects::QelObject&) {}

void ObjectBehaviors::MoveDoor(Objects::QelObject&) {}

void ObjectBehaviors::SetupDoor(Objects::QelObject&) {}

void ObjectBehaviors::UpdatePickup(Objects::QelObject&) {}

void ObjectBehaviors::UpdateCow(Objects::QelObject&) {}

} // namespace Qel::Game::Scripts
