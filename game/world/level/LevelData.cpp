/*
 * Loads one level's files and serves per-arena look data. The constructor reads, in order, the
 * descriptor, the font archive's system palette, the arena file, the texture table, the arena
 * file's arenas and the extra worlds of the object sound table. Each step runs inside NamingFile,
 * so its errors carry the file's name. Afterwards PaletteOf builds one palette per arena and
 * caches it by address. ArchivesOf and LookOf assemble the search order of texture tables, and the
 * name lookups scan their lists front to back.
 */
#include "game/world/level/LevelData.h"

#include <filesystem>

#include "engine/core/AtomicFile.h"
#include "engine/core/FileErrors.h"
#include "formats/ArchiveIndex.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Sni.h"

namespace Qel::Game::Level {
namespace {

std::filesystem::path PathOf(const Formats::QelData& data, const std::string& relative) {
    // The relative path is matched case-insensitively under the data root.
    return Formats::CaseInsensitivePath::Resolve(data.Root, relative);
}

std::vector<std::uint8_t> ReadFile(const Formats::QelData& data, const std::string& relative) {
    return Engine::ReadAllBytes(PathOf(data, relative));
}

} // namespace

LevelData::LevelData(const Formats::QelData& data, std::int32_t level) : Level(level) {
    const std::string number = std::to_string(level);
    // For example, level 3 gives "TRAVERSE/LEVEL3/LEVEL3".
    const std::string stem = "TRAVERSE/LEVEL" + number + "/LEVEL" + number;

    // Every file's reader error comes out with the file's name in front.
    const std::string descriptor = stem + ".DTI";
    Dti = Engine::NamingFile(descriptor, [&] { return Formats::Dti::Parse(ReadFile(data, descriptor)); });

    // Colours 1 to 63 of every level come from the system palette of the font archive.
    const std::string fontFile = "MISC/QELFONT.FTI";
    // This step must follow the descriptor's parse, because it replaces the palette that parse
    // produced.
    Engine::NamingFile(fontFile, [&] {
        const auto fonts = Formats::ArchiveIndex::Read(ReadFile(data, fontFile), 8);
        Dti.Palette = Dti.Palette.WithSystemColors(fonts.GetBytes("SYS_PAL"));
    });

    const std::string arenaFile = stem + "O.MTO";
    Engine::NamingFile(arenaFile, [&] { Mto = Formats::Mto(ReadFile(data, arenaFile)); });
    const std::string tableFile = stem + "S.MTI";
    Engine::NamingFile(tableFile, [&] {
        Textures = Formats::TextureArchive::Parse(ReadFile(data, tableFile), 4, 16, false, true);
    });

    // The arena file's arenas enter the list before any extra world, so they keep their index
    // order at the front.
    Engine::NamingFile(arenaFile, [&] {
        for (const std::string& name : Mto.ArenaNames()) Arenas.push_back(Mto.GetArena(name));
    });

    // The extra worlds: every entry of the object sound table that is not a sound holds one.
    const std::string soundFile = stem + "O.SNI";
    Engine::NamingFile(soundFile, [&] {
        const Formats::Sni sounds(ReadFile(data, soundFile), Formats::Sni::GameTablePosition);
        for (const auto& [name, entry] : sounds.Entries) {
            if (sounds.IsSound(entry)) continue;
            auto world = std::make_shared<Formats::Arena>();
            world->Name = name;
            world->ParseWorld(*sounds.Data, entry.Offset, Formats::Arena::NameLength, Formats::Arena::NodeSize);
            // A world whose only material is "NONE" is not added to the arenas.
            if (world->MaterialNames.size() == 1 && world->MaterialNames[0] == "NONE") continue;
            Arenas.push_back(std::move(world));
        }
    });
}

const Formats::Palette& LevelData::PaletteOf(const Formats::Arena& arena) {
    // The arenas sit behind shared pointers, so their addresses stay fixed. References into an
    // unordered_map survive rehashing, so every later call returns the same palette object.
    if (auto it = Palettes.find(&arena); it != Palettes.end()) return it->second;

    const Formats::Arena* source = &arena;
    if (arena.Colours.empty()) {
        // A world without colours borrows them: "XNAME" from the arena "NAME" of the arena
        // file, else (an empty name too) from the first arena of the level.
        source = nullptr;
        if (!arena.Name.empty()) {
            // For example, "XHALL" looks for "HALL". Only the arena file is searched, not the
            // extra worlds.
            const std::string rest = arena.Name.substr(1);
            if (Mto.Has(rest)) source = Mto.GetArena(rest).get();
        }
        // The fallback is the first arena of the list, which may be the arena itself.
        if (source == nullptr && !Arenas.empty()) source = Arenas.front().get();
    }
    const std::vector<std::uint8_t> none;
    // With no arenas at all, the level palette gets an empty colour list.
    const std::vector<std::uint8_t>& colours = source != nullptr ? source->Colours : none;
    return Palettes.emplace(&arena, Dti.Palette.WithArenaColors(colours)).first->second;
}

std::vector<const Formats::TextureArchive*> LevelData::ArchivesOf(const Formats::Arena& arena) const {
    std::vector<const Formats::TextureArchive*> archives;
    // Two extra slots for the arena's own table and the level's table.
    archives.reserve(Arenas.size() + 2);
    archives.push_back(&arena.Textures);
    archives.push_back(&Textures);
    for (const auto& a : Arenas)
        archives.push_back(&a->Textures);
    return archives;
}

Objects::Look LevelData::LookOf(const std::string& arena) {
    Objects::Look look;
    if (const Formats::Arena* found = ArenaNamed(arena)) {
        look.Palette = &PaletteOf(*found);
        look.Archives = ArchivesOf(*found);
    } else {
        // For a name that matches no arena, only the level's own table is searched.
        look.Palette = &Dti.Palette;
        look.Archives = {&Textures};
    }
    return look;
}

Formats::Arena* LevelData::ArenaNamed(const std::string& name) const {
    for (const auto& a : Arenas) {
        if (a->Name == name) return a.get();
    }
    return nullptr;
}

const Formats::Dti::ArenaEntry* LevelData::EntryNamed(const std::string& name) const {
    for (const auto& e : Dti.Arenas) {
        if (e.Name == name) return &e;
    }
    return nullptr;
}

bool LevelData::IsReachable(const std::string& name) const {
    for (std::size_t i = 0; i < Dti.Arenas.size(); ++i) {
        const auto& entry = Dti.Arenas[i];
        if (entry.Name != name) continue;
        // The arena at the descriptor's start index is reachable without any kind-6 record.
        if (i == Dti.StartArena) return true;
        for (const auto& r : entry.Records) {
            if (r.Type == 6) return true;
        }
        return false;
    }
    // An arena the descriptor does not list counts as reachable.
    return true;
}

} // namespace Qel::Game::Level
