/*
 * Resolves triangle texture indices into renderer Materials. A negative index is a flat colour.
 * Any other index names a material, which is looked up first among the archives' textures, then
 * among their colour entries, then as a PEN_ number. GPU textures are made lazily and cached per
 * Texture and Palette object, so Preload, Resolve and Refresh share the same handles. In the lit
 * look each textured material passes through Replace before Prepare, and IsDrawn repeats Resolve's
 * search without creating anything.
 */
#include "game/world/level/MaterialResolver.h"

#include <iostream>
#include <limits>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Level {
namespace {

using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::Shading;

constexpr std::string_view PenPrefix = "PEN_";

// Whether an image holds exactly the bytes the renderer takes for frames of its size.
bool Fits(const HdTextures::HdImage& image, std::int32_t frames) {
    if (!image.Rgba || image.Width <= 0 || image.Height <= 0 || frames < 1) return false;
    // A 64 by 32 image of 2 frames must hold 4 * 64 * 32 * 2 = 16,384 bytes. The product is taken
    // in 64 bits so large sides cannot overflow it.
    const auto expected = std::uint64_t{4} * static_cast<std::uint64_t>(image.Width) *
                          static_cast<std::uint64_t>(image.Height) * static_cast<std::uint64_t>(frames);
    return image.Rgba->size() == expected;
}

} // namespace

std::string MaterialResolver::Surface::ToString() const {
    // Prints only whether a texture is present, not anything of its contents.
    return Engine::Cat("Surface { Material = ", Material.ToString(), ", Texture = ", Texture ? "Texture" : "",
                       " }");
}

const Formats::Palette& MaterialResolver::WhitePalette() {
    // Built on the first call. As a function-local static it keeps one address, so PaletteIds
    // gives it a single palette texture.
    static const Formats::Palette white = [] {
        Formats::Palette p;
        p.Rgba.fill(255);
        return p;
    }();
    return white;
}

MaterialResolver::MaterialResolver(Engine::Render::Renderer& renderer, Formats::Dti dti, Shading look,
                                   Game::Mods::ModImages* mods)
    : Renderer(renderer), Dti(std::move(dti)), Mods(mods), Look(look) {}

Shading MaterialResolver::ShadingOf(Pass pass) const {
    return pass == Pass::Solid || pass == Pass::DoubleSided ? Look : Shading::Original;
}

