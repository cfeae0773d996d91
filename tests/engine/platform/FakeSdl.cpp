/*
 * Implements the fake SDL. The constructor fills the binding's function table with captureless
 * lambdas. Each lambda reaches the single live instance through the static Current pointer, logs
 * its own name in Calls, and answers from or writes to the instance's public fields. Window,
 * gamepad, sensor and cursor handles are addresses inside static char objects, distinct non-null
 * pointers that own nothing. Surfaces and the returned lists are real allocations, released
 * through SDL_DestroySurface and SDL_free. The event helpers at the end build events and queue
 * them for SDL_PollEvent, which hands them out oldest first.
 */
#include "tests/engine/platform/FakeSdl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Qel::Tests {
using namespace Engine::Sdl;

// Set by the constructor and cleared by the destructor. The table's lambdas cannot capture, so
// this pointer is their only way back to the instance.
FakeSdl* FakeSdl::Current = nullptr;

namespace {

// Each logged table entry goes through here first, so Calls keeps the order of the calls. It must
// only run while a FakeSdl exists.
FakeSdl& F(const char* call) {
    FakeSdl::Current->Calls.emplace_back(call);
    return *FakeSdl::Current;
}

// Only the address of this object is used, as an opaque handle.
char windowObject;
// Gamepad handles are indexed by id modulo 64, so SDL_CloseGamepad can turn a pointer back into
// that residue.
char gamepadObjects[64];
char sensorObject;
// Cursor handles cycle through 64 slots.
char cursorObjects[64];
// A namespace-level counter, so it carries on across FakeSdl instances.
int nextCursor = 0;

// Zeroes the whole union, so fields a helper does not set read as zero, and gives the event a
// default timestamp of 1.
SDL_Event Typed(SDL_EventType type) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.common.timestamp = 1;
    return e;
}

} // namespace

