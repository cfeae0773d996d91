#pragma once
// One loaded level: its descriptor, its arena file, its own texture table, every arena (the
// arena file's, then the extra worlds of the object sound table), the palettes of the arenas
// and the level number. Plain data, shared read-only by the materials, the views, the
// collision and the sounds; nothing here owns GPU resources.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/Arena.h"
#include "formats/Dti.h"
#include "formats/Mto.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "formats/TextureArchive.h"
#include "game/world/objects/Look.h"

namespace Qel::Formats {
class BetaDemo;
}

namespace Qel::Game::Level {

class LevelData {
public:
    // The level descriptor; its palette carries the system colours 1 to 63.
    Formats::Dti Dti;
    Formats::Mto Mto;
    // The level's own texture table.
    Formats::TextureArchive Textures;
    // The arena file's arenas in index order, then the extra worlds (an extra world has only
    // its world: no colours, textures, models, animations or blobs).
    std::vector<std::shared_ptr<Formats::Arena>> Arenas;
    // PaletteOf's cache, keyed by the arena object.
    std::unordered_map<const Formats::Arena*, Formats::Palette> Palettes;
    std::int32_t Level = 0;

    // Loads level n of the game from "TRAVERSE/LEVELn/LEVELn" + ".DTI", "O.MTO", "S.MTI" and
    // "O.SNI", with the system colours of "MISC/QELFONT.FTI". A missing or unreadable file
    // throws IoError, a font archive without "SYS_PAL" KeyNotFoundError, bad bytes the
    // readers' errors.
    LevelData(const Formats::QelData& data, std::int32_t level);
    // Loads beta level (level - 960) through the beta demo's converter, without system
    // colours: its arena file's arenas, then its corridors. Prints a warning for every arena
    // whose BSP nodes do not hold their triangles and keeps it. Throws the converter's errors.
    LevelData(const Formats::BetaDemo& beta, std::int32_t level);
    // Neither copied nor moved: the palettes are handed out by reference and cached elsewhere
    // by their address.
    LevelData(const LevelData&) = delete;
    LevelData& operator=(const LevelData&) = delete;

    // The level palette with the arena's 112 colours over 64 to 175, built once per arena; the
    // same object on every later call (the material resolver keys its palette textures by
    // it). An arena without colours borrows them from the arena of the arena file named like
    // it without its first character, else from the first arena of the level.
    const Formats::Palette& PaletteOf(const Formats::Arena& arena);
    // The tables searched for the arena's material names, front to back: the arena's own,
    // the level's, then every arena's in list order (the arena's own once more).
    std::vector<const Formats::TextureArchive*> ArchivesOf(const Formats::Arena& arena) const;
    // How an object of the arena is drawn: its palette and tables; for a name that is no
    // arena of the level, the level's own palette and table.
    Objects::Look LookOf(const std::string& arena);
    // The first arena with exactly that name, or null.
    Formats::Arena* ArenaNamed(const std::string& name) const;
    // The first descriptor entry with exactly that name, or null.
    const Formats::Dti::ArenaEntry* EntryNamed(const std::string& name) const;
    // Whether the arena counts as entered from the start of the level: an arena the
    // descriptor does not list, the start arena, or one with a kind-6 record.
    bool IsReachable(const std::string& name) const;
};

} // namespace Qel::Game::Level
