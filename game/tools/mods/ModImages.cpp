/*
 * Finds PNG files in mods to draw in place of game textures and canvas images. Open indexes each
 * mod's "textures" and "images" folders into three maps per kind: content key (after "@"), the
 * current level's folder, and the top level. It decodes the level folder's files in parallel at
 * once. Find walks the mods in order and, inside each mod, tries key, then level, then top name;
 * the first usable hit wins, as a vertical strip or as numbered frame files. Decoded images are
 * cached per ModFile with premultiplied alpha, and failures are cached as null.
 */
#include "game/tools/mods/ModImages.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/tools/hd/HdKey.h"

namespace Qel::Game::Mods {

namespace {

// Textures map to "textures"; every other kind maps to "images".
constexpr std::string_view FolderOf(ModImages::Kind kind) {
    return kind == ModImages::Kind::Textures ? "textures" : "images";
}

// The file's image, or null with the reason in `error` (the whole line to print).
ModImages::Image LoadQuietly(const ModFile& file, std::string& error) {
    // A file without a source gives null and leaves the error text empty.
    if (!file.Source) return nullptr;
    try {
        // Only these three exception families are caught and turned into a message; any other
        // exception propagates.
        const std::vector<std::uint8_t> bytes = file.Source->Read(file.Path);
        Formats::Png::Image image = Formats::Png::Decode(bytes);
        ModImages::Premultiply(image.Rgba);
        return std::make_shared<const Formats::Png::Image>(std::move(image));
    } catch (const Engine::IoError& e) {
        error = Engine::Cat("Mod image ", file.ToString(), ": ", e.what());
    } catch (const Engine::FormatError& e) {
        error = Engine::Cat("Mod image ", file.ToString(), ": ", e.what());
    } catch (const std::out_of_range& e) { // pixel data cut short
        error = Engine::Cat("Mod image ", file.ToString(), ": ", e.what());
    }
    return nullptr;
}

void Say(const std::string& line) { std::cerr << line + "\n"; }

// The frame count a texture is looked up with: a texture claims at least one.
std::int32_t FrameCount(const Formats::Texture& texture) { return std::max<std::int32_t>(1, texture.Frames); }

// Indexes one kind's folder of a mod; the files of the level's own folder are also added to
// `levelFiles`.
ModImages::Index Scan(const std::shared_ptr<ModFiles>& source, ModImages::Kind kind,
                      const std::optional<std::string>& levelFolder, std::vector<ModFile>& levelFiles) {
    ModImages::Index index;
    const std::string_view folder = FolderOf(kind);
    const std::string prefix = std::string(folder) + "/";
    for (std::string& path : source->List(folder)) {
        // Only files ending in ".png", in any letter case, are indexed.
        if (!Engine::EndsWithIgnoreCase(path, ".png")) continue;
        // Skips paths outside the kind's folder, and the folder name itself.
        if (path.size() <= prefix.size() || !Engine::StartsWithIgnoreCase(path, prefix)) continue;
        const std::string_view sub = std::string_view(path).substr(prefix.size());
        const std::size_t slash = sub.rfind('/');
        const std::string_view dir = slash == std::string_view::npos ? std::string_view{} : sub.substr(0, slash);
        const std::string_view fileName = slash == std::string_view::npos ? sub : sub.substr(slash + 1);
        // Drops the 4-character ".png" extension. "images/LEVEL3/HEAD_0.png" gives dir "LEVEL3"
        // and stem "HEAD_0".
        const std::string stem(fileName.substr(0, fileName.size() - 4));

        // The level folder is matched ignoring case, against names such as "LEVEL3" from
        // LevelFolder.
        const bool inLevel = levelFolder && Engine::EqualsIgnoreCase(dir, *levelFolder);
        ModFile file{source, std::move(path)};
        // Every file in the level folder is queued for up-front decoding, keyed files included.
        if (inLevel) levelFiles.push_back(file);
        // A file with "@" is indexed by the text after the first "@", from any depth. Otherwise a
        // level-folder file goes by stem, a file directly in the kind's folder goes by stem, and
        // files in other sub-folders are not indexed.
        if (const std::size_t at = stem.find('@'); at != std::string::npos)
            index.ByKey.try_add(stem.substr(at + 1), std::move(file));
        else if (inLevel)
            index.Level.try_add(stem, std::move(file));
        else if (dir.empty())
            index.Top.try_add(stem, std::move(file));
    }
    return index;
}

} // namespace

std::shared_ptr<ModImages> ModImages::Open(const std::vector<std::shared_ptr<ModFiles>>& files,
                                           std::optional<std::int32_t> level) {
    auto images = std::make_shared<ModImages>();
    std::optional<std::string> levelFolder;
    if (level) levelFolder = LevelFolder(*level);
    std::vector<ModFile> levelFiles;
    for (const auto& source : files) {
        if (!source) continue;
        // Null sources get no entry; the rest are added in the given order, and Find and FirstFile
        // search them in that order.
        std::map<Kind, Index>& mod = images->Mods.emplace_back();
        for (Kind kind : {Kind::Textures, Kind::Images}) mod.emplace(kind, Scan(source, kind, levelFolder, levelFiles));
    }
    // Only the level folder's files are decoded now; all others are decoded the first time Decoded
    // asks for them.
    images->DecodeAll(levelFiles);
    return images;
}

std::string ModImages::LevelFolder(std::int32_t level) { return Engine::Cat("LEVEL", level); }

void ModImages::DecodeAll(const std::vector<ModFile>& files) {
    // Each worker reads and decodes into its own slot; the cache and the error stream are
    // touched only here, in list order, once all are done.
    std::vector<Image> images(files.size());
    std::vector<std::string> errors(files.size());
    // Each call writes only slot i of images and errors.
    tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) { images[i] = LoadQuietly(files[i], errors[i]); });
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!errors[i].empty()) Say(errors[i]);
        // A failed file is cached as a null image, so Decoded will not read it again.
        Cache.emplace(files[i], std::move(images[i]));
    }
}

