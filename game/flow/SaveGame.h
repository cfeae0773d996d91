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
};

} // namespace Qel::Game::Flow
