/*
 * Drives Window through a FakeSdl function table. Each test sets the fake's results, then checks
 * its recorded calls, hints and counts of live objects. The tests cover start-up and its failures,
 * the icon, event pumping into Input, sensors, display setups and fullscreen modes, density and
 * safe area, cursors, text input and the headless form. The Loader tests check one-line messages
 * for a missing library or symbol. The WindowSdl tests open a real window when SDL3 and a display
 * are present, and skip otherwise.
 */
#include "engine/core/Errors.h"
#include "engine/core/MissingRequirement.h"
#include "engine/platform/AppIcon.h"
#include "engine/platform/Sdl.h"
#include "engine/platform/Window.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/SdlWindow.h"
#include "tests/fixtures/SystemLeaks.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace Qel::Engine;
using namespace Qel::Engine::Sdl;
using Qel::Tests::FakeSdl;
using Qel::Tests::IgnoreSystemLeaks;

namespace {

// Collects what is written to std::cerr while it lives.
class CaptureErrors {
public:
    // text_ is declared before old_, so it already exists when its buffer is handed to std::cerr.
    // The destructor body restores the old buffer before text_ is destroyed, so std::cerr is never
    // left pointing at a dead buffer.
    CaptureErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CaptureErrors() { std::cerr.rdbuf(old_); }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// Builds a mode on display 1. The tests build the fake's mode list and desktop mode from these.
SDL_DisplayMode Mode(int w, int h, float hz) {
    SDL_DisplayMode m{};
    m.displayID = 1;
    m.w = w;
    m.h = h;
    m.refresh_rate = hz;
    return m;
}

// Zero-fills the event so that any field a test leaves unset reads as zero.
SDL_Event Event(SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

} // namespace

TEST(Window, StartsSdlAndCreatesAResizableWindowWithOurIcon) {
    FakeSdl sdl;
    {
        // Hints and the log hook are set during construction. The icon's surface is freed once the
        // icon is set, so no surface stays live.
        Window window(sdl.Api(), "QEL", 1024, 768, Visibility::Shown);
        EXPECT_EQ(sdl.WindowTitle, "QEL");
        EXPECT_EQ(sdl.WindowFlags, SDL_WINDOW_RESIZABLE);
        EXPECT_EQ(sdl.Hints["SDL_ANDROID_TRAP_BACK_BUTTON"], "1");
        EXPECT_EQ(sdl.Hints["SDL_ORIENTATIONS"], "LandscapeLeft LandscapeRight");
        EXPECT_EQ(sdl.Count("SDL_SetLogOutputFunction"), 1);
        EXPECT_NE(window.Pads(), nullptr);
        EXPECT_EQ(sdl.IconPixels, AppIcon::Pixels());
        EXPECT_EQ(sdl.LiveSurfaces, 0);
        EXPECT_EQ(sdl.Count("SDL_StartTextInput"), 1);
        EXPECT_EQ(window.Size(), (Resolution{1024, 768}));
        EXPECT_EQ(window.SdlVersion(), "3.4.14");
    }
    // Leaving the scope destroys the window and shuts SDL down, once each.
    EXPECT_EQ(sdl.Count("SDL_DestroyWindow"), 1);
    EXPECT_EQ(sdl.Count("SDL_Quit"), 1);
}

TEST(Window, AHiddenWindowHasNoGamepadService) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Hidden);
    // A hidden window initialises no subsystem, so Pads stays null.
    EXPECT_EQ(sdl.WindowFlags, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    EXPECT_EQ(window.Pads(), nullptr);
    EXPECT_EQ(sdl.Count("SDL_InitSubSystem"), 0);
}

TEST(Window, StartUpFailuresThrowOneLineNamingTheCall) {
    // An SDL_Init failure becomes MissingRequirement for either visibility, with SDL's own error
    // inside the message, and no window is attempted.
    for (Visibility visibility : {Visibility::Shown, Visibility::Hidden}) {
        // SDL's video does not start without a display: the line says so and what to do.
        FakeSdl sdl;
        sdl.InitOk = false;
        sdl.Error = "No available video device";
        try {
            Window window(sdl.Api(), "QEL", 640, 480, visibility);
            FAIL() << "no error";
        } catch (const MissingRequirement& e) {
            EXPECT_STREQ(e.what(), "No display (SDL_Init: No available video device): run QEL in a desktop session, "
                                   "where DISPLAY or WAYLAND_DISPLAY is set");
        }
        EXPECT_EQ(sdl.Count("SDL_CreateWindow"), 0);
    }
    {
        FakeSdl sdl;
        sdl.CreateWindowOk = false;
        sdl.Error = "no display";
        try {
            Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
            FAIL() << "no error";
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), "SDL_CreateWindow: no display");
        }
        EXPECT_EQ(sdl.Count("SDL_Quit"), 1);
    }
    {
        // Without the gamepad subsystem the window simply has no pads.
        FakeSdl sdl;
        // A gamepad subsystem that will not start is not an error.
        sdl.GamepadSubsystemOk = false;
        Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
        EXPECT_EQ(window.Pads(), nullptr);
    }
}

