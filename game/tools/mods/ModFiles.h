#pragma once
// One mod's files, whether the mod is a folder or a zip archive: everything that reads a mod
// (its "mod.txt", images and models) goes through this source and never touches the file
// system or the archive itself. Paths are relative to the mod's root with "/" separators.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"

namespace Qel::Game::Mods {

class ModFiles {
public:
    virtual ~ModFiles() = default;
    ModFiles(const ModFiles&) = delete;
    ModFiles& operator=(const ModFiles&) = delete;

    // The mod's folder name, which names the mod everywhere (catalog, settings switch,
    // messages): the folder's own name, or the zip file's name without its extension.
    const std::string& Name() const { return name_; }

    // Whether the file exists.
    virtual bool Has(std::string_view path) const = 0;
    // The paths of every file below the folder, at any depth; none when it does not exist.
    virtual std::vector<std::string> List(std::string_view folder) const = 0;
    // The file's bytes. Throws IoError (ModFileNotFound when there is no such file) or
    // FormatError; nothing else.
    virtual std::vector<std::uint8_t> Read(std::string_view path) = 0;
    // The file's location as text for messages.
    virtual std::string Where(std::string_view path) const = 0;
    // Lets go of whatever the source holds open.
    virtual void Close() {}

protected:
    explicit ModFiles(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

// The file a Read asked for is not in the mod: the message is "no " + path, and Where says
// where it was looked for.
class ModFileNotFound : public Engine::IoError {
public:
    ModFileNotFound(std::string_view path, std::string where)
        : Engine::IoError("no " + std::string(path)), Where(std::move(where)) {}
    std::string Where;
};

// One file of one mod: the key of decoded mod images. The source compares by identity, the
// path exactly; its text is the file's Where text.
struct ModFile {
    std::shared_ptr<ModFiles> Source;
    std::string Path;

    bool operator==(const ModFile&) const = default;
    std::string ToString() const { return Source ? Source->Where(Path) : Path; }
};

} // namespace Qel::Game::Mods

template <> struct std::hash<Qel::Game::Mods::ModFile> {
    std::size_t operator()(const Qel::Game::Mods::ModFile& f) const;
};
