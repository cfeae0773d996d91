#include "formats/Cmi.h"

#include <limits>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/BinReader.h"

namespace Qel::Formats {
namespace {

// A stored offset: 0 stays 0, any other value + 4. An offset past the 32-bit range can only
// point outside the file.
std::int32_t Offset(std::uint32_t stored) {
    if (stored == 0) return 0;
    const std::int64_t at = Bin::FileOffset(stored);
    if (at > std::numeric_limits<std::int32_t>::max()) throw std::out_of_range("Level program offset outside the file.");
    return static_cast<std::int32_t>(at);
}

// u32 count, then entries of u8 name length, the name, u32 offset. Every entry takes at
// least 5 bytes, so a count the file cannot hold fails before anything is kept for it.
void ReadTable(BinReader& r, Cmi::Table& table, std::vector<std::int32_t>* entryPoints) {
    const std::uint32_t count = r.U32();
    Bin::Check(r.Data, r.Position, std::int64_t{5} * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t length = r.U8();
        std::string name = r.Name(length);
        const std::int32_t offset = Offset(r.U32());
        table.set(name, offset);
        if (entryPoints && offset != 0) entryPoints->push_back(offset);
    }
}

} // namespace

Cmi::Cmi(SharedBytes bytes, std::int32_t mode) : Data(std::move(bytes)), Beta(mode == BetaMode) {
    if (Beta) throw Engine::InvalidOperationError("The beta demo's level program layout is not supported.");
    ReadGameTables();
}

void Cmi::ReadGameTables() {
    BinReader r(*Data);
    r.Seek(TablesStart);
    ReadTable(r, FirstEntries, &EntryPoints);
    ReadTable(r, ModelOffsets, nullptr);
    ReadTable(r, SecondEntries, &EntryPoints);
    ReadTable(r, ArenaScripts, nullptr);

    // Each arena's record: a name (not used), the music text, the code offset. An entry
    // with offset 0 has no record and keeps 0.
    for (auto& [name, offset] : ArenaScripts) {
        if (offset == 0) continue;
        r.Seek(offset);
        r.Skip(r.U8());
        const std::uint8_t length = r.U8();
        ArenaMusic.set(name, r.Name(length));
        offset = Offset(r.U32());
        if (offset != 0) EntryPoints.push_back(offset);
    }
}

std::shared_ptr<const Model> Cmi::GetModel(const std::string& name) {
    if (auto* cached = Models.find(name)) return *cached;
    const std::int32_t* offset = ModelOffsets.find(name);
    if (!offset || *offset == 0) return nullptr;
    auto model = std::make_shared<const Model>(Model::Parse(name, *Data, *offset));
    Models.set(name, model);
    return model;
}

} // namespace Qel::Formats
