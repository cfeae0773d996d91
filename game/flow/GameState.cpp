#include "game/flow/GameState.h"

#include <cstdio>
#include <ctime>

namespace Qel::Game::Flow {

void GameState::Load(const SaveGame& save) {
    Level = save.Level;
    Deaths = save.Deaths;
    StrikeUsed = save.StrikeUsed;
    if (save.Kind == SaveKind::Snapshot) Snapshot = save.State;
    else Snapshot.reset();
}

SaveGame GameState::Save(SaveKind kind) const {
    SaveGame save;
    save.Kind = kind;
    save.Level = Level;
    save.Health = 100;
    save.Deaths = Deaths;
    save.StrikeUsed = StrikeUsed;
    save.Time = LocalTimeNow();
    return save;
}

std::string GameState::LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace Qel::Game::Flow
