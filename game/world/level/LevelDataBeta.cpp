// A level of the beta demo, loaded through its converter into the same level data.
#include <iostream>

#include "formats/BetaDemo.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Level {

LevelData::LevelData(const Formats::BetaDemo& beta, std::int32_t level) : Level(level) {
    const int n = level - 960;
    Dti = beta.LoadDti(n);
    Mto = beta.LoadMto(n);
    Textures = beta.LoadTextures(n);

    for (const std::string& name : Mto.ArenaNames()) Arenas.push_back(Mto.GetArena(name));
    for (auto& corridor : beta.LoadCorridors(n)) Arenas.push_back(std::move(corridor));

    // The count of the worlds as stored: loading mended what would leave the arrays.
    for (const auto& arena : Arenas) {
        if (arena->StoredBadNodes == 0) continue;
        std::cout << "Warning: " << arena->Name << ": " << arena->StoredBadNodes
                  << " BSP nodes don't hold their triangles\n";
    }
}

} // namespace Qel::Game::Level
