#pragma once
// The text archive: entries with 8-byte names, each an ASCII text that ends at its first NUL
// or at the entry's end.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ArchiveIndex.h"

namespace Qel::Formats {

class Fti {
public:
    static constexpr int NameLength = 8;

    ArchiveIndex Index;

    explicit Fti(SharedBytes bytes) : Index(ArchiveIndex::Read(std::move(bytes), NameLength)) {}
    explicit Fti(std::vector<std::uint8_t> bytes) : Fti(ShareBytes(std::move(bytes))) {}

    // The entry's bytes before its first NUL; empty when the name is absent.
    std::vector<std::uint8_t> GetTextBytes(const std::string& name) const;
    // The entry's text with every backslash-"n" turned into a line feed; the fallback when
    // the name is absent.
    std::string GetText(const std::string& name, std::string_view fallback) const;
    // The same with no fallback: nothing when the name is absent.
    std::optional<std::string> GetText(const std::string& name, std::nullopt_t) const;
};

} // namespace Qel::Formats