TEST(Window, AnUnusableIconIsReportedAndStartUpGoesOn) {
    // Whether the surface or the icon call fails, one line goes to std::cerr, no surface is left
    // live, and start-up still reaches text input.
    for (bool surfaceFails : {true, false}) {
        FakeSdl sdl;
        sdl.SurfaceOk = !surfaceFails;
        sdl.IconOk = false;
        sdl.Error = "icon refused";
        CaptureErrors errors;
        Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
        EXPECT_EQ(errors.Text(), "Window icon: icon refused\n");
        EXPECT_EQ(sdl.LiveSurfaces, 0);
        EXPECT_EQ(sdl.Count("SDL_StartTextInput"), 1);
    }
}

TEST(Window, PumpsEventsIntoInput) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
    Input input;
    // The test expects scancode 26 to press Key::Forward, and later scancode 44 to press
    // Key::Jump.
    sdl.Key(26, true);
    SDL_Event text = Event(SDL_EVENT_TEXT_INPUT);
    text.text.text = "wé";
    sdl.Push(text);
    SDL_Event noText = Event(SDL_EVENT_TEXT_INPUT); // a null text adds nothing
    sdl.Push(noText);
    SDL_Event motion = Event(SDL_EVENT_MOUSE_MOTION);
    motion.motion.x = 100;
    motion.motion.y = 50;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    sdl.Push(motion);
    SDL_Event button = Event(SDL_EVENT_MOUSE_BUTTON_DOWN);
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.down = true;
    sdl.Push(button);
    SDL_Event wheel = Event(SDL_EVENT_MOUSE_WHEEL);
    wheel.wheel.x = 5;
    wheel.wheel.y = -1;
    sdl.Push(wheel);
    sdl.Push(Event(0x200)); // a window event: ignored
    sdl.PadButton(4, SDL_GAMEPAD_BUTTON_NORTH, true);
    sdl.ModState = SDL_KMOD_CAPS;
    // Typed is replaced by the pump's text, not appended to.
    input.Typed = "old";

    ASSERT_TRUE(window.PumpEvents(input));
    EXPECT_TRUE(input.Pressed.contains(Key::Forward));
    EXPECT_EQ(input.Typed, "wé");
    // Relative motion feeds Look, and the absolute position feeds PointerPosition.
    EXPECT_EQ(input.Look, Vector2(3, -2));
    EXPECT_EQ(input.PointerPosition, Vector2(100, 50));
    EXPECT_TRUE(input.PointerMoved);
    // The right button both presses Key::Sniper and records a right click.
    EXPECT_TRUE(input.Pressed.contains(Key::Sniper));
    EXPECT_TRUE(input.Clicks.contains(Pointer::Right));
    // A downward wheel and the pad's north button, named "Y", both press Key::ItemNext.
    EXPECT_TRUE(input.Pressed.contains(Key::ItemNext)); // wheel down and the pad's Y
    EXPECT_FLOAT_EQ(input.Wheel, -1);
    EXPECT_EQ(input.PadButtonName, "Y");
    EXPECT_TRUE(input.CapsLock);

    SDL_Event up = Event(SDL_EVENT_MOUSE_BUTTON_UP);
    up.button.button = SDL_BUTTON_RIGHT;
    sdl.Push(up);
    sdl.Key(26, false);
    sdl.ModState = 0;
    ASSERT_TRUE(window.PumpEvents(input));
    // Pressed holds only what was pressed during one pump, and the releases in this pump leave
    // both keys up.
    EXPECT_TRUE(input.Pressed.empty());
    EXPECT_FALSE(input.IsDown(Key::Sniper));
    EXPECT_FALSE(input.IsDown(Key::Forward));
    EXPECT_FALSE(input.CapsLock);
}

