#pragma once
// The game's 2-D canvas images as sources to export or enlarge: a level's head-up display and
// overlays, and the pictures outside the levels (options background, loading pictures, the
// fall's head-up display, the menu fonts). The export arrives with its own work; until then
// both lists are empty.
#include <vector>

#include "formats/Bni.h"
#include "formats/QelData.h"
#include "game/tools/hd/HdSource.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Mods {

class CanvasExport {
public:
    // Whether Menus ends with the two menu fonts.
    enum class Fonts { Include = 0, Skip = 1 };

    // The level's canvas images, in the level's palette.
    static std::vector<HdTextures::HdSource> Level(Game::Level::LevelData& level, Formats::Bni& sprites) {
        (void)level;
        (void)sprites;
        return {};
    }
    // The canvas images outside the levels, all of level 0.
    static std::vector<HdTextures::HdSource> Menus(const Formats::QelData& data, Fonts fonts) {
        (void)data;
        (void)fonts;
        return {};
    }
};

} // namespace Qel::Game::Mods
