/*
 * Tests MaterialResolver, which turns a triangle's material index into a GPU Material and, for
 * textured surfaces, the source texture. A negative index is a colour number; an index of 0 or
 * more names an entry that is sought as a texture in every table first, then as a colour entry,
 * then as a PEN_ number. Each texture object and each palette object becomes one GPU texture;
 * Preload makes them ahead of time and Refresh re-uploads changed pixels. In the lit look, solid
 * and double-sided passes are shaded lit, and each texture and palette pair is offered to the mods
 * once; an image of the right size registers a colour replacement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/QelData.h"
#include "game/tools/mods/ModImages.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Vector4;
using Engine::Render::Blend;
using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::Shading;
using Game::Level::MaterialResolver;
using Surface = MaterialResolver::Surface;
namespace T = Qel::Tests;

namespace {

// A renderer on the headless device.
struct Headless : T::NullRenderer {
    // Level 0 of the texture behind a handle, as uploaded so far.
    const Engine::Render::NullGpu::Texture& TextureAt(int handle) {
        // Uploads are queued, so flushing first makes the NullGpu texture hold everything the
        // resolver has sent so far.
        Renderer->FlushUploads();
        return Gpu->Textures.at(Engine::Render::NullGpu::Id(Renderer->TextureOf(handle)));
    }
};

// Mods that count every offer and answer for the names they hold.
class CountingMods : public Game::Mods::ModImages {
public:
    // Offers are keyed by the addresses of the texture and palette objects, so two equal palettes
    // count as two pairs.
    std::map<std::pair<const Formats::Texture*, const Formats::Palette*>, int> Offers;
    std::set<std::string> Names;
    std::int32_t Frames = 1;
    std::int32_t Width = 4, Height = 2;
    std::size_t ExtraBytes = 0;

    // Every call is counted, even one that returns nothing; a held name gets 4 bytes per texel per
    // frame plus ExtraBytes, so any ExtraBytes makes the buffer disagree with the stated size.
    std::optional<Game::HdTextures::HdImage> Find(Kind kind, std::string_view name,
                                                  const Formats::Texture& texture,
                                                  const Formats::Palette& palette) override {
        EXPECT_EQ(kind, Kind::Textures);
        ++Offers[{&texture, &palette}];
        if (!Names.contains(std::string(name))) return std::nullopt;
        const auto size = static_cast<std::size_t>(4 * Width * Height * Frames) + ExtraBytes;
        return Game::HdTextures::HdImage{
            Width, Height, Frames,
            std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{200})};
    }
    int Total() const {
        int n = 0;
        for (const auto& [pair, count] : Offers)
            n += count;
        return n;
    }
};

// Pixel values count up from first, one per texel across all frames, and the cast wraps them past
// 255; distinct values make uploaded pixels easy to compare.
std::shared_ptr<Formats::Texture> MaterialResolverMakeTexture(std::string name, int width, int height, int frames,
                                              std::uint8_t first = 1) {
    auto t = std::make_shared<Formats::Texture>();
    t->Name = std::move(name);
    t->Width = width;
    t->Height = height;
    t->Frames = frames;
    for (int i = 0; i < width * height * frames; ++i)
        t->Pixels.push_back(static_cast<std::uint8_t>(first + i));
    return t;
}

// Entry i is (i, 255 − i, blue), so palettes built with different blue values differ in content as
// well as identity.
Formats::Palette Ramp(std::uint8_t blue) {
    Formats::Palette p;
    for (int i = 0; i < 256; ++i) {
        p.Rgba[static_cast<std::size_t>(4 * i)] = static_cast<std::uint8_t>(i);
        p.Rgba[static_cast<std::size_t>(4 * i + 1)] = static_cast<std::uint8_t>(255 - i);
        p.Rgba[static_cast<std::size_t>(4 * i + 2)] = blue;
        p.Rgba[static_cast<std::size_t>(4 * i + 3)] = 0; // the palette's alpha is never used
    }
    return p;
}

Formats::Dti BlendDti() {
    Formats::Dti dti;
    // These are the four RGBA blend groups behind colour numbers 1024 to 1027; the last divides by
    // 255 to (1, 0, 0.2, 1).
    dti.Groups = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {255, 0, 51, 255}};
    return dti;
}

Material MaterialResolverFlat(Vector4 colour, Pass pass, Shading shading) {
    Material m;
    m.Colour = colour;
    m.Pass = pass;
    m.Shading = shading;
    return m;
}

// Alpha is set to 1 whatever the palette stores, matching what a flat colour material expects.
Vector4 PaletteColour(const Formats::Palette& p, int i) {
    const auto at = static_cast<std::size_t>(4 * i);
    return {p.Rgba[at] / 255.0f, p.Rgba[at + 1] / 255.0f, p.Rgba[at + 2] / 255.0f, 1};
}

// Two tables: the first has the texture "ROCK" and colour entries, the second the texture
// "PAINT" (a colour entry of the first), an animated "WATER" and its own "ROCK".
struct Tables {
    Formats::TextureArchive First, Second;
    std::shared_ptr<Formats::Texture> Rock = MaterialResolverMakeTexture("ROCK", 2, 2, 1);
    std::shared_ptr<Formats::Texture> Paint = MaterialResolverMakeTexture("PAINT", 1, 1, 1, 9);
    std::shared_ptr<Formats::Texture> Water = MaterialResolverMakeTexture("WATER", 2, 1, 3, 20);
    std::shared_ptr<Formats::Texture> OtherRock = MaterialResolverMakeTexture("ROCK", 1, 1, 1, 50);

    Tables() {
        First.Textures.set("ROCK", Rock);
        First.Colours.set("PAINT", 77);
        First.Colours.set("SPLASH", 12);
        First.Colours.set("SHINE", 1005);
        First.Colours.set("HUGE", 300);
        First.Colours.set("WRAPPED", -4); // a stored value past the signed range
        Second.Textures.set("PAINT", Paint);
        Second.Textures.set("WATER", Water);
        Second.Textures.set("ROCK", OtherRock);
        Second.Colours.set("SPLASH", 99);
    }
    std::vector<const Formats::TextureArchive*> List() const { return {&First, &Second}; }
};

} // namespace

TEST(MaterialResolver, ColourNumbersInBothLooks) {
    Headless gpu;
    const Formats::Palette palette = Ramp(7);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"SPLASH",   "PEN_12", "PEN_ 12 ", "PEN_+12",  "PEN_x",
                                         "PEN_",     "PEN_-5", "pen_12",   "PEN_1000", "PEN_1024",
                                         "PEN_1028", "SHINE",  "HUGE",     "WRAPPED",  "NOTHING"};
    // Gives a name's position in names, so each named case resolves that exact entry.
    const auto index = [&](const std::string& name) {
        return static_cast<std::int32_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };

    for (Shading look : {Shading::Original, Shading::Lit}) {
        MaterialResolver resolver(*gpu.Renderer, BlendDti(), look, nullptr);
        const auto colour = [&](int n) { return MaterialResolverFlat(PaletteColour(palette, n), Pass::Solid, look); };
        const auto blend = [&](Vector4 c) { return MaterialResolverFlat(c, Pass::Blended, Shading::Original); };
        struct Case {
            std::int32_t Index;
            std::optional<Material> Expected;
        };
        // -n is colour number n. 1 to 255 take the palette entry. 990 to 1010 are mirrors of 8 ×
        // (1000 − n), so 990 gives 80 and SHINE's 1005 gives −40. 1024 to 1027 are the blend
        // groups, and the gaps draw nothing. SPLASH takes the first table's 12, not the second's
        // 99. PEN_ allows spaces and a plus sign but needs uppercase, and never takes a negative.
        const Case cases[] = {
            {-12, colour(12)},
            {-1, colour(1)},
            {-255, colour(255)},
            {-256, std::nullopt},
            {-989, std::nullopt},
            {-990, Material::Mirror(80)},
            {-1000, Material::Mirror(0)},
            {-1010, Material::Mirror(-80)},
            {-1011, std::nullopt},
            {-1023, std::nullopt},
            {-1024, blend({10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f})},
            {-1027, blend({1, 0, 0.2f, 1})},
            {-1028, std::nullopt},
            {std::numeric_limits<std::int32_t>::min(), std::nullopt},
            {index("SPLASH"), colour(12)}, // the first table's entry
            {index("PEN_12"), colour(12)},
            {index("PEN_ 12 "), colour(12)},
            {index("PEN_+12"), colour(12)},
            {index("PEN_x"), std::nullopt},
            {index("PEN_"), std::nullopt},
            {index("PEN_-5"), std::nullopt}, // never a palette index
            {index("pen_12"), std::nullopt},
            {index("PEN_1000"), Material::Mirror(0)},
            {index("PEN_1024"), blend({10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f})},
            {index("PEN_1028"), std::nullopt},
            {index("SHINE"), Material::Mirror(-40)},
            {index("HUGE"), std::nullopt},
            {index("WRAPPED"), std::nullopt},
            {index("NOTHING"), std::nullopt},
        };
        const int texturesBefore = gpu.Renderer->TextureCount();
        // Resolve and the renderer-free IsDrawn must agree on whether each case is drawn.
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "look " << static_cast<int>(look) << ", index " << c.Index);
            const auto surface = resolver.Resolve(c.Index, names, palette, archives, Pass::Solid);
            ASSERT_EQ(surface.has_value(), c.Expected.has_value());
            if (surface) {
                EXPECT_EQ(surface->Material, *c.Expected) << surface->Material.ToString();
                EXPECT_EQ(surface->Texture, nullptr);
            }
            EXPECT_EQ(MaterialResolver::IsDrawn(c.Index, names, archives), c.Expected.has_value());
        }
        EXPECT_EQ(gpu.Renderer->TextureCount(), texturesBefore) << "flat surfaces make no texture";
    }
}

TEST(MaterialResolver, PassesOtherThanSolidAndDoubleSidedShadeAsTheOriginal) {
    Headless gpu;
    const Formats::Palette palette = Ramp(0);
    MaterialResolver lit(*gpu.Renderer, {}, Shading::Lit, nullptr);
    for (Pass pass :
         {Pass::Solid, Pass::DoubleSided, Pass::Mirror, Pass::Blended, Pass::OnTop, Pass::Overlay}) {
        // Only solid and double-sided passes take the lit shading; every other pass keeps the
        // original.
        const bool looked = pass == Pass::Solid || pass == Pass::DoubleSided;
        EXPECT_EQ(lit.ShadingOf(pass), looked ? Shading::Lit : Shading::Original);
        const auto surface = lit.Colour(3, palette, pass);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->Material, MaterialResolverFlat(PaletteColour(palette, 3), pass, lit.ShadingOf(pass)));
    }
    // An empty descriptor has no blend colours: they blend nothing in.
    const auto none = lit.Colour(1025, palette, Pass::Solid);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Material, MaterialResolverFlat({0, 0, 0, 0}, Pass::Blended, Shading::Original));
}

TEST(MaterialResolver, IsDrawnColourTable) {
    struct Case {
        std::int32_t N;
        bool Drawn;
    };
    // The same ranges as the colour numbers above, given here as the number itself; negative
    // numbers are never drawn.
    const Case cases[] = {{0, true},
                          {255, true},
                          {256, false},
                          {989, false},
                          {990, true},
                          {1010, true},
                          {1011, false},
                          {1023, false},
                          {1024, true},
                          {1027, true},
                          {1028, false},
                          {-1, false},
                          {std::numeric_limits<std::int32_t>::min(), false}};
    for (const Case& c : cases)
        EXPECT_EQ(MaterialResolver::IsDrawnColour(c.N), c.Drawn) << c.N;
}

TEST(MaterialResolver, SearchesEveryTableForATextureBeforeAnyForAColour) {
    Headless gpu;
    const Formats::Palette palette = Ramp(1);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"ROCK", "PAINT", "WATER"};

    for (Shading look : {Shading::Original, Shading::Lit}) {
        MaterialResolver resolver(*gpu.Renderer, {}, look, nullptr);
        // "PAINT" is a colour entry of the first table and a texture of the second.
        const auto paint = resolver.Resolve(1, names, palette, archives, Pass::Solid);
        ASSERT_TRUE(paint);
        EXPECT_EQ(paint->Texture, tables.Paint);
        // A textured material sets only the texture, the palette and the shading, so the Solid
        // pass must be Material's default.
        Material expected;
        expected.Texture = resolver.TextureId(tables.Paint);
        expected.Palette = resolver.PaletteId(palette);
        expected.Shading = look;
        EXPECT_EQ(paint->Material, expected);

        // The first table's "ROCK" wins over the second's.
        EXPECT_EQ(resolver.Resolve(0, names, palette, archives, Pass::Solid)->Texture, tables.Rock);
        // Frames of an animated texture.
        const auto water = resolver.Resolve(2, names, palette, archives, Pass::DoubleSided);
        ASSERT_TRUE(water);
        // WATER's three frames carry through as FrameCount, and the requested pass and look are
        // kept.
        EXPECT_EQ(water->Material.FrameCount, 3);
        EXPECT_EQ(water->Material.Pass, Pass::DoubleSided);
        EXPECT_EQ(water->Material.Shading, look);
    }
    EXPECT_TRUE(MaterialResolver::IsDrawn(1, names, archives));
    // Without tables, PAINT is neither a texture nor a colour entry, nor a PEN_ name.
    EXPECT_FALSE(MaterialResolver::IsDrawn(1, names, std::vector<const Formats::TextureArchive*>{}));
}

TEST(MaterialResolver, GivesEachTextureAndPaletteOneGpuTexture) {
    Headless gpu;
    const Formats::Palette first = Ramp(1), second = Ramp(2);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"ROCK", "WATER"};
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Original, nullptr);

    const int before = gpu.Renderer->TextureCount();
    // The first resolve makes the index texture and the palette texture; the same pair under
    // another pass reuses both.
    const auto a = resolver.Resolve(0, names, first, archives, Pass::Solid);
    const auto b = resolver.Resolve(0, names, first, archives, Pass::Blended);
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 2);
    EXPECT_EQ(a->Material.Texture, b->Material.Texture);
    EXPECT_EQ(a->Material.Palette, b->Material.Palette);

    // Another palette (another arena's) adds its palette texture only.
    const auto c = resolver.Resolve(0, names, second, archives, Pass::Solid);
    // A second palette object adds only its palette texture, and ROCK's index texture is shared.
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 3);
    EXPECT_EQ(c->Material.Texture, a->Material.Texture);
    EXPECT_NE(c->Material.Palette, a->Material.Palette);
    // Two palettes with equal colours are still two objects.
    const Formats::Palette copy = first;
    // copy has the same bytes at another address and still gets a new texture, so palettes are
    // keyed by object.
    resolver.PaletteId(copy);
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 4);

    // What was uploaded: the frames stacked in one index texture, and the palette as 256 x 1.
    const auto water = resolver.Resolve(1, names, first, archives, Pass::Solid);
    // WATER is 2×1 with three frames, uploaded as one 2×3 single-channel texture of raw indices;
    // the palette is 256 RGBA entries, which is 1024 bytes.
    const auto& indices = gpu.TextureAt(water->Material.Texture);
    EXPECT_EQ(indices.Info.width, 2u);
    EXPECT_EQ(indices.Info.height, 3u);
    EXPECT_EQ(indices.Info.format, Engine::Sdl::SDL_GPU_TEXTUREFORMAT_R8_UNORM);
    EXPECT_EQ(indices.Pixels, tables.Water->Pixels);
    const auto& colours = gpu.TextureAt(water->Material.Palette);
    EXPECT_EQ(colours.Info.width, 256u);
    EXPECT_EQ(colours.Info.height, 1u);
    EXPECT_EQ(colours.Pixels, std::vector<std::uint8_t>(first.Rgba.begin(), first.Rgba.end()));
    // Two textures (ROCK and WATER) and three palettes (first, second and copy) are cached.
    EXPECT_EQ(resolver.TextureIds.size(), 2u);
    EXPECT_EQ(resolver.PaletteIds.size(), 3u);
}

TEST(MaterialResolver, AnIndexPastTheNamesIsNotDrawnAndReportedOnce) {
    Headless gpu;
    const Formats::Palette palette = Ramp(1);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"ROCK"};
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Original, nullptr);

    std::ostringstream out;
    // std::cout is redirected to capture the warnings and restored before any assertion, so
    // failures still print normally.
    auto* old = std::cout.rdbuf(out.rdbuf());
    const auto a = resolver.Resolve(1, names, palette, archives, Pass::Solid);
    const auto b = resolver.Resolve(1, names, palette, archives, Pass::Solid);
    const auto c = resolver.Resolve(40, {}, palette, archives, Pass::Solid);
    std::cout.rdbuf(old);

    EXPECT_FALSE(a || b || c);
    // Index 1 is warned about once although it was resolved twice; index 40 against the empty
    // names gets its own warning.
    EXPECT_EQ(out.str(), "Warning: texture index 1 is past the 1 material names; not drawn\n"
                         "Warning: texture index 40 is past the 0 material names; not drawn\n");
    EXPECT_FALSE(MaterialResolver::IsDrawn(1, names, archives));
}

TEST(MaterialResolver, OffersEachLitTextureAndPalettePairToTheModsOnce) {
    Headless gpu;
    const Formats::Palette first = Ramp(1), second = Ramp(2);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"ROCK", "PAINT", "WATER"};
    CountingMods mods;
    mods.Names = {"ROCK"};
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Lit, &mods);

    // Three resolves of the same pair make one offer, and Replaced counts the images that were
    // accepted.
    for (int i = 0; i < 3; ++i)
        resolver.Resolve(0, names, first, archives, Pass::Solid);
    EXPECT_EQ(mods.Total(), 1);
    EXPECT_EQ(resolver.Replaced, 1);
    // The same texture over the second palette is a new pair, so it is offered and replaced again.
    resolver.Resolve(0, names, second, archives, Pass::DoubleSided);
    EXPECT_EQ(mods.Total(), 2);
    EXPECT_EQ((mods.Offers[{tables.Rock.get(), &second}]), 1);
    EXPECT_EQ(resolver.Replaced, 2);

    // Passes shaded as the original offer nothing; the pair is offered once a lit pass asks.
    resolver.Resolve(1, names, first, archives, Pass::Blended);
    resolver.Resolve(1, names, first, archives, Pass::Overlay);
    EXPECT_EQ(mods.Total(), 2);
    // The first lit pass to ask makes the offer for PAINT.
    const auto paint = resolver.Resolve(1, names, first, archives, Pass::Solid);
    EXPECT_EQ(mods.Total(), 3);
    EXPECT_EQ(resolver.Replaced, 2) << "no mod has PAINT";

    // The replacement is registered for the material's colour key, and the key is asked for.
    const auto rock = resolver.Resolve(0, names, first, archives, Pass::Solid);
    // ROCK's replacement is stored under its material's key, with width 4 from the mod image;
    // PAINT's key is queued too, though it has no replacement.
    const auto key = Engine::Render::Renderer::KeyOf(rock->Material);
    const auto& tablesOfColours = gpu.Renderer->Colours();
    ASSERT_TRUE(tablesOfColours.Replacements.contains(key));
    EXPECT_EQ(tablesOfColours.Replacements.at(key).Width, 4);
    EXPECT_TRUE(tablesOfColours.PendingColours.contains(key));
    EXPECT_TRUE(tablesOfColours.PendingColours.contains(Engine::Render::Renderer::KeyOf(paint->Material)));
}

TEST(MaterialResolver, ModsAreNeverAskedInTheOriginalLook) {
    Headless gpu;
    const Formats::Palette palette = Ramp(1);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"ROCK"};
    CountingMods mods;
    mods.Names = {"ROCK"};
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Original, &mods);
    // In the original look, nothing is offered to the mods and no colour key is queued.
    const auto rock = resolver.Resolve(0, names, palette, archives, Pass::Solid);
    EXPECT_EQ(mods.Total(), 0);
    EXPECT_EQ(resolver.Replaced, 0);
    EXPECT_TRUE(gpu.Renderer->Colours().PendingColours.empty()) << "the original look draws from indices";
    EXPECT_FALSE(
        gpu.Renderer->Colours().Replacements.contains(Engine::Render::Renderer::KeyOf(rock->Material)));
}

TEST(MaterialResolver, AModImageThatDoesNotHoldItsFramesIsNotUsed) {
    Headless gpu;
    const Formats::Palette palette = Ramp(1);
    const Tables tables;
    const auto archives = tables.List();
    const std::vector<std::string> names{"ROCK", "WATER"};
    CountingMods mods;
    mods.Names = {"ROCK", "WATER"};
    // 4 bytes beyond 4 × 2 × 1 × 4 = 32 makes ROCK's image the wrong size.
    mods.ExtraBytes = 4;
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Lit, &mods);

    std::ostringstream out;
    auto* old = std::cout.rdbuf(out.rdbuf());
    const auto rock = resolver.Resolve(0, names, palette, archives, Pass::Solid);
    mods.ExtraBytes = 0; // one frame of a three-frame texture
    // WATER's one-frame image holds 32 bytes where three frames need 96, so it is refused as well.
    const auto water = resolver.Resolve(1, names, palette, archives, Pass::Solid);
    std::cout.rdbuf(old);

    // Refused images still leave both surfaces resolved from their own textures, and the warnings
    // name each texture.
    ASSERT_TRUE(rock && water);
    EXPECT_EQ(resolver.Replaced, 0);
    EXPECT_TRUE(gpu.Renderer->Colours().Replacements.empty());
    EXPECT_NE(out.str().find("ROCK"), std::string::npos);
    EXPECT_NE(out.str().find("WATER"), std::string::npos);
}

TEST(MaterialResolver, PreloadMakesEveryTextureOfTheTablesAhead) {
    Headless gpu;
    const Formats::Palette palette = Ramp(1);
    const Tables tables;
    const auto archives = tables.List();
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Original, nullptr);

    const int before = gpu.Renderer->TextureCount();
    // Preload makes both ROCKs, PAINT and WATER, including the second table's ROCK, which
    // resolution never picks.
    resolver.Preload(palette, archives);
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 5) << "one palette, four textures";
    // A second Preload, and the resolves after it, reuse everything already made.
    resolver.Preload(palette, archives);
    const std::vector<std::string> names{"ROCK", "PAINT", "WATER"};
    for (int i = 0; i < 3; ++i)
        resolver.Resolve(i, names, palette, archives, Pass::Solid);
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 5);
}

TEST(MaterialResolver, RefreshUploadsOnlyTexturesItMade) {
    Headless gpu;
    const Formats::Palette palette = Ramp(1);
    const Tables tables;
    const auto archives = tables.List();
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Original, nullptr);

    gpu.Renderer->FlushUploads();
    const auto uploads = gpu.Gpu->Uploads.size();
    // WATER was never resolved, so Refresh has no texture of its own to upload.
    resolver.Refresh(*tables.Water);
    gpu.Renderer->FlushUploads();
    EXPECT_EQ(gpu.Gpu->Uploads.size(), uploads) << "never resolved: nothing to upload";

    const std::vector<std::string> names{"WATER"};
    const auto water = resolver.Resolve(0, names, palette, archives, Pass::Solid);
    // Pixel 3 lies in the second 2×1 frame; the tables are const, but the texture is reached
    // through a shared pointer and can still be written.
    tables.Water->Pixels[3] = 99; // a bullet hole in the second frame
    // Refresh uploads the resolved texture again and also updates the renderer's copy of its index
    // pixels.
    resolver.Refresh(*tables.Water);
    EXPECT_EQ(gpu.TextureAt(water->Material.Texture).Pixels, tables.Water->Pixels);
    EXPECT_EQ(gpu.Renderer->Colours().IndexPixels.at(water->Material.Texture).Data->at(3), 99);
}

TEST(MaterialResolver, ImageMakesANewTexelEveryCallOverTheWhitePalette) {
    Headless gpu;
    CountingMods mods;
    MaterialResolver resolver(*gpu.Renderer, {}, Shading::Lit, &mods);
    // 2 × 1 texels × 3 frames × 4 bytes = 24 bytes.
    const Game::HdTextures::HdImage image{
        2, 1, 3, std::make_shared<const std::vector<std::uint8_t>>(24, std::uint8_t{7})};

    // Each call makes a new texture, even for the same image, while both calls share the white
    // palette.
    const Material a = resolver.Image(image, Pass::Solid);
    const Material b = resolver.Image(image, Pass::Blended);
    EXPECT_NE(a.Texture, b.Texture);
    EXPECT_EQ(a.Palette, b.Palette);
    EXPECT_EQ(a.Palette, resolver.PaletteId(MaterialResolver::WhitePalette()));
    EXPECT_EQ(a.FrameCount, 3);
    EXPECT_EQ(a.Shading, Shading::Lit);
    EXPECT_EQ(b.Shading, Shading::Original);
    EXPECT_EQ(b.Pass, Pass::Blended);
    EXPECT_EQ(a.Colour, (Vector4{1, 1, 1, 1}));
    // The index texture is one texel of index 1 over a palette of 1024 bytes of 255; the image
    // itself is the replacement, with its frames stacked to a height of 1 × 3 = 3.
    EXPECT_EQ(gpu.TextureAt(a.Texture).Pixels, std::vector<std::uint8_t>{1});
    EXPECT_EQ(gpu.TextureAt(a.Palette).Pixels, std::vector<std::uint8_t>(1024, 255));
    const auto& colours = gpu.Renderer->Colours();
    EXPECT_EQ(colours.Replacements.at(Engine::Render::Renderer::KeyOf(a)).Height, 3);
    EXPECT_TRUE(colours.PendingColours.contains(Engine::Render::Renderer::KeyOf(a)));
    // Image takes the image as given, so the mods are not asked and Replaced stays 0.
    EXPECT_EQ(mods.Total(), 0);
    EXPECT_EQ(resolver.Replaced, 0);
}

TEST(MaterialResolver, SurfacesCompareTheirTextureByIdentity) {
    const auto t = MaterialResolverMakeTexture("ROCK", 1, 1, 1);
    const auto twin = std::make_shared<Formats::Texture>(*t);
    // Equality compares the material and the texture pointer, so a copied texture with equal
    // contents makes a different surface.
    const Surface a{Material{}, t};
    EXPECT_EQ(a, (Surface{Material{}, t}));
    EXPECT_NE(a, (Surface{Material{}, twin}));
    EXPECT_NE(a, (Surface{Material::Mirror(0), t}));
    // A null texture prints as an empty field.
    EXPECT_EQ((Surface{Material::Mirror(8), nullptr}).ToString(),
              "Surface { Material = " + Material::Mirror(8).ToString() + ", Texture =  }");
    EXPECT_EQ(a.ToString(), "Surface { Material = " + Material{}.ToString() + ", Texture = Texture }");
}

TEST(MaterialResolver, ResolvesEveryArenaOfAWrittenLevel) {
    T::TempDir dir;
    T::WriteLevelTree(dir.Path(), T::SmallLevelTree());
    Formats::QelData data;
    data.Root = dir.Path().string();
    Game::Level::LevelData level(data, 3);
    Headless gpu;
    MaterialResolver resolver(*gpu.Renderer, level.Dti, Shading::Original, nullptr);

    const int before = gpu.Renderer->TextureCount();
    // The level's table goes with the level palette, then each arena's palette with its own list
    // of tables.
    resolver.Preload(level.Dti.Palette, std::vector<const Formats::TextureArchive*>{&level.Textures});
    for (const auto& arena : level.Arenas)
        resolver.Preload(level.PaletteOf(*arena), level.ArchivesOf(*arena));
    // ROCK, PAINT and GRASS; the level palette and one palette per arena.
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 3 + 1 + 6);

    const Formats::Arena& room = *level.ArenaNamed("ROOM");
    const Formats::Palette& palette = level.PaletteOf(room);
    const auto archives = level.ArchivesOf(room);
    const auto& names = room.MaterialNames; // ROCK PAINT GRASS SKYCOL PEN_12 MISSING
    std::vector<std::optional<Surface>> surfaces;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(names.size()); ++i) {
        surfaces.push_back(resolver.Resolve(i, names, palette, archives, Pass::Solid));
    }
    // Preload made all ten textures, so resolving adds none.
    EXPECT_EQ(gpu.Renderer->TextureCount(), before + 10) << "all made ahead";
    EXPECT_EQ(surfaces[0]->Texture, *room.Textures.Textures.find("ROCK"));
    // ROOM's own table has PAINT as a colour; HALL's texture of that name wins.
    EXPECT_EQ(surfaces[1]->Texture, *level.ArenaNamed("HALL")->Textures.Textures.find("PAINT"));
    EXPECT_EQ(surfaces[2]->Texture, *level.Textures.Textures.find("GRASS"));
    // GRASS comes from the level's table and keeps its two frames.
    EXPECT_EQ(surfaces[2]->Material.FrameCount, 2);
    EXPECT_EQ(surfaces[0]->Material.Palette, resolver.PaletteId(palette));
    // SKYCOL = 33 is a system colour; PEN_12 too.
    EXPECT_EQ(surfaces[3]->Material.Colour, (Vector4{200 / 255.0f, 33 / 255.0f, 100 / 255.0f, 1}));
    EXPECT_EQ(surfaces[4]->Material.Colour, (Vector4{200 / 255.0f, 12 / 255.0f, 100 / 255.0f, 1}));
    // MISSING is neither a texture nor a colour entry nor a PEN_ name, so it is not drawn.
    EXPECT_FALSE(surfaces[5]);
    // 1027 picks the level descriptor's last blend group, with each channel over 255.
    EXPECT_EQ(resolver.Colour(1027, palette, Pass::Solid)->Material.Colour,
              (Vector4{1, 0, 128 / 255.0f, 1 / 255.0f}));
}
