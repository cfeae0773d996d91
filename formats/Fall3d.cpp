/*
 * Unpacks haze layers and reads pickup name lists from named entries of an archive index, reading
 * straight from the index's shared bytes at each entry's offset.
 */
#include "formats/Fall3d.h"

#include <cstring>
#include <stdexcept>

#include "formats/Bin.h"
#include "formats/BinReader.h"

namespace Qel::Formats {
namespace {

// 180 rows of 600 bytes: 108000 bytes per layer.
constexpr std::int64_t HazeSize = std::int64_t{Fall3d::HazeRows} * Fall3d::HazeRowBytes;

// Copies 4 * words bytes from the reader to the layer at `at`, refusing a run past the layer.
void CopyWords(BinReader& reader, std::vector<std::uint8_t>& layer, std::int64_t at, std::uint32_t words) {
    const std::int64_t count = 4 * std::int64_t{words};
    if (at + count > HazeSize) {
        throw std::out_of_range(Engine::Cat("Haze row data at ", at, " runs past the layer."));
    }
    Bin::Check(reader.Data, reader.Position, count);
    // A count of zero words skips the copy and moves the reader by nothing.
    if (count > 0)
        std::memcpy(layer.data() + at, reader.Data.data() + reader.Position, static_cast<std::size_t>(count));
    reader.Skip(count);
}

} // namespace

std::vector<std::uint8_t> Fall3d::Haze(const std::string& name) const {
    const auto& entry = Index.Get(name);
    BinReader reader(*Index.Data);
    // The first 4 bytes of the entry are skipped before the first row.
    reader.Seek(std::int64_t{entry.Offset} + 4);
    // The layer starts zeroed, so gap bytes and anything after the second run stay 0.
    std::vector<std::uint8_t> layer(static_cast<std::size_t>(HazeSize));
    for (int row = 0; row < HazeRows; ++row) {
        const std::int64_t start = std::int64_t{row} * HazeRowBytes;
        const std::uint32_t n = reader.U32();
        CopyWords(reader, layer, start, n);
        const std::uint32_t gap = reader.U32();
        const std::uint32_t m = reader.U32();
        // The second run starts after the first run and the gap: row 2 with n 10 and gap 5 starts
        // at 1200 and places its second run at 1200 + 40 + 20 = 1260.
        CopyWords(reader, layer, start + 4 * std::int64_t{n} + 4 * std::int64_t{gap}, m);
    }
    return layer;
}

std::vector<std::string> Fall3d::Pickups(const std::string& name) const {
    std::vector<std::string> names;
    const auto* entry = Index.Entries.find(name);
    if (!entry) return names;
    const Bytes data(*Index.Data);
    const std::int64_t end = std::int64_t{entry->Offset} + entry->Size;
    // Only whole 12-byte names inside the entry are read: a 40-byte entry yields at most three, at
    // 0, 12 and 24.
    for (std::int64_t at = entry->Offset; at + PickupNameLength <= end; at += PickupNameLength) {
        if (Bin::U8(data, at) == 0) break;
        names.push_back(Bin::Ascii(data, at, PickupNameLength));
    }
    return names;
}

} // namespace Qel::Formats
