/*
 * Turns a mod's root file "mod.txt" into a ModInfo and back. Load reads the bytes through
 * ModFiles, Text strips any byte-order mark and converts the rest to UTF-8 with the decoders
 * below, and Parse splits the text into key=value pairs that fill the fields; Format writes those
 * fields again. Every decoder emits through AppendUtf8, so surrogates and values past U+10FFFF
 * come out as U+FFFD. A read or format error is printed and ends in Parse of empty text.
 */
#include "game/tools/mods/ModInfo.h"

#include <iostream>
#include <optional>

#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "game/tools/mods/ModFiles.h"

namespace Qel::Game::Mods {
namespace {

constexpr std::string_view FileName = "mod.txt";

// Encodes one code point as 1 to 4 bytes chosen by its range; e.g. U+00E9 gives 0xC0 | (0xE9 >> 6)
// = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = Engine::ReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromUtf8(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Engine::CodePoint cp = Engine::DecodeUtf8(text, at);
        // A well-formed sequence is copied unchanged; a malformed one becomes one U+FFFD and is
        // skipped by the length the decoder reports.
        if (cp.Valid) out.append(text.substr(at, cp.Length));
        else AppendUtf8(out, Engine::ReplacementCharacter);
        at += cp.Length;
    }
    return out;
}

std::string FromUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // A high surrogate is paired only when four bytes remain and the next unit is a low
        // surrogate; e.g. D83D, DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i then
        // steps past both units.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u); // a lone surrogate becomes U+FFFD there
    }
    if (i < bytes.size()) AppendUtf8(out, Engine::ReplacementCharacter); // an odd last byte
    return out;
}

std::string FromUtf32(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    // Only whole four-byte units are read; 1 to 3 trailing bytes become a single U+FFFD after the
    // loop.
    for (; i + 3 < bytes.size(); i += 4) {
        const char32_t c = bigEndian ? (char32_t{bytes[i]} << 24) | (char32_t{bytes[i + 1]} << 16) |
                                           (char32_t{bytes[i + 2]} << 8) | bytes[i + 3]
                                     : (char32_t{bytes[i + 3]} << 24) | (char32_t{bytes[i + 2]} << 16) |
                                           (char32_t{bytes[i + 1]} << 8) | bytes[i];
        AppendUtf8(out, c);
    }
    if (i < bytes.size()) AppendUtf8(out, Engine::ReplacementCharacter);
    return out;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

} // namespace

ModInfo ModInfo::Load(ModFiles& files) {
    try {
        // Without the file nothing is read, and the defaults come from the Parse below the
        // handlers.
        if (files.Has(FileName)) return Parse(files.Name(), Text(files.Read(FileName)));
    } catch (const Engine::IoError& e) {
        std::cerr << "Mod " << files.Name() << ": " << e.what() << "\n";
    } catch (const Engine::FormatError& e) {
        std::cerr << "Mod " << files.Name() << ": " << e.what() << "\n";
    }
    // Reached when the file is absent or failed; empty text gives the folder name as Name and
    // priority 0.
    return Parse(files.Name(), "");
}

std::string ModInfo::Text(std::span<const std::uint8_t> bytes) {
    // UTF-32 first: its little-endian mark begins with UTF-16's.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return FromUtf32(bytes.subspan(4), false);
    if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return FromUtf32(bytes.subspan(4), true);
    if (StartsWith(bytes, {0xFF, 0xFE})) return FromUtf16(bytes.subspan(2), false);
    if (StartsWith(bytes, {0xFE, 0xFF})) return FromUtf16(bytes.subspan(2), true);
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return FromUtf8(bytes.subspan(3));
    return FromUtf8(bytes);
}

ModInfo ModInfo::Parse(std::string_view folder, std::string_view text) {
    Engine::OrderedMap<std::string, std::string, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq> values;
    std::size_t start = 0;
    // The <= lets the last line be parsed without a final newline; empty text runs once on an
    // empty line and ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Engine::Trim(text.substr(start, end - start));
        start = end + 1;
        // Splits at the first "=", so the value may hold more: " name = A=B " gives key "name" and
        // value "A=B". Lines without "=" are skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Engine::Trim(line.substr(0, equals));
        // A "#" key is tested only after the "=" test; a comment line without "=" was already
        // skipped above.
        if (key.starts_with('#')) continue;
        values.set(std::string(key), std::string(Engine::Trim(line.substr(equals + 1))));
    }
    const auto value = [&](std::string_view key) {
        const std::string* v = values.find(std::string(key));
        // A missing key gives an empty string, the same as a present but empty value.
        return v ? *v : std::string();
    };
    ModInfo info;
    info.Folder = std::string(folder);
    info.Name = value("name");
    // An empty or missing name falls back to the folder name.
    if (info.Name.empty()) info.Name = info.Folder;
    info.Author = value("author");
    info.Version = value("version");
    info.Description = value("description");
    // A priority that ParseInt rejects, or none at all, counts as 0.
    info.Priority = Engine::ParseInt(value("priority")).value_or(0);
    return info;
}

std::string ModInfo::Format() const {
    return Engine::Cat("name=", Name, "\nauthor=", Author, "\nversion=", Version, "\ndescription=", Description,
                       "\npriority=", Priority, "\n");
}

} // namespace Qel::Game::Mods
