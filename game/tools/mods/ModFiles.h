#pragma once
// One mod's files, whether the mod is a folder or a zip archive. Only the location text that
// messages and the menu images' cache key use exists yet.
#include <string>
#include <string_view>

namespace Qel::Game::Mods {

class ModFiles {
public:
    virtual ~ModFiles() = default;
    ModFiles(const ModFiles&) = delete;
    ModFiles& operator=(const ModFiles&) = delete;

    // The mod's folder name.
    const std::string& Name() const { return name_; }
    // The file's location as text for messages.
    virtual std::string Where(std::string_view path) const = 0;

protected:
    explicit ModFiles(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

} // namespace Qel::Game::Mods
