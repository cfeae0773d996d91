#include "game/scripts/ObjectMotion.h"

#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

void ObjectMotion::Update(Objects::QelObject&) {
    (void)runtime_;
}

} // namespace Qel::Game::Scripts
