/*
 * Checks the menu's Ui object and its ScreenView. Construction must read the text archive from the
 * data folder and start from default state. CanvasMods must cache the menu image set per graphics
 * setting and set of enabled mods, while a level's set is opened fresh on every call.
 * ApplySettings must save and forward the settings, and the static SoundOf and BytesOf must decode
 * WAV bytes and copy archive entries. ScreenView must fit the picture into the canvas and map
 * rectangles and the pointer. Most tests build on Tests::HeadlessUi, which supplies the game data,
 * user folder, renderer, input and settings.
 */
#include "game/menu/Ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Sound.h"
#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "game/tools/mods/ModFiles.h"
#include "game/tools/mods/ModImages.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/WavFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Engine::Vector2;
using Engine::Render::CanvasRect;

// A canvas of that aspect: the headless renderer sizes its targets at the first frame.
void SizeCanvas(Engine::Render::Renderer& renderer, int width, int height) {
    renderer.HiddenSize = {width, height};
    renderer.Present(Engine::Render::View{}, Ui::Black);
}

TEST(Ui, ReadsTheTextArchiveAndStartsWithTheDefaults) {
    Tests::HeadlessUi run;
    Ui& ui = run.Ui;
    // The data root is the synthetic game's folder, and the view starts unscaled at (0, 0) until a
    // layout runs.
    EXPECT_EQ(ui.Data.Root, run.Game.Root().string());
    // LOADING is what the synthetic archive holds for LOAD_MSG.
    EXPECT_EQ(ui.Texts.GetText("LOAD_MSG", std::nullopt), "LOADING");
    EXPECT_TRUE(ui.Texts.Index.Entries.contains("SYS_PAL"));
    EXPECT_EQ(ui.UserFolder, run.User.Path());
    EXPECT_FLOAT_EQ(ui.View.Scale, 1.0f);
    EXPECT_EQ(ui.View.Offset, Vector2(0, 0));
    EXPECT_FALSE(ui.Beta.has_value()) << "no beta demo beside the synthetic data";
    EXPECT_EQ(ui.Dev.Overlay, Tools::Switch::Off);
    EXPECT_FALSE(ui.Dev.ConsoleAsked);
    EXPECT_FALSE(ui.Import);
    EXPECT_TRUE(ui.Mods.Mods.empty());
    EXPECT_FALSE(ui.TouchLayoutAsked);
}

TEST(Ui, TheTextArchiveIsFoundIgnoringCaseAndItsAbsenceOrDamageStopsTheConstructor) {
    Tests::TempDir data, user;
    Tests::NullRenderer engine;
    Engine::Input input;
    Flow::Settings settings;
    // Each call builds a fresh Ui from the same folders, so every step reads the archive file as
    // it is on disk at that moment.
    auto make = [&] {
        return std::make_unique<Ui>(Formats::QelData{data.Path().string()}, engine.Window, *engine.Renderer,
                                    engine.Audio, input, settings, user.Path());
    };
    // With no archive under the data folder, the constructor throws an IoError whose message names
    // the expected file.
    try {
        make();
        FAIL() << "no text archive";
    } catch (const Engine::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("QELFONT.FTI"), std::string::npos) << e.what();
    }

    const auto archive = Tests::WriteArchive({{"LOAD_MSG", Tests::TextEntry("HELLO")}}, 8);
    // Written in lower case under misc, yet it is found, so the lookup ignores case.
    data.Write("misc/qelfont.fti", archive.data(), archive.size());
    EXPECT_EQ(make()->Texts.GetText("LOAD_MSG", std::nullopt), "HELLO");

    // An index that claims more entries than the file holds.
    std::vector<std::uint8_t> cut(archive.begin(), archive.begin() + 12);
    // Overwrites the good archive, so the next construction parses the cut bytes and must throw
    // out_of_range rather than build a Ui.
    data.Write("misc/qelfont.fti", cut.data(), cut.size());
    EXPECT_THROW(make(), std::out_of_range);
}

// A mod source that is only a location.
class FolderSource final : public Mods::ModFiles {
public:
    explicit FolderSource(std::string name) : ModFiles(std::move(name)) {}
    bool Has(std::string_view) const { return false; }
    std::vector<std::string> List(std::string_view) const { return {}; }
    std::vector<std::uint8_t> Read(std::string_view) { return {}; }
    // Has, List and Read report nothing, so only the location matters: Where("menu.png") on a
    // source named alpha gives /mods/alpha/menu.png.
    std::string Where(std::string_view path) const override { return "/mods/" + Name() + "/" + std::string(path); }
};