FakeSdl::FakeSdl() {
    // A second instance would take Current from the first, so construction refuses it.
    if (Current) throw std::logic_error("only one FakeSdl at a time");
    Current = this;
    Engine::Sdl::Api& a = api_;
    a.SDL_SetLogOutputFunction = [](SDL_LogOutputFunction, void*) { F("SDL_SetLogOutputFunction"); };
    a.SDL_SetHint = [](const char* name, const char* value) {
        F("SDL_SetHint").Hints[name] = value;
        return true;
    };
    a.SDL_Init = [](SDL_InitFlags) { return F("SDL_Init").InitOk; };
    a.SDL_InitSubSystem = [](SDL_InitFlags flags) {
        FakeSdl& f = F("SDL_InitSubSystem");
        // Only the exact gamepad or sensor flag consults its switch. Any other flag set, combined
        // ones included, succeeds.
        if (flags == SDL_INIT_GAMEPAD) return f.GamepadSubsystemOk;
        if (flags == SDL_INIT_SENSOR) return f.SensorSubsystemOk;
        return true;
    };
    a.SDL_Quit = [] { F("SDL_Quit"); };
    // Unlike most entries this does not log, so Count never sees error lookups; SDL_GetTicksNS
    // below is the same.
    a.SDL_GetError = [] { return FakeSdl::Current->Error.c_str(); };
    a.SDL_free = [](void* p) {
        F("SDL_free");
        std::free(p);
    };
    a.SDL_GetTicksNS = [] { return FakeSdl::Current->Ticks; };
    a.SDL_GetVersion = [] { return F("SDL_GetVersion").Version; };
    a.SDL_CreateProperties = [] {
        // The id is the size of the call log after this call is logged, so it is nonzero and
        // differs from one call to the next.
        return static_cast<SDL_PropertiesID>(F("SDL_CreateProperties").Calls.size());
    };
    a.SDL_DestroyProperties = [](SDL_PropertiesID) { F("SDL_DestroyProperties"); };
    a.SDL_SetBooleanProperty = [](SDL_PropertiesID, const char*, bool) {
        // The comma operator logs the call, then yields true.
        return F("SDL_SetBooleanProperty"), true;
    };
    a.SDL_SetNumberProperty = [](SDL_PropertiesID, const char*, std::int64_t) {
        return F("SDL_SetNumberProperty"), true;
    };

    a.SDL_CreateWindow = [](const char* title, int w, int h, SDL_WindowFlags flags) -> SDL_Window* {
        FakeSdl& f = F("SDL_CreateWindow");
        // With CreateWindowOk false only the call itself is recorded.
        if (!f.CreateWindowOk) return nullptr;
        f.WindowTitle = title;
        f.WindowWidth = w;
        f.WindowHeight = h;
        f.WindowFlags = flags;
        return reinterpret_cast<SDL_Window*>(&windowObject);
    };
    a.SDL_DestroyWindow = [](SDL_Window*) { F("SDL_DestroyWindow"); };
    a.SDL_CreateSurface = [](int w, int h, SDL_PixelFormat format) -> SDL_Surface* {
        FakeSdl& f = F("SDL_CreateSurface");
        if (!f.SurfaceOk) return nullptr;
        auto* s = new SDL_Surface{};
        s->format = format;
        s->w = w;
        s->h = h;
        // For example, a 2x2 surface gets pitch 16 instead of 8, so code that assumes tightly
        // packed rows reads the wrong bytes.
        s->pitch = w * 4 + 8; // a padded pitch, as SDL may choose
        // The trailing () value-initialises the buffer, so new pixels start at zero.
        s->pixels = new std::uint8_t[static_cast<std::size_t>(s->pitch * h)]();
        // SDL_CreateSurfaceFrom leaves reserved null, because SDL_Surface{} is value-initialised,
        // so SDL_DestroySurface frees pixels only when the fake allocated them.
        s->reserved = s; // marks the pixels as the surface's own
        ++f.LiveSurfaces;
        return s;
    };
    a.SDL_CreateSurfaceFrom = [](int w, int h, SDL_PixelFormat format, void* pixels,
                                 int pitch) -> SDL_Surface* {
        FakeSdl& f = F("SDL_CreateSurfaceFrom");
        if (!f.SurfaceOk) return nullptr;
        auto* s = new SDL_Surface{};
        s->format = format;
        s->w = w;
        s->h = h;
        s->pitch = pitch;
        s->pixels = pixels;
        ++f.LiveSurfaces;
        return s;
    };
    a.SDL_DestroySurface = [](SDL_Surface* s) {
        FakeSdl& f = F("SDL_DestroySurface");
        if (s->reserved == s) delete[] static_cast<std::uint8_t*>(s->pixels);
        delete s;
        // LiveSurfaces lets tests check that every created surface was destroyed.
        --f.LiveSurfaces;
    };
    a.SDL_SetWindowIcon = [](SDL_Window*, SDL_Surface* icon) {
        FakeSdl& f = F("SDL_SetWindowIcon");
        f.IconPixels.clear();
        // Copies w * 4 bytes per row and skips the pitch padding, so IconPixels is tightly packed.
        // With w 2 and pitch 16, each row gives 8 bytes.
        for (int y = 0; y < icon->h; ++y) {
            auto* row = static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch;
            f.IconPixels.insert(f.IconPixels.end(), row, row + icon->w * 4);
        }
        // The pixels are recorded even when IconOk makes the call fail.
        return f.IconOk;
    };
    a.SDL_StartTextInput = [](SDL_Window*) { return F("SDL_StartTextInput"), true; };
    a.SDL_StartTextInputWithProperties = [](SDL_Window*, SDL_PropertiesID) {
        return F("SDL_StartTextInputWithProperties"), true;
    };
    a.SDL_TextInputActive = [](SDL_Window*) { return F("SDL_TextInputActive").TextInputActive; };
    a.SDL_PollEvent = [](SDL_Event* e) {
        FakeSdl& f = F("SDL_PollEvent");
        // An empty queue leaves *e untouched and ends the caller's poll loop.
        if (f.Events.empty()) return false;
        *e = f.Events.front();
        f.Events.pop_front();
        return true;
    };
    a.SDL_GetModState = [] { return F("SDL_GetModState").ModState; };

    a.SDL_SetWindowFullscreen = [](SDL_Window*, bool on) {
        F("SDL_SetWindowFullscreen").FullscreenOn = on;
        return true;
    };
    a.SDL_SetWindowSize = [](SDL_Window*, int w, int h) {
        FakeSdl& f = F("SDL_SetWindowSize");
        f.WindowWidth = w;
        f.WindowHeight = h;
        return true;
    };
    a.SDL_SetWindowFullscreenMode = [](SDL_Window*, const SDL_DisplayMode* mode) {
        FakeSdl& f = F("SDL_SetWindowFullscreenMode");
        if (!f.FullscreenModeOk) return false;
        // A null mode, meaning desktop fullscreen, is stored as an empty optional.
        f.FullscreenMode = mode ? std::optional<SDL_DisplayMode>(*mode) : std::nullopt;
        return true;
    };
    a.SDL_GetDisplayForWindow = [](SDL_Window*) { return F("SDL_GetDisplayForWindow"), SDL_DisplayID{1}; };
    a.SDL_GetDesktopDisplayMode = [](SDL_DisplayID) -> const SDL_DisplayMode* {
        FakeSdl& f = F("SDL_GetDesktopDisplayMode");
        // Points into the instance's own optional, so it stays valid only while DesktopMode is
        // left unchanged.
        return f.DesktopMode ? &*f.DesktopMode : nullptr;
    };
    a.SDL_GetFullscreenDisplayModes = [](SDL_DisplayID, int* count) -> SDL_DisplayMode** {
        FakeSdl& f = F("SDL_GetFullscreenDisplayModes");
        if (!f.FullscreenModes) return nullptr;
        std::size_t n = f.FullscreenModes->size();
        // One block, as SDL hands it out: the pointers, a null, then the modes.
        void* block = std::malloc((n + 1) * sizeof(SDL_DisplayMode*) + n * sizeof(SDL_DisplayMode));
        auto** list = static_cast<SDL_DisplayMode**>(block);
        auto* modes = reinterpret_cast<SDL_DisplayMode*>(list + n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            modes[i] = (*f.FullscreenModes)[i];
            list[i] = &modes[i];
        }
        list[n] = nullptr;
        *count = static_cast<int>(n);
        return list;
    };
    a.SDL_GetDisplayUsableBounds = [](SDL_DisplayID, SDL_Rect* r) {
        FakeSdl& f = F("SDL_GetDisplayUsableBounds");
        if (!f.UsableBounds) return false;
        *r = *f.UsableBounds;
        return true;
    };
    a.SDL_GetCurrentDisplayOrientation = [](SDL_DisplayID) {
        return F("SDL_GetCurrentDisplayOrientation").Orientation;
    };
    a.SDL_GetWindowSize = [](SDL_Window*, int* w, int* h) {
        FakeSdl& f = F("SDL_GetWindowSize");
        *w = f.WindowWidth;
        *h = f.WindowHeight;
        return true;
    };
    a.SDL_GetWindowDisplayScale = [](SDL_Window*) { return F("SDL_GetWindowDisplayScale").DisplayScale; };
    a.SDL_GetWindowPixelDensity = [](SDL_Window*) { return F("SDL_GetWindowPixelDensity").PixelDensity; };
    a.SDL_GetWindowSafeArea = [](SDL_Window*, SDL_Rect* r) {
        FakeSdl& f = F("SDL_GetWindowSafeArea");
        if (!f.SafeArea) return false;
        *r = *f.SafeArea;
        return true;
    };
    a.SDL_CreateColorCursor = [](SDL_Surface*, int, int) -> SDL_Cursor* {
        FakeSdl& f = F("SDL_CreateColorCursor");
        if (!f.CursorOk) return nullptr;
        ++f.LiveCursors;
        // Handles repeat after 64 creations. LiveCursors counts creations minus destructions.
        return reinterpret_cast<SDL_Cursor*>(&cursorObjects[nextCursor++ % 64]);
    };
    a.SDL_SetCursor = [](SDL_Cursor* c) {
        F("SDL_SetCursor").ShownCursor = c;
        return true;
    };
    // Any cursor pointer is accepted, and only the count drops.
    a.SDL_DestroyCursor = [](SDL_Cursor*) { --F("SDL_DestroyCursor").LiveCursors; };
    a.SDL_SetWindowRelativeMouseMode = [](SDL_Window*, bool on) {
        F("SDL_SetWindowRelativeMouseMode").RelativeMouse = on;
        return true;
    };

    a.SDL_OpenGamepad = [](SDL_JoystickID id) -> SDL_Gamepad* {
        FakeSdl& f = F("SDL_OpenGamepad");
        // A refused id is still logged but is never added to OpenPads.
        if (std::count(f.PadsRefused.begin(), f.PadsRefused.end(), id)) return nullptr;
        f.OpenPads.push_back(id);
        return reinterpret_cast<SDL_Gamepad*>(&gamepadObjects[id % 64]);
    };
    a.SDL_CloseGamepad = [](SDL_Gamepad* pad) {
        FakeSdl& f = F("SDL_CloseGamepad");
        // Recovers id % 64 from the pointer's offset into gamepadObjects and removes every open id
        // with that residue.
        auto id = static_cast<std::uint32_t>(reinterpret_cast<char*>(pad) - gamepadObjects);
        std::erase_if(f.OpenPads, [&](std::uint32_t p) { return p % 64 == id; });
    };
    a.SDL_GetSensors = [](int* count) -> SDL_SensorID* {
        FakeSdl& f = F("SDL_GetSensors");
        // One extra slot holds a terminating zero. The map keeps its ids in ascending order, so
        // the list does too, and it is released with SDL_free.
        auto* ids = static_cast<SDL_SensorID*>(std::malloc((f.Sensors.size() + 1) * sizeof(SDL_SensorID)));
        std::size_t i = 0;
        for (auto& [id, type] : f.Sensors)
            ids[i++] = id;
        ids[i] = 0;
        *count = static_cast<int>(f.Sensors.size());
        return ids;
    };
    a.SDL_GetSensorTypeForID = [](SDL_SensorID id) {
        FakeSdl& f = F("SDL_GetSensorTypeForID");
        auto it = f.Sensors.find(id);
        // Unknown ids report SDL_SENSOR_INVALID.
        return it == f.Sensors.end() ? SDL_SENSOR_INVALID : it->second;
    };
    a.SDL_OpenSensor = [](SDL_SensorID) -> SDL_Sensor* {
        ++F("SDL_OpenSensor").OpenSensors;
        // Every opened sensor shares one handle. OpenSensors counts opens minus closes.
        return reinterpret_cast<SDL_Sensor*>(&sensorObject);
    };
    a.SDL_CloseSensor = [](SDL_Sensor*) { --F("SDL_CloseSensor").OpenSensors; };
}

