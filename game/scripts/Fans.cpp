#include "game/scripts/Fans.h"

#include <limits>

namespace Qel::Game::Scripts {

void Fans::Update() {
    (void)entries_;
    (void)random_;
}

float Fans::Query(const std::string&, Engine::Vector3, float, std::int32_t, float) {
    return std::numeric_limits<float>::quiet_NaN();
}

} // namespace Qel::Game::Scripts
