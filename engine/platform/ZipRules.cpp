/*
 * Safe checks an entry name byte by byte, then part by part between slashes. Refusal weighs one
 * entry's declared sizes against the ZipRules limits and returns a message or none.
 */
#include "engine/platform/ZipRules.h"

#include "engine/core/Format.h"

namespace Qel::Engine {

bool ZipRules::Safe(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9F)
            return false;
    }
    // Each part between slashes must be non-empty. "a//b" fails, and so does a trailing slash as
    // in "maps/".
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::optional<std::string> ZipRules::Refusal(const ZipEntry& entry) {
    if (entry.Size > MaxEntrySize)
        return Cat("is ", entry.Size / 1048576, " MB unpacked, over ", MaxEntrySize / 1048576, " MB");
    if (entry.Size <= RatioCheckedAbove) return std::nullopt;
    // packed × 100 ≥ unpacked, without the product (a forged packed size could overflow it).
    if (entry.PackedSize >= (entry.Size + MaxRatio - 1) / MaxRatio) return std::nullopt;
    return Cat("unpacks over ", MaxRatio, " times its size");
}

} // namespace Qel::Engine
