#pragma once
// What the enabled mods replaced in one level.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Format.h"

namespace Qel::Game::Mods {

struct ModReport {
    std::int32_t Mods = 0;           // enabled mods when the level was loaded
    std::vector<std::string> Images{}; // the game's images a mod image replaced, each once
    std::vector<std::string> Models{}; // the game's models a mod model replaced, each once

    // The report of a level without mods.
    static const ModReport& None() {
        static const ModReport none;
        return none;
    }

    // "mods 1: 2 images, 0 models".
    std::string Summary() const {
        return Engine::Cat("mods ", Mods, ": ", Images.size(), " images, ", Models.size(), " models");
    }

    // Summary, then "images: " and "models: " with the names joined by spaces when there are
    // any: what the console's "mods" prints.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines{Summary()};
        const auto joined = [](std::string lead, const std::vector<std::string>& names) {
            for (std::size_t i = 0; i < names.size(); ++i) lead += (i ? " " : "") + names[i];
            return lead;
        };
        if (!Images.empty()) lines.push_back(joined("images: ", Images));
        if (!Models.empty()) lines.push_back(joined("models: ", Models));
        return lines;
    }

    bool operator==(const ModReport&) const = default;
    std::string ToString() const {
        return Engine::Cat("ModReport { Mods = ", Mods, ", Images = ", Engine::ListText(Images),
                           ", Models = ", Engine::ListText(Models), ", Summary = ", Summary(), " }");
    }
};

} // namespace Qel::Game::Mods
