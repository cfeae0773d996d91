/*
 * Turns a level's textures and the player character's sprite frames into HD sources, and expands
 * one texture frame to RGBA. Collect loads the level program's models once, then for each arena
 * gathers material names in a fresh NameList, resolves them with Find against that arena's
 * archives, and feeds the results into one SourceList for the whole level. Names are deduplicated
 * per arena and keys per level. A name repeated in two arenas is therefore looked up twice, but
 * kept twice only when the palette makes its key differ. Vuzo fills its own SourceList the same
 * way from sprite animations.
 */
#include "game/tools/hd/TextureExport.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "engine/render/ColourMips.h"
#include "game/play/player/VuzoSprite.h"
#include "game/tools/hd/HdKey.h"

namespace Qel::Game::HdTextures {
namespace {

// Names in the order first added, each once.
class NameList {
public:
    // The set answers "seen before?" in constant time while the vector keeps the order of first
    // sight; a duplicate inside the same call is dropped too.
    void Add(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (seen_.insert(name).second) names_.push_back(name);
    }
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> names_;
};

// Sources by key, the first of each key kept.
class SourceList {
public:
    void Add(HdSource source) {
        if (keys_.insert(source.Key).second) sources_.push_back(std::move(source));
    }
    // The keys stay in the set after Take, so a key added later is still refused even though the
    // vector was moved out.
    std::vector<HdSource> Take() { return std::move(sources_); }

private:
    std::unordered_set<std::string> keys_;
    std::vector<HdSource> sources_;
};

} // namespace

std::vector<HdSource> TextureExport::Collect(Level::LevelData& level, Formats::Cmi& cmi) {
    std::vector<std::shared_ptr<const Formats::Model>> programModels;
    // GetModel may give null for a listed offset; those entries are skipped here and so add no
    // material names.
    for (const auto& [name, offset] : cmi.ModelOffsets)
        if (auto model = cmi.GetModel(name)) programModels.push_back(std::move(model));

    SourceList sources;
    for (const auto& arena : level.Arenas) {
        // One shared palette per arena, so every source of that arena points to the same copy.
        const auto palette = std::make_shared<const Formats::Palette>(level.PaletteOf(*arena));
        const std::vector<const Formats::TextureArchive*> archives = level.ArchivesOf(*arena);
        NameList names;
        names.Add(arena->MaterialNames);
        for (const auto& [name, model] : arena->Models)
            if (model) names.Add(model->Materials);
        for (const auto& model : programModels) names.Add(model->Materials);
        for (const std::string& name : names.Names()) {
            const auto texture = Find(name, archives);
            if (!texture) continue;
            sources.Add({level.Level, name, HdKey::Of(*texture, *palette), texture, palette, HdAlpha::Hard,
                         Mods::ModImages::Kind::Textures});
        }
    }
    return sources.Take();
}

std::vector<HdSource> TextureExport::Vuzo(Level::LevelData& level, Formats::Bni& sprites,
                                          const AnimationLookup& lookup) {
    const auto palette = std::make_shared<const Formats::Palette>(level.Dti.Palette);
    const auto& own = Player::VuzoSprite::SniList;
    SourceList sources;
    for (const std::string& name : Player::VuzoSprite::Drawn()) {
        std::shared_ptr<Formats::SpriteAnimation> animation;
        // The lookup is asked only when it is set and the name is one of the character's own list;
        // a null answer falls through to the sprite archive.
        if (lookup && std::find(own.begin(), own.end(), std::string_view(name)) != own.end()) animation = lookup(name);
        // Only names the archive index lists are requested from it; an animation found nowhere
        // contributes no frames.
        if (!animation && sprites.Index.Entries.contains(name)) animation = sprites.GetAnimation(name);
        if (!animation) continue;
        for (std::int32_t i = 0; i < animation->FrameCount; ++i) {
            const auto& image = animation->GetFrame(i).Image;
            if (!image) continue;
            sources.Add({level.Level, Player::VuzoSprite::FrameName(name, i), HdKey::Of(*image, *palette), image, palette,
                         HdAlpha::Soft, Mods::ModImages::Kind::Textures});
        }
    }
    return sources.Take();
}

std::shared_ptr<const Formats::Texture> TextureExport::Find(const std::string& name,
                                                            const std::vector<const Formats::TextureArchive*>& archives) {
    for (const Formats::TextureArchive* archive : archives)
        if (archive)
            if (const auto* texture = archive->Textures.find(name); texture && *texture) return *texture;
    return nullptr;
}

std::vector<std::uint8_t> TextureExport::Frame(const Formats::Texture& texture, const Formats::Palette& palette,
                                               std::int32_t frame) {
    const std::size_t size = static_cast<std::size_t>(texture.Width) * static_cast<std::size_t>(texture.Height);
    // Frame i occupies bytes [i*w*h, (i+1)*w*h) of Pixels. For example, frame 2 of a 16 x 16
    // texture needs 768 bytes and starts at 512. A Pixels buffer shorter than Frames implies is
    // refused rather than read past.
    if (frame < 0 || frame >= texture.Frames || (static_cast<std::size_t>(frame) + 1) * size > texture.Pixels.size())
        throw std::out_of_range("TextureExport::Frame: no frame " + std::to_string(frame));
    const std::span<const std::uint8_t> pixels(texture.Pixels.data() + static_cast<std::size_t>(frame) * size, size);
    return Engine::Render::ColourMips::Expand(pixels, palette.Rgba);
}

} // namespace Qel::Game::HdTextures
