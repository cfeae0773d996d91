#pragma once
// One saved game: where the player stands in the campaign, and for a save made in the middle
// of a level the level snapshot as JSON text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Qel::Game::Flow {

// The save's "type". Any whole number is kept, also one that names no member.
enum class SaveKind : std::int32_t {
    LevelStart = 3,  // the start of a level: loading it plays the level
    BeforeLevel = 6, // after the statistics of the previous level: the briefing comes first
    Snapshot = 1003, // the middle of a level: carries the level snapshot
};

// The member name, or the number for a value that names none.
std::string ToString(SaveKind kind);

struct SaveGame {
    SaveKind Kind = SaveKind::LevelStart;
    std::int32_t Level = 0;
    std::int32_t Health = 0;
    std::int32_t Deaths = 0;
    bool StrikeUsed = false;
    std::string Time{};               // local time of writing, "2024-05-01T13:45:00"
    std::optional<std::string> State{}; // the level snapshot's JSON text (kind Snapshot)

    bool operator==(const SaveGame&) const = default;
    std::string ToString() const;

    // Whether a save of the level reads back: the campaign's levels 3 to 8 (a level of the
    // 1996 demo is never saved).
    static bool CanHold(double level) { return level >= 3 && level <= 8; }
    // The file's text: one compact JSON object, "type", "level", "health", "deaths",
    // "strike_used", "time" and, with a State, "snapshot" holding it. None when the file would
    // not read back: a level CanHold refuses, or a State that is not the text of a JSON object.
    std::optional<std::string> ToJson() const;
    // The save of a file's text; none unless it is a JSON object whose "level" is a number
    // that CanHold once its fraction is dropped. Numbers saturate to the int range.
    static std::optional<SaveGame> Parse(std::string_view text);
};

} // namespace Qel::Game::Flow
