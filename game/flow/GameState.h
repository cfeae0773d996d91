#pragma once
// The campaign state, one object for the whole run, created by the game and shared by every
// screen.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
#include "game/flow/FallCarry.h"
#include "game/flow/SaveGame.h"
#include "game/scripts/GameStats.h"

namespace Qel::Game::Flow {

class GameState {
public:
    // Saves take their time from the clock.
    explicit GameState(const Engine::Clock& clock = Engine::Clock::System()) : clock_(&clock) {}

    Scripts::GameStats Stats;               // the statistics of the last finished level
    std::optional<FallCarry> Carry;         // handed from the fall to the next level
    std::optional<std::string> Snapshot;    // the level snapshot of a loaded mid-level save
    std::optional<std::string> QuickSlot;   // the save name the quick load prefers
    std::optional<std::string> Notice;      // shown once by the next level play screen
    std::optional<std::string> StartArena;  // the arena the next level starts in, used once
    std::int32_t Level = 7;                 // the first level of the campaign
    std::int32_t Deaths = 0;
    bool StrikeUsed = false;
    bool Splash = true;                     // the main menu plays its intro picture
    bool DebugKeys = false;

    // Level, Deaths and StrikeUsed from the save; the snapshot text only for a Snapshot save,
    // else none. A LevelStart save's health becomes the carry into its level (without
    // pickups); for the other kinds the carry is left alone.
    void Load(const SaveGame& save);
    // A save of this kind: the level, the health (the carry's for a LevelStart save made while
    // a carry waits for the level, as before the last level; else 100), the deaths, the strike
    // mark, the clock's local time now and no snapshot.
    SaveGame Save(SaveKind kind) const;
    // Moves on to the level after this one, carrying the health in with no pickups.
    void EnterLastLevel(std::int32_t health);

    const Engine::Clock& Clock() const { return *clock_; }

private:
    const Engine::Clock* clock_;
};

} // namespace Qel::Game::Flow
