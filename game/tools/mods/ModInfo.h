#pragma once
// One mod's "mod.txt" record: "key=value" lines (keys ignoring case, the later line winning),
// "#" comments, anything else ignored. Without the file a mod takes its folder name as name
// and priority 0.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Format.h"

namespace Qel::Game::Mods {

class ModFiles;

struct ModInfo {
    std::string Folder; // the mod's folder name (a zip file's name without extension)
    std::string Name;
    std::string Author;
    std::string Version;
    std::string Description;
    std::int32_t Priority = 0;

    // The mod's "mod.txt" at its root, or the defaults when it has none; a file that cannot be
    // read prints "Mod " + folder name + ": " + the reason and gives the defaults.
    static ModInfo Load(ModFiles& files);
    // The file's bytes as UTF-8 text: a UTF-8, UTF-16 or UTF-32 byte-order mark is taken off
    // and selects the encoding (UTF-8 without one); malformed bytes become U+FFFD.
    static std::string Text(std::span<const std::uint8_t> bytes);
    // The record the text describes, for the mod of that folder name.
    static ModInfo Parse(std::string_view folder, std::string_view text);
    // The five lines "name=", "author=", "version=", "description=", "priority=", each ended
    // by "\n"; Folder is not written.
    std::string Format() const;

    bool operator==(const ModInfo&) const = default;
    std::string ToString() const {
        return Engine::Cat("ModInfo { Folder = ", Folder, ", Name = ", Name, ", Author = ", Author,
                           ", Version = ", Version, ", Description = ", Description, ", Priority = ", Priority,
                           " }");
    }
};

} // namespace Qel::Game::Mods
