#pragma once
// String helpers: ASCII case changes, ordinal comparisons and trimming.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qel::Engine {

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
// Ordinal comparison ignoring ASCII case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
int CompareIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix);
// Without leading and trailing white space.
std::string_view Trim(std::string_view s);
std::string_view TrimStart(std::string_view s);
std::string_view TrimEnd(std::string_view s);
// Splits at every separator; empty pieces are kept.
std::vector<std::string> Split(std::string_view s, char separator);
// A fixed-length ASCII name field cut at its first NUL.
std::string FixedName(const std::uint8_t* bytes, std::size_t length);

// Hashing and equality that ignore ASCII case, for case-insensitive maps.
struct IgnoreCaseHash {
    std::size_t operator()(std::string_view s) const;
};
struct IgnoreCaseEq {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};

} // namespace Qel::Engine