// Decodes in advance the files that FirstFile picks for each named texture. Null textures, files
// already cached and repeats within the list are skipped.
void ModImages::Prefetch(const std::vector<std::pair<std::string, const Formats::Texture*>>& frames,
                         const Formats::Palette& palette) {
    std::vector<ModFile> files;
    std::unordered_set<ModFile> taken;
    for (const auto& [name, texture] : frames) {
        if (!texture) continue;
        std::optional<ModFile> file = FirstFile(name, *texture, palette);
        if (!file || Cache.contains(*file) || !taken.insert(*file).second) continue;
        files.push_back(std::move(*file));
    }
    DecodeAll(files);
}

std::optional<HdTextures::HdImage> ModImages::Find(Kind kind, std::string_view name, const Formats::Texture& texture,
                                                   const Formats::Palette& palette) {
    // A texture that reports no frames is treated as one frame.
    const std::int32_t frames = FrameCount(texture);
    std::optional<std::string> key; // the content key, computed at the first mod with HD files
    std::optional<HdTextures::HdImage> result;
    for (const auto& mod : Mods) {
        const auto it = mod.find(kind);
        if (it == mod.end()) continue;
        const Index& index = it->second;
        // The key is computed only when some mod has keyed files, and at most once per call.
        if (!index.ByKey.empty()) {
            if (!key) key = HdTextures::HdKey::Of(texture, palette);
            if (const ModFile* file = index.ByKey.find(*key)) result = Strip(*file, frames);
            // A keyed file that cannot be split into the needed frames gives no result, so the
            // same mod's level and top names are still tried.
            if (result) break;
        }
        if ((result = Frames(index.Level, name, frames))) break;
        if ((result = Frames(index.Top, name, frames))) break;
    }
    // Each name that found an image is recorded once in used_.
    if (result && std::find(used_.begin(), used_.end(), name) == used_.end()) used_.emplace_back(name);
    return result;
}

void ModImages::DropDecoded() {}