TEST(Window, AQuitEventStopsThePumpAndLeavesTheRestQueued) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Hidden);
    Input input;
    sdl.Key(26, true);
    sdl.Quit();
    sdl.Key(44, true);
    // The pump stops at the quit event and returns false. The key queued after it waits for the
    // next pump, which also clears the first pump's presses.
    EXPECT_FALSE(window.PumpEvents(input));
    EXPECT_TRUE(input.Pressed.contains(Key::Forward));
    EXPECT_FALSE(input.IsDown(Key::Jump));
    EXPECT_EQ(sdl.Events.size(), 1u);
    EXPECT_TRUE(window.PumpEvents(input));
    EXPECT_TRUE(input.Pressed.contains(Key::Jump));
    EXPECT_FALSE(input.Pressed.contains(Key::Forward));
    // A hidden window neither reads Caps Lock nor has pads: pad events are ignored.
    sdl.ModState = SDL_KMOD_CAPS;
    sdl.PadButton(1, SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_TRUE(window.PumpEvents(input));
    EXPECT_FALSE(input.CapsLock);
    EXPECT_EQ(sdl.Count("SDL_GetModState"), 0);
    EXPECT_EQ(input.PadButtonName, "");
}

TEST(Window, SensorEventsGoToTheHeadTracker) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
    // The fake reports one gyro sensor. With head tracking on, its events reach Input.
    sdl.Sensors = {{2, SDL_SENSOR_GYRO}};
    window.Head().Set(HeadTracking::On);
    window.CaptureMouse(true);
    EXPECT_EQ(sdl.RelativeMouse, true);
    EXPECT_TRUE(window.MouseCaptured());
    Input input;
    sdl.Gyro(1, 0, 1'000'000);
    sdl.Gyro(1, 0, 11'000'000);
    // The test expects the two gyro events to turn into a negative horizontal Look.
    ASSERT_TRUE(window.PumpEvents(input));
    EXPECT_LT(input.Look.X, 0);
    window.Dispose();
    // Dispose leaves no sensor open and shuts SDL down.
    EXPECT_EQ(sdl.OpenSensors, 0);
    EXPECT_EQ(sdl.Count("SDL_Quit"), 1);
    // A second Dispose makes no further call to SDL_Quit.
    window.Dispose(); // once only
    EXPECT_EQ(sdl.Count("SDL_Quit"), 1);
}

