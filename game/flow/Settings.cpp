#include "game/flow/Settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iostream>
#include <type_traits>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "engine/render/Renderer.h"

namespace Qel::Game::Flow {

std::string_view ToString(Graphics v) {
    switch (v) {
    case Graphics::Original: return "Original";
    case Graphics::Enhanced: return "Enhanced";
    }
    return {};
}

namespace {

using Engine::Fullscreen;
using Engine::HeadTracking;
using Engine::Key;
using Engine::TouchButtons;
using Engine::TouchPart;
using Engine::Render::AntiAliasing;
using Engine::Render::GpuBackend;
using Engine::Render::Stereo;
using Engine::Render::VSync;

// ---- Member names: one table per enum ("" for a value that names no member) ----

template <std::size_t N> std::string FromTable(const std::array<std::string_view, N>& names, int i) {
    return i >= 0 && i < static_cast<int>(N) ? std::string(names[static_cast<std::size_t>(i)]) : std::string();
}

constexpr std::array<std::string_view, 3> TouchButtonsNames{"Auto", "Off", "On"};
constexpr std::array<std::string_view, 3> FullscreenNames{"Off", "Desktop", "Exclusive"};
constexpr std::array<std::string_view, 3> VSyncNames{"On", "Off", "Adaptive"};
constexpr std::array<std::string_view, 4> GpuBackendNames{"Auto", "Direct3D12", "Vulkan", "Metal"};
constexpr std::array<std::string_view, 9> StereoNames{"Off",        "Sbs", "SbsFull",     "CrossView", "Interlaced",
                                                      "InterlacedReversed", "Tab", "TabReversed", "Vr"};
constexpr std::array<std::string_view, 2> HeadTrackingNames{"Off", "On"};
constexpr std::array<std::string_view, 3> DifficultyNames{"Easy", "Normal", "Hard"};

std::string Name(TouchButtons v) { return FromTable(TouchButtonsNames, static_cast<int>(v)); }
std::string Name(Fullscreen v) { return FromTable(FullscreenNames, static_cast<int>(v)); }
std::string Name(VSync v) { return FromTable(VSyncNames, static_cast<int>(v)); }
std::string Name(GpuBackend v) { return FromTable(GpuBackendNames, static_cast<int>(v)); }
std::string Name(Stereo v) { return FromTable(StereoNames, static_cast<int>(v)); }
std::string Name(HeadTracking v) { return FromTable(HeadTrackingNames, static_cast<int>(v)); }
std::string Name(Difficulty v) { return FromTable(DifficultyNames, static_cast<int>(v)); }
std::string Name(Graphics v) { return std::string(ToString(v)); }
std::string Name(Mods::ModState v) { return std::string(Mods::ToString(v)); }
std::string Name(Key v) { return std::string(Engine::ToString(v)); }
std::string Name(TouchPart v) {
    int i = static_cast<int>(v);
    return i >= 0 && i <= static_cast<int>(TouchPart::Stick) ? std::string(Engine::ToString(v)) : std::string();
}
std::string Name(AntiAliasing v) {
    int i = static_cast<int>(v);
    return i >= 0 && i <= static_cast<int>(AntiAliasing::X4) ? Engine::Render::ToString(v) : std::string();
}

template <class E> constexpr int CountOf() {
    if constexpr (std::is_same_v<E, TouchButtons>) return 3;
    else if constexpr (std::is_same_v<E, Fullscreen>) return 3;
    else if constexpr (std::is_same_v<E, VSync>) return 3;
    else if constexpr (std::is_same_v<E, GpuBackend>) return 4;
    else if constexpr (std::is_same_v<E, Stereo>) return 9;
    else if constexpr (std::is_same_v<E, HeadTracking>) return 2;
    else if constexpr (std::is_same_v<E, Difficulty>) return 3;
    else if constexpr (std::is_same_v<E, Graphics>) return 2;
    else if constexpr (std::is_same_v<E, Mods::ModState>) return 2;
    else if constexpr (std::is_same_v<E, Key>) return Engine::KeyCount;
    else if constexpr (std::is_same_v<E, TouchPart>) return static_cast<int>(TouchPart::Stick) + 1;
    else if constexpr (std::is_same_v<E, AntiAliasing>) return 3;
}

// A member name with exact letter case, or the number of a defined member.
template <class E> std::optional<E> ParseEnum(std::string_view text) {
    for (int i = 0; i < CountOf<E>(); ++i)
        if (Name(static_cast<E>(i)) == text) return static_cast<E>(i);
    auto n = Engine::ParseInt(text);
    if (n && *n >= 0 && *n < CountOf<E>()) return static_cast<E>(*n);
    return std::nullopt;
}

std::optional<bool> ParseBool(std::string_view text) {
    if (Engine::EqualsIgnoreCase(text, "True")) return true;
    if (Engine::EqualsIgnoreCase(text, "False")) return false;
    return std::nullopt;
}

template <class T> std::optional<T> ClampedNumber(std::optional<T> v, T lo, T hi) {
    if (!v || *v != *v) return std::nullopt; // NaN is refused where a range is given
    return std::clamp(*v, lo, hi);
}

// ---- One scalar key ----

std::optional<std::int32_t> ReadInt(std::string_view key, std::string_view value) {
    auto v = Engine::ParseInt(value);
    if (!v) return std::nullopt;
    if (key == "master_volume" || key == "music_volume" || key == "effects_volume")
        return ClampedNumber<std::int32_t>(v, 0, 100);
    if (key == "touch_opacity") return ClampedNumber<std::int32_t>(v, 25, 100);
    if (key == "render_scale") {
        for (int allowed : Engine::Render::Renderer::RenderScales)
            if (*v == allowed) return v;
        return std::nullopt;
    }
    if (key == "frame_limit") return *v == 0 || *v == 60 || *v == 120 || *v == 144 ? v : std::nullopt;
    return v;
}

std::optional<float> ReadFloat(std::string_view key, std::string_view value) {
    auto v = Engine::ParseFloat(value);
    if (key == "gamma") return ClampedNumber(v, 0.5f, 2.0f);
    if (key == "stereo_separation") return ClampedNumber(v, 0.0f, 2.0f);
    if (key == "stereo_convergence") return ClampedNumber(v, 0.0f, 4000.0f);
    return v; // the sensitivities take any number
}

template <class T> std::optional<T> ReadValue(std::string_view key, std::string_view value) {
    if constexpr (std::is_same_v<T, std::int32_t>) return ReadInt(key, value);
    else if constexpr (std::is_same_v<T, float>) return ReadFloat(key, value);
    else if constexpr (std::is_same_v<T, bool>) return ParseBool(value);
    else if constexpr (std::is_same_v<T, std::string>) return std::string(value);
    else if constexpr (std::is_same_v<T, Engine::Resolution>) return Engine::Resolution::TryParse(value);
    else if constexpr (std::is_same_v<T, std::optional<Engine::Resolution>>) {
        auto size = Engine::Resolution::TryParse(value);
        return size ? std::optional<T>(size) : std::nullopt;
    } else if constexpr (std::is_same_v<T, Fullscreen>) {
        if (auto b = ParseBool(value)) return *b ? Fullscreen::Desktop : Fullscreen::Off;
        return ParseEnum<Fullscreen>(value);
    } else if constexpr (std::is_same_v<T, Difficulty>) {
        if (auto d = ParseEnum<Difficulty>(value)) return d;
        auto n = Engine::ParseInt(value); // any whole number is kept
        return n ? std::optional<Difficulty>(static_cast<Difficulty>(*n)) : std::nullopt;
    } else {
        return ParseEnum<T>(value);
    }
}

template <class T> std::string WriteValue(const T& v) {
    if constexpr (std::is_same_v<T, std::int32_t>) return Engine::FormatInt(v);
    else if constexpr (std::is_same_v<T, float>) return Engine::FormatFloat(v);
    else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
    else if constexpr (std::is_same_v<T, std::string>) return v;
    else if constexpr (std::is_same_v<T, Engine::Resolution>) return v.ToString();
    else if constexpr (std::is_same_v<T, std::optional<Engine::Resolution>>) return v ? v->ToString() : std::string();
    else {
        std::string name = Name(v);
        return name.empty() ? Engine::FormatInt(static_cast<std::int64_t>(v)) : name;
    }
}

template <class T> bool SameValue(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, float>) return Engine::FloatEq(a, b);
    else return a == b;
}

// A mod folder name that a line of the file can carry: no control character and no "=".
bool IsWritableModName(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == '=';
    });
}

