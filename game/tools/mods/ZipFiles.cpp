/*
 * Opens a mod packed as a zip archive, from disk or from bytes in memory, indexes its usable
 * entries once and reads entries on demand. Make opens the archive, and Index filters the entries
 * through the zip rules, finds the mod root with Top and checks the limits for the whole archive.
 * After that the archive is closed. Read opens it again on first use under the gate mutex and
 * keeps it until Close. Index keys are paths below the root, and both the keys and the lookups
 * ignore case.
 */
#include "game/tools/mods/ZipFiles.h"

#include <iostream>
#include <span>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"

namespace Qel::Game::Mods {
namespace fs = std::filesystem;
using Engine::ZipArchive;
using Engine::ZipEntry;

namespace {

void Report(const fs::path& path, std::string_view what) {
    // Each message names only the zip file, not its folder.
    std::cerr << "Mod " << path.filename().string() << ": " << what << "\n";
}

} // namespace

ZipFiles::ZipFiles(std::string name, fs::path zipPath, EntryMap entries,
                   std::shared_ptr<const std::vector<std::uint8_t>> bytes)
    : ModFiles(std::move(name)), zipPath_(std::move(zipPath)), entries_(std::move(entries)), bytes_(std::move(bytes)) {}

std::shared_ptr<ZipFiles> ZipFiles::Open(const fs::path& path) {
    return Make(path, nullptr);
}

std::shared_ptr<ZipFiles> ZipFiles::Open(const fs::path& path, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    // A null buffer becomes an empty one, so Make still takes the in-memory branch instead of
    // reading from path.
    if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
    return Make(path, std::move(bytes));
}

std::shared_ptr<ZipFiles> ZipFiles::Make(const fs::path& path, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    try {
        // The bytes decide the source; only the path overload passes null.
        ZipArchive archive = bytes ? ZipArchive::Open(std::span<const std::uint8_t>(*bytes)) : OpenRead(path);
        std::optional<EntryMap> index = Index(path, archive);
        // The archive is not kept open after indexing, because Read opens its own copy later.
        archive.Close();
        if (!index) return nullptr;
        // The mod's name is the file name without its extension; make_shared cannot call the
        // private constructor, so new is used.
        return std::shared_ptr<ZipFiles>(new ZipFiles(path.stem().string(), path, std::move(*index), std::move(bytes)));
    } catch (const Engine::IoError& e) {
        Report(path, e.what());
    } catch (const Engine::FormatError& e) {
        Report(path, e.what());
    }
    // Both kinds of open error end here: the message is printed and no mod is made.
    return nullptr;
}

ZipArchive ZipFiles::OpenRead(const fs::path& path) {
    return ZipArchive::Open(path);
}

ZipArchive ZipFiles::Reopen(const ZipFiles& files) {
    if (files.bytes_) return ZipArchive::Open(std::span<const std::uint8_t>(*files.bytes_));
    return OpenRead(files.zipPath_);
}

std::optional<ZipFiles::EntryMap> ZipFiles::Index(const fs::path& path, const ZipArchive& archive) {
    const std::uint64_t count = archive.Count();
    // The count is checked before any entry is read, so an archive with too many entries is
    // refused as a whole.
    if (count > MaxEntries) {
        Report(path, Engine::Cat("over ", MaxEntries, " entries, ignored"));
        return std::nullopt;
    }
    std::vector<ZipEntry> kept;
    kept.reserve(static_cast<std::size_t>(count));
    std::uint64_t outside = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        ZipEntry entry = archive.Entry(i);
        // Names ending in "/" are folder entries and carry no data.
        if (entry.Name.ends_with('/')) continue; // a folder
        if (!Safe(entry.Name)) {
            ++outside;
            continue;
        }
        kept.push_back(std::move(entry));
    }
    // Unsafe names are reported together in one line with their count.
    if (outside > 0) Report(path, Engine::Cat(outside, " entries outside the mod ignored"));

