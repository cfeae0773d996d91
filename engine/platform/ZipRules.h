#pragma once
// The rules every archive from outside is held to before anything of it is used: entry names
// that stay inside the folder they are unpacked to, and limits on the number of entries and on
// their declared sizes, so that no archive takes memory or disk on its word.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/ZipArchive.h"

namespace Qel::Engine {

struct ZipRules {
    static constexpr std::uint64_t MaxEntries = 100000;
    static constexpr std::uint64_t MaxEntrySize = 268435456;   // 256 MiB unpacked
    static constexpr std::uint64_t RatioCheckedAbove = 1048576; // 1 MiB
    static constexpr std::uint64_t MaxRatio = 100;
    static constexpr std::uint64_t MaxTotalSize = 2147483648;   // 2048 MiB unpacked

    // Whether an entry name stays inside its folder: relative, "/" separated, no empty, "." or
    // ".." part, no "\", ":" or control character.
    static bool Safe(std::string_view name);
    // Why one entry is refused by its declared sizes, or none.
    static std::optional<std::string> Refusal(const ZipEntry& entry);
};

} // namespace Qel::Engine
