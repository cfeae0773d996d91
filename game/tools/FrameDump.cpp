#include "game/tools/FrameDump.h"

#include <cstdio>

namespace Qel::Game::Tools {

std::optional<std::filesystem::path> FrameDump::PathOf(std::int32_t n) const {
    std::int32_t every = Step();
    if (n < 0 || n % every != 0 || n / every >= Count) return std::nullopt;
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.bmp", static_cast<int>(n / every));
    return std::filesystem::path(Folder) / name;
}

bool FrameDump::IsLast(std::int32_t n) const {
    // In 64 bits: Count - 1 of the smallest int would wrap.
    return static_cast<std::int64_t>(n / Step()) >= static_cast<std::int64_t>(Count) - 1;
}

} // namespace Qel::Game::Tools
