/*
 * Serves a mod's files from a folder on disk, finding each path again on every call. Locate
 * refuses any path that ZipFiles::Safe rejects and resolves the rest under the root ignoring
 * letter case. Has, List and Read all go through it. Read turns open, size and read failures into
 * IoError, ModFileNotFound or FormatError. Where builds message text without touching the disk.
 */
#include "game/tools/mods/FolderFiles.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/core/Format.h"
#include "formats/CaseInsensitivePath.h"
#include "game/tools/mods/ZipFiles.h"

namespace Qel::Game::Mods {
namespace fs = std::filesystem;
namespace {

// The file on disk for a mod path, each piece spelled as found; none for a path that is not
// a plain relative one.
std::optional<fs::path> Locate(const fs::path& root, std::string_view path) {
    // A refused path gives no file, so Has is false, List is empty and Read throws
    // ModFileNotFound.
    if (!ZipFiles::Safe(path)) return std::nullopt;
    return fs::path(Formats::CaseInsensitivePath::Resolve(root.string(), path));
}

// Any error while checking, such as a missing file or denied access, counts as not a file, and
// nothing is thrown.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Closes the stream when Read returns or throws after a successful open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void ThrowOpenError(int error, const std::string& where) {
    const std::string message = where + ": " + std::generic_category().message(error);
    if (error != EACCES && error != EPERM) throw Engine::IoError(message);
    // Access denied is an I/O error like the rest, carrying the original as its cause.
    try {
        // Thrown and caught only so that throw_with_nested has a current exception to nest inside
        // the IoError.
        throw std::system_error(error, std::generic_category(), where);
    } catch (const std::system_error&) {
        std::throw_with_nested(Engine::IoError(message));
    }
}

} // namespace

FolderFiles::FolderFiles(fs::path root) : ModFiles(root.filename().string()), root_(std::move(root)) {}

bool FolderFiles::Has(std::string_view path) const {
    const std::optional<fs::path> file = Locate(root_, path);
    return file && IsFile(*file);
}

std::vector<std::string> FolderFiles::List(std::string_view folder) const {
    std::vector<std::string> out;
    const std::optional<fs::path> dir = Locate(root_, folder);
    std::error_code ec;
    // A missing folder, or a path that is not a folder, gives an empty list.
    if (!dir || !fs::is_directory(*dir, ec)) return out;
    // Denied sub-folders are skipped. Any other error ends the walk, and the files found so far
    // are still returned.
    fs::recursive_directory_iterator it(*dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        // The path is made relative to the root, not to the listed folder, so it keeps its folder
        // prefix: listing "images" yields "images/LEVEL3/HEAD.png", with "/" separators.
        std::string relative = it->path().lexically_relative(root_).generic_string();
        // Applies the same rule as Locate, so List never returns a path that Read would refuse.
        if (ZipFiles::Safe(relative)) out.push_back(std::move(relative));
    }
    return out;
}

std::vector<std::uint8_t> FolderFiles::Read(std::string_view path) {
    const std::optional<fs::path> file = Locate(root_, path);
    if (!file || !IsFile(*file)) throw ModFileNotFound(path, Where(path));
    // errno is cleared first so a stale value is not reported. If fopen sets none, EIO is used.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file->c_str(), "rb"));
    if (!f) ThrowOpenError(errno ? errno : EIO, file->string());
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(*file, ec);
    if (ec) throw Engine::IoError(file->string() + ": " + ec.message());
    // The size limit is checked before allocating. Both figures in the message are whole MB,
    // rounded down.
    if (size > ZipFiles::MaxEntrySize)
        throw Engine::FormatError(Engine::Cat("is ", size / 1048576, " MB, over ", ZipFiles::MaxEntrySize / 1048576, " MB"));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty file skips fread and returns no bytes. A short read throws.
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        throw Engine::IoError(file->string() + ": could not be read whole");
    return bytes;
}

std::string FolderFiles::Where(std::string_view path) const {
    // Joined as text, so that no path given can stand in for the root.
    std::string where = root_.string();
    // A separator is added only when the root does not already end in one. Root "/m/a" and path
    // "images/x.png" give "/m/a/images/x.png".
    if (!where.empty() && where.back() != fs::path::preferred_separator) where += fs::path::preferred_separator;
    for (char c : path) where += c == '/' ? static_cast<char>(fs::path::preferred_separator) : c;
    return where;
}

} // namespace Qel::Game::Mods
