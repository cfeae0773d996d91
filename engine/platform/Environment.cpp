/*
 * Reads environment variables and finds the executable's folder through the /proc/self/exe link,
 * falling back to the current folder.
 */
#include "engine/platform/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Qel::Engine::Platform {

std::optional<std::string> EnvironmentVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string ProgramFolder() {
    std::error_code ec;
    // The error_code overloads report failure instead of throwing; if current_path also fails, the
    // result is an empty string.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

bool HasDriveLetters() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

} // namespace Qel::Engine::Platform
