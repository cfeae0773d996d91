/*
 * Carries out the level-side console commands directly on the level data, player character, script
 * runtime and collision space given to the constructor. These are held as plain pointers, so they
 * must outlive the object. Most methods are single writes to those objects; Teleport and
 * KillEnemies do the searching.
 */
#include "game/tools/LevelCommands.h"

#include "engine/core/Text.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/GameStats.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/ArenaStops.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Tools {

Placement LevelCommands::Where() const {
    Placement where;
    where.Level = Level->Level;
    where.Arena = Runtime->CurrentArena;
    where.Position = Vuzo->Position;
    where.Yaw = Vuzo->Yaw;
    return where;
}

bool LevelCommands::Teleport(const std::string& arena, std::optional<Engine::Vector3> position) {
    std::string name = arena;
    Engine::Vector3 to{};
    if (position) {
        if (name.empty()) {
            // With a position but no arena, the arena is the one whose collision tree holds the
            // position, else the current one.
            const Collision::Bsp* around = Collision->First(*position);
            name = around != nullptr ? around->Arena().Name : Runtime->CurrentArena;
        }
        if (!Level->IsReachable(name)) return false;
        // The arena must also be among the level's arenas; null entries are passed over.
        bool found = false;
        for (const auto& a : Level->Arenas)
            if (a && a->Name == name) found = true;
        if (!found) return false;
        to = *position;
    } else {
        // Without a position, a place to stand is looked up in the named arena. The yaw is kept
        // either way.
        const std::optional<Engine::Vector3> stop = Game::Level::ArenaStops::Find(*Level, *Collision, name);
        if (!stop) return false;
        to = *stop;
    }
    Runtime->TeleportVuzo(name, to, Vuzo->Yaw);
    return true;
}

bool LevelCommands::Give(const std::string& name) {
    // An empty result from Collect counts as not taken.
    return !Vuzo->Collect(name).empty();
}

std::int32_t LevelCommands::KillEnemies() {
    // The selection is taken first: a kill can change the object list.
    std::vector<Objects::QelObject*> enemies;
    for (Objects::QelObject* obj : Runtime->Objects) {
        // Only live objects in the current arena count. Type names are upper-cased before they are
        // matched against the enemy types.
        if (obj == nullptr || obj->Dead || obj->Health < 1 || obj->Arena != Runtime->CurrentArena) continue;
        if (Scripts::GameStats::EnemyTypes.contains(Engine::ToUpperAscii(obj->TypeName))) enemies.push_back(obj);
    }
    for (Objects::QelObject* obj : enemies) Runtime->Kill(*obj, 0);
    return static_cast<std::int32_t>(enemies.size());
}

std::optional<std::string> LevelCommands::Snapshot() {
    if (!Runtime->CanSnapshot()) return std::nullopt;
    return Runtime->Capture();
}

void LevelCommands::SetHealth(std::int32_t health) {
    Vuzo->Health = health;
}

bool LevelCommands::Save(const std::string& slot) {
    // The callback runs only when the level can be captured and one was given.
    return Runtime->CanSnapshot() && SaveSlot && SaveSlot(slot);
}

void LevelCommands::SetGod(bool on) {
    // The switches are stored as 1 and 0.
    Vuzo->God = on ? 1 : 0;
}

void LevelCommands::SetNoclip(bool on) {
    Vuzo->Noclip = on ? 1 : 0;
}

void LevelCommands::SetOneHit(bool on) {
    Runtime->OneHitKills = on ? 1 : 0;
}

void LevelCommands::SetDifficulty(Flow::Difficulty difficulty) {
    Vuzo->Inventory.Difficulty = difficulty;
}

} // namespace Qel::Game::Tools
