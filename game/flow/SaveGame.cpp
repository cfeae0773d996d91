#include "game/flow/SaveGame.h"

#include "engine/core/Format.h"

namespace Qel::Game::Flow {

std::string ToString(SaveKind kind) {
    switch (kind) {
    case SaveKind::LevelStart: return "LevelStart";
    case SaveKind::BeforeLevel: return "BeforeLevel";
    case SaveKind::Snapshot: return "Snapshot";
    }
    return std::to_string(static_cast<std::int32_t>(kind));
}

std::string SaveGame::ToString() const {
    return Engine::Cat("SaveGame { Kind = ", Flow::ToString(Kind), ", Level = ", Level, ", Health = ", Health,
                       ", Deaths = ", Deaths, ", StrikeUsed = ", StrikeUsed, ", Time = ", Time,
                       ", State = ", State ? *State : std::string(), " }");
}

} // namespace Qel::Game::Flow
