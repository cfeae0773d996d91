#pragma once
// Where the user folder may be: the program's own folder when it can be written, else a
// per-user folder; and the older per-user folder that earlier runs used. Tests inject every
// part (the write test too: a run as root writes anywhere).
#include <filesystem>
#include <functional>

namespace Qel::Game::Flow {

struct UserFolders {
    static constexpr const char* AppName = "qel-sdl";

    std::filesystem::path ProgramFolder; // the running executable's folder
    std::filesystem::path Roaming;       // the roaming application data ($XDG_CONFIG_HOME, ~/.config)
    std::filesystem::path Local;         // the local application data ($XDG_DATA_HOME, ~/.local/share)
    // Whether files can be made in the folder.
    std::function<bool(const std::filesystem::path&)> IsWritable = WriteTest;

    // The per-user folder used when the program's folder is not writable.
    std::filesystem::path Personal() const { return Roaming / AppName; }
    // The per-user folder of earlier runs, migrated from.
    std::filesystem::path Older() const { return Local / AppName; }

    // Writes an empty ".write-test" in the folder and deletes it: true when both succeed, false
    // on an input/output or access error.
    static bool WriteTest(const std::filesystem::path& folder);
    // The system's folders.
    static UserFolders System();
};

} // namespace Qel::Game::Flow
