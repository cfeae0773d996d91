/*
 * Parses a "folder,count[,every]" option into a FrameDump and maps frame numbers to the image
 * files to write. Only every Step()-th frame has a file, named by its index among the dumped
 * frames, and IsLast tells when that index reaches Count - 1.
 */
#include "game/tools/FrameDump.h"

#include <stdexcept>
#include <vector>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"

namespace Qel::Game::Tools {

namespace {

// Used for count and every alike, so a value of 0 or below is refused just like text that is not a
// number.
std::int32_t AtLeastOne(const std::string& part, const char* what, std::string_view text) {
    auto n = Engine::ParseInt(part);
    if (!n) throw std::invalid_argument(Engine::Cat(what, " is not a whole number: ", text));
    if (*n < 1) throw std::invalid_argument(Engine::Cat(what, " is below 1: ", text));
    return *n;
}

} // namespace

FrameDump FrameDump::Parse(std::string_view text) {
    std::vector<std::string> parts = Engine::Split(text, ',');
    if (parts.size() < 2) throw std::invalid_argument(Engine::Cat("folder,count[,every] expected: ", text));
    FrameDump dump;
    dump.Folder = parts[0];
    dump.Count = AtLeastOne(parts[1], "count", text);
    if (parts.size() > 2) dump.Every = AtLeastOne(parts[2], "every", text);
    return dump;
}

std::optional<std::filesystem::path> FrameDump::PathOf(std::int32_t n) const {
    std::int32_t every = Step();
    // With Every 2 and Count 10, frame 6 gives index 3, "frame003.bmp". Frame 7 is not a multiple
    // of 2, and frame 20 gives index 10, past the last, so both give none.
    if (n < 0 || n % every != 0 || n / every >= Count) return std::nullopt;
    return std::filesystem::path(Folder) / ("frame" + Engine::FormatPadded(n / every, 3) + ".bmp");
}

bool FrameDump::IsLast(std::int32_t n) const {
    // In 64 bits: Count - 1 of the smallest int would wrap.
    return static_cast<std::int64_t>(n / Step()) >= static_cast<std::int64_t>(Count) - 1;
}

} // namespace Qel::Game::Tools
