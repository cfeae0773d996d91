#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Mods {

std::shared_ptr<ModImages> ModImages::Open(const std::vector<std::shared_ptr<ModFiles>>&, std::optional<std::int32_t>) {
    // No mod file is indexed yet: a new set that replaces nothing.
    return std::make_shared<ModImages>();
}

void ModImages::DropDecoded() {}

void ModImages::Prefetch(const std::vector<std::pair<std::string, const Formats::Texture*>>&, const Formats::Palette&) {}

std::optional<HdTextures::HdImage> ModImages::Find(Kind, std::string_view, const Formats::Texture&,
                                                   const Formats::Palette&) {
    // No mod is indexed here yet: the mods' indexes come with opening the mods of a level,
    // and without a mod there is no replacement.
    return std::nullopt;
}

} // namespace Qel::Game::Mods
