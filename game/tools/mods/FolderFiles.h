#pragma once
// A mod that is a plain folder. It holds nothing open: every call looks at the folder's
// content as it is at that moment. Paths find their files ignoring letter case, as in a zip
// mod, and a path that could leave the folder (see ZipFiles::Safe) finds nothing.
#include <filesystem>

#include "game/tools/mods/ModFiles.h"

namespace Qel::Game::Mods {

class FolderFiles final : public ModFiles {
public:
    // The folder at root, named by its last path component.
    explicit FolderFiles(std::filesystem::path root);

    // The folder's full path.
    const std::filesystem::path& Root() const { return root_; }

    bool Has(std::string_view path) const override;
    // Paths relative to Root, spelled as on disk; names no path could reach are left out.
    std::vector<std::string> List(std::string_view folder) const override;
    // The whole file. Missing: ModFileNotFound; access denied: IoError with the file system's
    // message and the original error nested; larger than 256 MiB: FormatError.
    std::vector<std::uint8_t> Read(std::string_view path) override;
    // The file's full path.
    std::string Where(std::string_view path) const override;

private:
    std::filesystem::path root_;
};

} // namespace Qel::Game::Mods
