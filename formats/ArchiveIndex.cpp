/*
 * Builds a name-to-entry index over a whole archive image, giving each entry a size from the gap
 * to the next offset. Entries hold absolute offsets into Data; GetBytes copies out of Data, and
 * Add replaces Data with a longer copy, so earlier offsets still hold.
 */
#include "formats/ArchiveIndex.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/Bin.h"

namespace Qel::Formats {
namespace {

struct Pair {
    std::string Name;
    std::int64_t Offset;
};

} // namespace

ArchiveIndex ArchiveIndex::Read(SharedBytes bytes, int nameLength) {
    // A null pointer is read as an empty file.
    if (!bytes) bytes = ShareBytes({});
    const Bytes data(*bytes);
    const auto size = static_cast<std::int64_t>(data.size());
    // Entry stores offset and size as int32, so larger files are refused up front.
    if (size > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("Archive is larger than 32-bit offsets can address.");
    }
    // Each pair is a name plus a u32 offset, starting at byte 8: with 12-byte names, pair i sits
    // at 8 + 16 x i.
    const std::int64_t stride = nameLength + 4;
    const std::uint32_t count = Bin::U32(data, 4);
    Bin::Check(data, 8, stride * count);

    std::vector<Pair> pairs;
    pairs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t at = 8 + stride * i;
        Pair p{Bin::Ascii(data, at, nameLength), Bin::FileOffset(Bin::U32(data, at + nameLength))};
        if (p.Offset > size) {
            throw std::out_of_range(Engine::Cat("Archive entry \"", p.Name, "\" at ", p.Offset,
                                                " lies past the end of the file (", size, " bytes)."));
        }
        pairs.push_back(std::move(p));
    }
    // Sorting by offset gives each entry its end, and ties break by name so the order is fixed.
    // Offsets 100, 100 and 300 in a 500-byte file give sizes 0, 200 and 200.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Name < b.Name;
    });

    ArchiveIndex index;
    index.Data = std::move(bytes);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::int64_t end = i + 1 < pairs.size() ? pairs[i + 1].Offset : size;
        // Both casts fit: every offset and end is at most size, already limited to the int32
        // range.
        index.Entries.set(pairs[i].Name, Entry{static_cast<std::int32_t>(pairs[i].Offset),
                                               static_cast<std::int32_t>(end - pairs[i].Offset)});
    }
    return index;
}

const ArchiveIndex::Entry& ArchiveIndex::Get(const std::string& name) const {
    if (const Entry* e = Entries.find(name)) return *e;
    throw Engine::KeyNotFoundError(
        Engine::Cat("The given key '", name, "' was not present in the dictionary."));
}

std::vector<std::uint8_t> ArchiveIndex::GetBytes(const std::string& name) const {
    const Entry& e = Get(name);
    const Bytes data(*Data);
    Bin::Check(data, e.Offset, e.Size);
    auto first = data.begin() + e.Offset;
    return std::vector<std::uint8_t>(first, first + e.Size);
}

// The old array is copied into a new one and the pointer swapped rather than grown in place; the
// new entry starts at the old size.
void ArchiveIndex::Add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::size_t oldSize = Data->size();
    if (oldSize + bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::out_of_range("Archive would grow past 32-bit offsets.");
    }
    std::vector<std::uint8_t> grown;
    grown.reserve(oldSize + bytes.size());
    grown.insert(grown.end(), Data->begin(), Data->end());
    grown.insert(grown.end(), bytes.begin(), bytes.end());
    Data = ShareBytes(std::move(grown));
    Entries.set(name, Entry{static_cast<std::int32_t>(oldSize), static_cast<std::int32_t>(bytes.size())});
}

} // namespace Qel::Formats
