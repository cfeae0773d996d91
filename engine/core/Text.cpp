/*
 * Implements the string helpers and a UTF-8 decoder. CodePoints, CutCodePoints and the Latin-1 and
 * ASCII narrowing each walk the text forward by the Length DecodeUtf8 returns. The case functions
 * change only A-Z and a-z, so every other byte, including UTF-8 bytes, passes through unchanged.
 */
#include "engine/core/Text.h"

#include <algorithm>

namespace Qel::Engine {
namespace {
// Only these six ASCII characters count; no other byte is trimmed.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Each code point becomes one byte: itself up to `highest`, else '?'.
std::string Narrow(std::string_view text, char32_t highest) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        CodePoint c = DecodeUtf8(text, at);
        // A malformed sequence is one code point however many bytes it spans, so it gives a single
        // '?'. For example, C3 A9 becomes byte 0xE9 in Latin-1 and '?' in ASCII.
        out += c.Valid && c.Value <= highest ? static_cast<char>(static_cast<unsigned char>(c.Value)) : '?';
        at += c.Length;
    }
    return out;
}
} // namespace

std::string ToUpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

std::string Join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) text += separator;
        text += texts[i];
    }
    return text;
}

std::string ToLowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Bytes are compared uppercased and unsigned, so '_' (0x5F) sorts after every letter: "ax" comes
// before "_x". When one text is a prefix of the other, the shorter comes first.
int CompareIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string_view TrimStart(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    return TrimEnd(TrimStart(s));
}

// For example, "a,,b," gives "a", "", "b" and "" (four parts), and an empty input gives one empty
// string.
std::vector<std::string> Split(std::string_view s, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Stops at the first NUL or at length, whichever comes first; the bytes are kept as they are.
std::string FixedName(const std::uint8_t* bytes, std::size_t length) {
    std::size_t n = 0;
    while (n < length && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Each byte is lowercased before it is xored in and multiplied, so the hash agrees with
// IgnoreCaseEq: "Key" and "KEY" hash alike.
std::size_t IgnoreCaseHash::operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= 1099511628211ull;
    }
    return h;
}

CodePoint DecodeUtf8(std::string_view text, std::size_t at) {
    // The default CodePoint has Length 0; a loop guarded by at < size never sees it.
    if (at >= text.size()) return {};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    // The continuation count and the range of the first continuation byte of each lead; the
    // later continuations are always 0x80..0xBF.
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    // C0 and C1 are left out because they could only encode overlong forms; 80..BF and F5..FF fall
    // to the else branch and take one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0Fu;
        // E0 needs at least A0 to reject overlong forms, and ED is capped at 9F to reject
        // surrogates; F0 and F4 below do the same for overlong forms and values above U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {ReplacementCharacter, 1, false};
    }
    std::size_t length = 1;
    for (int k = 0; k < more; ++k) {
        // Length counts only the bytes read so far, so the offending byte starts the next walk: E2
        // 82 41 gives U+FFFD of length 2, then 'A'.
        if (at + length >= text.size()) return {ReplacementCharacter, length, false};
        const unsigned char c = byte(at + length);
        if (c < low || c > high) return {ReplacementCharacter, length, false};
        low = 0x80;
        high = 0xBF;
        // Each continuation adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (c & 0x3Fu);
        ++length;
    }
    return {value, length, true};
}

std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) {
        CodePoint c = DecodeUtf8(text, at);
        // A malformed sequence adds U+FFFD.
        out.push_back(c.Value);
        at += c.Length;
    }
    return out;
}

std::string_view CutCodePoints(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    // Advances by whole sequences, so the cut never falls inside one; n = 0 gives an empty view.
    for (std::size_t taken = 0; taken < n && at < text.size(); ++taken) at += DecodeUtf8(text, at).Length;
    return text.substr(0, at);
}

std::string ToLatin1(std::string_view text) {
    return Narrow(text, 0xFF);
}

std::string ToAscii(std::string_view text) {
    return Narrow(text, 0x7F);
}

} // namespace Qel::Engine
