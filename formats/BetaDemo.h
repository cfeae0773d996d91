#pragma once
// The 1996 beta demo: finds its folder and converts its files (settings, arena list and
// placement texts, raw palettes and pictures, one world file per arena, older sound tables,
// level programs and animations, loose sprites) into the game's in-memory types. The load
// operations take the demo's own level number n (1, 3 or 6); the rest of the program numbers
// those levels 960 + n. Every load reads its files anew and returns objects the caller owns;
// a missing file reads as empty, except the level program's (LoadCmi).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Arena.h"
#include "formats/Bni.h"
#include "formats/Cmi.h"
#include "formats/Dti.h"
#include "formats/Mto.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "formats/Sni.h"
#include "formats/TextureArchive.h"

namespace Qel::Formats {

class BetaDemo {
public:
    // The file whose presence marks the demo's folder.
    static constexpr const char* MarkerFile = "TRAVERSE/LEVEL1/LEVEL1.SET";
    static constexpr std::array<int, 3> Levels = {1, 3, 6};
    static constexpr std::array<std::string_view, 2> FolderNames = {"BETA96", "QEL (1996-08-06) (beta demo)"};
    // Single-frame textures whose index 0 stays transparent.
    static constexpr std::array<std::string_view, 2> KeepTransparent = {"BULLET", "BOLT"};
    // (level, level whose palette its sky picture is stored in).
    static constexpr std::array<std::pair<int, int>, 1> SkyPalettes = {{{3, 1}}};
    static constexpr std::array<std::string_view, 6> ExtraTextures = {
        "TRAVERSE/LEVEL1/TEXTURES/TRAIL.LBA", "TRAVERSE/SPRITES/SLIME/SL_BIG.LBA", "TRAVERSE/SPRITES/SLIME/SL_MED.LBA",
        "TRAVERSE/SPRITES/SLIME/SL_SMA.LBA",  "TRAVERSE/SPRITES/SLIME/SB_MED.LBA", "TRAVERSE/SPRITES/SLIME/SB_SMA.LBA"};
    // Relative to "TRAVERSE/".
    static constexpr std::array<std::string_view, 20> LooseSprites = {
        "SPRITES/K_STILL.ABB",  "SPRITES/K_IDLE.ABB",     "SPRITES/K_RUN.ABB",      "SPRITES/K_SIDE.ABB",
        "SPRITES/K_JUMP.ABB",   "SPRITES/K_RJMP.ABB",     "SPRITES/K_CHUTE.ABB",    "SPRITES/K_SHOT.ABB",
        "SPRITES/K_RUNFIR.ABB", "SPRITES/K_HANG.ABB",     "SPRITES/K_LOOKU.ABB",    "SPRITES/CROSS.ABB",
        "SPRITES/K_ROLLL.ABB",  "SPRITES/K_ROLLR.ABB",    "SPRITES/K_HELM.ABB",     "SPRITES/K_BCKUP.ABB",
        "SPRITES/K_LOOKD.ABB",  "SPRITES/K_FIRE_M.ABB",   "SPRITES/HUD/SC_STAT.LBB", "SPRITES/HUD/SC_BSTAT.LBB"};
    static constexpr int SkyWidth = 1804;
    static constexpr int SkyHeight = 360;
    static constexpr std::uint32_t SkyWrapWidth = 1800;
    static constexpr std::uint32_t HiddenMask = 2;

    // What the search looks at; Current() asks the platform.
    struct Surroundings {
        std::optional<std::string> BetaDirVariable; // QEL_BETA_DIR, when set
        std::string ProgramFolder;
        static Surroundings Current();
    };

    // A named place of the teleport list.
    struct Teleport {
        std::string Name;
        Engine::Vector3 Position;
        bool operator==(const Teleport&) const = default;
    };

    // The demo's folder exactly as the winning candidate was given.
    std::string Root;