constexpr std::string_view HdTexturesMod = "hd-textures";

template <class Map> bool SameInOrder(const Map& a, const Map& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The mod switches as a set: the file writes them sorted by name, whatever order they came in.
bool SameSwitches(const Settings::ModSwitches& a, const Settings::ModSwitches& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
        const auto* other = b.find(entry.first);
        if (!other || *other != entry.second) return false;
        auto at = std::find_if(b.begin(), b.end(), [&](const auto& e) { return *other == e.second && Engine::EqualsIgnoreCase(e.first, entry.first); });
        return at != b.end() && at->first == entry.first; // the same spelling
    });
}

} // namespace

Settings Settings::Load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Settings{};
    try {
        return Parse(Engine::ReadAllText(path));
    } catch (const std::exception& e) {
        std::cerr << "Settings not read: " << e.what() << std::endl;
        return Settings{};
    }
}

Settings Settings::Parse(std::string_view text) {
    Settings settings;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Engine::Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        settings.Set(Engine::Trim(line.substr(0, eq)), Engine::Trim(line.substr(eq + 1)));
    }
    return settings;
}

bool Settings::SetFamily(std::string_view key, std::string_view value) {
    if (key.starts_with("bind.") || key.starts_with("pad.")) {
        bool isBind = key.starts_with("bind.");
        auto action = ParseEnum<Key>(key.substr(isBind ? 5 : 4));
        if (action) (isBind ? bind : pad).set(*action, std::string(value));
        return true;
    }
    if (key.starts_with("touch.")) {
        auto part = ParseEnum<TouchPart>(key.substr(6));
        auto place = Engine::TouchPlace::TryParse(value);
        if (part && place) touch[*part] = *place;
        return true;
    }
    if (key.starts_with("mod.")) {
        std::string_view name = key.substr(4);
        auto state = ParseEnum<Mods::ModState>(value);
        if (state && IsWritableModName(name)) mod.set(std::string(name), *state);
        return true;
    }
    if (key == "textures") {
        if (value == "Hd") mod.try_add(std::string(HdTexturesMod), Mods::ModState::On);
        else if (value == "Original") mod.try_add(std::string(HdTexturesMod), Mods::ModState::Off);
        return true;
    }
    return false;
}

