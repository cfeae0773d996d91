#pragma once
// The replacement images that the enabled mods give one level: for one of the game's
// textures or 2-D images, the mod's pixels or none.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/tools/hd/HdImage.h"

namespace Qel::Formats {
class Texture;
class Palette;
} // namespace Qel::Formats

namespace Qel::Game::Mods {

class ModFiles;

class ModImages {
public:
    enum class Kind : std::int32_t {
        Textures = 0, // the mods' folder "textures"
        Images = 1,   // the mods' folder "images"
    };

    // Find and Prefetch are virtual so that a stand-in can answer for the mods.
    virtual ~ModImages() = default;

    // A new set of the mod images of the enabled mods (highest priority first) for a level, or
    // for the menus without one; it finds nothing while no mod file is indexed.
    static std::shared_ptr<ModImages> Open(const std::vector<std::shared_ptr<ModFiles>>& files,
                                           std::optional<std::int32_t> level);

    // Decodes ahead of use the replacements that these (name, texture) pairs would use.
    virtual void Prefetch(const std::vector<std::pair<std::string, const Formats::Texture*>>& frames,
                          const Formats::Palette& palette);

    // The replacement of the named image of the game (a texture under that palette), from the
    // first enabled mod that has one; none when no mod has one. A name that found one is
    // recorded in Used.
    virtual std::optional<HdTextures::HdImage> Find(Kind kind, std::string_view name,
                                                    const Formats::Texture& texture, const Formats::Palette& palette);

    // Drops the images decoded while the level loaded; later finds decode again when needed.
    virtual void DropDecoded();

    // The names Find found a replacement for, each once, in order of first success.
    const std::vector<std::string>& Used() const { return used_; }

private:
    std::vector<std::string> used_;
};

} // namespace Qel::Game::Mods