    // The root is found from the kept entries only, so an unsafe name never decides it.
    const std::string root = Top(kept);
    EntryMap map;
    map.reserve(kept.size());
    std::uint64_t total = 0;
    for (const ZipEntry& entry : kept) {
        // With root "" every entry passes; with root "pack/", entries outside that folder are
        // dropped without a message.
        if (!Engine::StartsWithIgnoreCase(entry.Name, root)) continue;
        if (std::optional<std::string> reason = Refusal(entry)) {
            Report(path, Engine::Cat(entry.Name, " ", *reason, ", ignored"));
            continue;
        }
        // try_add keeps the first entry under a key, so of "Pack/a.png" and "pack/A.png" under
        // root "pack/" only the earlier one can be read.
        map.try_add(entry.Name.substr(root.size()), entry.Name);
        total += entry.Size; // also for a key already taken: its bytes are in the archive all the same
    }
    // The total is checked after the loop, so the whole archive is refused; the MB figures are
    // truncated, e.g. 1,572,864,000 bytes prints as 1500.
    if (total > MaxTotalSize) {
        Report(path, Engine::Cat(total / 1048576, " MB unpacked, over ", MaxTotalSize / 1048576, " MB, ignored"));
        return std::nullopt;
    }
    return map;
}

std::string ZipFiles::Top(const std::vector<ZipEntry>& entries) {
    for (const ZipEntry& entry : entries)
        if (Engine::EqualsIgnoreCase(entry.Name, "mod.txt")) return {};
    std::optional<std::string> top;
    for (const ZipEntry& entry : entries) {
        const std::size_t slash = entry.Name.find('/');
        // A name with no slash, or one starting with "/", counts as top-level with folder "", so
        // such a file beside a folder means two tops and root "".
        std::string folder = slash == std::string::npos || slash == 0 ? std::string() : entry.Name.substr(0, slash + 1);
        if (!top) top = std::move(folder);
        else if (!Engine::EqualsIgnoreCase(*top, folder)) return {}; // more than one
    }
    // A folder is the root only when every kept entry lies in it, e.g. "pack/a" and "PACK/b", and
    // it holds mod.txt; otherwise the root is the archive's top.
    if (!top || top->empty()) return {};
    for (const ZipEntry& entry : entries)
        if (Engine::EqualsIgnoreCase(entry.Name, *top + "mod.txt")) return *top;
    return {};
}

bool ZipFiles::Has(std::string_view path) const {
    // The lookup is exact apart from case; folders are not keys.
    return entries_.contains(std::string(path));
}

std::vector<std::string> ZipFiles::List(std::string_view folder) const {
    // The added slash keeps "tex" from matching "textures/x"; entries in deeper subfolders are
    // listed too.
    const std::string prefix = std::string(folder) + "/";
    std::vector<std::string> out;
    for (const auto& [key, full] : entries_)
        if (Engine::StartsWithIgnoreCase(key, prefix)) out.push_back(key);
    return out;
}

std::vector<std::uint8_t> ZipFiles::Read(std::string_view path) {
    const std::string* full = entries_.find(std::string(path));
    // A path missing from the index throws before the archive is opened.
    if (!full) throw ModFileNotFound(path, Where(path));
    std::lock_guard lock(gate_);
    // The archive is opened on the first read and kept, so later reads reuse it until Close.
    if (!archive_) archive_.emplace(Reopen(*this));
    // The lookup uses the entry's full name in the archive, root included, as saved in the index.
    const std::optional<std::uint64_t> index = archive_->Find(*full);
    if (!index) throw ModFileNotFound(path, Where(path));
    const ZipEntry entry = archive_->Entry(*index);
    // The sizes are checked again on the entry as read now.
    if (std::optional<std::string> reason = Refusal(entry)) throw Engine::FormatError(*reason);
    // Refusal has capped the declared size at 256 MiB.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(entry.Size));
    ZipArchive::Stream stream = archive_->OpenEntry(*index);
    if (stream.Read(buffer) != buffer.size()) throw Engine::IoError("ends before its declared size");
    std::uint8_t extra = 0;
    // A one-byte read past the declared size catches an entry that unpacks larger than its header
    // says.
    if (stream.Read(std::span(&extra, 1)) != 0) throw Engine::FormatError("unpacks larger than it declares");
    return buffer;
}

std::string ZipFiles::Where(std::string_view path) const {
    return zipPath_.string() + ":" + std::string(path);
}

void ZipFiles::Close() {
    std::lock_guard lock(gate_);
    // Only the open archive is dropped; the index stays, so Has and List still work.
    archive_.reset();
}

} // namespace Qel::Game::Mods
