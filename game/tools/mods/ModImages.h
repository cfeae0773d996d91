#pragma once
// The replacement images that the enabled mods give one level: for one of the game's
// textures or 2-D images, the mod's pixels or none.
//
// A mod's PNG files lie below its folders "textures" and "images": NAME.png directly in the
// folder replaces NAME in every level, NAME.png in its sub-folder "LEVEL" n only in level n
// (and takes precedence), and NAME@KEY.png anywhere below it replaces whatever texture has
// that content key (HdKey), whatever its name. An image of several frames is one PNG of the
// frames stacked top to bottom, or one PNG per frame named NAME_0, NAME_1, ...
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "formats/Png.h"
#include "game/tools/hd/HdImage.h"
#include "game/tools/mods/ModFiles.h"

namespace Qel::Formats {
class Texture;
class Palette;
} // namespace Qel::Formats

namespace Qel::Game::Mods {

class ModImages {
public:
    enum class Kind : std::int32_t {
        Textures = 0, // the mods' folder "textures"
        Images = 1,   // the mods' folder "images"
    };

    // Name or key (ignoring case) to the file, in the order the mod lists its files; the first
    // file of a key stays.
    using FileMap = Engine::OrderedMap<std::string, ModFile, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq>;

    // The files of one mod and kind.
    class Index {
    public:
        FileMap ByKey; // the HD files (a name holding "@") by the text after the first "@", from any sub-folder
        FileMap Level; // the files of the level's own folder "LEVEL" n by name; empty without a level
        FileMap Top;   // the files lying directly in the kind's folder, by name
    };

    // A decoded PNG with its colour multiplied by alpha; null for a file that cannot be used.
    using Image = std::shared_ptr<const Formats::Png::Image>;

    ModImages() = default;
    // Find and Prefetch are virtual so that a stand-in can answer for the mods.
    virtual ~ModImages() = default;
    ModImages(const ModImages&) = delete;
    ModImages& operator=(const ModImages&) = delete;

    // A new set of the mod images of the enabled mods (highest priority first) for a level, or
    // for the menus without one. The files of the level's own folders are decoded, in
    // parallel, before it returns.
    static std::shared_ptr<ModImages> Open(const std::vector<std::shared_ptr<ModFiles>>& files,
                                           std::optional<std::int32_t> level);
    // "LEVEL" and the number: "LEVEL3".
    static std::string LevelFolder(std::int32_t level);

    // Decodes ahead of use, in parallel, the first file that each (name, texture) pair would
    // use as a texture (FirstFile), each file once and only when it is not decoded yet.
    virtual void Prefetch(const std::vector<std::pair<std::string, const Formats::Texture*>>& frames,
                          const Formats::Palette& palette);

    // The replacement of the named image of the game (a texture under that palette), from the
    // first enabled mod that has a usable one: its HD file of the texture's content key, then
    // its level file, then its top file. A file that cannot be used is passed over. A name
    // that found one is recorded in Used.
    virtual std::optional<HdTextures::HdImage> Find(Kind kind, std::string_view name,
                                                    const Formats::Texture& texture, const Formats::Palette& palette);

    // Decoded images stay for as long as this set lives, so this keeps them.
    virtual void DropDecoded();

    // The image of the name in one map for n frames: its stacked file, else (for more than one
    // frame) its files NAME_0 to NAME_(n - 1), all present, decoded and of one size; else none.
    std::optional<HdTextures::HdImage> Frames(const FileMap& map, std::string_view name, std::int32_t frames);
    // The file's image cut into n frames stacked top to bottom; none when it cannot be decoded
    // or its height is no multiple of n (said on the error stream).
    std::optional<HdTextures::HdImage> Strip(const ModFile& file, std::int32_t frames);
    // The first file of kind Textures that Find would try for the texture, decoding nothing.
    std::optional<ModFile> FirstFile(std::string_view name, const Formats::Texture& texture,
                                     const Formats::Palette& palette) const;
    // The file's image from Cache, decoded and cached first when it is not there.
    Image Decoded(const ModFile& file);

    // Reads and decodes one PNG file and multiplies its colour by alpha; null when it cannot
    // be read or decoded, said in one "Mod image " line on the error stream.
    static Image Load(const ModFile& file);
    // Multiplies the colour of every (r, g, b, a) pixel by its alpha, rounded to nearest.
    static void Premultiply(std::span<std::uint8_t> rgba);

    // The names Find found a replacement for, each once, in order of first success.
    const std::vector<std::string>& Used() const { return used_; }

    // Per enabled mod, in catalog order, its index of each kind.
    std::vector<std::map<Kind, Index>> Mods;
    // Every file decoded so far; null for one that failed, which is not tried again.
    std::unordered_map<ModFile, Image> Cache;

private:
    // Decodes the files in parallel and caches them in list order on this thread.
    void DecodeAll(const std::vector<ModFile>& files);

    std::vector<std::string> used_;
};

} // namespace Qel::Game::Mods
