#pragma once
// Turns a triangle's texture index (a number into a list of material names, or a negative
// flat colour) into a renderer Material, with the texture it came from; decides what is not
// drawn at all. Gives every Texture and every Palette exactly one GPU texture for the life of
// the level, offers each texture and palette pair to the mods once in the enhanced look, and
// uploads a texture again after its pixels changed.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/render/RenderTypes.h"
#include "formats/Dti.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "formats/TextureArchive.h"
#include "game/tools/hd/HdImage.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Level {

class MaterialResolver {
public:
    // A resolved look: the material and, for textured surfaces, the texture it shows.
    struct Surface {
        Engine::Render::Material Material;
        std::shared_ptr<Formats::Texture> Texture; // null for flat colours and mirrors

        bool operator==(const Surface& o) const { return Material == o.Material && Texture == o.Texture; }
        std::string ToString() const;
    };
    // Texture tables searched front to back.
    using Archives = std::span<const Formats::TextureArchive* const>;
    using Names = std::span<const std::string>;

    // A palette whose 1,024 bytes are all 255.
    static const Formats::Palette& WhitePalette();

    // Where textures are made; held for the resolver's life.
    Engine::Render::Renderer& Renderer;
    // The level descriptor; its Groups hold the four blend colours.
    Formats::Dti Dti;
    // The mods' replacement images of this level; null in the original look.
    Game::Mods::ModImages* Mods = nullptr;
    // One index texture per Texture object and one palette texture per Palette object, both
    // keyed by the object. The textures are kept alive here so their keys stay theirs; a
    // palette must outlive the resolver.
    std::unordered_map<const Formats::Texture*, std::pair<std::shared_ptr<const Formats::Texture>, int>>
        TextureIds;
    std::unordered_map<const Formats::Palette*, int> PaletteIds;
    // The (texture, palette) pairs already offered to the mods.
    std::set<std::pair<const Formats::Texture*, const Formats::Palette*>> Offered;
    // Lit in the enhanced look, Original otherwise.
    Engine::Render::Shading Look = Engine::Render::Shading::Original;
    // Textures replaced by mod images.
    std::int32_t Replaced = 0;

    MaterialResolver(Engine::Render::Renderer& renderer, Formats::Dti dti, Engine::Render::Shading look,
                     Game::Mods::ModImages* mods);

    // The surface of a texture index under the palette, searching the tables for the name;
    // nothing when it is not drawn. An index past the names (from scripts or saves) is not
    // drawn either and is reported once.
    std::optional<Surface> Resolve(std::int32_t index, Names names, const Formats::Palette& palette,
                                   Archives archives, Engine::Render::Pass pass);
    // The flat surface of colour number n: palette colours 0 to 255, mirrors 990 to 1010, the
    // level's blend colours 1024 to 1027; nothing for any other number (negatives too).
    std::optional<Surface> Colour(std::int32_t n, const Formats::Palette& palette,
                                  Engine::Render::Pass pass) const;
    // A material drawn from a whole RGBA image, on a new one-texel texture.
    Engine::Render::Material Image(const HdTextures::HdImage& image, Engine::Render::Pass pass);
    // The look for Solid and DoubleSided, Original for every other pass.
    Engine::Render::Shading ShadingOf(Engine::Render::Pass pass) const;
    // Makes the palette texture and the index texture of every texture of the tables.
    void Preload(const Formats::Palette& palette, Archives archives);
    // Uploads a texture again whose pixels changed; nothing for one never made.
    void Refresh(const Formats::Texture& texture);
    int TextureId(const std::shared_ptr<Formats::Texture>& texture);
    int PaletteId(const Formats::Palette& palette);
    // Offers a lit texture and palette pair to the mods, once; a replacement image takes the
    // place of the material's colours.
    void Replace(Engine::Render::Material& material, const std::string& name,
                 const std::shared_ptr<Formats::Texture>& texture, const Formats::Palette& palette);

    // Whether Resolve would give a surface, without making anything.
    static bool IsDrawn(std::int32_t index, Names names, Archives archives);
    // Below 256 (and not negative), 990 to 1010, or 1024 to 1027.
    static bool IsDrawnColour(std::int32_t n);
    // The colour number of a pen name ("PEN_12": the whole number after "PEN_"), or none.
    static std::optional<std::int32_t> PenOf(const std::string& name);

private:
    // Index values already reported as outside their names.
    std::unordered_set<std::int32_t> reported_;
};

} // namespace Qel::Game::Level
