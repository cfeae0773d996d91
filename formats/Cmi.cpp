#include "formats/Cmi.h"

#include <bit>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "formats/BinReader.h"
#include "formats/scripts/ScriptDecoder.h"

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
void ReadTable(BinReader& r, Cmi::Table& table, std::vector<std::int32_t>* entryPoints, bool upperCase = false) {
    const std::uint32_t count = r.U32();
    Bin::Check(r.Data, r.Position, std::int64_t{5} * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t length = r.U8();
        std::string name = r.Name(length);
        if (upperCase) name = Engine::ToUpperAscii(name);
        const std::int32_t offset = Offset(r.U32());
        table.set(name, offset);
        if (entryPoints && offset != 0) entryPoints->push_back(offset);
    }
}

// A u8 length and that many bytes of text, upper-cased; the whole text must be there.
std::string UpperText(BinReader& r) {
    const std::uint8_t length = r.U8();
    Bin::Check(r.Data, r.Position, length);
    return Engine::ToUpperAscii(r.Name(length));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void PutVector(std::vector<std::uint8_t>& out, const Engine::Vector3& v) {
    for (float f : {v.X, v.Y, v.Z}) PutU32(out, std::bit_cast<std::uint32_t>(f));
}

} // namespace

Cmi::Cmi(SharedBytes bytes, std::int32_t mode) : Data(std::move(bytes)), Beta(mode == BetaMode) {
    if (Beta) ParseBeta();
    else ReadGameTables();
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

void Cmi::ParseBeta() {
    BinReader r(*Data);
    r.Seek(BetaTablesStart);
    ReadTable(r, FirstEntries, &EntryPoints, true);
    ReadTable(r, ModelOffsets, nullptr, true);
    ReadTable(r, SecondEntries, &EntryPoints, true);
    ReadTable(r, ArenaScripts, nullptr, true);

    // Each arena's record holds its music and its ambience, and no code. An entry with offset
    // 0 has no record: the arena gets neither.
    for (auto& [name, offset] : ArenaScripts) {
        if (offset == 0) continue;
        r.Seek(offset);
        std::string music = UpperText(r);
        std::string ambience = UpperText(r);
        ArenaMusic.set(name, std::move(music));
        ArenaAmbience.set(name, std::move(ambience));
        offset = 0;
    }
    ConvertPaths();
}

void Cmi::ConvertPaths() {
    const std::vector<int> paths = ScriptDecoder::BetaPaths(*this);
    if (paths.empty()) return;
    std::vector<std::uint8_t> extended(*Data);
    for (int path : paths) {
        std::vector<std::uint8_t> spline = SplineOf(*Data, path);
        if (extended.size() + spline.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::out_of_range("The converted paths do not fit the level program.");
        }
        PathMap[path] = static_cast<int>(extended.size());
        extended.insert(extended.end(), spline.begin(), spline.end());
    }
    Data = ShareBytes(std::move(extended));
}

std::vector<std::uint8_t> Cmi::SplineOf(Bytes bytes, std::int64_t offset) {
    BinReader r(bytes);
    r.Seek(offset);
    const std::uint32_t count = r.U32();
    Bin::Check(bytes, r.Position, std::int64_t{12} * count);
    std::vector<Engine::Vector3> points;
    points.reserve(std::size_t{count} + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Engine::Vector3 v = r.Vec3();
        points.push_back(i == 0 ? v : points.back() + v);
    }
    if (points.empty()) points.emplace_back();
    points.push_back(points.front());

    const std::size_t c = points.size();
    std::vector<std::uint8_t> out;
    out.reserve(c * 40 + 4);
    PutU32(out, static_cast<std::uint32_t>(c));
    for (std::size_t j = 0; j < c; ++j) {
        PutU32(out, static_cast<std::uint32_t>(j));
        PutVector(out, points[j]);
        PutVector(out, points[j] - points[j == 0 ? 0 : j - 1]);
        PutVector(out, points[j + 1 < c ? j + 1 : c - 1] - points[j]);
    }
    return out;
}

std::shared_ptr<const ModelAnimation> Cmi::GetBetaAnimation(std::int32_t offset) {
    if (auto* cached = BetaAnimations.find(offset)) return *cached;
    char hex[16];
    auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(offset), 16);
    std::string name = "@" + std::string(hex, end);
    auto animation = std::make_shared<const ModelAnimation>(ModelAnimation::ParseBeta(std::move(name), Data, offset));
    BetaAnimations.set(offset, animation);
    return animation;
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