// Registers the source under the folder name and lists a ModInfo whose folder and name are both
// that folder, so the catalog holds both the entry and its files.
void AddFolderMod(Mods::ModCatalog& catalog, const std::string& folder) {
    catalog.Sources[folder] = std::make_shared<FolderSource>(folder);
    Mods::ModInfo info;
    info.Folder = info.Name = folder;
    catalog.Mods.push_back(info);
}

TEST(Ui, CanvasModsKeepTheMenuImagesWhileTheEnabledModsStayTheSame) {
    Tests::HeadlessUi run;
    Ui& ui = run.Ui;
    AddFolderMod(ui.Mods, "alpha");
    AddFolderMod(ui.Mods, "beta");

    // With the graphics setting left at Original, both the menu set and a level's set are null.
    EXPECT_EQ(ui.CanvasMods(), nullptr) << "the Original look uses no mods";
    EXPECT_EQ(ui.CanvasMods(7), nullptr);

    // Changing the settings object in place is enough, because CanvasMods reads the graphics
    // setting on each call.
    run.Settings.graphics = Flow::Graphics::Enhanced;
    auto menus = ui.CanvasMods();
    ASSERT_NE(menus, nullptr);
    // Repeated calls hand back the same shared set, and MenuImages returns that same cached set.
    EXPECT_EQ(ui.CanvasMods(), menus);
    EXPECT_EQ(ui.MenuImages(), menus);

    run.Settings.mod["BETA"] = Mods::ModState::Off; // the switch's key ignores case
    auto withoutBeta = ui.CanvasMods();
    ASSERT_NE(withoutBeta, nullptr);
    EXPECT_NE(withoutBeta, menus) << "the enabled locations changed";
    // The new set is cached in turn for the new list of enabled locations.
    EXPECT_EQ(ui.CanvasMods(), withoutBeta);
    run.Settings.mod["BETA"] = Mods::ModState::On;
    // Switching the mod back on changes the key again and yields a set other than the one cached
    // without it.
    EXPECT_NE(ui.CanvasMods(), withoutBeta);

    // A level's images are opened anew by every caller.
    auto level = ui.CanvasMods(3);
    ASSERT_NE(level, nullptr);
    EXPECT_NE(ui.CanvasMods(3), level);
    EXPECT_NE(level, ui.CanvasMods());

    // Back at Original, no set is returned, whatever was cached under Enhanced.
    run.Settings.graphics = Flow::Graphics::Original;
    EXPECT_EQ(ui.CanvasMods(), nullptr);
    EXPECT_EQ(ui.CanvasMods(3), nullptr);
}

TEST(Ui, ScanModsReplacesTheCatalogAndDropsTheMenuImages) {
    Tests::HeadlessUi run;
    Ui& ui = run.Ui;
    run.Settings.graphics = Flow::Graphics::Enhanced;
    auto before = ui.CanvasMods(); // no mods: the key is empty before and after the scan
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(ui.CanvasMods(), before);
    AddFolderMod(ui.Mods, "alpha");
    // ScanMods rebuilds the catalog, so the hand-added alpha entry is gone. It also drops the
    // cached menu set, so the next call opens a new one even though the key is still empty.
    ui.ScanMods();
    EXPECT_TRUE(ui.Mods.Mods.empty()) << "the catalog is the scan's";
    auto after = ui.CanvasMods();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
}

TEST(Ui, ApplySettingsSavesTheSettingsFile) {
    Tests::HeadlessUi run;
    run.Settings.master_volume = 35;
    run.Settings.mouse_sensitivity = 2.5f;
    // ApplySettings writes settings.cfg into the user folder, where it must load back equal to the
    // in-memory settings, and pushes the mouse sensitivity into Input.
    run.Ui.ApplySettings();
    const fs::path file = run.User.Path() / "settings.cfg";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Flow::Settings::Load(file), run.Settings);
    EXPECT_FLOAT_EQ(run.Input.MouseSensitivity, 2.5f) << "the settings reach the input";
}

