// The options list and its pages on the headless menu context: the setting steps and their
// fallbacks, the list with and without the Touch page, the way back from every page, the
// options song, the Display rows on a window over the fake SDL, the Mods and HD textures pages,
// the Game page, a settings file that cannot be written, the "Menu: " lines and frame dumps.
#include "game/menu/MenuItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Sha256.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "game/menu/Fonts.h"
#include "game/menu/TouchLayoutPage.h"
#include "game/tools/hd/HdGenerator.h"
#include "game/tools/hd/HdJob.h"
#include "game/tools/hd/HdKey.h"
#include "game/tools/hd/UpscalerSource.h"
#include "tests/fixtures/CaptureOutput.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/FakeTouch.h"
#include "tests/fixtures/ProcessWatch.h"
#include "tests/fixtures/SlowHdRun.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHost.h"
#include "tests/fixtures/ZipFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
using Qel::Tests::CaptureOutput;

namespace {

namespace fs = std::filesystem;
using Engine::Fullscreen;
using Engine::Resolution;
using Engine::Render::GpuBackend;
using Engine::Render::VSync;
using Tests::Scancode::Down;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;

// Each Update advances the menu by one 60 Hz frame.
constexpr float OptionsDt = 1.0f / 60;

using Page = void (MenuItems::*)(MenuItems::Callback);

// The widget on the headless menu context.
struct Options : Tests::HeadlessUi {
    // Built before items, which takes it by reference, so the declaration order matters.
    Fonts fonts{*Engine.Renderer, Ui.Texts, nullptr, nullptr};
    MenuItems items{Ui, fonts, 1.0f};
    // Counts calls of the back action that Back hands to each opened page.
    int backs = 0;

