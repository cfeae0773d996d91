#pragma once
// The campaign state, one object for the whole run, shared by every screen.
#include <cstdint>
#include <optional>
#include <string>

#include "game/flow/FallCarry.h"
#include "game/flow/SaveGame.h"

namespace Qel::Game::Flow {

class GameState {
public:
    std::optional<FallCarry> Carry;         // handed from the fall to the next level
    std::optional<std::string> Snapshot;    // the level snapshot of a loaded mid-level save
    std::optional<std::string> QuickSlot;   // the save name the quick load prefers
    std::optional<std::string> Notice;      // shown once by the next level play screen
    std::optional<std::string> StartArena;  // the arena the next level starts in, used once
    std::int32_t Level = 7;                 // the first level of the campaign
    std::int32_t Deaths = 0;
    bool StrikeUsed = false;
    bool DebugKeys = false;

    // Level, Deaths and StrikeUsed from the save; the snapshot text only for a Snapshot save,
    // else none. Carry and the save's health are left alone.
    void Load(const SaveGame& save);
    // A save of this kind: the level, health 100, the deaths, the strike mark, the local time
    // now and no snapshot.
    SaveGame Save(SaveKind kind) const;

    // The local time in the sortable form "2024-05-01T13:45:00".
    static std::string LocalTimeNow();
};

} // namespace Qel::Game::Flow
