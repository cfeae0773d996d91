#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Mods {

std::optional<HdTextures::HdImage> ModImages::Find(Kind, std::string_view, const Formats::Texture&,
                                                   const Formats::Palette&) {
    // No mod is indexed here yet: the mods' indexes come with opening the mods of a level,
    // and without a mod there is no replacement.
    return std::nullopt;
}

} // namespace Qel::Game::Mods