FakeSdl::~FakeSdl() {
    // Clearing the pointer lets a new FakeSdl be created. The table must not be called once this
    // has run.
    Current = nullptr;
}

int FakeSdl::Count(const std::string& name) const {
    // Each logged call whose name matches exactly counts once.
    return static_cast<int>(std::count(Calls.begin(), Calls.end(), name));
}

void FakeSdl::Key(int scancode, bool down, bool repeat) {
    // Typed zeroes the event first, so every field not set here reads as zero.
    SDL_Event e = Typed(down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP);
    e.key.scancode = scancode;
    e.key.down = down;
    e.key.repeat = repeat;
    Push(e);
}

void FakeSdl::Quit() {
    Push(Typed(SDL_EVENT_QUIT));
}

void FakeSdl::PadButton(std::uint32_t pad, int button, bool down) {
    SDL_Event e = Typed(down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP);
    e.gbutton.which = pad;
    // The button number is narrowed to a byte.
    e.gbutton.button = static_cast<std::uint8_t>(button);
    e.gbutton.down = down;
    Push(e);
}

void FakeSdl::PadAxis(std::uint32_t pad, int axis, std::int16_t value) {
    SDL_Event e = Typed(SDL_EVENT_GAMEPAD_AXIS_MOTION);
    e.gaxis.which = pad;
    e.gaxis.axis = static_cast<std::uint8_t>(axis);
    e.gaxis.value = value;
    Push(e);
}

void FakeSdl::PadAdded(std::uint32_t pad) {
    SDL_Event e = Typed(SDL_EVENT_GAMEPAD_ADDED);
    e.gdevice.which = pad;
    Push(e);
}

void FakeSdl::PadRemoved(std::uint32_t pad) {
    SDL_Event e = Typed(SDL_EVENT_GAMEPAD_REMOVED);
    e.gdevice.which = pad;
    Push(e);
}

void FakeSdl::Gyro(float r0, float r1, std::uint64_t sensorTimestamp, std::uint64_t timestamp) {
    SDL_Event e = Typed(SDL_EVENT_SENSOR_UPDATE);
    // The caller's event timestamp replaces Typed's default of 1. Every reading comes from sensor
    // id 7, whatever Sensors lists.
    e.common.timestamp = timestamp;
    e.sensor.which = 7;
    e.sensor.data[0] = r0;
    e.sensor.data[1] = r1;
    e.sensor.sensor_timestamp = sensorTimestamp;
    Push(e);
}

} // namespace Qel::Tests