    MenuItems::Callback Back() {
        // A callback that only counts, so tests can tell when a page left through its own back
        // action.
        return [this] { ++backs; };
    }
    void Frame() {
        // The view is laid out before every Update.
        Ui.View.Layout(ScreenView::Fit::Whole);
        items.Update(OptionsDt);
    }
    // A frame without input.
    void Idle() {
        // Only BeginFrame is called, so no key is fed in this frame.
        Input.BeginFrame();
        Frame();
    }
    void Key(int scancode) {
        // One scancode is pressed, then the frame runs.
        Press({scancode});
        Frame();
    }
    // Opens the page with a back action that only counts.
    void Open(Page page) {
        // Opening a page prints its "Menu: " line; the capture hides it.
        CaptureOutput quiet;
        (items.*page)(Back());
    }
    // The index of the first row whose text starts with the prefix; -1 when none does.
    int RowOf(const std::string& prefix) const {
        // The first row whose text begins with the prefix; rfind at position 0 tests only the
        // start.
        for (std::size_t i = 0; i < items.Rows.size(); ++i)
            if (items.Rows[i].Text.rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    std::string Text(const std::string& prefix) const {
        const int i = RowOf(prefix);
        // A missing row gives a readable placeholder, so a failed comparison names the absent row
        // instead of indexing out of range.
        return i < 0 ? std::string("(no row " + prefix + ")") : items.Rows[static_cast<std::size_t>(i)].Text;
    }
    // Steps the row as Right (+1) or Left (-1) does.
    void Step(const std::string& prefix, int d) {
        const int i = RowOf(prefix);
        ASSERT_GE(i, 0) << prefix;
        const MenuItems::Entry& row = items.Rows[static_cast<std::size_t>(i)];
        // Rows without a step action, such as "Back", fail here rather than calling an empty
        // function.
        ASSERT_TRUE(row.Step) << prefix;
        CaptureOutput quiet;
        // The action is copied out of Rows before the call, so it stays alive even if the step
        // replaces the rows.
        const MenuItems::StepAction step = row.Step;
        step(d);
    }
    // Selects the row and presses Enter; what the frame printed.
    std::string Accept(const std::string& prefix) {
        const int i = RowOf(prefix);
        EXPECT_GE(i, 0) << prefix;
        // After a failed lookup, nothing is selected and no key is pressed.
        if (i < 0) return {};
        items.Select(i);
        CaptureOutput out;
        // Enter on the selected row; the page printed during this frame is returned, so tests can
        // check for or against a "Menu: " line.
        Key(Enter);
        return out.Text();
    }
    std::string SettingsFile() const {
        const fs::path file = User.Path() / "settings.cfg";
        // No file, or a folder in its place, reads as empty text.
        if (!fs::is_regular_file(file)) return {};
        const auto bytes = Engine::ReadAllBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
};

// --- Steps ---

TEST(MenuItems, SettingStepsCycleClampAndTakeTheirFallbacks) {
    using Set = std::function<void(Flow::Settings&)>;
    struct StepCase {
        const char* name;
        Page page;
        Set set;
        const char* row;
        const char* before; // the row's text before the step
        int step;
        const char* after;
    };
    // Each case sets one setting, opens its page, checks the row's text, steps once and checks
    // again. Examples: volume 30 down goes to 20 in steps of ten, 95 up stops at 100 while 100 up
    // wraps to 0, convergence 10 up is multiplied by 1.15 to 11.5, and a value off its table, such
    // as render scale 75 or difficulty 7, steps to a fixed entry in each direction.
    const StepCase cases[] = {
        {"volume wraps up", &MenuItems::ShowAudio, [](Flow::Settings& s) { s.master_volume = 100; }, "Master volume",
         "Master volume: 100", 1, "Master volume: 0"},
        {"volume wraps down", &MenuItems::ShowAudio, [](Flow::Settings& s) { s.music_volume = 0; }, "Music volume",
         "Music volume: 0", -1, "Music volume: 100"},
        {"volume clamped", &MenuItems::ShowAudio, [](Flow::Settings& s) { s.effects_volume = 95; }, "Effects volume",
         "Effects volume: 95", 1, "Effects volume: 100"},
        {"volume by tens", &MenuItems::ShowAudio, [](Flow::Settings& s) { s.master_volume = 30; }, "Master volume",
         "Master volume: 30", -1, "Master volume: 20"},
        {"music filter flips", &MenuItems::ShowAudio, [](Flow::Settings& s) { s.music_filter = true; },
         "Music filter", "Music filter: On", -1, "Music filter: Off"},
        {"gamma wraps", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.gamma = 2.0f; }, "Gamma", "Gamma: 2.0", 1,
         "Gamma: 0.5"},
        {"gamma off the table", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.gamma = 1.05f; }, "Gamma",
         "Gamma: 1.0", 1, "Gamma: 1.1"},
        {"gamma off the table down", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.gamma = 1.05f; }, "Gamma",
         "Gamma: 1.0", -1, "Gamma: 0.9"},
        {"scale off the table up", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.render_scale = 75; },
         "Render scale", "Render scale: 75%", 1, "Render scale: Auto"},
        {"scale off the table down", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.render_scale = 75; },
         "Render scale", "Render scale: 75%", -1, "Render scale: 150%"},
        {"frame limit wraps", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.frame_limit = 144; }, "Frame limit",
         "Frame limit: 144", 1, "Frame limit: Off"},
        {"display mode", &MenuItems::ShowDisplay, [](Flow::Settings& s) { s.fullscreen = Fullscreen::Off; },
         "Display mode", "Display mode: Windowed", -1, "Display mode: Exclusive"},
        {"convergence to far", &MenuItems::ShowStereo, [](Flow::Settings& s) { s.stereo_convergence = 3600; },
         "Convergence", "Convergence: 3600", 1, "Convergence: far"},
        {"convergence at its floor", &MenuItems::ShowStereo, [](Flow::Settings& s) { s.stereo_convergence = 1; },
         "Convergence", "Convergence: 1", -1, "Convergence: 1"},
        {"convergence by 1.15", &MenuItems::ShowStereo, [](Flow::Settings& s) { s.stereo_convergence = 10; },
         "Convergence", "Convergence: 10", 1, "Convergence: 11.5"},
        {"separation at its top", &MenuItems::ShowStereo, [](Flow::Settings& s) { s.stereo_separation = 1.98f; },
         "Separation", "Separation: 1.98", 1, "Separation: 2.00"},
        {"separation at its floor", &MenuItems::ShowStereo, [](Flow::Settings& s) { s.stereo_separation = 0.02f; },
         "Separation", "Separation: 0.02", -1, "Separation: 0.00"},
        {"stereo mode wraps", &MenuItems::ShowStereo,
         [](Flow::Settings& s) { s.stereo = Engine::Render::Stereo::Off; }, "Mode", "Mode: Off", -1,
         "Mode: VR viewer (phone)"},
        {"head tracking", &MenuItems::ShowStereo, [](Flow::Settings&) {}, "Head tracking", "Head tracking: Off", -1,
         "Head tracking: On"},
        {"opacity off the table up", &MenuItems::ShowTouch, [](Flow::Settings& s) { s.touch_opacity = 40; },
         "Touch opacity", "Touch opacity: 40%", 1, "Touch opacity: 25%"},
        {"opacity off the table down", &MenuItems::ShowTouch, [](Flow::Settings& s) { s.touch_opacity = 40; },
         "Touch opacity", "Touch opacity: 40%", -1, "Touch opacity: 75%"},
        {"difficulty off the table up", &MenuItems::ShowGame,
         [](Flow::Settings& s) { s.difficulty = static_cast<Flow::Difficulty>(7); }, "Difficulty", "Difficulty: 7",
         1, "Difficulty: Easy"},
        {"difficulty off the table down", &MenuItems::ShowGame,
         [](Flow::Settings& s) { s.difficulty = static_cast<Flow::Difficulty>(7); }, "Difficulty", "Difficulty: 7",
         -1, "Difficulty: Normal"},
        {"graphics", &MenuItems::ShowGraphics, [](Flow::Settings&) {}, "Graphics", "Graphics: Original", 1,
         "Graphics: Enhanced"},
        {"anti-aliasing", &MenuItems::ShowGraphics, [](Flow::Settings&) {}, "Anti-aliasing", "Anti-aliasing: Off",
         -1, "Anti-aliasing: 4x"},
        {"gore", &MenuItems::ShowGraphics, [](Flow::Settings&) {}, "Gore", "Gore: On", 1, "Gore: Off"},
    };
    // Reset to default settings first, then apply the case's setter, so no case sees a value left
    // by the case before it.
    Options o; // one context: each case starts from default settings
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        o.Settings = Flow::Settings{};
        c.set(o.Settings);
        // The page is opened after the setter, so its rows read the case's value.
        o.Open(c.page);
        // The text before the step confirms that the setter reached the row.
        EXPECT_EQ(o.Text(c.row), c.before);
        o.Step(c.row, c.step);
        EXPECT_EQ(o.Text(c.row), c.after);
    }
}

TEST(MenuItems, StepFunctionsKeepTheirListsAndRanges) {
    // 1.1 is not in the list and steps as if at position 3, giving 1.25 up and 0.75 down.
    EXPECT_EQ(MenuItems::SensitivityStep(1.1f, 1), 1.25f) << "absent: position 3";
    EXPECT_EQ(MenuItems::SensitivityStep(1.1f, -1), 0.75f);
    // The list wraps: 3 up goes to 0.25 and 0.25 down goes to 3.0.
    EXPECT_EQ(MenuItems::SensitivityStep(3, 1), 0.25f);
    EXPECT_EQ(MenuItems::SensitivityStep(0.25f, -1), 3.0f);
    EXPECT_EQ(MenuItems::GammaStep(0.5f, -1), 2.0f);
    EXPECT_EQ(MenuItems::OpacityStep(100, 1), 25);
    // 3600 * 1.15 = 4140 is past the top, so the step stops at 4000, and 4000 stays.
    EXPECT_EQ(MenuItems::ConvergenceStep(3600, 1), 4000.0f);
    EXPECT_EQ(MenuItems::ConvergenceStep(4000, 1), 4000.0f);
    EXPECT_EQ(MenuItems::ConvergenceText(3999.9f), "3999.9");
    // Only 4000 itself is written as "far"; 3999.9 is shown as a number.
    EXPECT_EQ(MenuItems::ConvergenceText(4000), "far");
}

