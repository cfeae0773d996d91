/*
 * Maps save names to files "name.sav" in one folder and keeps every filesystem failure inside:
 * Write reports false, while Read and QuickSlot give none. IsValidName guards each entry that
 * takes a name, and Read goes through SaveGame::Parse, so a file that exists but does not parse
 * counts as absent.
 */
#include "game/flow/SaveGames.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/core/AtomicFile.h"

namespace Qel::Game::Flow {

namespace fs = std::filesystem;

SaveGames SaveGames::In(const fs::path& userFolder) {
    SaveGames store;
    store.folder_ = userFolder / "saves";
    return store;
}

fs::path SaveGames::PathOf(std::string_view name) const {
    return folder_ / (std::string(name) + ".sav");
}

bool SaveGames::IsValidName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool SaveGames::Write(std::string_view name, const SaveGame& save) const {
    if (!IsValidName(name)) return false;
    auto text = save.ToJson();
    if (!text) return false;
    try {
        // Creating the folder first lets the first save succeed on a fresh user folder.
        fs::create_directories(folder_);
        Engine::WriteFileAtomic(PathOf(name), *text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<SaveGame> SaveGames::Read(std::string_view name) const {
    if (!IsValidName(name)) return std::nullopt;
    std::error_code ec;
    fs::path path = PathOf(name);
    // The error_code form keeps a missing or unreadable path from throwing; a directory named like
    // a save is refused here too.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    try {
        return SaveGame::Parse(Engine::ReadAllText(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> SaveGames::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder_, ec), end;
    // Iteration stops quietly at the first error; a missing folder gives no names.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        std::string file = it->path().filename().string();
        // The size check skips a file named just ".sav", which would give an empty name.
        if (file.size() > 4 && file.ends_with(".sav")) names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> SaveGames::QuickSlot(const std::optional<std::string>& name) const {
    // A given name whose save does not read falls back to the newest readable save.
    if (name && Read(*name)) return name;
    // Newest first; the same time in the names' order.
    std::vector<std::pair<fs::file_time_type, std::string>> saves;
    for (std::string& save : List()) {
        std::error_code timeEc;
        auto time = fs::last_write_time(PathOf(save), timeEc);
        if (!timeEc) saves.emplace_back(time, std::move(save));
    }
    // stable_sort keeps List's sorted order among equal times, so ties go to the first name.
    std::stable_sort(saves.begin(), saves.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // A newer file that fails to parse is passed over for the next older one.
    for (const auto& [time, save] : saves)
        if (Read(save)) return save;
    return std::nullopt;
}

} // namespace Qel::Game::Flow
