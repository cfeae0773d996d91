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
// The texts with the separator between each two.
std::string Join(const std::vector<std::string>& texts, std::string_view separator);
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

// UTF-8 text for the bitmap fonts. A malformed sequence (a stray continuation byte, a lead
// without its continuations, a sequence cut at the end, an overlong form or a surrogate) counts
// as one code point U+FFFD made of its longest valid-looking prefix, at least one byte, so a
// walk never reads past the text and always moves on.
struct CodePoint {
    char32_t Value = 0;     // U+FFFD for a malformed sequence
    std::size_t Length = 0; // bytes taken, 0 only at the end of the text
    bool Valid = false;
};
inline constexpr char32_t ReplacementCharacter = 0xFFFD;
// The code point that begins at byte `at` (Length 0 when at is at or past the end).
CodePoint DecodeUtf8(std::string_view text, std::size_t at);
// Every code point of the text, in order.
std::vector<char32_t> CodePoints(std::string_view text);
// The longest prefix holding at most n code points; never splits a character.
std::string_view CutCodePoints(std::string_view text, std::size_t n);
// One byte per code point: the code point itself up to U+00FF (Latin-1), else '?'; a malformed
// sequence gives one '?'.
std::string ToLatin1(std::string_view text);
// One byte per code point: the code point itself up to U+007F, else '?'; a malformed sequence
// gives one '?'.
std::string ToAscii(std::string_view text);

// Hashing and equality that ignore ASCII case, for case-insensitive maps.
struct IgnoreCaseHash {
    std::size_t operator()(std::string_view s) const;
};
struct IgnoreCaseEq {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};

} // namespace Qel::Engine
