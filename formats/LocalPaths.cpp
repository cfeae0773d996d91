/*
 * Finds one folder setting in the paths file beside the program: Get builds the file's path with
 * PathIn, loads it with Read and hands the text to Parse, which returns the key's value from the
 * [paths] section after Unquote strips any quotes. Nothing is kept between calls, so every Get
 * reads the file again, and a missing file or missing key gives an empty string.
 */
#include "formats/LocalPaths.h"

#include <filesystem>
#include <system_error>

#include "engine/core/AtomicFile.h"
#include "engine/core/Text.h"
#include "engine/platform/Environment.h"

namespace Qel::Formats::LocalPaths {
namespace {

std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    // Each search resumes just after the previous match, so inserted text is never scanned again:
    // with from XX and to X, the text aXXXXb gives aXXb, not aXb.
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
        out.append(text, start, at - start);
        out += to;
    }
    out.append(text, start);
    return out;
}

} // namespace

std::string Get(std::string_view key) {
    return Get(key, Engine::Platform::ProgramFolder());
}

std::string Get(std::string_view key, std::string_view programFolder) {
    std::optional<std::string> text = Read(programFolder);
    return text ? Parse(*text, key) : std::string();
}

std::string PathIn(std::string_view programFolder) {
    return (std::filesystem::path(std::string(programFolder)) / FileName).string();
}

std::optional<std::string> Read(std::string_view programFolder) {
    const std::filesystem::path path = PathIn(programFolder);
    std::error_code ec;
    // The error-code overload does not throw, so a failure while checking counts as no file.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string text = Engine::ReadAllText(path);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

std::string Parse(std::string_view text, std::string_view key) {
    std::string_view section;
    std::size_t start = 0;
    // The <= lets a last line without a newline be read; start then passes the size and the loop
    // ends. Empty text is read as one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Engine::Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // A bracketed line sets the section for the lines after it; keys in any other section are
        // skipped, and the first matching key wins.
        if (line.front() == '[' && line.back() == ']') {
            section = Engine::Trim(line.substr(1, line.size() - 2));
            continue;
        }
        if (section != "paths") continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (Engine::Trim(line.substr(0, eq)) == key) return Unquote(Engine::Trim(line.substr(eq + 1)));
    }
    return {};
}

std::string Unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string inner(value.substr(1, value.size() - 2));
    // Escaped quotes are replaced before escaped backslashes: the value "C:\\x" comes back as
    // C:\x.
    inner = ReplaceAll(inner, "\\\"", "\"");
    return ReplaceAll(inner, "\\\\", "\\");
}

} // namespace Qel::Formats::LocalPaths
