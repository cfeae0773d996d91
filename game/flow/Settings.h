#pragma once
// The player's configuration, read from and written to "settings.cfg": one key=value pair per
// line, the 28 scalar keys in the order of SETTINGS_FIELDS, then the "bind.", "pad.", "touch."
// and "mod." families. Each field bears its key in the file as its name.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "engine/platform/DisplayModes.h"
#include "engine/platform/HeadTracker.h"
#include "engine/platform/InputKeys.h"
#include "engine/platform/TouchLayout.h"
#include "engine/platform/Window.h"
#include "engine/render/GpuBackend.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Stereo.h"
#include "game/flow/Difficulty.h"
#include "game/tools/mods/ModState.h"

namespace Qel::Engine {
class AudioDevice;
class Input;
namespace Render {
class Renderer;
}
} // namespace Qel::Engine

namespace Qel::Game::Flow {

// The look of the game.
enum class Graphics { Original = 0, Enhanced = 1 };

std::string_view ToString(Graphics v);

#define SETTINGS_FIELDS(X, R)                                                                  \
    X(std::int32_t, master_volume, 80)                                                       \
    X(std::int32_t, music_volume, 50)                                                        \
    X(std::int32_t, effects_volume, 70)                                                      \
    X(bool, music_filter, true)                                                              \
    X(float, mouse_sensitivity, 1)                                                           \
    X(bool, invert_mouse, false)                                                             \
    X(float, pad_sensitivity, 1)                                                             \
    X(bool, invert_pad, false)                                                               \
    X(Engine::TouchButtons, touch_controls, Engine::TouchButtons::Auto)                      \
    X(std::int32_t, touch_opacity, 100)                                                      \
    X(Engine::Fullscreen, fullscreen, Engine::Fullscreen::Off)                               \
    X(Engine::Resolution, window_size, Engine::Resolution{1280, 960})                        \
    X(std::optional<Engine::Resolution>, exclusive_size, std::nullopt)                       \
    X(std::int32_t, render_scale, 100)                                                       \
    X(Engine::Render::VSync, vsync, Engine::Render::VSync::On)                               \
    X(std::int32_t, frame_limit, 0)                                                          \
    X(Engine::Render::GpuBackend, gpu_backend, Engine::Render::GpuBackend::Auto)             \
    X(float, gamma, 1)                                                                       \
    X(Flow::Difficulty, difficulty, Flow::Difficulty::Normal)                                \
    X(bool, gore, true)                                                                      \
    X(Flow::Graphics, graphics, Flow::Graphics::Original)                                    \
    X(Engine::Render::AntiAliasing, antialiasing, Engine::Render::AntiAliasing::Off)         \
    X(Engine::Render::Stereo, stereo, Engine::Render::Stereo::Off)                           \
    X(float, stereo_separation, 0.25f)                                                       \
    X(float, stereo_convergence, 10)                                                         \
    X(Engine::HeadTracking, head_tracking, Engine::HeadTracking::Off)                        \
    X(std::string, upscaler_url, "")                                                         \
    X(std::string, upscaler_sha256, "")

class Settings {
public:
    // A mod folder name with its switch; names compare ignoring letter case, and an entry keeps
    // the spelling it was first added with.
    using ModSwitches = Engine::OrderedMap<std::string, Mods::ModState, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq>;

    struct Action {
        std::string_view Label;
        Engine::Key Key;
    };

    QEL_FIELDS(Settings, SETTINGS_FIELDS)

    Engine::OrderedMap<Engine::Key, std::string> bind;      // "bind.": action to key or mouse button name
    Engine::OrderedMap<Engine::Key, std::string> pad;       // "pad.": action to pad button name
    std::map<Engine::TouchPart, Engine::TouchPlace> touch;  // "touch.": the touch layout
    ModSwitches mod;                                        // "mod.": the mods' switches

    // The file when it exists (defaults when it does not, or, with one line on the error
    // stream, when it cannot be read).
    static Settings Load(const std::filesystem::path& path);
    // Defaults, then every line that holds a key and a value. A leading byte-order mark is
    // skipped; "\r" before a line feed is trimmed with the other white space.
    static Settings Parse(std::string_view text);
    // Applies one pair; an unknown key or a refused value changes nothing.
    void Set(std::string_view key, std::string_view value);
    // The file's text: the scalar keys in order, then the families.
    std::string Format() const;
    // Writes Format to the path (through "name.tmp" and a rename, making the folder); a failure
    // prints "Settings not saved: " and the message on the error stream.
    void Save(const std::filesystem::path& path) const;
    // Pushes the settings into the engine objects.
    void Apply(Engine::AudioDevice& audio, Engine::Window& window, Engine::Render::Renderer& renderer,
               Engine::Input& input) const;
    // Rebuilds the input bindings from the "bind." and "pad." maps.
    void Bind(Engine::Input& input) const;

    // The 18 actions the keyboard and mouse page offers, in order.
    static const std::vector<Action>& KeyActions();
    // Those of them above TurnRight (without the six movement actions): the gamepad page's.
    static const std::vector<Action>& PadActions();

    bool operator==(const Settings& o) const;

private:
    bool SetFamily(std::string_view key, std::string_view value);
};

} // namespace Qel::Game::Flow
