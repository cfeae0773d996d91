#pragma once
// The game's 2-D canvas images as sources to export or enlarge: a level's head-up display and
// overlays, and the pictures outside the levels (options background, loading pictures, the
// fall's head-up display, the menu fonts). Every source is Soft, of kind Images, keyed by its
// texture and palette.
#include <cstdint>
#include <vector>

#include "formats/Bin.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "game/tools/hd/HdSource.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Mods {

class CanvasExport {
public:
    // Whether Menus ends with the two menu fonts.
    enum class Fonts { Include = 0, Skip = 1 };

    // The level's canvas images in the level's palette, with the level's number: the head-up
    // display's, then the sniper overlay's, then the bomber overlay's.
    static std::vector<HdTextures::HdSource> Level(Game::Level::LevelData& level, Formats::Bni& sprites);
    // The canvas images outside the levels, all of level 0, in this order: the options
    // background "QELOPT" of "MISC/OPTIONS.BNI" (when the archive has it); the loading picture
    // "LOAD_n" of each campaign level whose "MISC/LOAD_n.LBB" is longer than its palette; the
    // head-up display's images of "FALL3D/FALL3D.BNI" once under each palette "FALLP1" to
    // "FALLP5"; unless Skip, the atlases "FONTBIG" and "FONTSML" of "MISC/QELFONT.FTI" under its
    // system palette. A missing or unreadable file (other than a loading picture) fails with
    // its reader's error.
    static std::vector<HdTextures::HdSource> Menus(const Formats::QelData& data, Fonts fonts);
    // The palette of the 256 RGB triples at the offset; std::out_of_range when fewer than 768
    // bytes lie there.
    static Formats::Palette PaletteAt(Formats::Bytes bytes, std::int64_t offset);
};

} // namespace Qel::Game::Mods
