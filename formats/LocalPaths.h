#pragma once
// "qel_paths.cfg" beside the program: folders the user names by key in its [paths] section
// ("qel" for the game's data, "beta" for the beta demo). Read again at every Get.
#include <optional>
#include <string>
#include <string_view>

namespace Qel::Formats::LocalPaths {

inline constexpr const char* FileName = "qel_paths.cfg";

// The key's value from the paths file in the program's folder; empty when the file does not
// exist or has no such key. A file that exists but cannot be read throws IoError.
std::string Get(std::string_view key);
// The same, with the paths file looked for in the given folder.
std::string Get(std::string_view key, std::string_view programFolder);
// The path of the paths file in the given folder.
std::string PathIn(std::string_view programFolder);
// The paths file's text in the given folder, a byte-order mark skipped; none when the file does
// not exist. A file that exists but cannot be read throws IoError.
std::optional<std::string> Read(std::string_view programFolder);
// The value of the key in the section "paths" of the text, or the empty string.
std::string Parse(std::string_view text, std::string_view key);
// A value in double quotes loses them, with \" read as " and then \\ as \; any other value
// stays as it is.
std::string Unquote(std::string_view value);

} // namespace Qel::Formats::LocalPaths
