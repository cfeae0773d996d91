/*
 * Reads a level descriptor whose header holds, from byte 20, a table of u32 block positions that
 * Block turns into file offsets. Parse reads the palette from block 3, the start, sky and blend
 * settings from block 0, the panoramas from block 4 and the arena list from block 2, and each
 * arena points to its own record list. Data is set first, since Block, Panorama and ParseRecords
 * all read from it.
 */
#include "formats/Dti.h"

#include <limits>
#include <stdexcept>

#include "engine/core/AtomicFile.h"
#include "formats/BinReader.h"

namespace Qel::Formats {

Dti Dti::Load(const std::filesystem::path& path) {
    return Parse(Engine::ReadAllBytes(path));
}

std::int64_t Dti::Block(std::int32_t i) const {
    // Entry i of the table is the u32 at 20 + 4i, so block 2's position sits at byte 28.
    return Bin::FileOffset(Bin::U32(*Data, 20 + std::int64_t{4} * i));
}

Dti Dti::Parse(SharedBytes bytes) {
    Dti dti;
    dti.Data = std::move(bytes);
    const Bytes data(*dti.Data);

    // The 768 palette bytes start 4 bytes into block 3 and are checked against the end of the file
    // before the span is taken.
    const std::int64_t palette = dti.Block(3) + 4;
    Bin::Check(data, palette, 768);
    dti.Palette = Palette::FromRgb(data.subspan(static_cast<std::size_t>(palette), 768));

    BinReader r(data);
    r.Seek(dti.Block(0));
    dti.StartArena = r.U32();
    dti.StartPosition = r.Vec3();
    dti.StartAngle = r.F32();
    dti.TopColour = r.U32();
    dti.BottomColour = r.U32();
    dti.HorizonRow = r.U32();
    dti.SkyOffset = r.U32();
    dti.WrapWidth = r.U32();
    // Height and the mirror flag are only used to cut the panoramas below and are not stored.
    const std::uint32_t height = r.U32();
    const std::int32_t second = r.S32();
    r.Skip(4);
    for (int g = 0; g < GroupCount; ++g) {
        std::array<std::uint32_t, 4> colour{};
        for (auto& c : colour) c = r.U32();
        dti.Groups.push_back(colour);
    }

    const std::int64_t panorama = dti.Block(4);
    dti.Sky = dti.Panorama(panorama, height);
    // With second at 1 or more the mirror panorama directly follows the sky: for WrapWidth 252 and
    // height 100 the sky spans 256 * 100 bytes, so the mirror starts 25600 bytes later. Otherwise
    // MirrorSky shares the Sky object.
    dti.MirrorSky = second >= 1 ? dti.Panorama(panorama + std::int64_t{dti.Sky->Width} * height, height) : dti.Sky;

    r.Seek(dti.Block(2));
    const std::uint32_t count = r.U32();
    // Each arena entry is 16 bytes (8-byte name, u32 record position, float pitch), so the whole
    // list is checked up front.
    Bin::Check(data, r.Position, std::int64_t{16} * count);
    dti.Arenas.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ArenaEntry entry;
        entry.Name = r.Name(8);
        const std::int64_t records = Bin::FileOffset(r.U32());
        entry.Pitch = r.F32();
        // ParseRecords uses its own reader, so r stays at the next arena entry.
        entry.Records = dti.ParseRecords(records);
        dti.Arenas.push_back(std::move(entry));
    }
    return dti;
}

std::shared_ptr<Texture> Dti::Panorama(std::int64_t position, std::uint32_t height) const {
    const std::int64_t width = std::int64_t{WrapWidth} + 4;
    // WrapWidth is widened before 4 is added so it cannot wrap, and both sides must fit the
    // Texture's 32-bit fields.
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("The panorama is larger than the level descriptor.");
    }
    const Bytes data(*Data);
    // Width and height each fit 31 bits, so their product fits 64.
    Bin::Check(data, position, width * height);
    auto sky = std::make_shared<Texture>();
    sky->Name = "SKY";
    sky->Width = static_cast<std::int32_t>(width);
    sky->Height = static_cast<std::int32_t>(height);
    auto first = data.begin() + position;
    sky->Pixels.assign(first, first + width * height);
    return sky;
}

std::vector<Dti::Record> Dti::ParseRecords(std::int64_t position) const {
    BinReader r(*Data);
    r.Seek(position);
    const std::uint32_t count = r.U32();
    Bin::Check(r.Data, r.Position, std::int64_t{RecordSize} * count);
    std::vector<Record> records;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Record record;
        record.Type = r.U32();
        record.Id = r.S32();
        record.Angle = r.F32();
        record.Position = r.Vec3();
        // Ascii reads the 12 bytes without moving the reader, so the next Vec3 reads the same
        // bytes again as BoxEnd.
        record.Name = Bin::Ascii(r.Data, r.Position, 12);
        record.BoxEnd = r.Vec3();
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace Qel::Formats
