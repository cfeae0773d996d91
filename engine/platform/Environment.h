#pragma once
// The process's surroundings as the operating system reports them: environment variables and
// the folder of the running executable.
#include <optional>
#include <string>
#include <string_view>

namespace Qel::Engine::Platform {

// The variable's value, or none when it is not set (an empty value is returned as it is).
std::optional<std::string> EnvironmentVariable(std::string_view name);
// The folder that holds the running executable, without a trailing separator; the current
// folder when the platform cannot tell.
std::string ProgramFolder();
// True where paths such as "C:/..." name a drive rather than a folder below the current one.
bool HasDriveLetters();

} // namespace Qel::Engine::Platform