TEST(MenuItems, AStepSavesTheSettingsAtOnce) {
    Options o;
    o.Open(&MenuItems::ShowAudio);
    // Master volume goes from its default of 80 to 90, and the file holds the new value at once.
    o.Step("Master volume", 1);
    EXPECT_NE(o.SettingsFile().find("master_volume=90\n"), std::string::npos);
}

TEST(MenuItems, ASettingsFileThatCannotBeWrittenKeepsTheAppliedValue) {
    Options o;
    // A folder at the settings path makes every save fail.
    fs::create_directories(o.User.Path() / "settings.cfg"); // a folder takes the file's path
    o.Open(&MenuItems::ShowAudio);
    Tests::CaptureErrors errors;
    o.Step("Master volume", 1);
    // Two steps take 80 to 90 and then 100, each with a failed save.
    o.Step("Master volume", 1);
    const std::string text = errors.Text();
    std::size_t lines = 0;
    // Each search starts one past the last match, so every error line is counted once.
    for (std::size_t at = text.find("Settings not saved: "); at != std::string::npos;
         at = text.find("Settings not saved: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text;
    // The applied value survives the failed saves, and the folder is not replaced by a file.
    EXPECT_EQ(o.Settings.master_volume, 100);
    EXPECT_EQ(o.Text("Master volume"), "Master volume: 100");
    EXPECT_TRUE(fs::is_directory(o.User.Path() / "settings.cfg"));
}

// --- The options list ---

TEST(MenuItems, TheOptionsListOffersTouchOnlyWithATouchStateOrWhenAsked) {
    // Without touch the list has no Touch row; with it, Touch sits between Gamepad and Game.
    const std::string plain = "Display | Graphics | 3D Stereo | Audio | Keyboard & mouse | Gamepad | Game | Mods | Back";
    const std::string touch =
        "Display | Graphics | 3D Stereo | Audio | Keyboard & mouse | Gamepad | Touch | Game | Mods | Back";
    {
        Options o;
        EXPECT_FALSE(o.items.HasTouchPage());
        o.Open(&MenuItems::ShowOptions);
        EXPECT_EQ(o.items.Describe(), plain);
    }
    {
        Options o;
        Tests::FakeTouch state;
        // A touch state on the window makes the list offer Touch.
        o.Engine.Window.SetHeadlessTouch(&state, 0);
        o.Open(&MenuItems::ShowOptions);
        EXPECT_EQ(o.items.Describe(), touch);
        // Detached before the end of scope, since state is declared after o and is destroyed
        // first.
        o.Engine.Window.SetHeadlessTouch(nullptr, 0);
    }
    {
        Options o;
        // Asking for the touch layout offers Touch without any touch state.
        o.Ui.TouchLayoutAsked = true;
        o.Open(&MenuItems::ShowOptions);
        EXPECT_EQ(o.items.Describe(), touch);
    }
}

TEST(MenuItems, BackingOutOfEveryPageReturnsToTheListWithItsRowSelected) {
    Options o;
    o.Ui.TouchLayoutAsked = true;
    o.Open(&MenuItems::ShowOptions);
    const std::string list = o.items.Describe();
    // The rows in list order, Touch included because TouchLayoutAsked is set.
    const std::vector<std::string> labels{"Display", "Graphics",  "3D Stereo", "Audio", "Keyboard & mouse",
                                          "Gamepad", "Touch",     "Game",      "Mods"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        ASSERT_EQ(o.items.Rows[i].Text, labels[i]);
        o.items.Select(static_cast<int>(i));
        {
            // Hides the "Menu: " line of the page that Enter opens.
            CaptureOutput quiet;
            o.Key(Enter);
        }
        EXPECT_NE(o.items.Describe(), list) << "the page opened";
        CaptureOutput quiet;
        o.Key(Escape);
        // Escape on a page returns to the list with that page's row still selected.
        EXPECT_EQ(o.items.Describe(), list);
        EXPECT_EQ(o.items.Selected, static_cast<int>(i));
    }
    // Backing out of the pages never calls the list's own back action.
    EXPECT_EQ(o.backs, 0);
    CaptureOutput quiet;
    o.Key(Escape);
    // Escape on the list itself calls the back action given when it was opened.
    EXPECT_EQ(o.backs, 1) << "the list's own back action";
}

TEST(MenuItems, TheTouchLayoutPageReturnsToTheTouchPageOnItsRow) {
    Options o;
    o.Open(&MenuItems::ShowTouch);
    EXPECT_EQ(o.items.Describe(), "Touch opacity: 100% | Edit touch layout | Back");
    // The layout page prints no "Menu: " line, has no rows, and takes over the frames with its own
    // view.
    EXPECT_EQ(o.Accept("Edit touch layout").find("Menu: "), std::string::npos) << "no Menu: line";
    ASSERT_TRUE(o.items.TouchPage);
    ASSERT_TRUE(o.items.TouchView);
    const auto view = o.items.TouchView;
    EXPECT_TRUE(o.items.Rows.empty());
    // Down finds no rows and the layout page stays open.
    o.Key(Down); // the page takes the frame: nothing to move
    ASSERT_TRUE(o.items.TouchPage);
    {
        CaptureOutput quiet;
        o.Key(Escape);
    }
    EXPECT_FALSE(o.items.TouchPage);
    EXPECT_EQ(o.items.Describe(), "Touch opacity: 100% | Edit touch layout | Back");
    // Back on the Touch page, on "Edit touch layout", its row 1.
    EXPECT_EQ(o.items.Selected, 1);
    o.Accept("Edit touch layout");
    // A second visit reuses the view made the first time.
    EXPECT_EQ(o.items.TouchView, view) << "made once";
}

TEST(MenuItems, TheTouchPageStepsTheTouchControlsOnlyWithATouchState) {
    Options o;
    Tests::FakeTouch state;
    o.Engine.Window.SetHeadlessTouch(&state, 0);
    o.Open(&MenuItems::ShowTouch);
    // With a touch state the page adds a "Touch controls" row, which starts at Auto.
    EXPECT_EQ(o.items.Describe(), "Touch controls: Auto | Touch opacity: 100% | Edit touch layout | Back");
    o.Step("Touch controls", -1);
    // Left from Auto gives On.
    EXPECT_EQ(o.Text("Touch controls"), "Touch controls: On");
    o.Engine.Window.SetHeadlessTouch(nullptr, 0);
}

TEST(MenuItems, TheOptionsSongStartsOnlyWithoutAVoice) {
    Options o;
    ASSERT_TRUE(o.items.SongSound);
    o.Open(&MenuItems::ShowOptions);
    // Opening the options list starts the options song on a voice numbered other than 0.
    const int voice = o.items.SongVoice;
    EXPECT_NE(voice, 0);
    const std::size_t playing = o.Engine.Audio.PlayingCount();
    o.Open(&MenuItems::ShowOptions);
    o.Open(&MenuItems::ShowAudio);
    // Reopening the list or moving to another page keeps the same voice and starts no other sound.
    EXPECT_EQ(o.items.SongVoice, voice) << "page resets keep the song";
    EXPECT_EQ(o.Engine.Audio.PlayingCount(), playing);

    // With no song loaded and no voice, opening the list starts nothing.
    o.items.SongSound = nullptr;
    o.items.SongVoice = 0;
    o.Open(&MenuItems::ShowOptions);
    EXPECT_EQ(o.items.SongVoice, 0) << "no song loaded";
}

// --- Every page's "Menu: " line ---

TEST(MenuItems, EveryOptionsPagePrintsItsMenuLine) {
    struct PageCase {
        const char* name;
        Page page;
        bool prints;
    };
    // Every page prints its "Menu: " line except the HD textures page and the touch layout page.
    const PageCase cases[] = {
        {"options", &MenuItems::ShowOptions, true},   {"display", &MenuItems::ShowDisplay, true},
        {"graphics", &MenuItems::ShowGraphics, true}, {"stereo", &MenuItems::ShowStereo, true},
        {"audio", &MenuItems::ShowAudio, true},       {"game", &MenuItems::ShowGame, true},
        {"touch", &MenuItems::ShowTouch, true},       {"mods", &MenuItems::ShowMods, true},
        {"hd", &MenuItems::ShowHdTextures, false},    {"touch layout", &MenuItems::ShowTouchLayout, false},
    };
    Options o;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureOutput out;
        (o.items.*c.page)(o.Back());
        // A printing page writes exactly one line, its Describe text after "Menu: ".
        if (c.prints)
            EXPECT_EQ(out.Text(), "Menu: " + o.items.Describe() + "\n");
        else
            EXPECT_EQ(out.Text().find("Menu: "), std::string::npos) << out.Text();
    }
    o.Open(&MenuItems::ShowDisplay);
    // The default values: the window is 1280x960, and "Auto" shows the backend that is running.
    EXPECT_EQ(o.items.Describe(), "Display mode: Windowed | Resolution: 1280x960 | Render scale: 100% | VSync: On | "
                                  "Frame limit: Off | GPU: Auto (Vulkan) | Gamma: 1.0 | Back");
    o.Open(&MenuItems::ShowStereo);
    EXPECT_EQ(o.items.Describe(), "Mode: Off | Separation: 0.25 | Convergence: 10 | Head tracking: Off | Back");
    o.Open(&MenuItems::ShowAudio);
    EXPECT_EQ(o.items.Describe(),
              "Master volume: 80 | Music volume: 50 | Effects volume: 70 | Music filter: On | Back");
    o.Open(&MenuItems::ShowGame);
    EXPECT_EQ(o.items.Describe(), "Difficulty: Normal | FPS overlay: Off | Console | Back");
}

TEST(MenuItems, HeadlessFrameDumpsOfTheOptionsListAndTheDisplayPage) {
    Options o;
    for (const auto& [page, name] : {std::pair<Page, const char*>{&MenuItems::ShowOptions, "options.bmp"},
                                     std::pair<Page, const char*>{&MenuItems::ShowDisplay, "display.bmp"}}) {
        o.Open(page);
        // A frame lays the page out before it is drawn.
        o.Frame();
        o.items.Draw();
        const fs::path file = o.User.Path() / name;
        o.Ui.Present(file);
        const auto bmp = Engine::ReadAllBytes(file);
        // At least the 54 bytes of the BMP file and info headers, beginning with "BM".
        ASSERT_GE(bmp.size(), 54u) << name;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
    }
}

// --- Game ---

TEST(MenuItems, TheGamePageAsksForTheConsoleAndTogglesTheOverlay) {
    Options o;
    o.Open(&MenuItems::ShowGame);
    // Left turns the overlay on in the Ui's developer tools, and the step is saved like any other.
    o.Step("FPS overlay", -1);
    EXPECT_EQ(o.Ui.Dev.Overlay, Tools::Switch::On);
    EXPECT_EQ(o.Text("FPS overlay"), "FPS overlay: On");
    EXPECT_FALSE(o.SettingsFile().empty()) << "saved as after every step";
    o.Step("FPS overlay", 1);
    EXPECT_EQ(o.Ui.Dev.Overlay, Tools::Switch::Off);
    EXPECT_FALSE(o.Ui.Dev.ConsoleAsked);
    // "Console" only sets the request; the page stays open.
    o.Accept("Console");
    EXPECT_TRUE(o.Ui.Dev.ConsoleAsked);
    EXPECT_EQ(o.items.Describe(), "Difficulty: Normal | FPS overlay: Off | Console | Back") << "the page stays";
}

// --- Display on a window over the fake SDL ---

using Engine::Sdl::SDL_DisplayMode;

// A display mode on display 1 with the given size and refresh rate.
SDL_DisplayMode Mode(int w, int h, float hz) {
    Engine::Sdl::SDL_DisplayMode m{};
    m.displayID = 1;
    m.w = w;
    m.h = h;
    m.refresh_rate = hz;
    return m;
}

// A menu context on a window over the fake SDL with a 1920 x 1080 desktop, and the widget.
struct DisplayRun {
    explicit DisplayRun(std::vector<Engine::Sdl::SDL_GPUPresentMode> presentModes = {
                            Engine::Sdl::SDL_GPU_PRESENTMODE_VSYNC}) {
        sdl.WindowWidth = 1280;
        sdl.WindowHeight = 960;
        // The usable bounds are 40 pixels shorter than the 1080 desktop, so a 1920x1080 window
        // does not fit.
        sdl.UsableBounds = Engine::Sdl::SDL_Rect{0, 0, 1920, 1040};
        sdl.DesktopMode = Mode(1920, 1080, 60);
        sdl.FullscreenModes = std::vector<SDL_DisplayMode>{Mode(1920, 1080, 60), Mode(1280, 720, 60),
                                                           Mode(1600, 900, 60), Mode(1280, 720, 144)};
        // Captured by value, since the renderer calls this when it sets up the null GPU, and the
        // default offers VSYNC only.
        host.SetupGpu = [presentModes](Engine::Render::NullGpu& gpu) { gpu.PresentModes = presentModes; };
        window = host.MakeWindow("QEL", 1280, 960, Engine::Visibility::Shown);
        renderer = host.MakeRenderer(*window, GpuBackend::Auto);
        ui = std::make_unique<Ui>(Formats::QelData{game.Root().string()}, *window, *renderer, audio, input, settings,
                                  user.Path());
        fonts = std::make_unique<Fonts>(*renderer, ui->Texts, nullptr, nullptr);
        items = std::make_unique<MenuItems>(*ui, *fonts, 1.0f);
        CaptureOutput quiet;
        // Opens the Display page with a back action that does nothing, so every test starts with
        // its rows in place.
        items->ShowDisplay([] {});
    }
    // The rows are indexed by the DisplayItem value, so the page lists them in enum order.
    std::string Row(MenuItems::DisplayItem item) const { return items->Rows[static_cast<std::size_t>(item)].Text; }
    void Step(MenuItems::DisplayItem item, int d) {
        CaptureOutput quiet;
        // The action is copied out of Rows before the call, so it stays alive even if the step
        // replaces the rows.
        const MenuItems::StepAction step = items->Rows[static_cast<std::size_t>(item)].Step;
        step(d);
    }

    // Declared first, so its data folder exists before the Ui reads it.
    Tests::SyntheticGame game;
    Tests::FakeSdl sdl;
    // Built from sdl, which is declared before it and so constructed first.
    Tests::TestHost host{sdl};
    Tests::TempDir user;
    std::unique_ptr<Engine::Window> window;
    std::unique_ptr<Engine::Render::Renderer> renderer;
    Engine::AudioDevice audio{true};
    Engine::Input input;
    Flow::Settings settings;
    std::unique_ptr<Ui> ui;
    std::unique_ptr<Fonts> fonts;
    std::unique_ptr<MenuItems> items;
};

using DisplayItem = MenuItems::DisplayItem;

TEST(MenuItems, TheResolutionRowStepsTheWindowedSizes) {
    DisplayRun run;
    EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1280x960");
    run.Step(DisplayItem::Resolution, 1);
    EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1600x900");
    // Each step writes the new size to window_size at once.
    EXPECT_EQ(run.settings.window_size, (Resolution{1600, 900}));
    run.Step(DisplayItem::Resolution, 1);
    run.Step(DisplayItem::Resolution, 1); // 1920 x 1080 does not fit the usable bounds: back to the smallest
    EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 800x600");
    run.Step(DisplayItem::Resolution, -1);
    EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 640x480");
}

TEST(MenuItems, TheResolutionRowStepsTheExclusiveModes) {
    {
        DisplayRun run;
        // Two steps up from Windowed: Fullscreen, then Exclusive.
        run.Step(DisplayItem::Mode, 1);
        run.Step(DisplayItem::Mode, 1);
        EXPECT_EQ(run.Row(DisplayItem::Mode), "Display mode: Exclusive");
        EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1920x1080") << "the desktop size without exclusive_size";
        EXPECT_FALSE(run.settings.exclusive_size);
        run.Step(DisplayItem::Resolution, -1);
        // One step down from the desktop size gives 1600x900, which is stored in exclusive_size.
        EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1600x900");
        EXPECT_EQ(run.settings.exclusive_size, (Resolution{1600, 900}));
    }
    {
        DisplayRun run;
        run.settings.fullscreen = Fullscreen::Exclusive;
        run.settings.exclusive_size = Resolution{1280, 720};
        run.Step(DisplayItem::Gamma, 0); // refreshes every row
        EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1280x720");
        // Starting at 1280x720, the sizes go to 1600x900, then 1920x1080, then wrap back to
        // 1280x720.
        run.Step(DisplayItem::Resolution, 1);
        EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1600x900");
        run.Step(DisplayItem::Resolution, 1);
        run.Step(DisplayItem::Resolution, 1);
        EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1280x720") << "wraps";
        run.settings.exclusive_size = Resolution{1024, 768}; // no such mode
        // A stored size that no mode has steps to the start of the list.
        run.Step(DisplayItem::Resolution, 1);
        EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1280x720") << "the first mode";
    }
}

TEST(MenuItems, InDesktopFullscreenTheResolutionIsTheDesktopsAndDoesNotStep) {
    DisplayRun run;
    run.Step(DisplayItem::Mode, 1);
    EXPECT_EQ(run.Row(DisplayItem::Mode), "Display mode: Fullscreen");
    EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1920x1080 (desktop)");
    // The whole Settings is compared, so neither step may change any value.
    const Flow::Settings before = run.settings;
    run.Step(DisplayItem::Resolution, 1);
    run.Step(DisplayItem::Resolution, -1);
    EXPECT_EQ(run.settings, before);
    EXPECT_EQ(run.Row(DisplayItem::Resolution), "Resolution: 1920x1080 (desktop)");
}

TEST(MenuItems, TheVSyncRowShowsTheModeTheRendererRuns) {
    {
        DisplayRun run; // the device offers VSYNC only
        // Down from On gives Adaptive; with only VSYNC offered, the row adds the mode the renderer
        // actually runs, On.
        run.Step(DisplayItem::VSync, -1);
        EXPECT_EQ(run.settings.vsync, VSync::Adaptive);
        EXPECT_EQ(run.Row(DisplayItem::VSync), "VSync: Adaptive (On)");
        run.Step(DisplayItem::VSync, 1);
        EXPECT_EQ(run.Row(DisplayItem::VSync), "VSync: On");
    }
    {
        DisplayRun run({Engine::Sdl::SDL_GPU_PRESENTMODE_VSYNC, Engine::Sdl::SDL_GPU_PRESENTMODE_MAILBOX,
                        Engine::Sdl::SDL_GPU_PRESENTMODE_IMMEDIATE});
        // With MAILBOX and IMMEDIATE offered, Adaptive runs as chosen and one more step down gives
        // Off.
        run.Step(DisplayItem::VSync, -1);
        EXPECT_EQ(run.Row(DisplayItem::VSync), "VSync: Adaptive");
        run.Step(DisplayItem::VSync, -1);
        EXPECT_EQ(run.Row(DisplayItem::VSync), "VSync: Off");
    }
}

TEST(MenuItems, TheGpuRowMarksABackendOtherThanTheRunningOne) {
    DisplayRun run;
    // The offered backends replace what the platform would report; Auto shows the backend that is
    // running, Vulkan.
    run.items->BackendSource = [] { return std::vector<GpuBackend>{GpuBackend::Auto, GpuBackend::Vulkan, GpuBackend::Metal}; };
    EXPECT_EQ(run.Row(DisplayItem::Backend), "GPU: Auto (Vulkan)");
    run.Step(DisplayItem::Backend, 1);
    // A backend other than the running one is marked because it only takes effect after a restart.
    EXPECT_EQ(run.Row(DisplayItem::Backend), "GPU: Vulkan (restart)");
    run.Step(DisplayItem::Backend, 1);
    EXPECT_EQ(run.Row(DisplayItem::Backend), "GPU: Metal (restart)");
    run.Step(DisplayItem::Backend, 1);
    EXPECT_EQ(run.Row(DisplayItem::Backend), "GPU: Auto (Vulkan)");
    // Down from Auto wraps to the last entry, Metal.
    run.Step(DisplayItem::Backend, -1);
    EXPECT_EQ(run.settings.gpu_backend, GpuBackend::Metal);

    run.settings.gpu_backend = GpuBackend::Direct3D12; // not offered: stepping starts before the first
    // A backend that is not in the list counts as standing before the first entry, so one step up
    // gives Auto.
    run.Step(DisplayItem::Backend, 1);
    EXPECT_EQ(run.settings.gpu_backend, GpuBackend::Auto);
    run.items->BackendSource = [] { return std::vector<GpuBackend>{}; };
    run.Step(DisplayItem::Backend, 1);
    EXPECT_EQ(run.settings.gpu_backend, GpuBackend::Auto) << "an empty list changes nothing";
}

// --- Mods ---

TEST(MenuItems, AnEmptyModsFolderOffersOnlyTheHdTexturesAndBack) {
    Options o;
    o.Open(&MenuItems::ShowMods);
    EXPECT_EQ(o.items.Describe(), "Mods: enhanced look | No mods in mods/ | Make HD textures | Back");
    EXPECT_TRUE(o.items.Rows[1].Disabled);
    // The title is row 0 and the disabled "No mods" row is 1, so the selection starts on "Make HD
    // textures".
    EXPECT_EQ(o.items.Selected, 2);
    o.Key(Tests::Scancode::Up);
    EXPECT_EQ(o.items.Selected, 2) << "neither the title nor the disabled row is selected";
}

TEST(MenuItems, AModRowShowsItsNameCutAndItsSwitchIsSavedAtOnce) {
    Options o;
    const std::string thirty = "Thirty characters of mod name!";
    ASSERT_EQ(thirty.size(), 30u);
    // The name comes from the mod's mod.txt and is cut to 24 characters on the row.
    o.User.Write("mods/long/mod.txt", "name=" + thirty + "\n");
    // A mod folder without mod.txt shows its folder name.
    fs::create_directories(o.User.Path() / "mods" / "plain");
    o.Open(&MenuItems::ShowMods);
    EXPECT_EQ(o.items.Describe(), "Mods: enhanced look | " + thirty.substr(0, 24) + ": On | plain: On | "
                                  "Make HD textures | Back");
    o.Step(thirty.substr(0, 24), 1);
    EXPECT_EQ(o.Text(thirty.substr(0, 24)), thirty.substr(0, 24) + ": Off");
    // The switch is saved under the folder name, "long", not under the shown name.
    EXPECT_NE(o.SettingsFile().find("mod.long=Off\n"), std::string::npos) << o.SettingsFile();
    o.Step(thirty.substr(0, 24), -1);
    EXPECT_NE(o.SettingsFile().find("mod.long=On\n"), std::string::npos);
    // The stored state is read when the page opens again.
    o.Settings.mod.set("plain", Mods::ModState::Off);
    o.Open(&MenuItems::ShowMods);
    EXPECT_EQ(o.Text("plain"), "plain: Off");
}

TEST(MenuItems, ImportFromFolderShowsOnlyWithACallbackAndRescansAfterIt) {
    Options o;
    o.Open(&MenuItems::ShowMods);
    EXPECT_EQ(o.RowOf("Import from folder"), -1);
    int imports = 0;
    // The import makes a mod folder, so the rescan that follows has something new to show.
    o.Ui.Import = [&] {
        ++imports;
        fs::create_directories(o.User.Path() / "mods" / "imported");
    };
    o.Open(&MenuItems::ShowMods);
    EXPECT_EQ(o.items.Describe(), "Mods: enhanced look | No mods in mods/ | Make HD textures | Import from folder | Back");
    o.Accept("Import from folder");
    EXPECT_EQ(imports, 1);
    // After the import the page is rescanned: the "No mods" row is gone and the new mod is On.
    EXPECT_EQ(o.items.Describe(), "Mods: enhanced look | imported: On | Make HD textures | Import from folder | Back");
    EXPECT_EQ(o.Ui.Mods.Mods.size(), 1u);
    CaptureOutput quiet;
    o.Key(Escape);
    EXPECT_EQ(o.backs, 1) << "the Mods page keeps its back action";
}

// --- HD textures ---

TEST(MenuItems, TheHdPageRunsTheJobAndShowsItsProgressEveryFrame) {
    Options o;
    // Upper case, while the job is expected to see the lower-case form.
    o.Settings.upscaler_sha256 = "ABCDEF";
    Tests::SlowHdRun run;
    // The progress the slow run reports until it is released: exporting, 3 of 9.
    run.Working = {HdTextures::HdProgress::Stage::Export, 3, 9, ""};
    HdTextures::HdOptions seen;
    // Wraps the slow generator to record the options the job is started with.
    o.items.HdRun = [&, generator = run.Generator()](const Formats::QelData& data, const fs::path& user,
                                                     const HdTextures::HdOptions& options,
                                                     HdTextures::HdProgress& progress, std::stop_token cancel) {
        seen = options;
        return generator(data, user, options, progress, cancel);
    };
    o.Open(&MenuItems::ShowMods);
    // Entering the HD page prints no "Menu: " line.
    EXPECT_EQ(o.Accept("Make HD textures"), "") << "no Menu: line";
    o.items.HdRun = nullptr; // the job's thread alone holds the generator now
    ASSERT_TRUE(o.items.Job);
    // Waits until the job reports its working progress before the rows are read.
    ASSERT_TRUE(run.AwaitBusy());
    // An idle frame copies the job's progress into the rows.
    o.Idle();
    EXPECT_EQ(o.items.Describe(), "HD textures | Real-ESRGAN, on the GPU | Exporting 3/9 | Cancel");
    EXPECT_EQ(seen.Source.Sha256, "abcdef") << "the settings' upscaler source";
    const MenuItems::Entry& progress = o.items.Rows[static_cast<std::size_t>(o.items.JobRow)];
    // The progress row is a title at scale 1, and the selection sits on Cancel.
    EXPECT_TRUE(progress.IsTitle);
    EXPECT_EQ(progress.Scale, 1.0f);
    EXPECT_EQ(o.items.Selected, o.items.CancelRow);
    // ShowJob is false while the job runs and true once it has ended.
    EXPECT_FALSE(o.items.ShowJob());
    run.Release.set_value();
    ASSERT_TRUE(run.AwaitEnd());
    o.Idle();
    // The job has ended: the progress row shows the result and Cancel has become Back.
    EXPECT_EQ(o.items.Describe(), "HD textures | Real-ESRGAN, on the GPU | Done: 12 made | Back");
    EXPECT_TRUE(o.items.ShowJob());
    // Back leaves the HD page for the Mods page, drops the job and calls no back action.
    o.Accept("Back");
    EXPECT_FALSE(o.items.Job);
    EXPECT_EQ(o.items.Describe(), "Mods: enhanced look | No mods in mods/ | Make HD textures | Back");
    EXPECT_EQ(o.backs, 0);
}

TEST(MenuItems, LeavingTheHdPageCancelsItsJob) {
    Options o;
    Tests::SlowHdRun run;
    o.items.HdRun = run.Generator();
    o.Open(&MenuItems::ShowMods);
    o.Accept("Make HD textures");
    o.items.HdRun = nullptr;
    // A shared pointer is kept so the job can still be read after the page drops it.
    const std::shared_ptr<HdTextures::HdJob> job = o.items.Job;
    ASSERT_TRUE(run.AwaitBusy());
    o.Idle();
    EXPECT_EQ(o.items.Describe(), "HD textures | Real-ESRGAN, on the GPU | Reading level 3 | Cancel");
    {
        CaptureOutput quiet;
        // Escape leaves the HD page, asks the job to stop and drops it at once, without waiting
        // for the thread.
        o.Key(Escape);
    }
    EXPECT_TRUE(job->Cancellation.stop_requested());
    EXPECT_FALSE(o.items.Job);
    EXPECT_EQ(o.items.JobRow, -1);
    EXPECT_EQ(o.RowOf("Make HD textures"), 2) << "back on the Mods page";
    run.Release.set_value();
    ASSERT_TRUE(run.AwaitEnd());
    // Once released, the generator sees the stop request and the job ends as cancelled.
    EXPECT_EQ(job->Progress().Describe(), "Cancelled");
}

TEST(MenuItems, LeavingTheHdPageWhileTheUpscalerRunsEndsItsProcesses) {
    // The real run over one synthetic texture, with the fake upscaler installed from a file as
    // the release archive; the fake opens its record, a pipe, as it starts, and sleeps after
    // its images until it is killed.
    Tests::TempDir tool;
    const std::vector<std::uint8_t> zip =
        Tests::ZipBytes({{"realesrgan-ncnn-vulkan", Engine::ReadAllBytes(QEL_FAKE_UPSCALER), false}});
    const fs::path archive = tool.Write("tool.zip", zip.data(), zip.size());
    const fs::path pipe = tool.Path() / "started";
    // Opening a FIFO for reading blocks until a writer opens it, so the watcher wakes only when
    // the fake opens its record.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Tests::ScopedEnv record("QEL_FAKE_RECORD", pipe.string());
    Tests::ScopedEnv sleep("QEL_FAKE_SLEEP", "1");

    Options o;
    // A file URL and the zip's own digest, so the download is read from disk and matches.
    o.Settings.upscaler_url = "file://" + archive.string();
    o.Settings.upscaler_sha256 = Engine::Sha256::HexOf(zip);
    // A palette of 768 bytes, 256 colours of three bytes each, all set to 40.
    auto palette = std::make_shared<Formats::Palette>(Formats::Palette::FromRgb(std::vector<std::uint8_t>(768, 40)));
    auto texture = std::make_shared<Formats::Texture>();
    texture->Width = texture->Height = 8;
    texture->Frames = 1;
    // An 8 by 8 texture with one frame, every pixel index 1.
    texture->Pixels.assign(64, 1);
    const HdTextures::HdSource wall{3,       "WALL",  HdTextures::HdKey::Of(*texture, *palette),
                                    texture, palette, HdTextures::HdAlpha::Hard,
                                    Mods::ModImages::Kind::Textures};
    Tests::JobEnd end;
    // The job runs the real generator, with end watching for it to finish.
    o.items.HdRun = end.Watch([wall](const Formats::QelData&, const fs::path& user, const HdTextures::HdOptions& options,
                                     HdTextures::HdProgress& progress, std::stop_token cancel) {
        // Collection returns only the one texture for level 3, in place of reading the game data.
        const auto collect = [&] { return std::vector<HdTextures::HdGenerator::LevelSources>{{3, {wall}}}; };
        return HdTextures::HdGenerator::RunWith(user, options, collect, progress, cancel);
    });

    std::promise<void> started;
    std::thread watcher([&] {
        // Blocks until the fake opens the pipe for writing.
        std::ifstream opened(pipe);
        started.set_value();
        // Reads until the writer closes the pipe, which lets the thread end once the fake is gone.
        std::string rest((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
    });
    o.Open(&MenuItems::ShowMods);
    std::shared_ptr<HdTextures::HdJob> job;
    {
        Tests::LifeLine life;
        CaptureOutput quiet;
        o.Accept("Make HD textures");
        o.items.HdRun = nullptr;
        job = o.items.Job;
        // The wait is bounded by HdGuard, so a fake that never starts fails the test instead of
        // hanging it.
        const bool running = started.get_future().wait_for(Tests::HdGuard) == std::future_status::ready;
        life.Release();
        // Escape is only pressed when the upscaler is known to be running, so it is the process
        // the cancel must end.
        if (running) {
            o.Idle();
            // While the upscaler runs, the job's progress row reads "Upscaling ".
            EXPECT_EQ(o.RowOf("Upscaling "), o.items.JobRow) << o.items.Describe();
            o.Key(Escape);
        }
        EXPECT_TRUE(running) << "the upscaler started: " << job->Progress().Describe();
        EXPECT_TRUE(end.Await());
        EXPECT_EQ(job->Progress().Describe(), "Cancelled");
        EXPECT_TRUE(life.AllGone()) << "no process of the upscaler is left";
    }
    // A watcher still waiting (the fake never started) is let go.
    if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    watcher.join();
    // The cancelled run leaves no work folder behind.
    EXPECT_FALSE(fs::exists(HdTextures::HdGenerator::FolderIn(o.User.Path()) / "work"));
}

TEST(MenuItems, WithoutAJobShowJobChangesNothing) {
    Options o;
    o.Open(&MenuItems::ShowAudio);
    const std::string rows = o.items.Describe();
    // With no job, ShowJob reports no change and leaves the rows as they were.
    EXPECT_FALSE(o.items.ShowJob());
    EXPECT_EQ(o.items.Describe(), rows);
}

} // namespace
} // namespace Qel::Game::Menu

namespace Qel::Game::HdTextures {
namespace {

TEST(UpscalerSource, OfTakesTheDefaultsForEmptySettingsAndLowerCasesTheDigest) {
    const UpscalerSource def = UpscalerSource::Default();
    // An empty URL and an empty digest give exactly the default source.
    EXPECT_EQ(UpscalerSource::Of("", ""), def);
    // An empty URL takes the default URL, while a given digest is kept in lower case.
    EXPECT_EQ(UpscalerSource::Of("", "ABCdef"), (UpscalerSource{def.Url, "abcdef"}));
    // A given URL keeps an empty digest rather than taking the default one.
    EXPECT_EQ(UpscalerSource::Of("http://h/u.zip", ""), (UpscalerSource{"http://h/u.zip", ""}));
    EXPECT_EQ(UpscalerSource::Of("http://h/u.zip", "ABC"), (UpscalerSource{"http://h/u.zip", "abc"}));
}

} // namespace
} // namespace Qel::Game::HdTextures
