/*
 * Reads a sound table into name and entry pairs in the constructor, then serves each entry from
 * the shared file bytes. IsSound looks for the RIFF tag, GetBytes copies an entry's data out, and
 * GetAnimation hands the same shared bytes to a SpriteAnimation, which keeps them alive on its
 * own.
 */
#include "formats/Sni.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/core/Text.h"
#include "formats/Bin.h"

namespace Qel::Formats {

// A null pointer becomes an empty buffer, so *Data can always be dereferenced here and in every
// later method.
Sni::Sni(SharedBytes bytes, std::int64_t tablePosition) : Data(bytes ? std::move(bytes) : ShareBytes({})) {
    const Bytes data(*Data);
    const auto size = static_cast<std::int64_t>(data.size());
    const std::uint32_t count = Bin::U32(data, tablePosition);
    // The whole table is checked in 64 bits before the reserve below, so a huge count cannot
    // trigger a huge allocation.
    Bin::Check(data, tablePosition + 4, std::int64_t{EntrySize} * count);
    const bool upper = tablePosition != GameTablePosition;
    Entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t at = tablePosition + 4 + std::int64_t{EntrySize} * i;
        std::string name = Bin::Ascii(data, at, 12);
        if (upper) name = Engine::ToUpperAscii(name);
        // Bin::FileOffset turns the stored u32 into the absolute position Entry keeps. An offset
        // equal to the file size passes this check; GetBytes checks the length later.
        const std::int64_t offset = Bin::FileOffset(Bin::U32(data, at + 16));
        const std::uint32_t length = Bin::U32(data, at + 20);
        if (offset > size) {
            throw std::out_of_range(Engine::Cat("Sound entry \"", name, "\" at ", offset,
                                                " lies past the end of the file (", size, " bytes)."));
        }
        // A length above 2^31 - 1 would turn negative in the int32 field, hence the message.
        if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::out_of_range(Engine::Cat("Sound entry \"", name, "\" has a negative length."));
        }
        Entry e;
        e.Offset = static_cast<std::int32_t>(offset);
        e.Length = static_cast<std::int32_t>(length);
        e.Flags = Bin::U16(data, at + 12);
        e.Volume = Bin::U16(data, at + 14);
        Entries.emplace_back(std::move(name), e);
    }
}

bool Sni::IsSound(const Entry& entry) const {
    const Bytes data(*Data);
    // The sum is taken in 64 bits, so Offset + 4 cannot overflow near the int32 maximum.
    if (entry.Offset < 0 || std::int64_t{entry.Offset} + 4 > static_cast<std::int64_t>(data.size()))
        return false;
    return std::memcmp(data.data() + entry.Offset, "RIFF", 4) == 0;
}

std::vector<std::uint8_t> Sni::GetBytes(const Entry& entry) const {
    const Bytes data(*Data);
    // The bounds are checked before the iterator arithmetic, so no iterator is ever formed past
    // the end.
    Bin::Check(data, entry.Offset, entry.Length);
    auto first = data.begin() + entry.Offset;
    return std::vector<std::uint8_t>(first, first + entry.Length);
}

std::shared_ptr<SpriteAnimation> Sni::GetAnimation(const std::string& name) const {
    for (const auto& [entryName, entry] : Entries) {
        // Only the first entry of a name is reachable here; a later duplicate is never returned.
        if (entryName != name) continue;
        if (IsSound(entry)) return nullptr;
        // The animation shares Data rather than copying it. Its frame count is read 4 bytes into
        // the entry.
        return std::make_shared<SpriteAnimation>(name, Data, std::int64_t{entry.Offset} + 4);
    }
    return nullptr;
}

} // namespace Qel::Formats
