/*
 * Tests of MenuCursor, which turns the ARROW sprite and SYS_PAL palette of a font archive into an
 * enlarged RGBA cursor image with a clamped hotspot, picks a whole-number scale from the window
 * size with ScaleOf, and with Apply hands the image to SDL as a colour cursor. Build is fed
 * archives written in memory, including damaged ARROW entries that must give no image. Apply is
 * checked through the fake SDL's recorded cursor and call counts, on a full Ui built by CursorRun
 * over either the synthetic game or a folder holding only a font archive.
 */
#include "game/menu/MenuCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "formats/Fti.h"
#include "formats/QelData.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHost.h"

namespace Qel::Game::Menu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The synthetic system palette: colour i (1 to 63) is (200, 4i, 100).
Bytes SystemRgb() {
    Bytes rgb;
    // All 64 entries are written, so the palette holds 192 bytes; entry 0 is filled too, though
    // the arrow never shows index 0.
    for (int i = 0; i < 64; ++i)
        rgb.insert(rgb.end(), {200, static_cast<std::uint8_t>(4 * i), 100});
    return rgb;
}

Formats::Fti Texts(const std::vector<Tests::ArchiveEntry>& entries) {
    // Wraps an in-memory archive of the entries as an Fti, so Build can be fed entries no real
    // data folder has.
    return Formats::Fti(Tests::WriteArchive(entries, 8));
}

Formats::Fti MenuCursorSyntheticTexts() {
    Tests::SyntheticGame game;
    // Reads the font archive the synthetic game writes, the same data the Apply test later
    // compares against through the Ui's Texts.
    return Formats::Fti(Engine::ReadAllBytes(game.Root() / "MISC/QELFONT.FTI"));
}

TEST(MenuCursor, BuildEnlargesTheArrowWithIndexZeroTransparent) {
    const Formats::Fti texts = MenuCursorSyntheticTexts();
    // The fixture's ARROW: indices 0 1 / 2 3, hotspot (-1, 5).
    auto colour = [](int i) { return Bytes{200, static_cast<std::uint8_t>(4 * i), 100, 255}; };
    const Bytes clear(4, 0);
    // The nearest-neighbour enlargement of the 2 by 2 arrow: each source pixel becomes an s by s
    // block, written row by row.
    auto expected = [&](int s) {
        Bytes rgba;
        for (int y = 0; y < 2 * s; ++y)
            for (int x = 0; x < 2 * s; ++x) {
                // For s = 3, pixel (x 4, y 1) gives (1 / 3) * 2 + 4 / 3 = 0 + 1, so source index
                // 1.
                const int index = (y / s) * 2 + x / s;
                // Index 0 becomes four zero bytes, a fully transparent pixel, whatever the palette
                // holds for it.
                const Bytes pixel = index == 0 ? clear : colour(index);
                rgba.insert(rgba.end(), pixel.begin(), pixel.end());
            }
        return rgba;
    };

    // At scale 3 the 2 by 2 arrow becomes 6 by 6, and the hotspot (-1, 5) scales to (-3, 15)
    // before clamping.
    std::optional<MenuCursor::Image> three = MenuCursor::Build(texts, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Width, 6);
    EXPECT_EQ(three->Height, 6);
    EXPECT_EQ(three->Rgba, expected(3));
    EXPECT_EQ(three->HotX, 0) << "-3 is clamped into the image";
    EXPECT_EQ(three->HotY, 5) << "15 is clamped to the last row";

    // At scale 1 the same hotspot (-1, 5) clamps to (0, 1), the last row of a 2-pixel image.
    std::optional<MenuCursor::Image> one = MenuCursor::Build(texts, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (MenuCursor::Image{expected(1), 2, 2, 0, 1}));
    // ToString lists the bytes in row order: the transparent index 0, then indices 1 to 3 with
    // green 4, 8 and 12.
    EXPECT_EQ(one->ToString(), "Image { Rgba = [0, 0, 0, 0, 200, 4, 100, 255, 200, 8, 100, 255, 200, 12, 100, 255], "
                               "Width = 2, Height = 2, HotX = 0, HotY = 1 }");
}

TEST(MenuCursor, BuildGivesNoneWithoutADrawableArrow) {
    // Six index bytes; the only drawn case below expects Width 6 and HotX 2 at scale 2.
    const Tests::SpriteFrame inside{3, 2, 1, 1, {0, 7, 7, 7, 7, 0}};
    Bytes frameless(8, 0); // 4 unread bytes and a frame count of 0
    Bytes damaged = Tests::SpriteAnimationEntry({inside});
    damaged[4] = 9; // nine frames, whose table runs past the entry
    Bytes cut = Tests::SpriteAnimationEntry({inside});
    cut.resize(cut.size() - 3); // the last row runs past the file

    const struct {
        const char* Name;
        std::vector<Tests::ArchiveEntry> Entries;
        bool Drawn;
    } cases[] = {
        {"a whole frame", {{"SYS_PAL", SystemRgb()}, {"ARROW", Tests::SpriteAnimationEntry({inside})}}, true},
        {"no ARROW", {{"SYS_PAL", SystemRgb()}}, false},
        {"no frame", {{"SYS_PAL", SystemRgb()}, {"ARROW", frameless}}, false},
        {"a frame table past the end", {{"SYS_PAL", SystemRgb()}, {"ARROW", damaged}}, false},
        {"a frame cut short", {{"SYS_PAL", SystemRgb()}, {"ARROW", cut}}, false},
        {"an empty frame", {{"SYS_PAL", SystemRgb()}, {"ARROW", Tests::SpriteAnimationEntry({{0, 4, 0, 0, {}}})}},
         false},
    };
    // Every case builds at scale 2, and only "a whole frame" may give an image.
    for (const auto& c : cases) {
        std::optional<MenuCursor::Image> image = MenuCursor::Build(Texts(c.Entries), 2);
        EXPECT_EQ(image.has_value(), c.Drawn) << c.Name;
        // The size and hotspot are only checked for the drawn case, since the others give no
        // image.
        if (image) {
            EXPECT_EQ(image->Width, 6) << c.Name;
            EXPECT_EQ(image->HotX, 2) << c.Name;
        }
    }
}

