#pragma once
// The enhanced look's light of one loaded level: every arena's Lighting, computed once at load
// across worker threads, and each frame the point lights and the Lighting of the player's arena.
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/render/Lighting.h"
#include "engine/render/PointLights.h"
#include "game/world/level/LightSources.h"

namespace Qel::Game::Level {

class LevelData;

class LevelLight {
public:
    std::unordered_map<std::string, Engine::Render::Lighting> ByArena;

    explicit LevelLight(std::unordered_map<std::string, Engine::Render::Lighting> byArena)
        : ByArena(std::move(byArena)) {}

    // Arena name -> its Lighting, for every arena of the level (a later arena of the same name
    // replaces an earlier one). The arenas are lit in a parallel loop that joins before this
    // returns; each iteration only reads the level.
    static std::unordered_map<std::string, Engine::Render::Lighting> Light(const LevelData& level);

    // Gathers the frame's point lights into lights and, when the current arena is in the
    // table, sets lighting to its Lighting; otherwise lighting keeps what it had.
    void Update(Engine::Render::PointLights& lights, std::optional<Engine::Render::Lighting>& lighting,
                const std::string& currentArena, const LightSources::Scene& scene) const;
};

} // namespace Qel::Game::Level
