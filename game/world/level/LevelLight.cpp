/*
 * Works out every arena's Lighting across worker threads at load time, then, each frame, gathers
 * the point lights and hands over the Lighting of the current arena.
 */
#include "game/world/level/LevelLight.h"

#include <tbb/parallel_for.h>

#include <vector>

#include "game/world/level/LevelData.h"
#include "game/world/level/SkyLight.h"

namespace Qel::Game::Level {

std::unordered_map<std::string, Engine::Render::Lighting> LevelLight::Light(const LevelData& level) {
    // Each worker writes only its own slot, so the loop needs no lock. The names are merged on one
    // thread afterwards.
    std::vector<Engine::Render::Lighting> slots(level.Arenas.size());
    tbb::parallel_for(std::size_t{0}, slots.size(),
                      [&](std::size_t i) { slots[i] = EnhancedLook::Lighting(level.Dti, *level.Arenas[i]); });
    std::unordered_map<std::string, Engine::Render::Lighting> byArena;
    // A later arena with the same name overwrites an earlier one's entry.
    for (std::size_t i = 0; i < slots.size(); ++i) byArena[level.Arenas[i]->Name] = slots[i];
    return byArena;
}

void LevelLight::Update(Engine::Render::PointLights& lights, std::optional<Engine::Render::Lighting>& lighting,
                        const std::string& currentArena, const LightSources::Scene& scene) const {
    LightSources::Gather(lights, scene);
    // An arena missing from the table leaves the caller's lighting unchanged, which may still be
    // empty.
    if (const auto found = ByArena.find(currentArena); found != ByArena.end()) lighting = found->second;
}

} // namespace Qel::Game::Level
