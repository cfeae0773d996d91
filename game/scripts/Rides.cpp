#include "game/scripts/Rides.h"

namespace Qel::Game::Scripts {

void Rides::Update() {
    (void)runtime_;
}

void Rides::Follow() {}

bool Rides::TakesHits() const {
    return ridden_ != nullptr && !Board;
}

void Rides::Lost(Objects::QelObject&) {}

void Rides::MountWalker(Objects::QelObject& walker) {
    ridden_ = &walker;
}

} // namespace Qel::Game::Scripts
