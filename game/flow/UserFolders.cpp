/*
 * Supplies the default write probe and the system's folders. WriteTest makes and removes a marker
 * file. System takes the program folder and the XDG variables, falling back to folders under HOME.
 */
#include "game/flow/UserFolders.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "engine/platform/Environment.h"

namespace Qel::Game::Flow {

bool UserFolders::WriteTest(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".write-test";
    {
        // trunc empties a probe file left behind by an earlier test. A failed open means the
        // folder cannot take files.
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.close();
        // Closing flushes, so a write error the open did not show is reported here.
        if (!out) return false;
    }
    std::error_code error;
    // This remove overload does not throw. It returns false when nothing was removed, so a probe
    // that vanished also counts as not writable.
    return std::filesystem::remove(probe, error) && !error;
}

UserFolders UserFolders::System() {
    namespace Platform = Engine::Platform;
    UserFolders folders;
    folders.ProgramFolder = Platform::ProgramFolder();
    // Without HOME, both fallbacks are relative to the working directory.
    const std::filesystem::path home = Platform::EnvironmentVariable("HOME").value_or(".");
    auto base = [&](const char* variable, const std::filesystem::path& fallback) {
        std::optional<std::string> value = Platform::EnvironmentVariable(variable);
        // A set but empty variable counts as unset.
        return value && !value->empty() ? std::filesystem::path(*value) : fallback;
    };
    folders.Roaming = base("XDG_CONFIG_HOME", home / ".config");
    folders.Local = base("XDG_DATA_HOME", home / ".local" / "share");
    return folders;
}

} // namespace Qel::Game::Flow
