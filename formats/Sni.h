#pragma once
// A sound table: u32 count at the table position, then 24-byte entries (12-byte name, u16
// flags, u16 volume, u32 offset counted from byte 4, u32 length). An entry whose data begins
// with "RIFF" is a WAV sound; others hold sprite animations or arena worlds.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Format.h"
#include "formats/SharedBytes.h"
#include "formats/SpriteAnimation.h"

namespace Qel::Formats {

class Sni {
public:
    static constexpr int EntrySize = 24;
    // Where the game's own files keep the table; at any other position names are upper-cased.
    static constexpr std::int32_t GameTablePosition = 20;
    static constexpr std::int32_t BetaTablePosition = 4;

    struct Entry {
        std::int32_t Offset = 0; // absolute
        std::int32_t Length = 0;
        std::int32_t Flags = 0;
        std::int32_t Volume = 0;
        bool operator==(const Entry&) const = default;
        std::string ToString() const {
            return Engine::Cat("Entry { Offset = ", Offset, ", Length = ", Length, ", Flags = ", Flags,
                               ", Volume = ", Volume, " }");
        }
    };

    SharedBytes Data;
    // (name, entry) in file order; a name may repeat.
    std::vector<std::pair<std::string, Entry>> Entries;

    // Reads the table. Throws std::out_of_range when the table runs past the end of the file
    // or an entry's offset lies past its end or its length is negative.
    Sni(SharedBytes bytes, std::int64_t tablePosition);
    Sni(std::vector<std::uint8_t> bytes, std::int64_t tablePosition)
        : Sni(ShareBytes(std::move(bytes)), tablePosition) {}

    // A beta demo sound table: the table at byte 4, names in upper case.
    static Sni ParseBeta(SharedBytes bytes) { return Sni(std::move(bytes), BetaTablePosition); }
    static Sni ParseBeta(std::vector<std::uint8_t> bytes) { return ParseBeta(ShareBytes(std::move(bytes))); }

    // Whether the entry's data begins with "RIFF"; false when fewer than 4 bytes are there.
    bool IsSound(const Entry& entry) const;
    // A copy of the entry's bytes. Throws std::out_of_range when they run past the file.
    std::vector<std::uint8_t> GetBytes(const Entry& entry) const;
    // A fresh sprite animation over the first entry of that name, or null when there is none
    // or it is a sound.
    std::shared_ptr<SpriteAnimation> GetAnimation(const std::string& name) const;
};

} // namespace Qel::Formats
