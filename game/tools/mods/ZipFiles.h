#pragma once
// A mod that is a zip archive. Opening checks the archive against fixed limits (entries,
// declared sizes, compression ratio, names that could leave the mod), drops what fails with
// one "Mod " line each, and finds the mod's root: the archive's top, or its one top folder
// that holds "mod.txt". The index is fixed when the source is made; the archive itself is
// open only from the first Read until Close, and all reads share it under one lock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "engine/platform/ZipArchive.h"
#include "engine/platform/ZipRules.h"
#include "game/tools/mods/ModFiles.h"

namespace Qel::Game::Mods {

class ZipFiles final : public ModFiles {
public:
    // Path below the mod root (compared ignoring case) to the entry's full name in the
    // archive, in archive order.
    using EntryMap = Engine::OrderedMap<std::string, std::string, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq>;

    static constexpr std::uint64_t MaxEntries = Engine::ZipRules::MaxEntries;
    static constexpr std::uint64_t MaxEntrySize = Engine::ZipRules::MaxEntrySize;
    static constexpr std::uint64_t RatioCheckedAbove = Engine::ZipRules::RatioCheckedAbove;
    static constexpr std::uint64_t MaxRatio = Engine::ZipRules::MaxRatio;
    static constexpr std::uint64_t MaxTotalSize = Engine::ZipRules::MaxTotalSize;

    // The mod of the zip file, or none when the archive cannot be read or breaks a limit of
    // the whole archive (the reason has been printed).
    static std::shared_ptr<ZipFiles> Open(const std::filesystem::path& path);
    // The same over the archive's bytes held in memory, named as if they were at path; reads
    // open those bytes again.
    static std::shared_ptr<ZipFiles> Open(const std::filesystem::path& path,
                                          std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    // The archive at path opened read-only. Throws IoError or FormatError.
    static Engine::ZipArchive OpenRead(const std::filesystem::path& path);
    // The archive of an existing source opened again.
    static Engine::ZipArchive Reopen(const ZipFiles& files);
    // The accepted entries of an open archive, or none when the archive is refused; prints
    // one line per dropped entry or kind of drop and for a refusal.
    static std::optional<EntryMap> Index(const std::filesystem::path& path, const Engine::ZipArchive& archive);
    // Whether an entry name stays inside the mod: relative, "/" separated, no empty, "." or
    // ".." part, no "\", ":" or control character.
    static bool Safe(std::string_view name) { return Engine::ZipRules::Safe(name); }
    // The mod root of the kept entries: "" or one top folder with its "/".
    static std::string Top(const std::vector<Engine::ZipEntry>& entries);
    // Why one entry is refused by its declared sizes, or none.
    static std::optional<std::string> Refusal(const Engine::ZipEntry& entry) { return Engine::ZipRules::Refusal(entry); }

    // The path of the zip file.
    const std::filesystem::path& ZipPath() const { return zipPath_; }
    const EntryMap& Entries() const { return entries_; }
    // Serialises Read and Close.
    std::mutex& Gate() const { return gate_; }
    // The archive while open, else none; look at it only under Gate.
    const Engine::ZipArchive* Archive() const { return archive_ ? &*archive_ : nullptr; }

    bool Has(std::string_view path) const override;
    // The entries whose path begins with folder + "/" (ignoring case), in archive order.
    std::vector<std::string> List(std::string_view folder) const override;
    // The entry's bytes: a buffer of the declared size, filled whole, and refused when the
    // entry holds more. Missing: ModFileNotFound; a refused entry, more data than declared or
    // a broken archive: FormatError; the archive's file or data ending early: IoError.
    std::vector<std::uint8_t> Read(std::string_view path) override;
    // ZipPath + ":" + path.
    std::string Where(std::string_view path) const override;
    // Closes the archive when it is open; a later Read opens it again.
    void Close() override;

private:
    ZipFiles(std::string name, std::filesystem::path zipPath, EntryMap entries,
             std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    static std::shared_ptr<ZipFiles> Make(const std::filesystem::path& path,
                                          std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    std::filesystem::path zipPath_;
    EntryMap entries_;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_; // the archive in memory, when it is
    mutable std::mutex gate_;
    std::optional<Engine::ZipArchive> archive_;
};

} // namespace Qel::Game::Mods
