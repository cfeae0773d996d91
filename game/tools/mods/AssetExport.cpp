/*
 * Exports every level's textures, player frames, canvas images and models into a mod-style folder
 * tree. Run reads the sprite archive once, then for each level builds its data and CMI, collects
 * texture and Vuzo sources, and writes them with WriteSources; it then writes canvas images and
 * models with WriteModels. The running totals grow across levels, and the menus' images come after
 * the last level. Name checks go through Writable, which prints one line for each name it refuses.
 */
#include "game/tools/mods/AssetExport.h"

#include <iostream>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"
#include "engine/core/Text.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Glb.h"
#include "formats/Png.h"
#include "game/tools/hd/HdOptions.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/mods/CanvasExport.h"
#include "game/tools/mods/ModImages.h"
#include "game/tools/mods/ModelExport.h"
#include "game/world/audio/SoundBank.h"

namespace Qel::Game::Mods {
namespace fs = std::filesystem;
using HdTextures::HdSource;
using HdTextures::TextureExport;

namespace {

// Whether the name can stand as a file name of its own inside the folder it is written to.
bool IsFileName(std::string_view name) {
    // "." and ".." would name the folder or its parent rather than a file in it.
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Separators and ':' could place the file outside the folder or name a stream or drive;
        // control characters are refused as well.
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// The name for a console line: control characters as "\xNN".
std::string Printable(std::string_view name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Escaped as two upper-case hex digits, high nibble first; a line feed (0x0A) prints as
        // "\x0A", so the message stays on one line.
        if (u < 0x20 || u == 0x7F) {
            text += "\\x";
            text += Hex[u >> 4];
            text += Hex[u & 15];
        } else {
            text += c;
        }
    }
    return text;
}

// Whether the name may be written; else says so in one line.
bool Writable(std::string_view name) {
    if (IsFileName(name)) return true;
    std::cout << "Not exported: \"" << Printable(name) << "\" cannot be a file name\n";
    return false;
}

// Writes the first source of each name into the folder; the number written.
std::int64_t WriteSources(const fs::path& folder, const std::vector<HdSource>& sources) {
    std::unordered_set<std::string> names;
    std::int64_t written = 0;
    for (const HdSource& s : sources) {
        // A source without texture or palette is skipped before its name is recorded, so a later
        // source of the same name can still be written. A name refused by Writable is recorded, so
        // its duplicates are neither written nor reported again.
        if (!s.Texture || !s.Palette || !names.insert(s.Name).second) continue;
        if (AssetExport::WriteTexture(folder, s.Name, *s.Texture, *s.Palette)) ++written;
    }
    return written;
}

std::string Counts(std::int64_t textures, std::int64_t images, std::int64_t models) {
    return Engine::Cat(textures, " textures, ", images, " images, ", models, " models");
}

} // namespace

std::string AssetExport::Run(const Formats::QelData& data, const fs::path& folder) {
    Formats::Bni sprites(
        Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(data.Root, "TRAVERSE/TRAVSPRT.BNI")));
    std::int64_t textures = 0, images = 0, models = 0;
    for (const std::int32_t n : HdTextures::HdOptions::AllLevels()) {
        Level::LevelData level(data, n);
        const std::string number = std::to_string(n);
        Formats::Cmi cmi(Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(
                             data.Root, "TRAVERSE/LEVEL" + number + "/LEVEL" + number + ".CMI")),
                         0);
        const std::string levelFolder = ModImages::LevelFolder(n);

        std::vector<HdSource> sources = TextureExport::Collect(level, cmi);
        {
            // The bank lives only for the Vuzo call, whose lookup captures it by reference.
            const Audio::SoundBank bank = Audio::SoundBank::ForLevel(data, n);
            for (HdSource& s : TextureExport::Vuzo(
                     level, sprites, [&](const std::string& name) { return bank.Animation(name); }))
                sources.push_back(std::move(s));
        }
        // Textures and player frames share one folder and one WriteSources call, so a frame name
        // equal to a texture name is not written.
        textures += WriteSources(folder / "textures" / levelFolder, sources);
        images += WriteSources(folder / "images" / levelFolder, CanvasExport::Level(level, sprites));
        models += WriteModels(folder / "models" / levelFolder, level, cmi);
        // The counts are cumulative across levels; std::endl flushes so progress shows during a
        // long export.
        std::cout << "LEVEL" << n << ": " << Counts(textures, images, models) << " so far" << std::endl;
    }
    // Menu images go straight into "images", deduplicated only among themselves, not against the
    // level folders below it.
    images += WriteSources(folder / "images", CanvasExport::Menus(data, CanvasExport::Fonts::Include));
    return Counts(textures, images, models);
}

bool AssetExport::WriteTexture(const fs::path& folder, const std::string& name,
                               const Formats::Texture& texture, const Formats::Palette& palette) {
    // Checked before create_directories, so a refused name creates no folder.
    if (!Writable(name)) return false;
    fs::create_directories(folder);
    for (std::int32_t i = 0; i < texture.Frames; ++i) {
        // One frame gives "NAME.png"; three give "NAME_0.png" to "NAME_2.png". With zero frames
        // the folder is still created and true is returned with nothing written.
        const std::string file = texture.Frames == 1 ? name + ".png" : Engine::Cat(name, "_", i, ".png");
        Engine::WriteFileAtomic(folder / file, Formats::Png::Encode(TextureExport::Frame(texture, palette, i),
                                                                    texture.Width, texture.Height, true));
    }
    return true;
}

std::int32_t AssetExport::WriteModels(const fs::path& folder, Level::LevelData& level, Formats::Cmi& cmi) {
    fs::create_directories(folder);
    // Keys compare ignoring case, so "Door" and "DOOR" give one file, which also keeps them from
    // clashing on a case-insensitive file system.
    std::unordered_set<std::string, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq> written;
    std::int32_t count = 0;
    const auto write = [&](const std::string& name, const Formats::Model& model,
                           const Formats::Palette& palette, const ModelExport::Archives& archives) {
        if (written.contains(name)) return;
        // Recorded before the Writable check, so a bad name is reported once and its later models
        // are skipped silently.
        written.insert(name);
        if (!Writable(name)) return;
        Engine::WriteFileAtomic(folder / (name + ".glb"),
                                Formats::Glb::Write(ModelExport::Scene(model, palette, archives)));
        ++count;
    };

    // Program models are drawn with the level's own texture table and palette; arena models below
    // use their arena's tables and palette.
    const ModelExport::Archives shared{&level.Textures};
    for (const auto& [name, offset] : cmi.ModelOffsets)
        if (const auto model = cmi.GetModel(name)) write(name, *model, level.Dti.Palette, shared);
    for (const auto& arena : level.Arenas) {
        const Formats::Palette& palette = level.PaletteOf(*arena);
        const ModelExport::Archives archives = level.ArchivesOf(*arena);
        for (const auto& [name, model] : arena->Models)
            if (model) write(name, *model, palette, archives);
    }
    return count;
}

} // namespace Qel::Game::Mods