TEST(Window, ApplyMakesNoCallForAnEqualSetupOrAHiddenWindow) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
    EXPECT_EQ(window.Fullscreen(), Fullscreen::Off);
    // A windowed setup resizes the window without turning fullscreen on. Applying the same setup
    // again makes no call at all.
    window.Apply({Fullscreen::Off, {1280, 720}, std::nullopt});
    EXPECT_EQ(sdl.FullscreenOn, false);
    EXPECT_EQ(window.Size(), (Resolution{1280, 720}));
    std::size_t calls = sdl.Calls.size();
    window.Apply({Fullscreen::Off, {1280, 720}, std::nullopt});
    EXPECT_EQ(sdl.Calls.size(), calls);

    window.Apply({Fullscreen::Desktop, {1280, 720}, std::nullopt});
    EXPECT_EQ(window.Fullscreen(), Fullscreen::Desktop);
    EXPECT_EQ(sdl.FullscreenOn, true);
    // Desktop fullscreen sets no explicit mode.
    EXPECT_FALSE(sdl.FullscreenMode); // the desktop mode
}

TEST(Window, ApplyToAHiddenWindowMakesNoCall) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Hidden);
    // A hidden window ignores display setups, so its fullscreen state stays Off.
    std::size_t calls = sdl.Calls.size();
    window.Apply({Fullscreen::Desktop, {800, 600}, std::nullopt});
    EXPECT_EQ(sdl.Calls.size(), calls);
    EXPECT_EQ(window.Fullscreen(), Fullscreen::Off);
}

TEST(Window, ExclusiveFullscreenTakesTheRequestedSizeAtItsHighestRate) {
    struct Case {
        std::optional<Resolution> Want;
        int W, H;
        float Hz;
    };
    // Among modes of the wanted size the highest rate wins: 1920x1080 is listed at 60, 144 and
    // 120, so 144 is taken. A size with no mode, or no wanted size, falls back to the desktop
    // mode.
    const Case cases[] = {
        {Resolution{1920, 1080}, 1920, 1080, 144}, // beats the desktop's own 60 Hz
        {Resolution{1280, 720}, 1280, 720, 75},
        {Resolution{1024, 768}, 1920, 1080, 60}, // no such mode: the desktop mode
        {std::nullopt, 1920, 1080, 60},
    };
    for (const Case& c : cases) {
        FakeSdl sdl;
        sdl.DesktopMode = Mode(1920, 1080, 60);
        sdl.FullscreenModes =
            std::vector<SDL_DisplayMode>{Mode(1920, 1080, 60), Mode(1280, 720, 60),   Mode(1920, 1080, 144),
                                         Mode(1280, 720, 75),  Mode(1920, 1080, 120), Mode(1280, 720, 75)};
        Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
        window.Apply({Fullscreen::Exclusive, {640, 480}, c.Want});
        ASSERT_TRUE(sdl.FullscreenMode);
        EXPECT_EQ(sdl.FullscreenMode->w, c.W);
        EXPECT_EQ(sdl.FullscreenMode->h, c.H);
        EXPECT_EQ(sdl.FullscreenMode->refresh_rate, c.Hz);
        EXPECT_EQ(sdl.FullscreenOn, true);
        EXPECT_EQ(window.Fullscreen(), Fullscreen::Exclusive);
    }
}

TEST(Window, ARefusedExclusiveModeIsReportedAndNotRetried) {
    FakeSdl sdl;
    sdl.DesktopMode = Mode(1920, 1080, 60);
    sdl.FullscreenModeOk = false;
    sdl.Error = "mode refused";
    Window window(sdl.Api(), "QEL", 640, 480, Visibility::Shown);
    CaptureErrors errors;
    DisplaySetup setup{Fullscreen::Exclusive, {640, 480}, Resolution{1920, 1080}};
    // The failure is reported once and fullscreen stays off. The setup is still remembered, so
    // applying it again makes no call.
    window.Apply(setup);
    EXPECT_EQ(errors.Text(), "Exclusive fullscreen: mode refused\n");
    EXPECT_FALSE(sdl.FullscreenOn); // not switched on after the failed mode
    std::size_t calls = sdl.Calls.size();
    window.Apply(setup);
    EXPECT_EQ(sdl.Calls.size(), calls);
}