void Settings::Set(std::string_view key, std::string_view value) {
    if (SetFamily(key, value)) return;
    VisitFields([&](const char* name, auto member) {
        if (key != name) return;
        using T = std::remove_reference_t<decltype(this->*member)>;
        if (auto v = ReadValue<T>(key, value)) this->*member = std::move(*v);
    });
}

std::string Settings::Format() const {
    std::string out;
    VisitFields([&](const char* name, auto member) { out += Engine::Cat(name, "=", WriteValue(this->*member), "\n"); });
    for (const auto& [key, control] : bind)
        out += Engine::Cat("bind.", Name(key), "=", control, "\n");
    for (const auto& [key, button] : pad)
        out += Engine::Cat("pad.", Name(key), "=", button, "\n");
    for (const auto& [part, place] : touch)
        out += Engine::Cat("touch.", Name(part), "=", place.ToString(), "\n");
    std::vector<const ModSwitches::value_type*> mods;
    for (const auto& entry : mod)
        if (IsWritableModName(entry.first)) mods.push_back(&entry);
    std::stable_sort(mods.begin(), mods.end(),
                     [](auto* a, auto* b) { return Engine::CompareIgnoreCase(a->first, b->first) < 0; });
    for (const auto* entry : mods)
        out += Engine::Cat("mod.", entry->first, "=", Name(entry->second), "\n");
    return out;
}

