#pragma once
// The level program: four name tables of offsets around the object-script bytecode (entry
// code of placed objects, models, second entries, per-arena records with music and code),
// the code entry points they name, and the models, parsed when first asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "formats/Bin.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "formats/SharedBytes.h"

namespace Qel::Formats {

class Cmi {
public:
    static constexpr std::int32_t BetaMode = 1;
    static constexpr std::int64_t TablesStart = 20;
    static constexpr std::int64_t BetaTablesStart = 4;

    // Name -> absolute offset in Data (0 = none), in the order the names were first added.
    using Table = Engine::OrderedMap<std::string, std::int32_t>;

    SharedBytes Data = ShareBytes({});
    bool Beta = false;
    Table FirstEntries;  // table 1
    Table ModelOffsets;  // table 2
    Table SecondEntries; // table 3
    Table ArenaScripts;  // table 4: after reading, each arena's code offset
    Engine::OrderedMap<std::string, std::string> ArenaMusic;
    // Table 1's offsets, then table 3's, then table 4's code offsets; zeros left out.
    std::vector<std::int32_t> EntryPoints;
    Engine::OrderedMap<std::string, std::shared_ptr<const Model>> Models;
    // Filled only for the beta demo's level programs: the animations read so far by their
    // offset, each arena's ambience sound, and where each beta path that the scripts follow
    // lies in the game's path layout (appended to Data).
    Engine::OrderedMap<std::int32_t, std::shared_ptr<const ModelAnimation>> BetaAnimations;
    Engine::OrderedMap<std::string, std::string> ArenaAmbience;
    std::unordered_map<int, int> PathMap;

    Cmi() = default;
    // Reads the tables of the game's layout, or with mode 1 the beta demo's: tables from byte
    // 4 with upper-cased names, per-arena music and ambience without code, and every beta path
    // the reachable scripts follow converted and appended to Data. Throws std::out_of_range
    // when a read runs past the end.
    explicit Cmi(SharedBytes bytes, std::int32_t mode = 0);
    explicit Cmi(std::vector<std::uint8_t> bytes, std::int32_t mode = 0) : Cmi(ShareBytes(std::move(bytes)), mode) {}

    // The model of that name in table 2, parsed on first use; null when the name is absent or
    // its offset is 0.
    std::shared_ptr<const Model> GetModel(const std::string& name);

    // The beta animation at that offset of Data, named "@" and the offset in lower-case hex;
    // read on first use, then the same object. Throws std::out_of_range when it runs past the
    // end, FormatError for counts the bytes cannot hold.
    std::shared_ptr<const ModelAnimation> GetBetaAnimation(std::int32_t offset);
    // The beta path at the offset (u32 count, a start point and differences) in the game's
    // path layout, closed by a copy of its first point.
    static std::vector<std::uint8_t> SplineOf(Bytes bytes, std::int64_t offset);

private:
    void ReadGameTables();
    void ParseBeta();
    void ConvertPaths();
};

} // namespace Qel::Formats