// A single file of the exact name is read as a strip of all the frames. Otherwise a multi-frame
// texture needs one file per frame: for 3 frames, "HEAD_0", "HEAD_1" and "HEAD_2" must all exist.
std::optional<HdTextures::HdImage> ModImages::Frames(const FileMap& map, std::string_view name, std::int32_t frames) {
    if (const ModFile* file = map.find(std::string(name))) return Strip(*file, frames);
    if (frames <= 1) return std::nullopt;

    std::vector<const ModFile*> files;
    files.reserve(static_cast<std::size_t>(frames));
    for (std::int32_t i = 0; i < frames; ++i) {
        const ModFile* file = map.find(Engine::Cat(name, "_", i));
        if (!file) return std::nullopt; // an incomplete set is just not used
        files.push_back(file);
    }
    std::vector<Image> images;
    images.reserve(files.size());
    for (const ModFile* file : files) {
        Image image = Decoded(*file);
        if (!image) return std::nullopt;
        images.push_back(std::move(image));
    }
    // Every frame must have the first frame's size.
    const std::int32_t width = images[0]->Width, height = images[0]->Height;
    for (const Image& image : images) {
        if (image->Width != width || image->Height != height) {
            Say(Engine::Cat("Mod image ", name, ": frames of different sizes"));
            return std::nullopt;
        }
    }
    // Frames are stacked in order. Three 16×16 frames give 3072 bytes, with the reported height
    // being that of one frame.
    auto rgba = std::make_shared<std::vector<std::uint8_t>>();
    rgba->reserve(images[0]->Rgba.size() * images.size());
    for (const Image& image : images) rgba->insert(rgba->end(), image->Rgba.begin(), image->Rgba.end());
    return HdTextures::HdImage{width, height, frames, std::move(rgba)};
}

// The image height must divide evenly by the frame count: 96 rows with 3 frames gives three 32-row
// frames, while 100 rows is refused.
std::optional<HdTextures::HdImage> ModImages::Strip(const ModFile& file, std::int32_t frames) {
    Image image = Decoded(file);
    if (!image) return std::nullopt;
    frames = std::max<std::int32_t>(1, frames);
    if (image->Height % frames != 0) {
        Say(Engine::Cat("Mod image ", file.ToString(), ": ", image->Height, " rows aren't ", frames, " frames"));
        return std::nullopt;
    }
    // The frames share the cached pixels.
    std::shared_ptr<const std::vector<std::uint8_t>> rgba(image, &image->Rgba);
    return HdTextures::HdImage{image->Width, image->Height / frames, frames, std::move(rgba)};
}

// Follows Find's order for the Textures kind only, returning a single keyed or named file. It
// neither decodes the file nor considers numbered frame files.
std::optional<ModFile> ModImages::FirstFile(std::string_view name, const Formats::Texture& texture,
                                            const Formats::Palette& palette) const {
    const std::string key(name);
    std::optional<std::string> content;
    for (const auto& mod : Mods) {
        const auto it = mod.find(Kind::Textures);
        if (it == mod.end()) continue;
        const Index& index = it->second;
        if (!index.ByKey.empty()) {
            if (!content) content = HdTextures::HdKey::Of(texture, palette);
            if (const ModFile* file = index.ByKey.find(*content)) return *file;
        }
        if (const ModFile* file = index.Level.find(key)) return *file;
        if (const ModFile* file = index.Top.find(key)) return *file;
    }
    return std::nullopt;
}

// On a cache miss the file is loaded on this thread and its result is cached, null included.
ModImages::Image ModImages::Decoded(const ModFile& file) {
    if (const auto it = Cache.find(file); it != Cache.end()) return it->second;
    Image image = Load(file);
    Cache.emplace(file, image);
    return image;
}

ModImages::Image ModImages::Load(const ModFile& file) {
    std::string error;
    Image image = LoadQuietly(file, error);
    if (!error.empty()) Say(error);
    return image;
}

// Multiplies each colour by alpha/255, rounding to nearest. A value of 200 with alpha 128 gives
// (25600+127)/255, which is 100. Alpha 0 zeroes the colour. Fully opaque pixels and trailing bytes
// short of a whole pixel are left as they are.
void ModImages::Premultiply(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        if (alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
}

} // namespace Qel::Game::Mods