std::optional<MaterialResolver::Surface> MaterialResolver::Resolve(std::int32_t index, Names names,
                                                                   const Formats::Palette& palette,
                                                                   Archives archives, Pass pass) {
    if (index < 0) {
        // -index would overflow for the smallest int; no colour has that number anyway.
        if (index == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
        // Index -5 resolves as colour number 5.
        return Colour(-index, palette, pass);
    }
    if (static_cast<std::size_t>(index) >= names.size()) {
        // insert reports true only the first time an index is seen, so each bad index is warned
        // about once.
        if (reported_.insert(index).second) {
            std::cout << "Warning: texture index " << index << " is past the " << names.size()
                      << " material names; not drawn\n";
        }
        return std::nullopt;
    }
    const std::string& name = names[static_cast<std::size_t>(index)];

    // The first archive holding the name wins. A texture in any archive is chosen over a colour
    // entry, and a colour entry over a PEN_ name.
    for (const Formats::TextureArchive* archive : archives) {
        const auto* found = archive->Textures.find(name);
        if (found == nullptr) continue;
        const std::shared_ptr<Formats::Texture>& t = *found;
        Material material;
        material.Texture = TextureId(t);
        material.Palette = PaletteId(palette);
        material.Colour = {1, 1, 1, 1};
        material.FrameCount = t->Frames;
        material.Pass = pass;
        material.RowShift = 0;
        material.Shading = ShadingOf(pass);
        material.Blend = Engine::Render::Blend::Alpha;
        material.DepthLayer = 0;
        // Replace runs before Prepare, so any mod image is in place when the renderer prepares the
        // material. It only acts when ShadingOf gave Lit, that is for Solid and DoubleSided in the
        // enhanced look.
        Replace(material, name, t, palette);
        Renderer.Prepare(material);
        return Surface{material, t};
    }
    for (const Formats::TextureArchive* archive : archives) {
        if (const auto* value = archive->Colours.find(name)) return Colour(*value, palette, pass);
    }
    if (auto pen = PenOf(name)) return Colour(*pen, palette, pass);
    return std::nullopt;
}

std::optional<MaterialResolver::Surface>
MaterialResolver::Colour(std::int32_t n, const Formats::Palette& palette, Pass pass) const {
    Material m;
    if (n >= 0 && n <= 255) {
        // Colour 3 reads bytes 12 to 14 as red, green and blue, with alpha fixed at 1.
        const auto at = static_cast<std::size_t>(4 * n);
        m.Colour = {palette.Rgba[at] / 255.0f, palette.Rgba[at + 1] / 255.0f, palette.Rgba[at + 2] / 255.0f,
                    1};
        m.Pass = pass;
        m.Shading = ShadingOf(pass);
        return Surface{m, nullptr};
    }
    // The mirror gets (1000 - n) * 8: 990 gives 80, 1000 gives 0 and 1010 gives -80.
    if (n >= 990 && n <= 1010) return Surface{Material::Mirror(static_cast<float>((1000 - n) * 8)), nullptr};
    if (n >= 1024 && n <= 1027) {
        // A descriptor without its four groups (the stream's empty one) blends nothing in.
        const auto group = static_cast<std::size_t>(n - 1024);
        if (group < Dti.Groups.size()) {
            const auto& g = Dti.Groups[group];
            m.Colour = {static_cast<float>(g[0]) / 255.0f, static_cast<float>(g[1]) / 255.0f,
                        static_cast<float>(g[2]) / 255.0f, static_cast<float>(g[3]) / 255.0f};
        } else {
            m.Colour = {0, 0, 0, 0};
        }
        // Always Blended with Original shading, whatever pass was asked.
        m.Pass = Pass::Blended;
        m.Shading = Shading::Original;
        return Surface{m, nullptr};
    }
    return std::nullopt;
}

Material MaterialResolver::Image(const HdTextures::HdImage& image, Pass pass) {
    const std::uint8_t one = 1;
    Material material;
    // A one-texel index texture holding 1 under the white palette draws white until
    // Renderer.Replace lays the image over it. An image that fails Fits therefore stays white.
    material.Texture = Renderer.CreateIndexTexture(1, 1, std::span<const std::uint8_t>(&one, 1));
    material.Palette = PaletteId(WhitePalette());
    material.Colour = {1, 1, 1, 1};
    material.FrameCount = image.Frames;
    material.Pass = pass;
    material.Shading = ShadingOf(pass);
    if (Fits(image, image.Frames)) {
        Renderer.Replace(material, image.Width, image.Height, image.Rgba);
    } else {
        std::cout << "Warning: a mod image of " << image.Width << " x " << image.Height << " x "
                  << image.Frames << " does not hold its pixels; drawn white\n";
    }
    Renderer.Prepare(material);
    return material;
}

void MaterialResolver::Preload(const Formats::Palette& palette, Archives archives) {
    // Called only so that the handle is created and cached now.
    PaletteId(palette);
    for (const Formats::TextureArchive* archive : archives) {
        for (const auto& [name, texture] : archive->Textures)
            TextureId(texture);
    }
}

void MaterialResolver::Refresh(const Formats::Texture& texture) {
    const auto it = TextureIds.find(&texture);
    if (it == TextureIds.end()) return;
    // The height is multiplied by Frames because TextureId stacks all frames vertically in one
    // texture; the upload keeps that layout.
    Renderer.UpdateTexture(it->second.second, texture.Width, texture.Height * texture.Frames, texture.Pixels);
}

int MaterialResolver::TextureId(const std::shared_ptr<Formats::Texture>& texture) {
    if (auto it = TextureIds.find(texture.get()); it != TextureIds.end()) return it->second.second;
    const int handle = Renderer.CreateIndexTexture(texture->Width, texture->Height * texture->Frames,
                                                   std::span<const std::uint8_t>(texture->Pixels));
    TextureIds.emplace(texture.get(), std::make_pair(texture, handle));
    return handle;
}

int MaterialResolver::PaletteId(const Formats::Palette& palette) {
    // Keyed by address only: two palettes with equal bytes get two textures.
    if (auto it = PaletteIds.find(&palette); it != PaletteIds.end()) return it->second;
    const int handle = Renderer.CreatePaletteTexture(std::span<const std::uint8_t>(palette.Rgba));
    PaletteIds.emplace(&palette, handle);
    return handle;
}

void MaterialResolver::Replace(Material& material, const std::string& name,
                               const std::shared_ptr<Formats::Texture>& texture,
                               const Formats::Palette& palette) {
    // Without mods, or for unlit materials, the texture is never offered.
    if (Mods == nullptr || material.Shading != Shading::Lit) return;
    // emplace fails for a pair already tried, so a texture whose image was missing or rejected is
    // not looked up again.
    if (!Offered.emplace(texture.get(), &palette).second) return;
    const auto image = Mods->Find(Game::Mods::ModImages::Kind::Textures, name, *texture, palette);
    if (!image) return;
    // Checked against the material's FrameCount, which is the texture's frame count, so a
    // replacement must stack the same number of frames.
    if (!Fits(*image, material.FrameCount)) {
        std::cout << "Warning: the mod image of " << name << " (" << image->Width << " x " << image->Height
                  << ") does not hold " << material.FrameCount << " frames of its size; not used\n";
        return;
    }
    Renderer.Replace(material, image->Width, image->Height, image->Rgba);
    ++Replaced;
}

bool MaterialResolver::IsDrawn(std::int32_t index, Names names, Archives archives) {
    // Follows Resolve's order of search, but checks colour numbers with IsDrawnColour alone,
    // touching neither Dti nor a palette.
    if (index < 0) return index != std::numeric_limits<std::int32_t>::min() && IsDrawnColour(-index);
    if (static_cast<std::size_t>(index) >= names.size()) return false;
    const std::string& name = names[static_cast<std::size_t>(index)];
    for (const Formats::TextureArchive* archive : archives) {
        if (archive->Textures.contains(name)) return true;
    }
    for (const Formats::TextureArchive* archive : archives) {
        if (const auto* value = archive->Colours.find(name)) return IsDrawnColour(*value);
    }
    if (auto pen = PenOf(name)) return IsDrawnColour(*pen);
    return false;
}

std::optional<std::int32_t> MaterialResolver::PenOf(const std::string& name) {
    if (!std::string_view(name).starts_with(PenPrefix)) return std::nullopt;
    return Engine::ParseInt(std::string_view(name).substr(PenPrefix.size()));
}

bool MaterialResolver::IsDrawnColour(std::int32_t n) {
    // The same ranges Colour accepts. A 1024 to 1027 colour counts as drawn even when Dti has no
    // groups, because Colour still gives a surface for it.
    return (n >= 0 && n < 256) || (n >= 990 && n <= 1010) || (n >= 1024 && n <= 1027);
}

} // namespace Qel::Game::Level
