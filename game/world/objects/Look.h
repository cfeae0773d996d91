#pragma once
// How an object or effect is drawn in its arena: the arena's palette and the texture tables
// searched for its textures, front to back. Compared field by field, the palette by identity.
#include <string>
#include <vector>

#include "engine/core/Format.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"

namespace Qel::Game::Objects {

struct Look {
    const Formats::Palette* Palette = nullptr;
    std::vector<const Formats::TextureArchive*> Archives;

    bool operator==(const Look&) const = default;
    std::string ToString() const {
        return Engine::Cat("Look { Palette = ", Palette != nullptr ? "Palette" : "", ", Archives = ",
                           Archives.size(), " }");
    }
};

} // namespace Qel::Game::Objects
