#pragma once
// "manifest.txt" of the HD texture mod: which saved image was made from which game image, so
// that a later run makes only what is missing. Header lines "format=", "model=", "scale=",
// then one line per entry sorted by File: Key Level Name Width Height Frames File, single
// spaces between. Lines end with "\n"; reading takes "\r\n" too.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Format.h"
#include "engine/core/OrderedMap.h"

namespace Qel::Game::HdTextures {

class HdManifest {
public:
    struct Entry {
        std::string Key;        // the content key of the game's image
        std::int32_t Level = 0; // 0 for menu images
        std::string Name;       // the game's image
        std::int32_t Width = 0; // of one frame of the game's image
        std::int32_t Height = 0;
        std::int32_t Frames = 0;
        std::string File; // the saved image, relative to the mod folder, "/" separated

        bool operator==(const Entry&) const = default;
        std::string ToString() const {
            return Engine::Cat("Entry { Key = ", Key, ", Level = ", Level, ", Name = ", Name, ", Width = ", Width,
                               ", Height = ", Height, ", Frames = ", Frames, ", File = ", File, " }");
        }
    };

    std::string Model;      // the upscaler model the images were made with
    std::int32_t Scale = 0; // 2 or 4
    std::int32_t Format = 1;
    Engine::OrderedMap<std::string, Entry> Entries; // by Key, exactly

    // The manifest of the folder; none when there is no "manifest.txt" or it has no readable
    // "format" or "scale". Entries whose key is not 16 lower-case hexadecimal digits or whose
    // file is not a plain relative path inside the folder are dropped. A file that cannot be
    // read throws IoError.
    static std::optional<HdManifest> Load(const std::filesystem::path& folder);
    // One entry line; none when it has not exactly 7 fields, holds "=", or a number does not
    // read or is negative.
    static std::optional<Entry> Parse(std::string_view line);
    // Writes "manifest.txt" through "manifest.txt.tmp" and a rename; file errors propagate and
    // leave the previous manifest as it was.
    void Save(const std::filesystem::path& folder) const;

    bool operator==(const HdManifest& o) const {
        return Model == o.Model && Scale == o.Scale && Format == o.Format && Entries.size() == o.Entries.size() &&
               std::equal(Entries.begin(), Entries.end(), o.Entries.begin());
    }
};

} // namespace Qel::Game::HdTextures
