/*
 * Looks up text entries by name in an archive index, returning either their raw bytes up to the
 * first NUL or a string with escaped line breaks expanded.
 */
#include "formats/Fti.h"

#include <algorithm>

#include "formats/Bin.h"

namespace Qel::Formats {

std::vector<std::uint8_t> Fti::GetTextBytes(const std::string& name) const {
    const auto* entry = Index.Entries.find(name);
    if (!entry) return {};
    const Bytes data(*Index.Data);
    // The whole entry must lie within the file; the NUL search then stops at the entry's end when
    // no NUL is found.
    Bin::Check(data, entry->Offset, entry->Size);
    auto first = data.begin() + entry->Offset;
    auto last = std::find(first, first + entry->Size, std::uint8_t{0});
    return std::vector<std::uint8_t>(first, last);
}

std::string Fti::GetText(const std::string& name, std::string_view fallback) const {
    auto text = GetText(name, std::nullopt);
    return text ? std::move(*text) : std::string(fallback);
}

std::optional<std::string> Fti::GetText(const std::string& name, std::nullopt_t) const {
    const auto* entry = Index.Entries.find(name);
    if (!entry) return std::nullopt;
    const std::string raw = Bin::Ascii(*Index.Data, entry->Offset, entry->Size);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end, or followed by anything but n, is kept as it is: a\nb
        // becomes a, line feed, b.
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

} // namespace Qel::Formats
