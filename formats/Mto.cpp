/*
 * Keeps an arena file's bytes and its index, and turns index entries into parsed arenas on demand.
 * The constructor reads only the entry count at IndexStart and the 12-byte entries, an 8-byte name
 * then a u32 offset. GetArena parses an arena the first time its name is asked for and keeps it in
 * Arenas, which Add also fills directly.
 */
#include "formats/Mto.h"

#include "engine/core/Errors.h"
#include "formats/BinReader.h"

namespace Qel::Formats {

Mto::Mto(SharedBytes bytes) : Data(std::move(bytes)) {
    BinReader r(*Data);
    r.Seek(IndexStart);
    const std::uint32_t count = r.U32();
    Bin::Check(r.Data, r.Position, std::int64_t{12} * count);
    Index.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The name is read in its own statement because the order in which function arguments are
        // evaluated is unspecified; it must come before the offset.
        std::string name = r.Name(8);
        Index.emplace_back(std::move(name), r.U32());
    }
}

std::vector<std::string> Mto::ArenaNames() const {
    std::vector<std::string> names;
    names.reserve(Index.size());
    for (const auto& [name, offset] : Index) names.push_back(name);
    return names;
}

bool Mto::Has(const std::string& name) const {
    for (const auto& entry : Index) {
        if (entry.first == name) return true;
    }
    return false;
}

std::shared_ptr<Arena> Mto::GetArena(const std::string& name) {
    // The cache is checked first, so an arena from Add is returned without parsing and its index
    // offset of 0 is never used.
    if (auto* cached = Arenas.find(name)) return *cached;
    for (const auto& [entryName, offset] : Index) {
        if (entryName != name) continue;
        auto arena = std::make_shared<Arena>(Arena::Parse(name, Data, offset));
        Arenas.set(name, arena);
        return arena;
    }
    throw Engine::NoMatchError("The arena file has no arena named " + name + ".");
}

void Mto::Add(std::shared_ptr<Arena> arena) {
    std::string name = arena->Name;
    Index.emplace_back(name, 0);
    Arenas.set(name, std::move(arena));
}

} // namespace Qel::Formats
