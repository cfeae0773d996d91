#pragma once
// The game's textures as HD sources: a level's textures (every material its arenas and level
// program use that a texture archive holds, under each arena's palette) and the player
// character's sprite frames, one source per content key; and one frame of a texture in colour.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/Bni.h"
#include "formats/Cmi.h"
#include "formats/Palette.h"
#include "formats/SpriteAnimation.h"
#include "formats/Texture.h"
#include "formats/TextureArchive.h"
#include "game/tools/hd/HdSource.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::HdTextures {

class TextureExport {
public:
    // A sprite animation of the level's own by name, or null.
    using AnimationLookup = std::function<std::shared_ptr<Formats::SpriteAnimation>(const std::string&)>;

    // The level's textures, Hard, in the order first met: per arena, the names of its world,
    // then of its models, then of the level program's models, found in the arena's archives
    // and keyed with the arena's palette. A texture two arenas show under different palettes
    // gives two sources.
    static std::vector<HdSource> Collect(Level::LevelData& level, Formats::Cmi& cmi);
    // The player character's frames in the level's palette, Soft: every animation he may
    // draw, his level-specific ones looked up in the level first, the others (and those the
    // level lacks) in the sprite archive; frames named "K_RUN_3".
    static std::vector<HdSource> Vuzo(Level::LevelData& level, Formats::Bni& sprites, const AnimationLookup& lookup);
    // The first archive's texture of that name, or null.
    static std::shared_ptr<const Formats::Texture> Find(const std::string& name,
                                                        const std::vector<const Formats::TextureArchive*>& archives);
    // Frame i in RGBA: index 0 transparent black, every other index its palette colour, opaque.
    static std::vector<std::uint8_t> Frame(const Formats::Texture& texture, const Formats::Palette& palette,
                                           std::int32_t frame);
};

} // namespace Qel::Game::HdTextures
