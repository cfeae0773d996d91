#pragma once
// The level side of the console commands, built by the level play screen for every level:
// where the player character is, teleports, pickups, killing the arena's enemies, the level
// snapshot and saves, and the player switches set at once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/flow/Difficulty.h"
#include "game/tools/Placement.h"
#include "game/tools/mods/ModReport.h"

namespace Qel::Game::Player {
class Vuzo;
}
namespace Qel::Game::Scripts {
class ScriptRuntime;
}
namespace Qel::Game::Level {
class LevelData;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Tools {

// The level as the console commands see it.
class ILevelTarget {
public:
    virtual ~ILevelTarget() = default;

    virtual Placement Where() const = 0;
    // To the position in the arena (the arena found from the position when empty), or to a
    // place to stand in the arena when no position is given; false when that is not possible.
    virtual bool Teleport(const std::string& arena, std::optional<Engine::Vector3> position) = 0;
    // Whether the player character took the pickup of that name.
    virtual bool Give(const std::string& name) = 0;
    // Kills the live enemies of the current arena; how many.
    virtual std::int32_t KillEnemies() = 0;
    // The level snapshot text; none while the level cannot be captured.
    virtual std::optional<std::string> Snapshot() = 0;

    // The player character's health.
    virtual void SetHealth(std::int32_t health) = 0;
    // Writes a mid-level save under the name when the level can be captured; whether written.
    virtual bool Save(const std::string& slot) = 0;
    // The developer switches and the difficulty, applied to this level at once.
    virtual void SetGod(bool on) = 0;
    virtual void SetNoclip(bool on) = 0;
    virtual void SetOneHit(bool on) = 0;
    virtual void SetDifficulty(Flow::Difficulty difficulty) = 0;
    // What the enabled mods replaced in this level.
    virtual std::vector<std::string> ModLines() const = 0;
};

class LevelCommands final : public ILevelTarget {
public:
    // Writes a mid-level saved game under the given name; true when written.
    using SaveCallback = std::function<bool(const std::string&)>;

    LevelCommands(const Game::Level::LevelData& level, Game::Player::Vuzo& vuzo, Game::Scripts::ScriptRuntime& runtime,
                  Game::Collision::ArenaSpace& collision, SaveCallback saveSlot, Game::Mods::ModReport mods)
        : Level(&level), Vuzo(&vuzo), Runtime(&runtime), Collision(&collision), SaveSlot(std::move(saveSlot)),
          Mods(std::move(mods)) {}

    Placement Where() const override;
    bool Teleport(const std::string& arena, std::optional<Engine::Vector3> position) override;
    bool Give(const std::string& name) override;
    std::int32_t KillEnemies() override;
    std::optional<std::string> Snapshot() override;
    void SetHealth(std::int32_t health) override;
    bool Save(const std::string& slot) override;
    void SetGod(bool on) override;
    void SetNoclip(bool on) override;
    void SetOneHit(bool on) override;
    void SetDifficulty(Flow::Difficulty difficulty) override;
    std::vector<std::string> ModLines() const override { return Mods.Lines(); }

    const Game::Level::LevelData* Level;
    Game::Player::Vuzo* Vuzo;
    Game::Scripts::ScriptRuntime* Runtime;
    Game::Collision::ArenaSpace* Collision;
    SaveCallback SaveSlot;
    Game::Mods::ModReport Mods;
};

} // namespace Qel::Game::Tools
