/*
 * Reads and writes the manifest text of an HD texture folder. Load splits the file into lines,
 * sends each line holding "=" to a header map and every other line through Parse, and keeps only
 * the entries that pass Trusted. It builds a manifest only when both "format" and "scale" read as
 * numbers. Save writes the same layout back, with the entries ordered by File, through
 * WriteFileAtomic.
 */
#include "game/tools/hd/HdManifest.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Numbers.h"
#include "game/tools/mods/ZipFiles.h"

namespace Qel::Game::HdTextures {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view FileName = "manifest.txt";

// The generator deletes and moves the files its manifest names, so a manifest of someone
// else's making must not name anything outside the mod folder, nor keys of another form.
bool Trusted(const HdManifest::Entry& e) {
    // Only lower-case digits count, so "0123456789ABCDEF" is dropped even though it is valid
    // hexadecimal.
    return e.Key.size() == 16 &&
           std::all_of(e.Key.begin(), e.Key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           Mods::ZipFiles::Safe(e.File);
}

} // namespace

// An error from fs::exists makes it return false, so a folder that cannot be inspected reads as
// having no manifest rather than throwing.
std::optional<HdManifest> HdManifest::Load(const fs::path& folder) {
    const fs::path path = folder / FileName;
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const std::string text = Engine::ReadAllText(path);
    // std::less<> lets the number lambda look names up by string_view without building a string; a
    // header given twice keeps its last value.
    std::map<std::string, std::string, std::less<>> headers;
    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Strips one trailing "\r" so "\r\n" files parse the same as "\n" files.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            headers[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        } else if (std::optional<Entry> entry = Parse(line); entry && Trusted(*entry)) {
            entries.push_back(std::move(*entry));
        }
    }
    const auto number = [&](std::string_view name) -> std::optional<std::int32_t> {
        const auto it = headers.find(name);
        return it == headers.end() ? std::nullopt : Engine::ParseInt(it->second);
    };
    const std::optional<std::int32_t> format = number("format"), scale = number("scale");
    if (!format || !scale) return std::nullopt;
    HdManifest manifest;
    manifest.Format = *format;
    manifest.Scale = *scale;
    if (const auto it = headers.find("model"); it != headers.end()) manifest.Model = it->second;
    for (Entry& e : entries) {
        const std::string key = e.Key; // the value is moved before set sees its key
        manifest.Entries.set(key, std::move(e));
    }
    return manifest;
}

// "0123456789abcdef 3 WALL1 64 64 1 tex/WALL1.png" splits into 7 fields: Key, Level, Name, Width,
// Height, Frames, File. Name and File therefore cannot hold spaces, and a double space yields an
// empty field.
std::optional<HdManifest::Entry> HdManifest::Parse(std::string_view line) {
    if (line.find('=') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        // Stopping at 8 fields is enough to reject a long line without splitting all of it.
        if (space == std::string_view::npos || fields.size() > 7) break;
        start = space + 1;
    }
    if (fields.size() != 7) return std::nullopt;
    std::int32_t numbers[4];
    // Positions of Level, Width, Height and Frames among the fields.
    const int at[4] = {1, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::int32_t> v = Engine::ParseInt(fields[static_cast<std::size_t>(at[i])]);
        if (!v || *v < 0) return std::nullopt;
        numbers[i] = *v;
    }
    return Entry{std::string(fields[0]), numbers[0], std::string(fields[2]), numbers[1],
                 numbers[2],             numbers[3], std::string(fields[6])};
}

void HdManifest::Save(const fs::path& folder) const {
    std::vector<const Entry*> sorted;
    for (const auto& [key, entry] : Entries) sorted.push_back(&entry);
    // A stable sort keeps the written order fixed: entries with the same File stay in Entries
    // order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->File < b->File; });
    std::string text = Engine::Cat("format=", Format, "\nmodel=", Model, "\nscale=", Scale, "\n");
    for (const Entry* e : sorted)
        text += Engine::Cat(e->Key, " ", e->Level, " ", e->Name, " ", e->Width, " ", e->Height, " ", e->Frames, " ", e->File, "\n");
    Engine::WriteFileAtomic(folder / FileName, text);
}

} // namespace Qel::Game::HdTextures
