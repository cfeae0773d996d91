#include "game/flow/SaveGames.h"

#include <algorithm>

namespace Qel::Game::Flow {

SaveGames SaveGames::In(const std::filesystem::path& userFolder) {
    SaveGames store;
    store.folder_ = userFolder / "saves";
    return store;
}

bool SaveGames::IsValidName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool SaveGames::Write(std::string_view name, const SaveGame& save) {
    if (!IsValidName(name)) return false;
    if (failNext_) {
        failNext_ = false;
        return false;
    }
    auto same = [&](const auto& entry) { return entry.first == name; };
    saves_.erase(std::remove_if(saves_.begin(), saves_.end(), same), saves_.end());
    saves_.emplace_back(std::string(name), save);
    return true;
}

std::optional<SaveGame> SaveGames::Read(std::string_view name) const {
    if (!IsValidName(name)) return std::nullopt;
    for (const auto& [n, save] : saves_)
        if (n == name) return save;
    return std::nullopt;
}

std::optional<std::string> SaveGames::QuickSlot(const std::optional<std::string>& name) const {
    if (name && Read(*name)) return name;
    if (saves_.empty()) return std::nullopt;
    return saves_.back().first;
}

} // namespace Qel::Game::Flow
