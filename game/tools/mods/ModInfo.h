#pragma once
// One mod's "mod.txt" record.
#include <cstdint>
#include <string>

#include "engine/core/Format.h"

namespace Qel::Game::Mods {

struct ModInfo {
    std::string Folder; // the mod's folder name (a zip file's name without extension)
    std::string Name;
    std::string Author;
    std::string Version;
    std::string Description;
    std::int32_t Priority = 0;

    bool operator==(const ModInfo&) const = default;
    std::string ToString() const {
        return Engine::Cat("ModInfo { Folder = ", Folder, ", Name = ", Name, ", Author = ", Author,
                           ", Version = ", Version, ", Description = ", Description, ", Priority = ", Priority,
                           " }");
    }
};

} // namespace Qel::Game::Mods
