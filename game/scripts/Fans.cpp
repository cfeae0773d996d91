#include "game/scripts/Fans.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace Qel::Game::Scripts {

void Fans::Update() {
    (void)entries_;
    (void)random_;
}

float Fans::Query(const std::string&, Engine::Vector3, float, std::int32_t, float) {
    return std::numeric_limits<float>::quiet_NaN();
}

nlohmann::ordered_json Fans::Snapshot() const {
    return nlohmann::ordered_json::array();
}

void Fans::Restore(const nlohmann::ordered_json&) {}

} // namespace Qel::Game::Scripts
