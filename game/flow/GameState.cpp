#include "game/flow/GameState.h"

#include "game/flow/LevelFlow.h"

namespace Qel::Game::Flow {

void GameState::Load(const SaveGame& save) {
    Level = save.Level;
    Deaths = save.Deaths;
    StrikeUsed = save.StrikeUsed;
    if (save.Kind == SaveKind::Snapshot) Snapshot = save.State;
    else Snapshot.reset();
    // The start of a level begins with the health the save recorded (the stream's before the
    // last level), as the carry that would have entered it.
    if (save.Kind == SaveKind::LevelStart && save.Health > 0) Carry = FallCarry{save.Health, {}};
}

SaveGame GameState::Save(SaveKind kind) const {
    SaveGame save;
    save.Kind = kind;
    save.Level = Level;
    save.Health = kind == SaveKind::LevelStart && Carry ? Carry->Health : 100;
    save.Deaths = Deaths;
    save.StrikeUsed = StrikeUsed;
    save.Time = clock_->LocalNow().Sortable();
    return save;
}

void GameState::EnterLastLevel(std::int32_t health) {
    Level = LevelFlow::Next(Level);
    Carry = FallCarry{health, {}};
}

} // namespace Qel::Game::Flow