TEST(Window, OffersWindowSizesAndFullscreenModes) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 1000, 700, Visibility::Shown);
    // Without usable bounds the only windowed size is the current one. Without a mode list there
    // are no exclusive modes, and without a desktop mode Desktop is a default ScreenMode.
    EXPECT_EQ(window.WindowedSizes(), std::vector<Resolution>{(Resolution{1000, 700})}); // no bounds
    EXPECT_TRUE(window.ExclusiveModes().empty());                                        // no list
    EXPECT_EQ(window.Desktop(), ScreenMode{});                                           // no mode
    sdl.UsableBounds = SDL_Rect{0, 0, 1920, 1080};
    std::vector<Resolution> sizes = window.WindowedSizes();
    // With 1920x1080 bounds, eight sizes are offered: the current 1000x700 is third and the bounds
    // themselves come last.
    ASSERT_EQ(sizes.size(), 8u);
    EXPECT_EQ(sizes[2], (Resolution{1000, 700}));
    EXPECT_EQ(sizes[7], (Resolution{1920, 1080}));
    sdl.FullscreenModes =
        std::vector<SDL_DisplayMode>{Mode(1920, 1080, 60), Mode(1920, 1080, 144), Mode(1280, 720, 60)};
    // Exclusive modes are listed once per size, smallest first, each at its highest rate. So
    // 1920x1080 at 60 gives way to 144.
    EXPECT_EQ(window.ExclusiveModes(), (std::vector<ScreenMode>{{1280, 720, 60}, {1920, 1080, 144}}));
    sdl.DesktopMode = Mode(2560, 1440, 59.95f);
    EXPECT_EQ(window.Desktop(), (ScreenMode{2560, 1440, 59.95f}));
}

TEST(Window, DensityAndSafeArea) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 800, 600, Visibility::Shown);
    // Units per millimetre follow display scale over pixel density at 96 per inch. Scale 2 with
    // density 2 gives 96 / 25.4, and scale 2 with density 1 gives twice that. A zero scale or a
    // negative density gives 0.
    EXPECT_NEAR(window.UnitsPerMm(), 96 / 25.4, 1e-5);
    sdl.DisplayScale = 2;
    sdl.PixelDensity = 2;
    EXPECT_NEAR(window.UnitsPerMm(), 96 / 25.4, 1e-5);
    sdl.PixelDensity = 1;
    EXPECT_NEAR(window.UnitsPerMm(), 2 * 96 / 25.4, 1e-5);
    sdl.DisplayScale = 0;
    EXPECT_EQ(window.UnitsPerMm(), 0);
    sdl.DisplayScale = 1;
    sdl.PixelDensity = -1;
    EXPECT_EQ(window.UnitsPerMm(), 0);

    // The safe area falls back to the whole window when SDL fails or reports no width.
    EXPECT_EQ(window.SafeArea(), (WindowRect{0, 0, 800, 600})); // SDL fails
    sdl.SafeArea = SDL_Rect{10, 20, 0, 500};
    EXPECT_EQ(window.SafeArea(), (WindowRect{0, 0, 800, 600})); // no width
    sdl.SafeArea = SDL_Rect{10, 20, 700, 500};
    EXPECT_EQ(window.SafeArea(), (WindowRect{10, 20, 700, 500}));
}

