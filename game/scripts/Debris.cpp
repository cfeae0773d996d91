#include "game/scripts/Debris.h"

namespace Qel::Game::Scripts {

void Debris::Piece::Reset() {
    Arena.clear();
    Names.reset();
    Materials.clear();
    Vertices.clear();
    Uvs.clear();
    ColourBase = ColourRange = TrailInterval = TrailCounter = Life = 0;
    Position = Velocity = PreviousPosition = {};
    Rotation = Spin = PreviousRotation = Engine::Quaternion::Identity();
    HasPrevious = false;
}

void Debris::Piece::Remember() {
    HasPrevious = true;
    PreviousPosition = Position;
    PreviousRotation = Rotation;
}

Debris::Debris(Engine::Random& random) : random_(&random) {
    Pieces.reserve(Capacity);
    Pool.reserve(Capacity);
    for (std::size_t i = 0; i < Capacity; ++i) Pool.push_back(std::make_unique<Piece>());
}

void Debris::Update(float) {
    (void)random_;
}

} // namespace Qel::Game::Scripts