TEST(Ui, SoundOfGivesTheWavsSamplesOrNone) {
    // 8-bit samples are unsigned around 128 and scale by 1/128: 128 gives 0, 255 gives 127/128, 0
    // gives -1 and 192 gives 0.5.
    const auto mono = Tests::WavBytes(1, 11025, 8, {128, 255, 0, 192});
    auto sound = Ui::SoundOf(mono, true);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Channels, 1);
    EXPECT_EQ(sound->Rate, 11025);
    EXPECT_TRUE(sound->Loop);
    EXPECT_EQ(sound->Samples, (std::vector<float>{0.0f, 127.0f / 128, -1.0f, 0.5f}));

    // 16-bit samples are signed little-endian over 32768: 0x4000 is 16384, giving 0.5, and 0xC000
    // is -16384, giving -0.5. The two values form one interleaved stereo frame.
    const auto stereo = Tests::WavBytes(2, 22050, 16, {0x00, 0x40, 0x00, 0xC0});
    sound = Ui::SoundOf(stereo, false);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Channels, 2);
    EXPECT_FALSE(sound->Loop);
    EXPECT_EQ(sound->Samples, (std::vector<float>{0.5f, -0.5f}));

    // Empty bytes, plain text, a file with no data chunk and a format chunk too short to read must
    // all give null rather than throw.
    const std::vector<std::vector<std::uint8_t>> none{
        {},
        Tests::TextEntry("NOT A SOUND"),
        Tests::WavBytes({Tests::FormatChunk(1, 11025, 8)}), // no data chunk
        Tests::WavBytes({{"fmt ", std::vector<std::uint8_t>(10, 1)}, {"data", {1, 2}}}), // a cut format
    };
    for (std::size_t i = 0; i < none.size(); ++i) EXPECT_EQ(Ui::SoundOf(none[i], false), nullptr) << "case " << i;
}