TEST(Window, ACursorReplacesTheOldOneOnlyWhenMade) {
    FakeSdl sdl;
    {
        Window window(sdl.Api(), "QEL", 800, 600, Visibility::Shown);
        std::vector<std::uint8_t> pixels(4 * 4 * 4, 255);
        // Each new cursor replaces the shown one and frees the old, so exactly one stays live.
        window.SetCursor(pixels, 4, 4, 1, 1);
        EXPECT_EQ(sdl.LiveCursors, 1);
        SDL_Cursor* first = sdl.ShownCursor;
        window.SetCursor(pixels, 4, 4, 0, 0);
        EXPECT_EQ(sdl.LiveCursors, 1);
        EXPECT_NE(sdl.ShownCursor, first);
        SDL_Cursor* second = sdl.ShownCursor;
        sdl.CursorOk = false;
        // When SDL refuses a cursor, the shown one stays and the surface made for it is still
        // freed.
        window.SetCursor(pixels, 4, 4, 0, 0);
        EXPECT_EQ(sdl.ShownCursor, second);
        EXPECT_EQ(sdl.LiveCursors, 1);
        EXPECT_EQ(sdl.LiveSurfaces, 0);
        // Too few bytes for the size: nothing is asked of SDL.
        int made = sdl.Count("SDL_CreateSurfaceFrom");
        // An 8 by 8 cursor needs 8 × 8 × 4 = 256 bytes, but only 64 are given.
        window.SetCursor(pixels, 8, 8, 0, 0);
        EXPECT_EQ(sdl.Count("SDL_CreateSurfaceFrom"), made);
    }
    // Destroying the window frees the last cursor.
    EXPECT_EQ(sdl.LiveCursors, 0);
}

TEST(Window, TextInputStaysOnWithoutTouchControls) {
    FakeSdl sdl;
    Window window(sdl.Api(), "QEL", 800, 600, Visibility::Shown);
    // With no touch controls, typing never switches text input off or asks whether it is active.
    // Back is not pressed even though the fake reports text input as inactive.
    EXPECT_EQ(window.Touch(), nullptr);
    window.SetTyping(true);
    sdl.TextInputActive = false;
    Input input;
    window.PumpEvents(input);
    EXPECT_FALSE(input.MenuPressed.contains(MenuKey::Back));
    EXPECT_EQ(sdl.Count("SDL_StopTextInput"), 0);
    EXPECT_EQ(sdl.Count("SDL_TextInputActive"), 0);
    // StartTyping passes a properties set and destroys it after the call.
    window.StartTyping();
    EXPECT_EQ(sdl.Count("SDL_StartTextInputWithProperties"), 1);
    EXPECT_EQ(sdl.Count("SDL_DestroyProperties"), 1);
}

TEST(Window, HeadlessRunsWithoutSdl) {
    // The headless window makes no SDL call. Its queries give fixed answers from its size, and
    // setups, head tracking, mouse capture and cursors are ignored, so fullscreen stays Off.
    Window window(WindowHeadless{320, 200});
    EXPECT_TRUE(window.Headless());
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(window.Size(), (Resolution{320, 200}));
    EXPECT_EQ(window.SafeArea(), (WindowRect{0, 0, 320, 200}));
    EXPECT_EQ(window.UnitsPerMm(), 0);
    EXPECT_EQ(window.WindowedSizes(), std::vector<Resolution>{(Resolution{320, 200})});
    EXPECT_TRUE(window.ExclusiveModes().empty());
    window.Apply({Fullscreen::Desktop, {800, 600}, std::nullopt});
    EXPECT_EQ(window.Fullscreen(), Fullscreen::Off);
    window.Head().Set(HeadTracking::On);
    window.CaptureMouse(true);
    window.SetCursor(std::vector<std::uint8_t>(16, 0), 2, 2, 0, 0);
    Input input;
    input.Pressed.insert(Key::Fire);
    EXPECT_TRUE(window.PumpEvents(input));
    // PumpEvents still clears the previous frame's presses and returns true.
    EXPECT_TRUE(input.Pressed.empty()); // the frame still begins
}

TEST(AppIcon, IsARoundMarkOnATransparentSquare) {
    std::vector<std::uint8_t> p = AppIcon::Pixels();
    ASSERT_EQ(p.size(), static_cast<std::size_t>(AppIcon::Size * AppIcon::Size * 4));
    // Pixels are rows of four bytes each, so a pixel's alpha is byte 4 × (y × Size + x) + 3.
    auto alpha = [&](int x, int y) { return p[static_cast<std::size_t>((y * AppIcon::Size + x) * 4 + 3)]; };
    // The corners must be transparent, while the centre and a point near the top middle are
    // opaque.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(AppIcon::Size - 1, 0), 0);
    EXPECT_EQ(alpha(AppIcon::Size / 2, AppIcon::Size / 2), 255);
    EXPECT_EQ(alpha(AppIcon::Size / 2, 2), 255);
}

