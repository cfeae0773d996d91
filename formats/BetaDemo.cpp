/*
 * Turns the beta demo's folder into the game's in-memory types. Find builds every candidate folder
 * with Candidates and keeps the first one IsBetaFolder accepts; that folder becomes Root, and Read
 * resolves each relative path below it case-insensitively, with Text turning the bytes into ASCII.
 * The level loads build file paths from LevelDir and the demo's level number. They pass texts to
 * the static parsers, which go through Lines for tokens and Number, Integer and Unsigned for
 * values, and pass binary files to the Arena, TextureArchive, Sni and Cmi readers. LoadMto and
 * LoadCorridors both get their worlds from LoadWorld and split the arena list with IsCorridor;
 * Root is the only state kept between calls.
 */
#include "formats/BetaDemo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/FileErrors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/Environment.h"
#include "formats/BinReader.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/LocalPaths.h"
#include "formats/Texture.h"

namespace Qel::Formats {
namespace {

namespace fs = std::filesystem;

using Line = std::vector<std::string>;

std::string Decimal(int n) {
    return std::to_string(n);
}

// The file name without its folders and extension: "TRAVERSE/SPRITES/K_RUN.ABB" -> "K_RUN".
std::string Stem(std::string_view file) {
    // The dot is searched only after the last slash, so a dot in a folder name is never taken for
    // the extension: "A.B/C" gives "C".
    const std::size_t slash = file.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Arena names become parts of file paths: one that could leave the arenas' folder is refused.
void CheckArenaName(const std::string& name) {
    // Any "..", even inside a name such as "A..B", is refused, and so are both separators, so a
    // name can only ever be one file inside the folder it is joined to.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        throw Engine::FormatError(Engine::Cat("The beta arena name \"", name, "\" is not a plain file name."));
    }
}

// ParseSettings calls this only for its check, so that the lines it then indexes directly are
// known to exist.
const Line& LineAt(const std::vector<Line>& lines, std::size_t i, std::string_view file) {
    if (i >= lines.size()) {
        throw std::out_of_range(Engine::Cat("The beta ", file, " text has ", lines.size(), " lines; line ", i,
                                            " is needed."));
    }
    return lines[i];
}

void NeedTokens(const Line& line, std::size_t count, std::string_view file, std::size_t lineIndex) {
    if (line.size() < count) {
        throw std::out_of_range(Engine::Cat("The beta ", file, " text's line ", lineIndex, " has ", line.size(),
                                            " tokens; ", count, " are needed."));
    }
}

// A linear search of SkyPalettes that writes `from` only on a match: for level 3 it sets from = 1
// and returns true, and for level 1 it leaves from untouched.
bool HasSkyPalette(int n, int& from) {
    for (const auto& [level, source] : BetaDemo::SkyPalettes) {
        if (level == n) {
            from = source;
            return true;
        }
    }
    return false;
}

} // namespace

// The environment and the program folder are asked anew on each call; nothing is cached.
BetaDemo::Surroundings BetaDemo::Surroundings::Current() {
    return {Engine::Platform::EnvironmentVariable("QEL_BETA_DIR"), Engine::Platform::ProgramFolder()};
}

std::optional<BetaDemo> BetaDemo::Find(const QelData* data) {
    return Find(data, Surroundings::Current());
}

std::optional<BetaDemo> BetaDemo::Find(const QelData* data, const Surroundings& surroundings) {
    // The whole list is built before any folder is tested, and the winning string is moved into
    // Root unchanged, so Root keeps the candidate exactly as it was built.
    for (auto& candidate : Candidates(data, surroundings)) {
        if (IsBetaFolder(candidate)) return BetaDemo{std::move(candidate)};
    }
    return std::nullopt;
}

std::vector<std::string> BetaDemo::Candidates(const QelData* data, const Surroundings& surroundings) {
    std::vector<std::string> candidates;
    // A variable that is set but empty counts as unset.
    if (surroundings.BetaDirVariable && !surroundings.BetaDirVariable->empty()) {
        candidates.push_back(*surroundings.BetaDirVariable);
    }
    std::string fromFile = LocalPaths::Get("beta", surroundings.ProgramFolder);
    if (!fromFile.empty()) candidates.push_back(std::move(fromFile));

    std::vector<std::string> roots;
    if (data && !data->Root.empty()) roots.push_back(data->Root);
    if (!surroundings.ProgramFolder.empty()) roots.push_back(surroundings.ProgramFolder);
    for (const std::string& root : roots) {
        for (std::string_view name : FolderNames) {
            candidates.push_back((fs::path(root) / name).string());
            // The parent candidate is made absolute and then lexically normalised so that the ".."
            // goes away: root "/games/qel" gives "/games/qel/BETA96" and then "/games/BETA96". If
            // making it absolute fails, the relative form is normalised instead.
            const fs::path beside = fs::path(root) / ".." / name;
            std::error_code ec;
            fs::path full = fs::absolute(beside, ec);
            candidates.push_back((ec ? beside : full).lexically_normal().string());
        }
    }
    return candidates;
}

bool BetaDemo::IsBetaFolder(const std::string& folder) {
    std::error_code ec;
    // The marker is matched case-insensitively and must not be a directory; errors reported
    // through ec read as "not the demo's folder".
    const fs::path marker = CaseInsensitivePath::Resolve(folder, MarkerFile);
    return fs::exists(marker, ec) && !fs::is_directory(marker, ec);
}

std::vector<std::uint8_t> BetaDemo::Read(std::string_view relative) const {
    const fs::path path = CaseInsensitivePath::Resolve(Root, relative);
    std::error_code ec;
    // A missing path or a directory reads as empty, so only the read of an existing file can
    // throw.
    if (!fs::exists(path, ec) || fs::is_directory(path, ec)) return {};
    return Engine::ReadAllBytes(path);
}

std::string BetaDemo::Text(std::string_view relative) const {
    const std::vector<std::uint8_t> bytes = Read(relative);
    // The text has exactly as many characters as there are bytes, each byte above 127 replaced by
    // '?'.
    std::string text(bytes.size(), '\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](std::uint8_t b) { return b < 128 ? static_cast<char>(b) : '?'; });
    return text;
}

std::string BetaDemo::LevelDir(int n) {
    return "TRAVERSE/LEVEL" + Decimal(n) + "/";
}

std::vector<std::uint8_t> BetaDemo::LoadingScreen(int n) const {
    int k = 0;
    // The loop keeps the last match rather than stopping at the first one; since Levels holds
    // distinct numbers, that is the level's place + 1. Level 3 gives k = 2 and "DEMO/SCREEN2.LBB",
    // while level 2 gives "DEMO/SCREEN0.LBB".
    for (std::size_t i = 0; i < Levels.size(); ++i) {
        if (Levels[i] == n) k = static_cast<int>(i) + 1;
    }
    return Read("DEMO/SCREEN" + Decimal(k) + ".LBB");
}

Dti BetaDemo::LoadDti(int n) const {
    const std::string dir = LevelDir(n);
    Dti dti = ParseSettings(Text(dir + "LEVEL" + Decimal(n) + ".SET"));
    dti.Palette = Palette::FromRgb(Read(dir + "L" + Decimal(n) + "_PAL.LBP"));

    // The sky buffer always has the full SkyWidth * SkyHeight size: a shorter file leaves its tail
    // at index 0, and a longer one is cut.
    std::vector<std::uint8_t> sky(std::size_t{SkyWidth} * SkyHeight);
    const std::vector<std::uint8_t> stored = Read("TRAVERSE/SCREENS/BACK_" + Decimal(n) + ".LBB");
    std::copy_n(stored.begin(), std::min(stored.size(), sky.size()), sky.begin());
    // A sky stored in another level's palette (level 3's in level 1's) is remapped into this
    // level's palette, so its indices show the intended colours.
    if (int source = 0; HasSkyPalette(n, source)) {
        const Palette from = Palette::FromRgb(Read(LevelDir(source) + "L" + Decimal(source) + "_PAL.LBP"));
        sky = Remap(sky, from, dti.Palette);
    }
    dti.WrapWidth = SkyWrapWidth;
    // Sky and MirrorSky share the one texture object.
    auto texture = std::make_shared<Texture>();
    texture->Name = "SKY";
    texture->Width = SkyWidth;
    texture->Height = SkyHeight;
    texture->Pixels = std::move(sky);
    dti.Sky = texture;
    dti.MirrorSky = texture;

    // The names are read once and handed to every ParseRecords call, so that an ASHOW name
    // resolves to its index in this same list, corridors included.
    const std::vector<std::string> names = ArenaNames(n);
    for (const std::string& name : names) {
        Dti::ArenaEntry entry;
        entry.Name = name;
        entry.Pitch = 4.0f;
        entry.Records = ParseRecords(Text(dir + "ARENAS/" + name + ".HOT"), names);
        dti.Arenas.push_back(std::move(entry));
    }
    return dti;
}

std::vector<std::uint8_t> BetaDemo::Remap(const std::vector<std::uint8_t>& pixels, const Palette& from,
                                          const Palette& to) {
    // The lookup table is built once for every source colour and the pixels are then mapped
    // through it, so the colour search costs ColourCount squared whatever the size of the picture.
    // Only red, green and blue count. For example, a source colour (10,20,30) measured against
    // (12,20,30) at index 5 and (10,20,33) at index 9 gives distances 4 and 9, so it maps to 5.
    std::array<std::uint8_t, Palette::ColourCount> target{};
    for (int i = 0; i < Palette::ColourCount; ++i) {
        const std::uint8_t* c = &from.Rgba[static_cast<std::size_t>(4 * i)];
        int best = 0;
        int bestDistance = -1;
        for (int j = 0; j < Palette::ColourCount; ++j) {
            const std::uint8_t* d = &to.Rgba[static_cast<std::size_t>(4 * j)];
            int distance = 0;
            for (int k = 0; k < 3; ++k) distance += (c[k] - d[k]) * (c[k] - d[k]);
            // bestDistance -1 means nothing has been measured yet, and the strict < keeps the
            // lowest index on a tie.
            if (bestDistance < 0 || distance < bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        target[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(best);
    }
    std::vector<std::uint8_t> out(pixels.size());
    std::transform(pixels.begin(), pixels.end(), out.begin(), [&](std::uint8_t p) { return target[p]; });
    return out;
}

Mto BetaDemo::LoadMto(int n) const {
    const std::string dir = LevelDir(n);
    const std::vector<std::uint8_t> bytes = Read(dir + "LEVEL" + Decimal(n) + "O.MTO");
    // Texture table name -> where its table starts.
    std::unordered_map<std::string, std::int64_t> tables;
    // The object file starts with a count and then count entries of 12 bytes, each an 8-byte name
    // followed by a 32-bit offset. Bin::Check is handed the whole 12 * count span before the loop.
    // Names are upper-cased so that they match ArenaNames, and a repeated name keeps its last
    // offset.
    if (!bytes.empty()) {
        BinReader r(bytes);
        const std::uint32_t count = r.U32();
        Bin::Check(r.Data, r.Position, std::int64_t{12} * count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string name = Engine::ToUpperAscii(r.Name(8));
            tables[name] = Bin::FileOffset(r.U32());
        }
    }

    Mto mto;
    for (const std::string& name : ArenaNames(n)) {
        // Corridors are left to LoadCorridors, and an arena whose world file is missing or empty
        // is dropped, so the Mto can hold fewer arenas than the list names.
        if (IsCorridor(name)) continue;
        std::shared_ptr<Arena> arena = LoadWorld(n, name);
        if (!arena) continue;
        if (auto it = tables.find(name); it != tables.end()) {
            // An arena without an entry in the table keeps an empty texture table.
            arena->Textures = TextureArchive::Parse(bytes, it->second, 0, true, false);
            MakeOpaque(arena->Textures);
        }
        const std::vector<std::uint8_t> colours = Read(dir + "ARENAS/" + name + ".LBP");
        // The arena's palette must hold at least 256 RGB triples; ColourBytes bytes (112 triples)
        // are taken from colour Palette::ArenaFirst on. A shorter file leaves Colours empty.
        if (colours.size() >= 768) {
            const auto first = colours.begin() + 3 * Palette::ArenaFirst;
            arena->Colours.assign(first, first + Arena::ColourBytes);
        }
        mto.Add(std::move(arena));
    }
    return mto;
}

std::vector<std::shared_ptr<Arena>> BetaDemo::LoadCorridors(int n) const {
    std::vector<std::shared_ptr<Arena>> corridors;
    for (const std::string& name : ArenaNames(n)) {
        if (!IsCorridor(name)) continue;
        if (std::shared_ptr<Arena> arena = LoadWorld(n, name)) corridors.push_back(std::move(arena));
    }
    return corridors;
}

std::vector<std::string> BetaDemo::ArenaNames(int n) const {
    return ParseArenaNames(Text(LevelDir(n) + "LEVEL" + Decimal(n) + ".CON"));
}

std::shared_ptr<Arena> BetaDemo::LoadWorld(int n, const std::string& name) const {
    // The name is checked again here because it is joined into a path, whichever caller supplied
    // it.
    CheckArenaName(name);
    const std::vector<std::uint8_t> bytes = Read(LevelDir(n) + "ARENAS/" + name + ".BSP");
    if (bytes.empty()) return nullptr;
    // ParseBetaWorld reads, counts, mends and validates the world. The mask is set afterwards, so
    // triangles carrying flag bit 2 are hidden.
    auto arena = std::make_shared<Arena>(Arena::ParseBetaWorld(name, bytes));
    arena->HiddenMask = HiddenMask;
    return arena;
}

int BetaDemo::CheckNodes(const Arena& arena) {
    // The counts and ranges are held in 64 bits so that first + count cannot overflow for stored
    // 32-bit values.
    const auto nodeCount = static_cast<std::int64_t>(arena.Nodes.size());
    const std::int64_t triangleCount = arena.TriangleCount();
    const auto holds = [&](const BspNode& node, std::int64_t first, std::int64_t count) {
        // An empty or negative count holds whatever first is. The indices are bounds-checked here
        // because this runs on the world as stored, before MendWorld.
        if (count <= 0) return true;
        if (first < 0 || first + count > triangleCount) return false;
        for (std::int64_t t = first; t < first + count; ++t) {
            for (std::int64_t k = 0; k < 3; ++k) {
                const auto at = static_cast<std::size_t>(3 * t + k);
                if (at >= arena.Indices.size()) return false;
                const std::int32_t v = arena.Indices[at];
                if (v < 0 || static_cast<std::size_t>(v) >= arena.Vertices.size()) return false;
                const float distance = std::fabs(Engine::Vector3::Dot(node.Normal, arena.Vertices[static_cast<std::size_t>(v)]) + node.D);
                // The test is written negated so that a NaN distance fails. With normal (0,0,1)
                // and D = -5, a corner at z = 5.05 is 0.05 away and holds; one at z = 5.2 fails.
                if (!(distance <= 0.1f)) return false;
            }
        }
        return true;
    };
    int failing = 0;
    for (const BspNode& node : arena.Nodes) {
        const bool children = node.Negative >= -1 && node.Negative < nodeCount && node.Positive >= -1 &&
                              node.Positive < nodeCount;
        if (!children || !holds(node, node.FrontFirst, node.FrontCount) || !holds(node, node.BackFirst, node.BackCount)) {
            ++failing;
        }
    }
    return failing;
}

TextureArchive BetaDemo::LoadTextures(int n) const {
    const std::vector<std::uint8_t> bytes = Read(LevelDir(n) + "LEVEL" + Decimal(n) + "S.MTI");
    // MakeOpaque runs before the extras are added, so the extra textures keep index 0 transparent.
    // An extra is skipped when its file is missing or the table already holds its stem.
    TextureArchive table = TextureArchive::Parse(bytes, 4, 0, true, false);
    MakeOpaque(table);
    for (std::string_view file : ExtraTextures) {
        const std::vector<std::uint8_t> data = Read(file);
        if (data.empty()) continue;
        std::string name = Stem(file);
        if (table.Textures.contains(name)) continue;
        auto texture = std::make_shared<Texture>(Texture::ParseAnimated(name, data, 0, 0));
        table.Textures.set(name, std::move(texture));
    }
    return table;
}

void BetaDemo::MakeOpaque(TextureArchive& table) {
    for (auto& [name, texture] : table.Textures) {
        // Animated textures are left alone, so only single-frame ones lose their transparency.
        if (texture->Frames != 1) continue;
        if (std::find(KeepTransparent.begin(), KeepTransparent.end(), name) != KeepTransparent.end()) continue;
        std::replace(texture->Pixels.begin(), texture->Pixels.end(), std::uint8_t{0}, TextureArchive::OpaqueIndex);
    }
}

std::vector<Sni> BetaDemo::LoadSounds(int n) const {
    const std::string stem = LevelDir(n) + "LEVEL" + Decimal(n);
    std::vector<Sni> tables;
    // Missing tables are skipped, so a table's position in the result does not by itself say which
    // file it came from.
    for (const std::string& file : {std::string("TRAVERSE/TRAVERSE.SNI"), stem + "S.SNI", stem + "O.SNI"}) {
        std::vector<std::uint8_t> bytes = Read(file);
        if (!bytes.empty()) tables.push_back(Sni::ParseBeta(std::move(bytes)));
    }
    return tables;
}

void BetaDemo::AddSprites(Bni& archive) const {
    for (std::string_view file : LooseSprites) {
        const std::vector<std::uint8_t> bytes = Read("TRAVERSE/" + std::string(file));
        if (bytes.empty()) continue;
        const std::string name = Stem(file);
        // The cached image and animation are erased so that the next lookup decodes from the bytes
        // just added.
        archive.Index.Add(name, bytes);
        archive.Images.erase(name);
        archive.Animations.erase(name);
    }
}

Cmi BetaDemo::LoadCmi(int n) const {
    // The one file a level cannot do without that is named in its error: a level program
    // that is not there is said to be missing, a damaged one gets its path before the reader's
    // error.
    const std::string relative = LevelDir(n) + "LEVEL" + Decimal(n) + ".CMI";
    // The resolved path is used both for the existence test and in the error messages.
    const std::string path = CaseInsensitivePath::Resolve(Root, relative);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw Engine::IoError(path + ": no such file");
    return Engine::NamingFile(path, [&] { return Cmi(Engine::ReadAllBytes(path), Cmi::BetaMode); });
}

std::vector<BetaDemo::Teleport> BetaDemo::LoadTeleports() const {
    return ParseTeleports(Text("TRAVERSE/TELEPORT.TXT"));
}

Dti BetaDemo::ParseSettings(std::string_view text) {
    constexpr std::string_view File = "settings";
    const std::vector<Line> lines = Lines(text);
    LineAt(lines, 5, File);
    const Line& start = lines[0];
    NeedTokens(start, 4, File, 0);
    const Line& sky = lines[1];
    NeedTokens(sky, 3, File, 1);

    Dti dti;
    // Integer(Number(...)) turns "12.7" into 12 and a token that is not a number into 0.
    dti.StartArena = static_cast<std::uint32_t>(Integer(Number(start[0])));
    dti.StartPosition = {Number(start[1]), Number(start[2]), Number(start[3])};
    dti.StartAngle = start.size() > 4 ? Number(start[4]) : 90.0f;
    dti.TopColour = static_cast<std::uint32_t>(Integer(Number(sky[0])));
    dti.BottomColour = static_cast<std::uint32_t>(Integer(Number(sky[1])));
    dti.HorizonRow = static_cast<std::uint32_t>(Integer(Number(sky[2])));
    for (std::size_t i = 2; i < 2 + Dti::GroupCount; ++i) {
        std::array<std::uint32_t, 4> group{};
        for (std::size_t k = 0; k < group.size() && k < lines[i].size(); ++k) group[k] = Unsigned(Number(lines[i][k]));
        dti.Groups.push_back(group);
    }
    return dti;
}

std::vector<std::string> BetaDemo::ParseArenaNames(std::string_view text) {
    constexpr std::string_view File = "arena list";
    const std::vector<Line> lines = Lines(text);
    // The first token of the first line is the count. Each block is a name line followed by as
    // many lines as its second token says, all skipped. For "2 / A 1 / x / B 0" this gives A and
    // B, with i going 1, 3, 4. Reading stops at the count or at the end of the text, whichever
    // comes first.
    const std::int64_t count = Integer(Number(LineAt(lines, 0, File)[0]));
    std::vector<std::string> names;
    std::size_t i = 1;
    while (static_cast<std::int64_t>(names.size()) < count && i < lines.size()) {
        const Line& block = lines[i];
        NeedTokens(block, 2, File, i);
        std::string name = Engine::ToUpperAscii(block[0]);
        CheckArenaName(name);
        const std::int32_t skipped = Integer(Number(block[1]));
        names.push_back(std::move(name));
        // A negative count skips nothing.
        i += 1 + static_cast<std::size_t>(std::max(skipped, 0));
    }
    return names;
}

std::vector<Dti::Record> BetaDemo::ParseRecords(std::string_view text, const std::vector<std::string>& arenaNames) {
    std::vector<Dti::Record> records;
    const std::vector<Line> lines = Lines(text);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        // Lines drops empty lines, so line[0] always exists. Unnamed keywords have their numbers
        // from token 1, all others from token 2, after the name. Unknown keywords are skipped, and
        // MSWAP needs no numbers.
        const std::string keyword = Engine::ToUpperAscii(line[0]);
        const bool unnamed = keyword == "HIDEPT" || keyword == "CONNECT" || keyword == "MSWAP";
        const std::size_t first = unnamed ? 1 : 2;
        std::string name = !unnamed && line.size() > 1 ? Engine::ToUpperAscii(line[1]) : std::string();

        std::size_t needed = 0;
        if (keyword == "ASHOW" || keyword == "HIDEPT") needed = 4;
        else if (keyword == "ALIEN") needed = 5;
        else if (keyword == "PICKUP") needed = 3;
        else if (keyword == "CONNECT") needed = 7;
        else if (keyword != "MSWAP") continue;
        NeedTokens(line, first + needed, "placement", li);
        // m(1) is the first number.
        const auto m = [&](std::size_t k) { return Number(line[first + k - 1]); };

        Dti::Record record;
        if (keyword == "ASHOW") {
            record.Type = 1;
            const auto it = std::find(arenaNames.begin(), arenaNames.end(), name);
            // An ASHOW name that is not in the list gets Id -1; its box lies at z = 0.
            record.Id = it == arenaNames.end() ? -1 : static_cast<std::int32_t>(it - arenaNames.begin());
            record.Position = {m(1), m(2), 0};
            record.BoxEnd = {m(3), m(4), 0};
        } else if (keyword == "ALIEN") {
            record.Type = 2;
            record.Id = Integer(m(1));
            // ALIEN's second number is not used.
            record.Position = {m(3), m(4), m(5)};
        } else if (keyword == "PICKUP") {
            record.Type = 4;
            record.Id = -1;
            record.Position = {m(1), m(2), m(3)};
        } else if (keyword == "HIDEPT") {
            record.Type = 5;
            record.Id = Integer(m(1));
            record.Position = {m(2), m(3), m(4)};
        } else if (keyword == "CONNECT") {
            record.Type = 6;
            record.Id = Integer(m(1));
            // The six numbers come in pairs, one pair per axis: "CONNECT 7 1 2 3 4 5 6" gives Id
            // 7, Position (1,3,5) and BoxEnd (2,4,6).
            record.Position = {m(2), m(4), m(6)};
            record.BoxEnd = {m(3), m(5), m(7)};
        } else {
            record.Type = 103;
            record.Id = -1;
        }
        record.Name = std::move(name);
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<BetaDemo::Teleport> BetaDemo::ParseTeleports(std::string_view text) {
    std::vector<Teleport> places;
    for (const Line& line : Lines(text)) {
        // A line needs a name and three numbers; shorter lines are skipped without an error.
        if (line.size() <= 3) continue;
        places.push_back({Engine::ToUpperAscii(line[0]), {Number(line[1]), Number(line[2]), Number(line[3])}});
    }
    return places;
}

std::vector<std::vector<std::string>> BetaDemo::Lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // The <= lets a last line without a line feed be read. Text ending in "\n" yields a final
    // empty line, which is dropped, and end + 1 then passes the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (const std::size_t comment = line.find(';'); comment != std::string_view::npos) line = line.substr(0, comment);
        Line tokens;
        std::size_t i = 0;
        while (i < line.size()) {
            const std::size_t from = line.find_first_not_of(" \t\r", i);
            if (from == std::string_view::npos) break;
            std::size_t to = line.find_first_of(" \t\r", from);
            if (to == std::string_view::npos) to = line.size();
            tokens.emplace_back(line.substr(from, to - from));
            i = to;
        }
        if (!tokens.empty()) lines.push_back(std::move(tokens));
        start = end + 1;
    }
    return lines;
}

float BetaDemo::Number(std::string_view token) {
    // A token that is not a number reads as 0 rather than failing.
    return Engine::ParseFloat(token).value_or(0.0f);
}

std::int32_t BetaDemo::Integer(float value) {
    return Engine::SaturatingCast<std::int32_t>(value);
}

std::uint32_t BetaDemo::Unsigned(float value) {
    return Engine::SaturatingCast<std::uint32_t>(value);
}

} // namespace Qel::Formats
