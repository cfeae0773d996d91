#pragma once
// An archive of pictures and sprite animations with 12-byte names. Entries decode on first
// request and stay cached for the life of the archive.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/ArchiveIndex.h"
#include "formats/SpriteAnimation.h"
#include "formats/Texture.h"

namespace Qel::Formats {

class Bni {
public:
    static constexpr int NameLength = 12;

    // The index itself: raw entries (palettes, fonts, cursors) are read with GetBytes.
    ArchiveIndex Index;
    // Decoded entries by name; an entry replaced through Index.Add is dropped from both.
    std::unordered_map<std::string, std::shared_ptr<const Texture>> Images;
    std::unordered_map<std::string, std::shared_ptr<SpriteAnimation>> Animations;

    explicit Bni(SharedBytes bytes) : Index(ArchiveIndex::Read(std::move(bytes), NameLength)) {}
    explicit Bni(std::vector<std::uint8_t> bytes) : Bni(ShareBytes(std::move(bytes))) {}

    // The plain image of that entry. Throws KeyNotFoundError when absent, std::out_of_range
    // when the image lies outside the file.
    std::shared_ptr<const Texture> GetImage(const std::string& name);
    // The sprite animation whose table begins 4 bytes into that entry. Throws
    // KeyNotFoundError when absent.
    std::shared_ptr<SpriteAnimation> GetAnimation(const std::string& name);

    // The same for a name that comes from outside the code (bytecode, a save, the level's data):
    // null, and no error, when the name is absent or its entry does not decode. An animation is
    // found only when every one of its frames decodes, so that its frames can then be read
    // without an error.
    std::shared_ptr<const Texture> FindImage(const std::string& name);
    std::shared_ptr<SpriteAnimation> FindAnimation(const std::string& name);
};

} // namespace Qel::Formats