TEST(Ui, BytesOfCopiesAnEntryAndRefusesAnAbsentName) {
    // BytesOf returns a copy of the named entry, an empty vector for an empty entry, and throws
    // KeyNotFoundError for a name not in the index.
    Formats::Bni archive(Tests::WriteArchive({{"PAL", {1, 2, 3}}, {"EMPTY", {}}, {"LAST", {9}}}, 12));
    EXPECT_EQ(Ui::BytesOf(archive, "PAL"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(Ui::BytesOf(archive, "EMPTY").empty());
    EXPECT_THROW(Ui::BytesOf(archive, "MISSING"), Engine::KeyNotFoundError);
}

TEST(ScreenView, LayoutPlacesThePictureInTheUsableArea) {
    struct Case {
        int Width, Height; // the render size, which sets the canvas's aspect
        ScreenView::Fit Fit;
        float Scale;
        Vector2 Offset;
    };
    // The canvas is 360 high, with its width set by the render aspect, and the default picture is
    // 600 x 360. At 1280 x 720 the canvas is 640 x 360, so Whole takes min(640/600, 1) = 1 and
    // centres at (640 - 600) / 2 = 20. At 1280 x 960 the canvas is 480 x 360, so Whole takes
    // 480/600 = 0.8 with (360 - 288) / 2 = 36 above. Height on that 4:3 canvas keeps scale 1 and
    // centres at (480 - 600) / 2 = -60.
    const Case cases[] = {
        {1280, 720, ScreenView::Fit::Whole, 1.0f, {20, 0}},    // 640 x 360
        {1280, 720, ScreenView::Fit::Height, 1.0f, {20, 0}},   // not 4:3: fits whole
        {1280, 960, ScreenView::Fit::Whole, 0.8f, {0, 36}},    // 480 x 360
        {1280, 960, ScreenView::Fit::Height, 1.0f, {-60, 0}},  // overflows both sides
    };
    for (const Case& c : cases) {
        Tests::NullRenderer engine;
        SizeCanvas(*engine.Renderer, c.Width, c.Height);
        ScreenView view(*engine.Renderer);
        view.Layout(c.Fit);
        EXPECT_FLOAT_EQ(view.Scale, c.Scale) << c.Width << " x " << c.Height;
        EXPECT_FLOAT_EQ(view.Offset.X, c.Offset.X) << c.Width << " x " << c.Height;
        EXPECT_FLOAT_EQ(view.Offset.Y, c.Offset.Y) << c.Width << " x " << c.Height;
    }

    Tests::NullRenderer engine; // 480 x 360 before the first frame
    ScreenView view(*engine.Renderer);
    // An explicit 480 x 360 picture on the 480 x 360 canvas gives scale 1 and no offset, so
    // ToCanvas returns the rectangle unchanged.
    view.Layout(ScreenView::Fit::Whole, Vector2{480, 360});
    EXPECT_FLOAT_EQ(view.Scale, 1.0f);
    EXPECT_EQ(view.ToCanvas({10, 20, 30, 40}), (CanvasRect{10, 20, 30, 40}));
    view.Layout(ScreenView::Fit::Whole);
    // With the default picture the scale is 0.8 and the offset (0, 36): x 10 becomes 8, y 20
    // becomes 36 + 16 = 52, and 30 x 40 becomes 24 x 32.
    EXPECT_EQ(view.ToCanvas({10, 20, 30, 40}), (CanvasRect{8, 52, 24, 32}));
}

TEST(ScreenView, TheFirstFrameIsLaidOutForTheSizeItDraws) {
    // A 16:9 frame: a layout made before any frame was drawn holds for the first frame.
    Tests::NullRenderer engine;
    engine.Renderer->HiddenSize = {1280, 720};
    ScreenView view(*engine.Renderer);
    // Layout already reads the hidden 1280 x 720 size before any frame, giving a 640 x 360 canvas,
    // scale 1 and offset 20.
    view.Layout(ScreenView::Fit::Whole);
    EXPECT_FLOAT_EQ(view.Scale, 1.0f);
    EXPECT_EQ(view.Offset, (Vector2{20, 0}));
    engine.Renderer->Present(Engine::Render::View{}, Ui::Black);
    // Presenting the frame must not change what a second Layout computes.
    const ScreenView before = view;
    view.Layout(ScreenView::Fit::Whole);
    EXPECT_EQ(view.Scale, before.Scale);
    EXPECT_EQ(view.Offset, before.Offset);
}

TEST(ScreenView, CentredUsesTheLargerMarginOnBothSides) {
    const Vector2 canvas{640, 360};
    // Both sides take the larger margin. For {4, 8, 600, 340}, the left margin is 4 and the right
    // is 640 - 604 = 36, giving x 36 and width 568. The top margin is 8 and the bottom is 360 -
    // 348 = 12, giving y 12 and height 336.
    EXPECT_EQ(ScreenView::Centred({0, 0, 640, 360}, canvas), (CanvasRect{0, 0, 640, 360}));
    EXPECT_EQ(ScreenView::Centred({10, 0, 630, 360}, canvas), (CanvasRect{10, 0, 620, 360}));
    EXPECT_EQ(ScreenView::Centred({0, 0, 630, 350}, canvas), (CanvasRect{10, 10, 620, 340}));
    EXPECT_EQ(ScreenView::Centred({4, 8, 600, 340}, canvas), (CanvasRect{36, 12, 568, 336}));

    // The left-only inset with the default picture: the area is 620 wide, the height decides.
    auto [scale, offset] = ScreenView::Place(ScreenView::Fit::Whole, ScreenView::DefaultSize, {620, 360});
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_EQ(offset, Vector2(10, 0));
    // 4:3 within the tolerance lets the height decide; outside it the width does.
    std::tie(scale, offset) = ScreenView::Place(ScreenView::Fit::Height, ScreenView::DefaultSize, {482, 360});
    EXPECT_FLOAT_EQ(scale, 1.0f);
    std::tie(scale, offset) = ScreenView::Place(ScreenView::Fit::Height, ScreenView::DefaultSize, {486, 360});
    EXPECT_FLOAT_EQ(scale, 486.0f / 600);
    EXPECT_FLOAT_EQ(offset.Y, (360 - 360 * 486.0f / 600) / 2);
}

TEST(ScreenView, PointerMapsTheMouseIntoPictureUnits) {
    Engine::Window window(Engine::WindowHeadless{1280, 720});
    auto renderer = Tests::MakeNullRenderer(window);
    SizeCanvas(*renderer, 1280, 720);
    ScreenView view(*renderer);
    view.Layout(ScreenView::Fit::Whole); // scale 1, offset (20, 0)
    Engine::Input input;
    // Window pixels halve onto the 640 x 360 canvas, then the offset comes off and the scale is
    // divided out: (1280, 720) becomes (640, 360), minus (20, 0), giving (620, 360).
    input.PointerPosition = {1280, 720};
    EXPECT_EQ(view.Pointer(input), Vector2(620, 360));
    input.PointerPosition = {40, 0};
    EXPECT_EQ(view.Pointer(input), Vector2(0, 0));

    // A zero-height window puts the pointer at canvas (0, 0), so the result is (0 - 0) / 0.8 = 0
    // and (0 - 36) / 0.8 = -45.
    Engine::Window flat(Engine::WindowHeadless{1280, 0});
    auto other = Tests::MakeNullRenderer(flat);
    ScreenView zero(*other);
    zero.Layout(ScreenView::Fit::Whole); // 480 x 360: scale 0.8, offset (0, 36)
    input.PointerPosition = {500, 500};
    EXPECT_EQ(zero.Pointer(input), Vector2(0, -45)) << "a window of height 0 maps from (0, 0)";
}

} // namespace
} // namespace Qel::Game::Menu