TEST(Loader, AMissingLibraryOrSymbolIsOneLineNamingIt) {
    Api api;
    std::string error;
    EXPECT_FALSE(LoadFrom("libqel-no-such-library.so.0", api, error));
    // The message starts with the library name, names it only once and stays on one line.
    EXPECT_EQ(error.rfind("libqel-no-such-library.so.0: ", 0), 0u) << error;
    EXPECT_EQ(error.find("libqel-no-such-library.so.0", 1), std::string::npos) << "named twice: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);

    error.clear();
    // libc.so.6 loads but has no SDL_Init, and the failed load leaves the table untouched.
    EXPECT_FALSE(LoadFrom("libc.so.6", api, error));
    EXPECT_EQ(error, "SDL_Init: symbol not found in libc.so.6");
    EXPECT_EQ(api.SDL_Init, nullptr); // a failed load leaves the table as it was
}

TEST(Loader, WithoutTheLibraryStartUpSaysWhatToInstall) {
    // The test skips wherever SDL3 can be loaded.
    if (TryLoad()) GTEST_SKIP() << "SDL3 is on the library path here";
    for (int attempt = 0; attempt < 2; ++attempt) { // the failure is kept, and told alike every time
        try {
            Load();
            FAIL() << "no error";
        } catch (const MissingRequirement& e) {
            EXPECT_STREQ(e.what(), "SDL 3.2 or later not found (libSDL3.so.0: cannot open shared object file: No "
                                   "such file or directory): install libsdl3-0 (Debian 13 and later), or build SDL "
                                   "3.2 or later from its source release and put the folder of its library on "
                                   "LD_LIBRARY_PATH");
        }
    }
}

// With a real SDL3 (LD_LIBRARY_PATH and a display, e.g. under xvfb-run).
TEST(WindowSdl, AHiddenWindowOpensAndPumpsEvents) {
    // TryOpenWindow returns null with a reason when the window cannot be opened, and the test then
    // skips.
    IgnoreSystemLeaks ignore;
    std::string whyNot;
    std::unique_ptr<Window> window = Qel::Tests::TryOpenWindow(320, 240, Visibility::Hidden, whyNot);
    if (!window) GTEST_SKIP() << whyNot;
    EXPECT_NE(window->Handle(), nullptr);
    EXPECT_EQ(window->SdlVersion().rfind("3.", 0), 0u) << window->SdlVersion();
    Resolution size = window->Size();
    EXPECT_GT(size.Width, 0);
    EXPECT_GT(size.Height, 0);
    WindowRect safe = window->SafeArea();
    EXPECT_GT(safe.Width, 0);
    Input input;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(window->PumpEvents(input));
    EXPECT_FALSE(window->WindowedSizes().empty());
    window->Dispose();
    // Dispose releases the window handle, so Handle reads null afterwards.
    EXPECT_EQ(window->Handle(), nullptr);
}

TEST(WindowSdl, AShownWindowTakesACursorAndDisplaySetups) {
    IgnoreSystemLeaks ignore;
    std::string whyNot;
    std::unique_ptr<Window> window = Qel::Tests::TryOpenWindow(320, 240, Visibility::Shown, whyNot);
    if (!window) GTEST_SKIP() << whyNot;
    std::vector<std::uint8_t> cursor(16 * 16 * 4, 200);
    window->SetCursor(cursor, 16, 16, 0, 0);
    window->Apply({Fullscreen::Off, {400, 300}, std::nullopt});
    Input input;
    EXPECT_TRUE(window->PumpEvents(input));
    EXPECT_EQ(window->Fullscreen(), Fullscreen::Off);
    // A shown window on a real SDL has the gamepad service.
    EXPECT_NE(window->Pads(), nullptr);
}
