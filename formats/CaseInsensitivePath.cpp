/*
 * Walks a relative path one piece at a time below a root. Each piece is replaced by the spelling
 * that a listing of the folder reached so far gives it.
 */
#include "formats/CaseInsensitivePath.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/core/Text.h"

namespace Qel::Formats::CaseInsensitivePath {
namespace fs = std::filesystem;

std::string Resolve(std::string_view root, std::string_view relative) {
    fs::path current{std::string(root)};
    std::size_t start = 0;
    // The test is <= so that the last piece, which has no separator after it, is still handled.
    // For "a/b" the pieces span 0..1 and 2..3, then start becomes 4 and the loop ends; an empty
    // path returns the root.
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        if (end > start) current /= Match(current.string(), relative.substr(start, end - start));
        start = end + 1;
    }
    return current.string();
}

std::string Match(std::string_view folder, std::string_view name) {
    std::error_code ec;
    fs::path dir{std::string(folder)};
    // A folder that is missing or not a directory leaves the name as written, and so every piece
    // below it stays as written too.
    if (!fs::is_directory(dir, ec)) return std::string(name);
    std::optional<std::string> candidate;
    // A listing error ends the loop quietly, keeping any match found before it.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry == name) return entry;
        if (!candidate && Engine::EqualsIgnoreCase(entry, name)) candidate = std::move(entry);
    }
    return candidate ? *candidate : std::string(name);
}

} // namespace Qel::Formats::CaseInsensitivePath
