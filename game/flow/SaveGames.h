#pragma once
// The store of saved games: the files name + ".sav" in the folder "saves" of the user folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/flow/SaveGame.h"

namespace Qel::Game::Flow {

class SaveGames {
public:
    // A store over the folder "saves" in the user folder.
    static SaveGames In(const std::filesystem::path& userFolder);

    const std::filesystem::path& Folder() const { return folder_; }
    // The folder, the name and ".sav".
    std::filesystem::path PathOf(std::string_view name) const;

    // Whether a name may name a save: not empty, not starting with ".", and holding none of
    // "/", "\\" and "..", so that the file stays inside the folder.
    static bool IsValidName(std::string_view name);

    // Writes the save (making the folder; through "name.tmp" and a rename, replacing an older
    // file). False for a refused name, a save that cannot be written out, or an input/output
    // or access error; nothing is written then.
    bool Write(std::string_view name, const SaveGame& save) const;
    // The save of that name; none for a refused name, no file, a file that cannot be read or
    // one that is not acceptable.
    std::optional<SaveGame> Read(std::string_view name) const;
    // The names of the regular files ending in ".sav", without it, in ordinal order.
    std::vector<std::string> List() const;
    // The given name when its save reads; else the save written last of those that read; else
    // none.
    std::optional<std::string> QuickSlot(const std::optional<std::string>& name) const;

private:
    std::filesystem::path folder_;
};

} // namespace Qel::Game::Flow
