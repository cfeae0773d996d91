/*
 * Holds the program's SDL session and window. The SDL constructors start video and events, open
 * gamepads for a shown window, create the window and set its icon. A headless window never touches
 * SDL and answers queries from its fixed size. PumpEvents starts each Input frame and offers every
 * event first to the gamepads, then to the head tracker, and only then to the window's own key,
 * text and mouse handling. Apply switches display modes and skips a setup equal to the last one.
 * Dispose releases the cursor, pads, head tracker, window and SDL in that order, clearing each
 * handle as it goes.
 */
#include "engine/platform/Window.h"

#include <cmath>
#include <iostream>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/MissingRequirement.h"
#include "engine/platform/AppIcon.h"
#include "engine/platform/SdlLog.h"

namespace Qel::Engine {

Window::Window(std::string_view title, int width, int height, Engine::Visibility visibility)
    : Window(Sdl::Load(), title, width, height, visibility) {}

// Only a pointer to sdl is kept, so the table must outlive the window; head_ is built on it before
// Start runs.
Window::Window(const Sdl::Api& sdl, std::string_view title, int width, int height,
               Engine::Visibility visibility)
    : sdl_(&sdl), visibility_(visibility), head_(&sdl) {
    Start(title, width, height);
}

// sdl_ stays null, which makes Headless() true, makes Dispose do nothing, and leaves PumpEvents
// with only BeginFrame.
Window::Window(WindowHeadless headless)
    : visibility_(Engine::Visibility::Hidden), headlessSize_{headless.Width, headless.Height},
      head_(nullptr) {}

Window::~Window() {
    Dispose();
}

std::string Window::Error(const char* call) const {
    const char* e = sdl_->SDL_GetError();
    return Cat(call, ": ", e ? e : "");
}

void Window::Start(std::string_view title, int width, int height) {
    Sdl::RouteLog(*sdl_);
    // The hints are set before SDL_Init, so they are already in place when the subsystems start.
    sdl_->SDL_SetHint(Sdl::SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    sdl_->SDL_SetHint(Sdl::SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    // SDL's video cannot start without a display to open windows on.
    if (!sdl_->SDL_Init(Sdl::SDL_INIT_VIDEO | Sdl::SDL_INIT_EVENTS))
        throw MissingRequirement(Cat("No display (", Error("SDL_Init"),
                                     "): run QEL in a desktop session, where DISPLAY or WAYLAND_DISPLAY is set"));
    // This is set straight after a successful init, so that Dispose, which also runs when window
    // creation fails below, knows to call SDL_Quit.
    started_ = true;
    // Gamepads are optional: a failed gamepad init leaves pads_ null and the window runs without
    // them, and hidden windows never open them.
    if (visibility_ == Engine::Visibility::Shown && sdl_->SDL_InitSubSystem(Sdl::SDL_INIT_GAMEPAD))
        pads_ = std::make_unique<Gamepads>(*sdl_);

    Sdl::SDL_WindowFlags flags = Sdl::SDL_WINDOW_RESIZABLE;
    if (visibility_ == Engine::Visibility::Hidden) flags |= Sdl::SDL_WINDOW_HIDDEN;
    // The title is copied because a string_view need not end in a null character, which
    // SDL_CreateWindow requires.
    std::string name(title);
    window_ = sdl_->SDL_CreateWindow(name.c_str(), width, height, flags);
    if (!window_) {
        // The message is captured before Dispose; Dispose is called explicitly because a
        // constructor that throws never reaches the destructor.
        std::string error = Error("SDL_CreateWindow");
        Dispose();
        throw IoError(error);
    }

    Sdl::SDL_Surface* icon = AppIcon::Load(*sdl_);
    // A missing icon is only logged, and the surface is freed whether or not SDL accepted it.
    if (!icon || !sdl_->SDL_SetWindowIcon(window_, icon)) std::cerr << Error("Window icon") << '\n';
    if (icon) sdl_->SDL_DestroySurface(icon);

    // No touch controls: text input stays on for the whole run.
    sdl_->SDL_StartTextInput(window_);
}

void Window::Dispose() {
    if (!sdl_) return;
    if (cursor_) sdl_->SDL_DestroyCursor(cursor_);
    cursor_ = nullptr;
    if (pads_) pads_->Dispose();
    pads_.reset();
    // Everything that uses the window is released before the window itself, and SDL_Quit comes
    // last.
    head_.Close();
    if (window_) sdl_->SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (started_) sdl_->SDL_Quit();
    started_ = false;
}

// --- Events ---

bool Window::PumpEvents(Input& input) {
    // BeginFrame runs even without a window, so per-frame input is reset on every pump.
    input.BeginFrame();
    if (!sdl_ || !window_) return true;
    WatchKeyboard(input);
    Sdl::SDL_Event event;
    while (sdl_->SDL_PollEvent(&event)) {
        if (pads_ && pads_->Event(event, input)) continue;
        if (head_.Event(event, input, captured_, window_)) continue;
        if (event.type == Sdl::SDL_EVENT_QUIT) return false; // the rest waits for the next pump
        HandleEvent(event, input);
    }
    if (pads_) pads_->Update(input);
    // Caps Lock is read from SDL's modifier state after the events have been handled, and only for
    // shown windows.
    if (visibility_ == Engine::Visibility::Shown)
        input.CapsLock = (sdl_->SDL_GetModState() & Sdl::SDL_KMOD_CAPS) != 0;
    return true;
}

void Window::HandleEvent(const Sdl::SDL_Event& event, Input& input) {
    switch (event.type) {
    case Sdl::SDL_EVENT_KEY_DOWN:
        // Repeats are passed on only for key-down; a release never counts as a repeat.
        input.SetKey(event.key.scancode, true, event.key.repeat);
        break;
    case Sdl::SDL_EVENT_KEY_UP:
        input.SetKey(event.key.scancode, false, false);
        break;
    case Sdl::SDL_EVENT_TEXT_INPUT:
        // Text is appended, so several text events within one frame build up in Typed.
        if (event.text.text) input.Typed += event.text.text;
        break;
    case Sdl::SDL_EVENT_MOUSE_MOTION:
        input.AddMouseMotion(event.motion.xrel, event.motion.yrel);
        input.PointerPosition = Vector2(event.motion.x, event.motion.y);
        input.PointerMoved = true;
        break;
    case Sdl::SDL_EVENT_MOUSE_BUTTON_DOWN:
        // SDL's button number is cast directly, so MouseButton's values follow SDL's numbering.
        input.SetButton(static_cast<MouseButton>(event.button.button), true);
        break;
    case Sdl::SDL_EVENT_MOUSE_BUTTON_UP:
        input.SetButton(static_cast<MouseButton>(event.button.button), false);
        break;
    case Sdl::SDL_EVENT_MOUSE_WHEEL:
        input.AddWheel(event.wheel.y);
        break;
    default:
        break;
    }
}

void Window::WatchKeyboard(Input& input) {
    if (!typing_) return;
    // When SDL reports text input inactive while typing_ is set, the change becomes one Back menu
    // press, and clearing typing_ keeps it from firing again.
    if (!sdl_->SDL_TextInputActive(window_)) {
        typing_ = false;
        input.MenuPressed.insert(MenuKey::Back);
        input.AnyPressed = true;
    }
}

void Window::SetTyping(bool) {
    // Only touch controls start and stop the on-screen keyboard, and there are none.
}

// Restarts text input with autocorrect off and no automatic capitalisation; the property set is
// destroyed once the call returns.
void Window::StartTyping() {
    if (!window_) return;
    Sdl::SDL_PropertiesID props = sdl_->SDL_CreateProperties();
    sdl_->SDL_SetBooleanProperty(props, Sdl::SDL_PROP_TEXTINPUT_AUTOCORRECT_BOOLEAN, false);
    sdl_->SDL_SetNumberProperty(props, Sdl::SDL_PROP_TEXTINPUT_CAPITALIZATION_NUMBER,
                                Sdl::SDL_CAPITALIZE_NONE);
    sdl_->SDL_StartTextInputWithProperties(window_, props);
    sdl_->SDL_DestroyProperties(props);
}

// --- Display modes ---

void Window::Apply(const DisplaySetup& setup) {
    // The hidden check comes after the equality check, so a hidden window never records applied_
    // and Fullscreen() stays Off for it.
    if (applied_ && *applied_ == setup) return;
    if (!window_ || visibility_ == Engine::Visibility::Hidden) return;
    // The setup is recorded before SDL is asked, so a mode that SDL refuses is not retried for an
    // equal setup.
    applied_ = setup;
    switch (setup.Mode) {
    case Engine::Fullscreen::Off:
        sdl_->SDL_SetWindowFullscreen(window_, false);
        sdl_->SDL_SetWindowSize(window_, setup.Windowed.Width, setup.Windowed.Height);
        break;
    case Engine::Fullscreen::Desktop:
        // A null mode asks SDL for fullscreen at the desktop's own mode.
        sdl_->SDL_SetWindowFullscreenMode(window_, nullptr);
        sdl_->SDL_SetWindowFullscreen(window_, true);
        break;
    case Engine::Fullscreen::Exclusive:
        ApplyExclusive(setup);
        break;
    }
}

void Window::ApplyExclusive(const DisplaySetup& setup) {
    Sdl::SDL_DisplayID display = sdl_->SDL_GetDisplayForWindow(window_);
    std::optional<Sdl::SDL_DisplayMode> choice;
    // The desktop mode is the fallback when no listed mode has the requested size.
    if (const Sdl::SDL_DisplayMode* desktop = sdl_->SDL_GetDesktopDisplayMode(display)) choice = *desktop;
    if (setup.Exclusive) {
        const int w = setup.Exclusive->Width, h = setup.Exclusive->Height;
        int count = 0;
        if (Sdl::SDL_DisplayMode** modes = sdl_->SDL_GetFullscreenDisplayModes(display, &count)) {
            for (int i = 0; i < count && modes[i]; ++i) {
                const Sdl::SDL_DisplayMode& m = *modes[i];
                if (m.w != w || m.h != h) continue;
                // Among modes of the requested size, the highest refresh rate wins, and a fallback
                // of another size gives way to the first match: requesting 1920x1080 with modes at
                // 60 and 144 picks 144.
                bool otherSize = !choice || choice->w != w || choice->h != h;
                if (otherSize || m.refresh_rate > choice->refresh_rate) choice = m;
            }
            sdl_->SDL_free(modes);
        }
    }
    // The fullscreen switch is tried only if setting the mode succeeded; a failure is logged, not
    // thrown.
    bool ok = sdl_->SDL_SetWindowFullscreenMode(window_, choice ? &*choice : nullptr) &&
              sdl_->SDL_SetWindowFullscreen(window_, true);
    if (!ok) std::cerr << Error("Exclusive fullscreen") << '\n';
}

Engine::Fullscreen Window::Fullscreen() const {
    return applied_ ? applied_->Mode : Engine::Fullscreen::Off;
}

ScreenMode Window::Desktop() const {
    if (!window_) return {};
    const Sdl::SDL_DisplayMode* m = sdl_->SDL_GetDesktopDisplayMode(sdl_->SDL_GetDisplayForWindow(window_));
    if (!m) return {};
    return {m->w, m->h, m->refresh_rate};
}

std::vector<Resolution> Window::WindowedSizes() const {
    Resolution current = Size();
    // Without a window or usable display bounds, the current size is the only choice offered.
    if (!window_) return {current};
    Sdl::SDL_Rect bounds{};
    if (!sdl_->SDL_GetDisplayUsableBounds(sdl_->SDL_GetDisplayForWindow(window_), &bounds)) return {current};
    return Resolutions::Windowed({bounds.w, bounds.h}, current);
}

std::vector<ScreenMode> Window::ExclusiveModes() const {
    if (!window_) return {};
    int count = 0;
    Sdl::SDL_DisplayMode** modes =
        sdl_->SDL_GetFullscreenDisplayModes(sdl_->SDL_GetDisplayForWindow(window_), &count);
    if (!modes) return {};
    std::vector<ScreenMode> list;
    for (int i = 0; i < count && modes[i]; ++i)
        list.push_back({modes[i]->w, modes[i]->h, modes[i]->refresh_rate});
    sdl_->SDL_free(modes);
    return Resolutions::Exclusive(list);
}

std::string Window::SdlVersion() const {
    if (!sdl_) return "";
    int v = sdl_->SDL_GetVersion();
    // SDL packs the version as major × 1000000 + minor × 1000 + micro, so 1002003 gives "1.2.3".
    return Cat(v / 1000000, ".", v / 1000 % 1000, ".", v % 1000);
}

Resolution Window::Size() const {
    if (!window_) return headlessSize_;
    int w = 0, h = 0;
    // A failed query gives a zero size rather than any earlier one.
    if (!sdl_->SDL_GetWindowSize(window_, &w, &h)) return {};
    return {w, h};
}

void Window::SetHeadlessTouch(TouchControls* touch, float unitsPerMm) {
    // A window on SDL ignores this call, so only headless windows can be given a touch state.
    if (!Headless()) return;
    touch_ = touch;
    headlessUnitsPerMm_ = unitsPerMm;
}

float Window::UnitsPerMm() const {
    if (!window_) return headlessUnitsPerMm_;
    float s = sdl_->SDL_GetWindowDisplayScale(window_);
    float d = sdl_->SDL_GetWindowPixelDensity(window_);
    // The negated comparisons also catch NaN. Base dpi is scaled by display scale over pixel
    // density and converted to millimetres: scale 2 and density 2 give 96 / 25.4 ≈ 3.78.
    if (!(s > 0) || !(d > 0)) return 0;
    return ScreenDensity::BaseDpi * s / d / 25.4f;
}

WindowRect Window::SafeArea() const {
    Resolution size = Size();
    WindowRect whole{0, 0, size.Width, size.Height};
    if (!window_) return whole;
    Sdl::SDL_Rect r{};
    // An empty or failed safe-area query falls back to the whole window.
    if (!sdl_->SDL_GetWindowSafeArea(window_, &r) || r.w <= 0 || r.h <= 0) return whole;
    return {r.x, r.y, r.w, r.h};
}

// --- Mouse ---

void Window::SetCursor(std::span<const std::uint8_t> rgba, int width, int height, int hotX, int hotY) {
    if (!window_ || width <= 0 || height <= 0) return;
    // Dividing instead of multiplying width × height × 4 cannot overflow: width 2 and height 3
    // with 20 bytes give 20 / 4 / 2 = 2 rows, fewer than 3, so the call is refused.
    if (rgba.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return; // too few bytes
    // SDL only reads the pixels: the cursor keeps a copy of its own.
    Sdl::SDL_Surface* surface = sdl_->SDL_CreateSurfaceFrom(
        width, height, Sdl::SDL_PIXELFORMAT_RGBA32, const_cast<std::uint8_t*>(rgba.data()), width * 4);
    if (!surface) return;
    Sdl::SDL_Cursor* cursor = sdl_->SDL_CreateColorCursor(surface, hotX, hotY);
    sdl_->SDL_DestroySurface(surface);
    if (!cursor) return;
    sdl_->SDL_SetCursor(cursor);
    // The old cursor is destroyed only after the new one is set.
    if (cursor_) sdl_->SDL_DestroyCursor(cursor_);
    cursor_ = cursor;
}

void Window::CaptureMouse(bool captured) {
    // The flag is kept even for a headless window, and the head tracker receives it on every pump.
    captured_ = captured;
    if (window_) sdl_->SDL_SetWindowRelativeMouseMode(window_, captured);
}

} // namespace Qel::Engine
