// What level play relies on of the engine and no engine test pins: the stored numbers of the
// game actions and of the backdrop, and the colour key of a material on the headless renderer.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/platform/InputKeys.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/NullRenderer.h"

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

TEST(Key, EveryActionKeepsItsNumber) {
    constexpr std::string_view names[] = {
        "Forward", "Back",     "StrafeLeft", "StrafeRight",  "TurnLeft",   "TurnRight", "Jump",      "Turbo",
        "Fire",    "UseItem",  "ItemNext",   "ItemPrevious", "Item1",      "Item2",     "Item3",     "Item4",
        "Item5",   "Up",       "Down",       "Escape",       "Screenshot", "Fly",       "Sniper",    "ZoomIn",
        "ZoomOut", "RollLeft", "RollRight",  "Teleport",     "QuickSave",  "QuickLoad", "AlwaysRun",
    };
    static_assert(std::size(names) == KeyCount);
    for (int i = 0; i < KeyCount; ++i)
        EXPECT_EQ(ToString(static_cast<Key>(i)), names[i]) << i;
    EXPECT_EQ(static_cast<int>(Key::Item5), 16);
    EXPECT_EQ(static_cast<int>(Key::AlwaysRun), 30);
}

TEST(Backdrop, KeepsItsNumbers) {
    EXPECT_EQ(static_cast<int>(Backdrop::Sky), 0);
    EXPECT_EQ(static_cast<int>(Backdrop::Clear), 1);
    EXPECT_EQ(static_cast<int>(Backdrop::Keep), 2);
}

TEST(Renderer, KeyOfTakesTextureAndPaletteAndAtLeastOneFrameOnly) {
    Qel::Tests::NullRenderer headless;
    Renderer& renderer = *headless.Renderer;
    const int palette = renderer.CreatePaletteTexture(std::vector<std::uint8_t>(1024, 9));
    const int texture = renderer.CreateIndexTexture(2, 6, std::vector<std::uint8_t>(12, 3));
    struct Case {
        int frames;
        int expected;
    } cases[] = {{3, 3}, {1, 1}, {-2, 1}};
    for (const Case& c : cases) {
        Material m;
        m.Texture = texture;
        m.Palette = palette;
        m.FrameCount = c.frames;
        EXPECT_EQ(Renderer::KeyOf(m), (ColourKey{texture, palette, c.expected})) << c.frames;
        // Nothing else of the material enters the key.
        m.Pass = Pass::Overlay;
        m.Shading = Shading::Sprite;
        m.Blend = Blend::Alpha;
        m.Colour = {0.5f, 0.5f, 0.5f, 1};
        m.DepthLayer = 3;
        EXPECT_EQ(Renderer::KeyOf(m), (ColourKey{texture, palette, c.expected})) << c.frames;
    }
}