    // The first candidate folder that holds the marker file, or none; data is the game's data
    // folder, or null when none was found. A paths file that exists but cannot be read throws
    // IoError.
    static std::optional<BetaDemo> Find(const QelData* data);
    static std::optional<BetaDemo> Find(const QelData* data, const Surroundings& surroundings);
    // The candidates in the order they are tested: QEL_BETA_DIR (when not empty), the "beta"
    // entry of the paths file (when not empty), then for the data folder and the program's
    // folder (each when not empty) and each of FolderNames: the root joined with the name,
    // then the full path of the root's parent joined with the name.
    static std::vector<std::string> Candidates(const QelData* data, const Surroundings& surroundings);
    static bool IsBetaFolder(const std::string& folder);

    // The file below Root, matched case-insensitively; empty when there is no such file. A file
    // that exists but cannot be read throws IoError.
    std::vector<std::uint8_t> Read(std::string_view relative) const;
    // The same bytes as 7-bit ASCII (bytes above 127 become '?').
    std::string Text(std::string_view relative) const;
    static std::string LevelDir(int n);

    // The raw bytes of the level's loading picture, "DEMO/SCREEN" k ".LBB" with k one more than
    // the level's place in Levels (0 for a level that is not the demo's).
    std::vector<std::uint8_t> LoadingScreen(int n) const;
    // The level descriptor: settings, level palette, sky and every arena with its records.
    Dti LoadDti(int n) const;
    // The arena file: every arena that is not a corridor, with its texture table and colours.
    Mto LoadMto(int n) const;
    // The corridors' worlds, in list order.
    std::vector<std::shared_ptr<Arena>> LoadCorridors(int n) const;
    // The level's texture table with the animated extra textures it lacks.
    TextureArchive LoadTextures(int n) const;
    // The common, the level's S and the level's O sound tables, those present, in this order.
    std::vector<Sni> LoadSounds(int n) const;
    // Adds the loose sprite files to the archive's index and drops their cached decodes.
    void AddSprites(Bni& archive) const;
    // The level program in the beta mode. Unlike the other loads it needs its file: IoError
    // naming the path when there is none, and the reader's error with the path in front when
    // it is damaged.
    Cmi LoadCmi(int n) const;
    std::vector<Teleport> LoadTeleports() const;

    // The arena names of the level's ".CON", corridors included.
    std::vector<std::string> ArenaNames(int n) const;
    // The arena's world, its HiddenMask 2; null when the world file is missing or empty.
    std::shared_ptr<Arena> LoadWorld(int n, const std::string& name) const;

    // The number of the arena's nodes whose children or triangles do not hold: a child outside
    // -1 .. count - 1, a triangle range outside the triangles, or a corner of a triangle in a
    // range farther than 0.1 from the node's plane.
    static int CheckNodes(const Arena& arena);
    static bool IsCorridor(std::string_view name) { return !name.empty() && name.front() == 'C'; }
    // Index 0 becomes 16 in every single-frame texture not in KeepTransparent.
    static void MakeOpaque(TextureArchive& table);
    // Each pixel replaced by the index of the nearest colour of `to` (sum of squared red,
    // green and blue differences; the lowest index on a tie) to its colour in `from`.
    static std::vector<std::uint8_t> Remap(const std::vector<std::uint8_t>& pixels, const Palette& from,
                                           const Palette& to);

    // The text parsers. A line or token they need that is missing throws std::out_of_range; an
    // arena name holding a path separator or ".." throws FormatError.
    static Dti ParseSettings(std::string_view text);
    static std::vector<std::string> ParseArenaNames(std::string_view text);
    static std::vector<Dti::Record> ParseRecords(std::string_view text, const std::vector<std::string>& arenaNames);
    static std::vector<Teleport> ParseTeleports(std::string_view text);

    // The lines of the text as tokens: split at line feeds, cut at the first ";", split at
    // blanks, tabs and carriage returns; empty tokens and lines without tokens dropped.
    static std::vector<std::vector<std::string>> Lines(std::string_view text);
    // The token as an invariant float; 0 when it is not a number.
    static float Number(std::string_view token);
    // A number where an integer is wanted: truncated, saturated at the 32-bit limits, NaN 0.
    static std::int32_t Integer(float value);
    // A number where an unsigned value is wanted: 0 for 0 or below and NaN, 4294967295 from
    // 2^32 up.
    static std::uint32_t Unsigned(float value);
};

} // namespace Qel::Formats