TEST(MenuCursor, TheScaleFollowsTheWindowInWholeSteps) {
    const struct {
        int Width, Height, Scale;
    } cases[] = {
        {1920, 1080, 3}, {800, 400, 1}, {600, 360, 1}, {1199, 720, 1}, {1200, 720, 2},
        {100, 50, 1},    {0, 0, 1},     {3840, 2160, 6},
    };
    // The table shows the steps: 1199 x 720 gives 1 while 1200 x 720 gives 2, and 0 x 0 or 100 x
    // 50 still give 1, never less.
    for (const auto& c : cases)
        EXPECT_EQ(MenuCursor::ScaleOf(c.Width, c.Height), c.Scale) << c.Width << " x " << c.Height;
}

// A menu context on a shown window of the fake SDL over a data folder.
struct CursorRun {
    explicit CursorRun(const std::filesystem::path& data, int width, int height) {
        // The fake SDL's size is set before MakeWindow, so the window it creates reports the size
        // the test asks for.
        sdl.WindowWidth = width;
        sdl.WindowHeight = height;
        window = host.MakeWindow("QEL", width, height, Engine::Visibility::Shown);
        renderer = host.MakeRenderer(*window, Engine::Render::GpuBackend::Auto);
        // The Ui is made last because it needs the window and renderer, and it reads its data from
        // the given folder.
        ui = std::make_unique<Ui>(Formats::QelData{data.string()}, *window, *renderer, audio, input, settings,
                                  user.Path());
    }

    // Declared before host, which is built from it, so the fake SDL is constructed first and
    // destroyed last.
    Tests::FakeSdl sdl;
    Tests::TestHost host{sdl};
    Tests::TempDir user;
    std::unique_ptr<Engine::Window> window;
    std::unique_ptr<Engine::Render::Renderer> renderer;
    Engine::AudioDevice audio{true};
    Engine::Input input;
    Flow::Settings settings;
    // Declared last, so the Ui is destroyed before the window, renderer and fake SDL it was built
    // on.
    std::unique_ptr<Ui> ui;
};

TEST(MenuCursor, ApplySetsTheArrowAtTheWindowsScale) {
    Tests::SyntheticGame game;
    {
        CursorRun run(game.Root(), 1920, 1080);
        // At 1920 x 1080 the scale is 3, so the 2 by 2 arrow becomes 6 by 6 with its hotspot
        // clamped to (0, 5).
        MenuCursor::Apply(*run.ui);
        ASSERT_TRUE(run.sdl.LastCursor);
        EXPECT_EQ(run.sdl.LastCursor->Width, 6);
        EXPECT_EQ(run.sdl.LastCursor->Height, 6);
        EXPECT_EQ(run.sdl.LastCursor->HotX, 0);
        EXPECT_EQ(run.sdl.LastCursor->HotY, 5);
        // The cursor is set exactly once per Apply.
        EXPECT_EQ(run.sdl.Count("SDL_SetCursor"), 1);
        // Apply must give the same pixels that Build gives from the Ui's own texts at scale 3.
        EXPECT_EQ(run.sdl.LastCursor->Pixels, MenuCursor::Build(run.ui->Texts, 3)->Rgba);
    }
    {
        CursorRun run(game.Root(), 800, 400);
        // At 800 x 400 the scale is 1, giving a 2 by 2 cursor with HotY clamped to 1.
        MenuCursor::Apply(*run.ui);
        ASSERT_TRUE(run.sdl.LastCursor);
        EXPECT_EQ(run.sdl.LastCursor->Width, 2);
        EXPECT_EQ(run.sdl.LastCursor->HotY, 1);
    }
}

TEST(MenuCursor, ApplyWithoutAnArrowLeavesTheSystemCursor) {
    // An empty arrow means no ARROW entry is written at all; eight zero bytes give an ARROW with a
    // frame count of 0.
    for (const Bytes& arrow : {Bytes{}, Bytes(8, 0)}) {
        Tests::TempDir data;
        std::vector<Tests::ArchiveEntry> entries{{"SYS_PAL", SystemRgb()}};
        if (!arrow.empty()) entries.push_back({"ARROW", arrow});
        const Bytes archive = Tests::WriteArchive(entries, 8);
        data.Write("MISC/QELFONT.FTI", archive.data(), archive.size());
        CursorRun run(data.Path(), 1920, 1080);
        MenuCursor::Apply(*run.ui);
        // Without a drawable arrow no cursor is created or set, so the system cursor stays.
        EXPECT_EQ(run.sdl.Count("SDL_CreateColorCursor"), 0);
        EXPECT_EQ(run.sdl.Count("SDL_SetCursor"), 0);
    }
}

} // namespace
} // namespace Qel::Game::Menu