void Settings::Save(const std::filesystem::path& path) const {
    try {
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        Engine::WriteFileAtomic(path, Format());
    } catch (const std::exception& e) {
        std::cerr << "Settings not saved: " << e.what() << std::endl;
    }
}

void Settings::Apply(Engine::AudioDevice& audio, Engine::Window& window, Engine::Render::Renderer& renderer,
                     Engine::Input& input) const {
    renderer.AntiAliasing = antialiasing;
    renderer.Stereo = stereo;
    renderer.StereoSeparation = stereo_separation;
    renderer.StereoConvergence = stereo_convergence;
    window.Head().Set(head_tracking);
    window.TouchButtons = touch_controls;
    // The touch layout and touch_opacity go to the window's touch controls; this build has none.
    renderer.EnhancedOverlays = graphics == Graphics::Enhanced;
    audio.MasterVolume = static_cast<float>(master_volume) / 100.0f;
    audio.Levels[Engine::AudioDevice::MusicBus] = static_cast<float>(music_volume) / 100.0f;
    audio.Levels[0] = static_cast<float>(effects_volume) / 100.0f;
    audio.MusicFilter = music_filter;
    window.Apply(Engine::DisplaySetup{fullscreen, window_size, exclusive_size});
    renderer.RenderScale = render_scale;
    renderer.SetVSync(vsync);
    renderer.Gamma = gamma;
    input.MouseSensitivity = mouse_sensitivity;
    input.InvertMouse = invert_mouse;
    input.PadSensitivity = pad_sensitivity;
    input.InvertPad = invert_pad;
    Bind(input);
}

void Settings::Bind(Engine::Input& input) const {
    input.ResetBindings();
    for (const auto& [key, control] : bind)
        input.Bind(key, control);
    input.ResetPadBindings();
    for (const auto& [key, button] : pad)
        input.BindPad(key, button);
}

const std::vector<Settings::Action>& Settings::KeyActions() {
    static const std::vector<Action> actions = {
        {"Forward", Key::Forward},         {"Back", Key::Back},
        {"Turn left", Key::TurnLeft},      {"Turn right", Key::TurnRight},
        {"Strafe left", Key::StrafeLeft},  {"Strafe right", Key::StrafeRight},
        {"Jump", Key::Jump},               {"Run", Key::Turbo},
        {"Always run", Key::AlwaysRun},    {"Fire", Key::Fire},
        {"Sniper mode", Key::Sniper},      {"Zoom in", Key::ZoomIn},
        {"Zoom out", Key::ZoomOut},        {"Use item", Key::UseItem},
        {"Next item", Key::ItemNext},      {"Previous item", Key::ItemPrevious},
        {"Quick save", Key::QuickSave},    {"Quick load", Key::QuickLoad},
    };
    return actions;
}

const std::vector<Settings::Action>& Settings::PadActions() {
    static const std::vector<Action> actions = [] {
        std::vector<Action> out;
        for (const auto& a : KeyActions())
            if (static_cast<int>(a.Key) > static_cast<int>(Key::TurnRight)) out.push_back(a);
        return out;
    }();
    return actions;
}

bool Settings::operator==(const Settings& o) const {
    bool same = true;
    VisitFields([&](const char*, auto member) { same = same && SameValue(this->*member, o.*member); });
    return same && SameInOrder(bind, o.bind) && SameInOrder(pad, o.pad) && touch == o.touch &&
           SameSwitches(mod, o.mod);
}

} // namespace Qel::Game::Flow
