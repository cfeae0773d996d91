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

bool Debris::HasPieces(const std::string& arena) const {
    for (const std::unique_ptr<Piece>& piece : Pieces)
        if (piece->Arena == arena) return true;
    return false;
}

void Debris::Update(float) {
    (void)random_;
}

void Debris::BreakUp(const Objects::QelObject&, const std::shared_ptr<const Formats::Model>&) {}

void Debris::Spark(const std::string&, Engine::Vector3, std::int32_t, float, std::int32_t, std::int32_t, float,
                   Launch) {}

} // namespace Qel::Game::Scripts
