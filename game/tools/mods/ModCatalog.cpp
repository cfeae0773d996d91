/*
 * Builds the mod catalog from one folder. Sub-folders become FolderFiles sources first; then each
 * .zip becomes a ZipFiles source unless its name is already taken. Each source's ModInfo is loaded
 * and the mods are sorted by priority, then by name. Settings hold an On or Off switch per folder
 * name; Enabled, Files and Only read or write those switches. Names holding a control character or
 * "=" are refused with a line on standard error.
 */
#include "game/tools/mods/ModCatalog.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "game/flow/Settings.h"
#include "game/tools/mods/FolderFiles.h"
#include "game/tools/mods/ZipFiles.h"

namespace Qel::Game::Mods {
namespace fs = std::filesystem;
namespace {

// One directory entry: its file name, used for sorting and as the mod name, and its full path.
struct Found {
    std::string Name;
    fs::path Path;
};

// The folder's entries whose names do not begin with "." and that pass the filter, in ordinal
// order of their names.
template <class Keep> std::vector<Found> Listed(const fs::path& folder, Keep keep) {
    std::vector<Found> out;
    std::error_code ec;
    // An error ends the listing quietly, so a folder that cannot be read lists nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !keep(*it)) continue;
        out.push_back({std::move(name), it->path()});
    }
    // Byte-wise comparison, so "Zed" sorts before "alpha".
    std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.Name < b.Name; });
    return out;
}

// The name a "mod." settings key can carry: a control character or "=" would break the
// settings line (a line feed would even add lines of its own).
bool UsableName(std::string_view name) {
    // For example, "my=mod" or a name holding a tab is refused.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '=';
    });
}

// The name with its control characters as "\xNN", for one line of text.
std::string Printable(std::string_view name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // A tab (0x09) is written as "\x09".
        if (u < 0x20 || u == 0x7F) out += {'\\', 'x', Hex[u >> 4], Hex[u & 15]};
        else out += c;
    }
    return out;
}

bool Usable(std::string_view name) {
    if (UsableName(name)) return true;
    std::cerr << "Mod " << Printable(name) << ": a mod name cannot hold a control character or \"=\", ignored\n";
    return false;
}

} // namespace

ModCatalog ModCatalog::Scan(const fs::path& folder) {
    ModCatalog catalog;
    std::error_code ec;
    // A missing folder yields an empty catalog, not an error.
    if (!fs::is_directory(folder, ec)) return catalog;
    for (const Found& f : Listed(folder, [](const fs::directory_entry& e) {
             std::error_code typeError;
             return e.is_directory(typeError);
         })) {
        // Names are compared ignoring case. If both "Foo" and "foo" exist, "Foo" sorts first and
        // is kept, and the other is dropped without a message.
        if (Usable(f.Name) && !catalog.Sources.contains(f.Name))
            catalog.Sources.try_add(f.Name, std::make_shared<FolderFiles>(f.Path));
    }
    // Zips are added after the folders, which is what lets a folder take precedence over a zip of
    // the same name.
    AddZips(folder, catalog.Sources);

    // One ModInfo per source, loaded in the order the sources were added. The stable sort below
    // then reorders them.
    for (const auto& [name, files] : catalog.Sources) catalog.Mods.push_back(ModInfo::Load(*files));
    std::stable_sort(catalog.Mods.begin(), catalog.Mods.end(), [](const ModInfo& a, const ModInfo& b) {
        if (a.Priority != b.Priority) return a.Priority > b.Priority;
        return Engine::CompareIgnoreCase(a.Folder, b.Folder) < 0;
    });
    return catalog;
}

void ModCatalog::AddZips(const fs::path& folder, SourceMap& sources) {
    for (const Found& f : Listed(folder, [](const fs::directory_entry& e) {
             std::error_code typeError;
             return e.is_regular_file(typeError) && Engine::EndsWithIgnoreCase(e.path().filename().string(), ".zip");
         })) {
        // The mod name is the file name without its last extension: "Big.Mod.zip" becomes
        // "Big.Mod".
        const std::string name = f.Path.stem().string();
        if (!Usable(name)) continue;
        if (sources.contains(name)) {
            std::cerr << "Mod " << name << ": the folder wins over " << f.Name << "\n";
            continue;
        }
        // When Open returns null, the zip is not added.
        if (std::shared_ptr<ZipFiles> zip = ZipFiles::Open(f.Path)) sources.try_add(name, std::move(zip));
    }
}

std::vector<ModInfo> ModCatalog::Enabled(const Flow::Settings& settings) const {
    std::vector<ModInfo> out;
    for (const ModInfo& info : Mods) {
        const ModState* state = settings.mod.find(info.Folder);
        // A mod with no switch in the settings counts as on.
        if (!state || *state != ModState::Off) out.push_back(info);
    }
    return out;
}

std::vector<std::shared_ptr<ModFiles>> ModCatalog::Files(const Flow::Settings& settings) const {
    std::vector<std::shared_ptr<ModFiles>> out;
    for (const ModInfo& info : Enabled(settings))
        if (const std::shared_ptr<ModFiles>* files = Sources.find(info.Folder)) out.push_back(*files);
    return out;
}

void ModCatalog::Close() {
    // The sources stay in the map after being closed.
    for (auto& [name, files] : Sources) files->Close();
}

void ModCatalog::Only(Flow::Settings& settings, const std::vector<std::string>& names) const {
    for (const ModInfo& info : Mods) {
        const bool listed = std::any_of(names.begin(), names.end(),
                                        [&](const std::string& n) { return Engine::EqualsIgnoreCase(n, info.Folder); });
        // Every mod in the catalog gets a switch written, On or Off. A name that matches no mod
        // has no effect.
        settings.mod.set(info.Folder, listed ? ModState::On : ModState::Off);
    }
}

} // namespace Qel::Game::Mods
