#pragma once
// The store of saved games over the folder "saves" of the user folder.
//
// For now the saves are kept in memory in the order they were written (FailNextWrite lets a
// caller see a failed write); the files come later behind the same calls.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/flow/SaveGame.h"

namespace Qel::Game::Flow {

class SaveGames {
public:
    // A store over the folder "saves" in the user folder.
    static SaveGames In(const std::filesystem::path& userFolder);

    const std::filesystem::path& Folder() const { return folder_; }

    // Whether a name may name a save: not empty, not starting with ".", and holding none of
    // "/", "\\" and "..", so that the save stays inside the folder.
    static bool IsValidName(std::string_view name);

    // True when written; false for a refused name or a failed write, and nothing changes.
    bool Write(std::string_view name, const SaveGame& save);
    // The save of that name; none when there is none or the name is refused.
    std::optional<SaveGame> Read(std::string_view name) const;
    // The given name when a save of it exists; else the save written last; else none.
    std::optional<std::string> QuickSlot(const std::optional<std::string>& name) const;

    // The next Write fails as a full disk would.
    void FailNextWrite() { failNext_ = true; }

private:
    std::filesystem::path folder_;
    std::vector<std::pair<std::string, SaveGame>> saves_; // in write order, the newest last
    bool failNext_ = false;
};

} // namespace Qel::Game::Flow
