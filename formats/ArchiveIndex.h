#pragma once
// The index of an archive of named entries: u32 count at byte 4, then (name, u32 offset)
// pairs with names of 8 or 12 bytes. Entries carry no length: each runs to the data of the
// entry that follows it by offset, the last one to the end of the file.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Format.h"
#include "engine/core/OrderedMap.h"
#include "formats/SharedBytes.h"

namespace Qel::Formats {

class ArchiveIndex {
public:
    struct Entry {
        std::int32_t Offset = 0; // absolute byte position in Data
        std::int32_t Size = 0;
        bool operator==(const Entry&) const = default;
        std::string ToString() const {
            return Engine::Cat("Entry { Offset = ", Offset, ", Size = ", Size, " }");
        }
    };

    // The whole file; replaced by a longer array when Add appends.
    SharedBytes Data = ShareBytes({});
    // Name (exact, case-sensitive) -> entry, in the order of the entries' offsets.
    Engine::OrderedMap<std::string, Entry> Entries;

    // Builds the index. Throws std::out_of_range when the table runs past the end of the
    // file or an entry's offset lies past its end.
    static ArchiveIndex Read(SharedBytes bytes, int nameLength);
    static ArchiveIndex Read(std::vector<std::uint8_t> bytes, int nameLength) {
        return Read(ShareBytes(std::move(bytes)), nameLength);
    }

    // The entry of that name; throws KeyNotFoundError naming it when absent.
    const Entry& Get(const std::string& name) const;
    // A copy of the entry's bytes; throws KeyNotFoundError when the name is absent.
    std::vector<std::uint8_t> GetBytes(const std::string& name) const;
    // Appends the bytes to Data and points the name's entry at them.
    void Add(const std::string& name, const std::vector<std::uint8_t>& bytes);
};

} // namespace Qel::Formats
