/*
 * Collects the game's 2-D canvas pictures as HD sources, each paired with the palette it is drawn
 * under and a key computed from that texture and palette. Level lists a level's three sprite image
 * lists under the level's palette. Menus reads the data folder's files in a fixed order: options
 * background, loading pictures, the fall's head-up display under five palettes, and optionally the
 * font atlases. Every source is built by Source, which fixes the alpha mode and kind. AddAll drops
 * images without a texture and any entry whose level, name and key are already listed.
 */
#include "game/tools/mods/CanvasExport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/AtomicFile.h"
#include "formats/ArchiveIndex.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Font.h"
#include "formats/Texture.h"
#include "game/play/hud/BomberOverlay.h"
#include "game/play/hud/FontView.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/SniperOverlay.h"
#include "game/tools/hd/HdKey.h"
#include "game/tools/hd/HdOptions.h"

namespace Qel::Game::Mods {
namespace fs = std::filesystem;
using HdTextures::HdSource;

namespace {

// Size of one stored palette, three bytes per colour; in the options archive and the loading files
// the picture starts right after these bytes.
constexpr std::int64_t PaletteBytes = 3 * Formats::Palette::ColourCount;

using Named = std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>;

// Texture and palette must be non-null, since both are dereferenced for the key.
HdSource Source(std::int32_t level, std::string name, std::shared_ptr<const Formats::Texture> texture,
                std::shared_ptr<const Formats::Palette> palette) {
    // The key is computed here, before the return's braced list moves texture and palette out.
    std::string key = HdTextures::HdKey::Of(*texture, *palette);
    return {level,
            std::move(name),
            std::move(key),
            std::move(texture),
            std::move(palette),
            HdTextures::HdAlpha::Soft,
            ModImages::Kind::Images};
}

// Each named image with a texture, under the palette; an image that two displays share (the
// same name and the same key) is listed once.
void AddAll(std::vector<HdSource>& sources, std::int32_t level, const Named& images,
            const std::shared_ptr<const Formats::Palette>& palette) {
    for (const auto& [name, texture] : images) {
        if (!texture) continue;
        HdSource source = Source(level, name, texture, palette);
        // Linear search over everything listed so far. Only a match on level, name and key counts,
        // so the same name under another palette with a different key stays as its own source;
        // that is how AddFall can list one image five times.
        const bool listed = std::any_of(sources.begin(), sources.end(), [&](const HdSource& s) {
            return s.Level == source.Level && s.Name == source.Name && s.Key == source.Key;
        });
        if (!listed) sources.push_back(std::move(source));
    }
}

// Finds the file under the data root ignoring letter case, so "MISC/OPTIONS.BNI" matches however
// the disk spells it.
std::string PathOf(const Formats::QelData& data, std::string_view relative) {
    return Formats::CaseInsensitivePath::Resolve(data.Root, relative);
}

std::shared_ptr<const Formats::Palette> Share(Formats::Palette palette) {
    return std::make_shared<const Formats::Palette>(std::move(palette));
}

// The options background: a palette, then the picture.
void AddOptions(std::vector<HdSource>& sources, const Formats::QelData& data) {
    const Formats::Bni archive(Engine::ReadAllBytes(PathOf(data, "MISC/OPTIONS.BNI")));
    const auto* entry = archive.Index.Entries.find("QELOPT");
    // An archive without this entry adds nothing, and no error is raised.
    if (!entry) return;
    const Formats::Bytes bytes = *archive.Index.Data;
    // The entry's bytes begin with the palette; the picture is parsed from the entry's offset plus
    // PaletteBytes. With 256 colours, an entry at offset 1000 has its picture at 1768.
    auto palette = Share(CanvasExport::PaletteAt(bytes, entry->Offset));
    auto picture = std::make_shared<const Formats::Texture>(
        Formats::Texture::Parse("QELOPT", bytes, static_cast<std::int64_t>(entry->Offset) + PaletteBytes));
    sources.push_back(Source(0, "QELOPT", std::move(picture), std::move(palette)));
}

// The loading pictures that are there: a palette, then the picture.
void AddLoading(std::vector<HdSource>& sources, const Formats::QelData& data) {
    for (const std::int32_t n : HdTextures::HdOptions::AllLevels()) {
        const std::string name = "LOAD_" + std::to_string(n);
        const fs::path path = PathOf(data, "MISC/" + name + ".LBB");
        std::error_code error;
        // The error_code overload does not throw, so a missing file is simply skipped.
        if (!fs::is_regular_file(path, error)) continue;
        const std::uintmax_t size = fs::file_size(path, error);
        // A file whose size cannot be read is skipped, and so is one no longer than a palette,
        // because it has no picture bytes.
        if (error || size <= static_cast<std::uintmax_t>(PaletteBytes)) continue;
        const std::vector<std::uint8_t> bytes = Engine::ReadAllBytes(path);
        // These files have no index: the palette sits at byte 0 and the picture follows it.
        auto palette = Share(CanvasExport::PaletteAt(bytes, 0));
        auto picture =
            std::make_shared<const Formats::Texture>(Formats::Texture::Parse(name, bytes, PaletteBytes));
        sources.push_back(Source(0, name, std::move(picture), std::move(palette)));
    }
}

// The fall's head-up display under each of its five palettes.
void AddFall(std::vector<HdSource>& sources, const Formats::QelData& data) {
    Formats::Bni archive(Engine::ReadAllBytes(PathOf(data, "FALL3D/FALL3D.BNI")));
    // The image list is taken once and reused under each of the five palettes.
    const Named images = Hud::HudView::Images(archive);
    for (int k = 1; k <= 5; ++k) {
        const auto& entry = archive.Index.Get("FALLP" + std::to_string(k));
        // Each palette gives new keys, so AddAll drops an image only when an earlier palette
        // already produced the same key for it.
        AddAll(sources, 0, images, Share(CanvasExport::PaletteAt(*archive.Index.Data, entry.Offset)));
    }
}

// The two menu fonts' atlases under the system palette.
void AddFonts(std::vector<HdSource>& sources, const Formats::QelData& data) {
    const Formats::ArchiveIndex fonts =
        Formats::ArchiveIndex::Read(Engine::ReadAllBytes(PathOf(data, "MISC/QELFONT.FTI")), 8);
    // The one palette shared by both atlases.
    const auto system = Share(Formats::Palette::FromRgb(fonts.GetBytes("SYS_PAL")));
    // The second value of each pair goes to Font::Parse with the font, 6 for FONTBIG and 4 for
    // FONTSML.
    for (const auto& [name, blank] : {std::pair<const char*, std::int32_t>{"FONTBIG", 6}, {"FONTSML", 4}}) {
        const Formats::Font font = Formats::Font::Parse(fonts.GetBytes(name), blank);
        // The atlas texture is built from the parsed font, under the font's own name.
        auto atlas = std::make_shared<const Formats::Texture>(Hud::FontView::Atlas(font, name));
        sources.push_back(Source(0, name, std::move(atlas), system));
    }
}

} // namespace

// All three lists share one palette and the level's number, so an image that appears in more than
// one list is kept only once.
std::vector<HdSource> CanvasExport::Level(Game::Level::LevelData& level, Formats::Bni& sprites) {
    const auto palette = Share(level.Dti.Palette);
    std::vector<HdSource> sources;
    AddAll(sources, level.Level, Hud::HudView::Images(sprites), palette);
    AddAll(sources, level.Level, Hud::SniperOverlay::Images(sprites), palette);
    AddAll(sources, level.Level, Hud::BomberOverlay::Images(sprites), palette);
    return sources;
}

// The order of the calls below is the order of the returned list.
std::vector<HdSource> CanvasExport::Menus(const Formats::QelData& data, Fonts fonts) {
    std::vector<HdSource> sources;
    AddOptions(sources, data);
    AddLoading(sources, data);
    AddFall(sources, data);
    // Only Skip leaves the fonts out; Include and any other value add them.
    if (fonts != Fonts::Skip) AddFonts(sources, data);
    return sources;
}

// Check runs before subspan, so a short buffer fails instead of being read past its end. For
// example, offset 100 in a 500-byte buffer fails, because 868 bytes would be needed.
Formats::Palette CanvasExport::PaletteAt(Formats::Bytes bytes, std::int64_t offset) {
    Formats::Bin::Check(bytes, offset, PaletteBytes);
    return Formats::Palette::FromRgb(bytes.subspan(static_cast<std::size_t>(offset), PaletteBytes));
}

} // namespace Qel::Game::Mods
