/*
 * Installs the Real-ESRGAN upscaler into a folder and runs it over a folder of PNG images. Install
 * fetches a zip by URL or local path while hashing it, compares the SHA-256 with the expected one,
 * unpacks it after checking every entry, and then writes a marker file holding the digest.
 * IsInstalled trusts a folder only when that marker matches. Run starts the program as a child
 * process and polls it, reporting how many output PNGs exist, until it exits or the run is
 * cancelled. Success requires exit code 0 and one output per input.
 */
#include "game/tools/hd/RealEsrgan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Text.h"
#include "engine/platform/Sha256.h"
#include "engine/platform/ZipArchive.h"
#include "engine/platform/ZipRules.h"

namespace Qel::Engine::Upscale {
namespace fs = std::filesystem;

namespace {

// How often Wait wakes to check for cancellation and report progress while the program runs.
constexpr std::chrono::milliseconds Poll{200};

// Removes the file on every way out of the scope.
class RemoveAtEnd {
public:
    explicit RemoveAtEnd(fs::path path) : path_(std::move(path)) {}
    // Errors are ignored so the destructor never throws during unwinding.
    ~RemoveAtEnd() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    RemoveAtEnd(const RemoveAtEnd&) = delete;
    RemoveAtEnd& operator=(const RemoveAtEnd&) = delete;

private:
    fs::path path_;
};

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Closes now; false when the close reported an error.
    bool Close() {
        // The descriptor is cleared first so the destructor does not close it a second time, even
        // when this close fails.
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

[[noreturn]] void ThrowFile(std::string_view what, const fs::path& path, int error) {
    throw IoError(Cat(what, " ", path.string(), ": ", std::strerror(error)));
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
// interruption (EINTR) is retried and any other error throws.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowFile("Could not write", path, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The scheme of an absolute URI ("http", "file", ...), or none for a plain path.
std::optional<std::string> SchemeOf(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(url[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return ToLowerAscii(url.substr(0, colon));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a "file:" URL, percent-decoded ("file:///a/b%20c", "file:/a",
// "file://localhost/a").
fs::path LocalPathOf(std::string_view url) {
    std::string_view rest = url.substr(url.find(':') + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !EqualsIgnoreCase(host, "localhost"))
            throw FormatError(Cat(url, ": not a local file"));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int high = -1, low = -1;
        // A "%" not followed by two hex digits is kept literally, so "%zz" stays "%zz" and "%41"
        // becomes "A".
        if (rest[i] == '%' && i + 2 < rest.size() && (high = HexDigit(rest[i + 1])) >= 0 &&
            (low = HexDigit(rest[i + 2])) >= 0) {
            path.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    if (path.empty() || path.find('\0') != std::string::npos) throw FormatError(Cat(url, ": not a file path"));
    return fs::path(path);
}

// The last short read sets fail but still reports its bytes through gcount; bad() then separates a
// read error from the normal end of file.
std::string HashFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("Could not read " + path.string());
    Sha256 hash;
    std::vector<std::uint8_t> buffer(RealEsrgan::CopyBuffer);
    for (;;) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        hash.Update(std::span<const std::uint8_t>(buffer.data(), n));
    }
    if (in.bad()) throw IoError("Could not read " + path.string());
    return hash.FinishHex();
}

// ---- Unpacking ---------------------------------------------------------------------------

[[noreturn]] void Refuse(std::string_view name, std::string_view why) {
    throw FormatError(Cat("Archive entry ", name, " ", why));
}

// The one top folder all entries are in ("name/"), or "" when they are not all in one.
std::string OneTopFolder(const std::vector<ZipEntry>& entries) {
    // "rg/a" and "rg/models/b" give "rg/". Any entry without a "/", a second top name, or an empty
    // archive gives "".
    std::optional<std::string> top;
    for (const ZipEntry& entry : entries) {
        const std::size_t slash = entry.Name.find('/');
        if (slash == std::string::npos) return {};
        std::string folder = entry.Name.substr(0, slash + 1);
        if (!top) top = std::move(folder);
        else if (*top != folder) return {};
    }
    return top.value_or(std::string());
}

// Every entry checked before anything is written: names that stay inside the folder, no links
// or other special files, the limits of archives from outside.
std::vector<ZipEntry> CheckedEntries(const ZipArchive& archive) {
    // The count is checked before reserve, so a huge declared count cannot force a large
    // allocation.
    const std::uint64_t count = archive.Count();
    if (count > ZipRules::MaxEntries) throw FormatError(Cat("Archive has over ", ZipRules::MaxEntries, " entries"));
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        ZipEntry entry = archive.Entry(i);
        const bool folder = entry.Name.ends_with('/');
        const std::string_view name = folder ? std::string_view(entry.Name).substr(0, entry.Name.size() - 1) : entry.Name;
        if (!ZipRules::Safe(name)) Refuse(entry.Name, "would leave the folder");
        // Type 0 (no Unix mode recorded) is accepted as a plain entry; only regular files and
        // folders pass otherwise.
        const std::uint32_t type = entry.UnixMode & S_IFMT;
        if (type == S_IFLNK) Refuse(entry.Name, "is a symbolic link");
        if (type != 0 && type != S_IFREG && type != S_IFDIR) Refuse(entry.Name, "is not a file");
        if (folder && type == S_IFREG) Refuse(entry.Name, "is not a file");
        if (!folder && type == S_IFDIR) Refuse(entry.Name, "is a folder without its \"/\"");
        if (std::optional<std::string> reason = ZipRules::Refusal(entry)) Refuse(entry.Name, *reason);
        // The limit uses declared sizes; WriteEntry makes each entry keep to its declared size.
        total += entry.Size;
        entries.push_back(std::move(entry));
    }
    if (total > ZipRules::MaxTotalSize)
        throw FormatError(Cat("Archive unpacks to ", total / 1048576, " MB, over ", ZipRules::MaxTotalSize / 1048576, " MB"));
    return entries;
}

// One entry's bytes into a new file at target (an old file there is replaced, never written
// through), exactly as many as it declares.
void WriteEntry(ZipArchive& archive, std::uint64_t index, const ZipEntry& entry, const fs::path& target, mode_t mode,
                std::vector<std::uint8_t>& buffer) {
    std::error_code error;
    // An old file or link at the target is removed, and O_EXCL with O_NOFOLLOW makes open fail
    // rather than write through anything that takes its place. A folder at the target is not
    // removed, so open fails there.
    if (fs::is_symlink(target, error) || fs::is_regular_file(target, error)) fs::remove(target, error);
    Fd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.Get() < 0) ThrowFile("Could not create", target, errno);
    ZipArchive::Stream stream = archive.OpenEntry(index);
    std::uint64_t written = 0;
    for (;;) {
        const std::size_t n = stream.Read(buffer);
        if (n == 0) break;
        written += n;
        // Stops as soon as the output passes the declared size, so an entry cannot write past the
        // total checked in CheckedEntries.
        if (written > entry.Size) Refuse(entry.Name, "unpacks larger than it declares");
        WriteAll(file.Get(), buffer.data(), n, target);
    }
    if (written != entry.Size) throw IoError(Cat("Archive entry ", entry.Name, " ends before its declared size"));
    // Some write errors show only when the file is closed, so the close result is checked.
    if (!file.Close()) ThrowFile("Could not write", target, errno);
}

// Unpacks the whole archive into the folder, its one top folder (if any) cut off.
void Unpack(const fs::path& zip, const fs::path& folder) {
    ZipArchive archive = ZipArchive::Open(zip);
    // Every entry is checked before the first is written, and the vector keeps archive order, so i
    // below is also the archive index.
    const std::vector<ZipEntry> entries = CheckedEntries(archive);
    const std::string top = OneTopFolder(entries);
    std::vector<std::uint8_t> buffer(RealEsrgan::CopyBuffer);
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        std::string_view name = std::string_view(entry.Name).substr(top.size());
        // With the top folder cut, the entry "rg/" becomes empty and maps to the folder itself.
        const bool isFolder = name.empty() || name.ends_with('/');
        if (isFolder) name = name.substr(0, name.empty() ? 0 : name.size() - 1);
        const fs::path target = name.empty() ? folder : folder / fs::path(std::string(name));
        std::error_code error;
        fs::create_directories(isFolder ? target : target.parent_path(), error);
        if (error) throw IoError(Cat("Could not create ", (isFolder ? target : target.parent_path()).string(), ": ", error.message()));
        if (isFolder) continue;
        // The recorded permissions (never set-id bits); without them the program is executable.
        const auto recorded = static_cast<mode_t>(entry.UnixMode & 0777);
        // 0750 stays 0750, 04755 becomes 0755, and 0 gives 0755 for ExeName and 0644 for anything
        // else.
        const mode_t mode = recorded != 0 ? recorded : name == RealEsrgan::ExeName ? 0755 : 0644;
        WriteEntry(archive, i, entry, target, mode, buffer);
    }
}

} // namespace

// ---- ToolLines ---------------------------------------------------------------------------

void RealEsrgan::ToolLines::Keep(std::optional<std::string_view> line) {
    // Called from the process's output readers while Run may read, hence the lock; only the last
    // Max lines are kept.
    if (!line) return;
    std::lock_guard lock(lock_);
    lines_.emplace_back(*line);
    if (lines_.size() > Max) lines_.pop_front();
}

std::string RealEsrgan::ToolLines::ToString() const {
    std::lock_guard lock(lock_);
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

std::vector<std::string> RealEsrgan::ToolLines::Lines() const {
    std::lock_guard lock(lock_);
    return {lines_.begin(), lines_.end()};
}

// ---- Installing --------------------------------------------------------------------------

fs::path RealEsrgan::ExeIn(const fs::path& folder) {
    return folder / ExeName;
}

// The executable must exist and the marker must be a regular file of at most MaxMarker bytes. Its
// text, without a byte-order mark and trimmed, must equal the expected digest exactly, letter case
// included. A read failure counts as not installed.
bool RealEsrgan::IsInstalled(const fs::path& folder, const UpscalerSource& source) {
    std::error_code error;
    const fs::path marker = folder / MarkerName;
    if (!fs::exists(ExeIn(folder), error) || !fs::is_regular_file(marker, error)) return false;
    const std::uintmax_t size = fs::file_size(marker, error);
    if (error || size > MaxMarker) return false;
    std::string text;
    try {
        text = ReadAllText(marker);
    } catch (const IoError&) {
        return false;
    }
    std::string_view digest = text;
    if (digest.starts_with("\xEF\xBB\xBF")) digest.remove_prefix(3); // a byte-order mark is no part of the text
    return Trim(digest) == source.Sha256;
}

RealEsrgan RealEsrgan::Install(const fs::path& folder, const UpscalerSource& source, const HttpProgress& progress,
                               std::stop_token cancel) {
    // An already matching installation returns at once, with no download.
    if (IsInstalled(folder, source)) return RealEsrgan{ExeIn(folder)};
    if (source.Sha256.empty()) throw FormatError("upscaler_sha256 needed for " + source.Url);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw IoError(Cat("Could not create ", folder.string(), ": ", error.message()));
    const fs::path download = folder / DownloadName;
    const fs::path marker = folder / MarkerName;
    {
        // The downloaded archive is removed when this block ends, whether Unpack succeeded or
        // threw.
        RemoveAtEnd removeDownload(download);
        const std::string got = Fetch(source.Url, download, progress, cancel);
        if (got != source.Sha256)
            throw FormatError(Cat(source.Url, ": SHA-256 ", got, ", expected ", source.Sha256));
        // The old marker goes before the first file is overwritten: a folder left half
        // unpacked is never taken for an installation.
        fs::remove(marker, error);
        if (error) throw IoError(Cat("Could not remove ", marker.string(), ": ", error.message()));
        Unpack(download, folder);
    }
    // The marker is written only after Unpack has returned, and atomically, so it appears last.
    WriteFileAtomic(marker, source.Sha256);
    return RealEsrgan{ExeIn(folder)};
}

std::string RealEsrgan::Fetch(std::string_view url, const fs::path& destination, const HttpProgress& progress,
                              std::stop_token cancel) {
    // Non-"file" schemes go through HttpDownload, and the saved file is then hashed from disk.
    // "file:" URLs and plain paths are copied with hashing on the way.
    const std::optional<std::string> scheme = SchemeOf(url);
    if (scheme && *scheme != "file") {
        HttpDownload::Save(url, destination, progress, cancel);
        return HashFile(destination);
    }
    const fs::path path = scheme ? LocalPathOf(url) : fs::path(std::string(url));
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    // Opening a folder as a stream can succeed, so folders are refused explicitly.
    if (!in || fs::is_directory(path, error)) throw IoError("Could not read " + path.string());
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) throw IoError(Cat("Could not read ", path.string(), ": ", error.message()));
    return Copy(in, static_cast<std::int64_t>(size), destination, progress, cancel);
}

std::string RealEsrgan::Copy(std::istream& source, std::int64_t total, const fs::path& destination,
                             const HttpProgress& progress, std::stop_token cancel) {
    // The destination is truncated if it exists. Cancellation is checked after each read and
    // leaves a partial file behind, which Install's RemoveAtEnd deletes.
    Fd file(::open(destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.Get() < 0) ThrowFile("Could not create", destination, errno);
    Sha256 hash;
    std::vector<std::uint8_t> buffer(CopyBuffer);
    std::int64_t done = 0;
    for (;;) {
        source.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(source.gcount());
        if (n == 0) break;
        if (cancel.stop_requested()) throw OperationCanceled();
        WriteAll(file.Get(), buffer.data(), n, destination);
        hash.Update(std::span<const std::uint8_t>(buffer.data(), n));
        done += static_cast<std::int64_t>(n);
        if (progress) progress(done, total);
    }
    if (source.bad()) throw IoError("Could not read the source of " + destination.string());
    if (!file.Close()) ThrowFile("Could not write", destination, errno);
    return hash.FinishHex();
}

// ---- Running -----------------------------------------------------------------------------

int RealEsrgan::CountImages(const fs::path& folder) {
    // Counts only regular files whose extension is exactly ".png"; a file whose type cannot be
    // read is not counted.
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code kind;
        if (path.extension() == ".png" && it->is_regular_file(kind)) ++count;
    }
    if (error) throw IoError(Cat("Could not list ", folder.string(), ": ", error.message()));
    return count;
}

void RealEsrgan::Run(const fs::path& in, const fs::path& out, UpscaleModel model, int scale,
                     const ImageProgress& progress, std::stop_token cancel) const {
    std::error_code error;
    fs::create_directories(out, error);
    if (error) throw IoError(Cat("Could not create ", out.string(), ": ", error.message()));
    // The expected total is counted before the program starts and is compared with the output
    // count at the end.
    const int total = CountImages(in);
    // The program starts in its own folder, so the folders go as absolute paths.
    const fs::path inPath = fs::absolute(in), outPath = fs::absolute(out);
    const std::vector<std::string> arguments{"-i", inPath.string(), "-o", outPath.string(), "-n",
                                             std::string(ModelName(model)), "-s", std::to_string(scale), "-f", "png"};
    ToolLines lines; // outlives the process and its readers
    std::unique_ptr<ChildProcess> process =
        ChildProcess::Start(Exe, arguments, Exe.parent_path(), [&lines](std::optional<std::string_view> line) { lines.Keep(line); });
    if (!process) throw InvalidOperationError(Exe.string() + " didn't start");
    // Kill-at-exit is on only while Wait runs and is turned off on both the normal and the
    // throwing path.
    process->KillAtExit(true);
    try {
        Wait(*process, out, progress, cancel);
    } catch (...) {
        process->KillAtExit(false);
        throw;
    }
    process->KillAtExit(false);
    // A missing exit code counts as -1, so the run is treated as failed.
    const int code = process->ExitCode().value_or(-1);
    process.reset();
    const int done = CountImages(out);
    if (progress) progress(done);
    // With 120 inputs and 118 outputs the run throws even on exit 0, and the message carries the
    // program's last output lines.
    if (code != 0 || done != total)
        throw InvalidOperationError(Cat(ExeName, " failed (exit ", code, ", ", done, " of ", total,
                                        " images; a Vulkan GPU is needed):\n", lines.ToString()));
}

void RealEsrgan::Wait(ChildProcess& process, const fs::path& out, const ImageProgress& progress, std::stop_token cancel) {
    // Each timed wait that ends before the process does either kills it and throws on cancellation
    // or reports the PNGs written so far.
    while (!process.Wait(Poll, cancel)) {
        if (cancel.stop_requested()) {
            process.Kill();
            throw OperationCanceled();
        }
        if (progress) progress(CountImages(out));
    }
    // Waits for the process to finish fully before Run reads its exit code.
    process.WaitForExit();
}

} // namespace Qel::Engine::Upscale
