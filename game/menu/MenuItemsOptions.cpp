// The options list and its pages on the menu widget: Display, Graphics, 3D Stereo, Audio, Game,
// Touch with the touch-layout editor, Mods and the HD textures page. Every step changes the
// settings object; the widget's setting step then applies and saves them.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/DisplayModes.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/Stereo.h"
#include "game/flow/Settings.h"
#include "game/menu/Fonts.h"
#include "game/menu/MenuItems.h"
#include "game/menu/TouchLayoutPage.h"
#include "game/menu/Ui.h"
#include "game/play/hud/TouchView.h"
#include "game/tools/hd/HdJob.h"

namespace Qel::Game::Menu {

using Engine::Fullscreen;
using Engine::Resolution;
using Engine::Render::GpuBackend;

namespace {

// 0 means no limit and is shown as "Off".
constexpr std::array<int, 4> FrameLimits{0, 60, 120, 144};
constexpr std::array<std::string_view, 3> VSyncNames{"On", "Off", "Adaptive"};
constexpr std::array<std::string_view, 3> TouchButtonsNames{"Auto", "Off", "On"};
// Mod names are cut to this many code points.
constexpr std::size_t ModNameChars = 24;
// Convergence moves by this factor per step and reads "far" at ConvergenceFar.
constexpr float ConvergenceFactor = 1.15f;
constexpr float ConvergenceFar = 4000;
constexpr float SeparationStep = 0.05f;
constexpr int VolumeStep = 10;
// Volumes cycle 0, 10 … 100 and wrap around. For example, 100 + 10 gives 110 % 110 = 0, and 0 − 10
// gives 100. A value such as 95 + 10 = 105 is clamped to 100.
constexpr int VolumeWrap = 110;
constexpr HdTextures::Host HdHost{0};

// The new position of a step through n values; -1 stands before the first.
int Cycle(int position, int step, int n) { return ((position + step) % n + n) % n; }

// The position of the exact value in the list, or the fallback.
template <class T, std::size_t N> int PositionOf(const std::array<T, N>& list, T value, int fallback = -1) {
    // Exact equality, floats included, so a value slightly off a list entry takes the fallback.
    for (std::size_t i = 0; i < N; ++i)
        if (list[i] == value) return static_cast<int>(i);
    return fallback;
}

template <class T, std::size_t N> T StepThrough(const std::array<T, N>& list, T value, int step, int fallback = -1) {
    // From the default fallback −1, a +1 step lands on the first entry. For example, a frame limit
    // of 90 steps to 0 ("Off").
    return list[static_cast<std::size_t>(Cycle(PositionOf(list, value, fallback), step, static_cast<int>(N)))];
}

// An enum value stepped through its n members in order; a value outside them counts as -1.
template <class E> E StepEnum(E value, int step, int n) {
    // For example, with n 3, value 2 and step +1 the result wraps to 0. An out-of-range value
    // steps from −1, so +1 gives the first member.
    const int v = static_cast<int>(value);
    return static_cast<E>(Cycle(v >= 0 && v < n ? v : -1, step, n));
}

// The name of a table entry, or the number for a value outside the table.
template <std::size_t N> std::string NameAt(const std::array<std::string_view, N>& names, int i) {
    // A value outside the table shows as its number instead of failing.
    if (i >= 0 && i < static_cast<int>(N)) return std::string(names[static_cast<std::size_t>(i)]);
    return std::to_string(i);
}

std::string OptionOnOff(bool on) { return on ? "On" : "Off"; }

int VolumeStepOf(int volume, int step) {
    // Adding n + n before the second modulo keeps a negative sum in range.
    return std::clamp(((volume + VolumeStep * step) % VolumeWrap + VolumeWrap) % VolumeWrap, 0, 100);
}

} // namespace

// --- Steps and texts ---

float MenuItems::ConvergenceStep(float value, int step) {
    // For example, 100 steps up to 115 and 3500 steps up to 4025, which is clamped to 4000 and
    // shown as "far".
    const float next = step > 0 ? value * ConvergenceFactor : value / ConvergenceFactor;
    return std::clamp(next, 1.0f, ConvergenceFar);
}

std::string MenuItems::ConvergenceText(float value) {
    if (value >= ConvergenceFar) return "far";
    return Engine::FormatOptionalDecimals(value, 1);
}

// A gamma off the list steps from 1.0's position. For example, 1.05 with +1 becomes 1.1.
float MenuItems::GammaStep(float value, int step) { return StepThrough(Gammas, value, step, PositionOf(Gammas, 1.0f)); }

// Fallback position 3 is the value 1 in Sensitivities.
float MenuItems::SensitivityStep(float value, int step) { return StepThrough(Sensitivities, value, step, 3); }

int MenuItems::OpacityStep(int value, int step) {
    // An unknown opacity steps from the last position, 100.
    return StepThrough(Opacities, value, step, static_cast<int>(Opacities.size()) - 1);
}

std::string MenuItems::ResolutionText() const {
    const Flow::Settings& s = Ui.Settings;
    const Resolution desktop = Ui.Window.Desktop().Size();
    // Desktop fullscreen always shows the desktop size. Exclusive shows the desktop size until a
    // size has been stored.
    switch (s.fullscreen) {
    case Fullscreen::Off: return "Resolution: " + s.window_size.ToString();
    case Fullscreen::Exclusive: return "Resolution: " + s.exclusive_size.value_or(desktop).ToString();
    case Fullscreen::Desktop: break;
    }
    return "Resolution: " + desktop.ToString() + " (desktop)";
}

void MenuItems::ResolutionStep(int step) {
    Flow::Settings& s = Ui.Settings;
    // Desktop fullscreen has no resolution to step, so this does nothing in that mode.
    if (s.fullscreen == Fullscreen::Off) {
        s.window_size = Engine::Resolutions::Step(Ui.Window.WindowedSizes(), s.window_size, step);
    } else if (s.fullscreen == Fullscreen::Exclusive) {
        std::vector<Resolution> sizes;
        for (const Engine::ScreenMode& mode : Ui.Window.ExclusiveModes()) sizes.push_back(mode.Size());
        // Exclusive steps from the desktop size when no size is stored, and always stores a size
        // afterwards.
        const Resolution current = s.exclusive_size.value_or(Ui.Window.Desktop().Size());
        s.exclusive_size = Engine::Resolutions::Step(sizes, current, step);
    }
}

std::string MenuItems::VSyncText() const {
    const Engine::Render::VSync setting = Ui.Settings.vsync;
    const Engine::Render::VSync running = Ui.Renderer.VSync();
    std::string text = "VSync: " + NameAt(VSyncNames, static_cast<int>(setting));
    // The running mode is added in brackets when the renderer runs a different one from the
    // setting.
    if (running != setting) text += " (" + NameAt(VSyncNames, static_cast<int>(running)) + ")";
    return text;
}

std::string MenuItems::BackendText() const {
    const GpuBackend setting = Ui.Settings.gpu_backend;
    // Auto also names the backend actually in use.
    std::string name = setting == GpuBackend::Auto
                           ? "Auto (" + Engine::Render::GpuBackends::Name(Ui.Renderer.Gpu().Backend) + ")"
                           : Engine::Render::GpuBackends::Name(setting);
    std::string text = "GPU: " + name;
    // " (restart)" is added while the setting differs from the backend the renderer was asked for.
    if (setting != Ui.Renderer.RequestedBackend()) text += " (restart)";
    return text;
}

void MenuItems::BackendStep(int step) {
    const std::vector<GpuBackend> list = BackendSource ? BackendSource() : DefaultBackends();
    if (list.empty()) return;
    GpuBackend& setting = Ui.Settings.gpu_backend;
    const auto at = std::find(list.begin(), list.end(), setting);
    // A setting not in the list steps from −1, so +1 selects the first entry.
    const int position = at == list.end() ? -1 : static_cast<int>(at - list.begin());
    setting = list[static_cast<std::size_t>(Cycle(position, step, static_cast<int>(list.size())))];
}

std::vector<GpuBackend> MenuItems::DefaultBackends() {
    // Auto always comes first.
    std::vector<GpuBackend> list{GpuBackend::Auto};
    for (GpuBackend backend : Engine::Render::Renderer::Backends()) list.push_back(backend);
    return list;
}

bool MenuItems::HasTouchPage() const { return Ui.Window.Touch() != nullptr || Ui.TouchLayoutAsked; }

// --- The options list ---

void MenuItems::ShowOptions(Callback back) {
    ClearPage();
    using Page = void (MenuItems::*)(Callback);
    std::vector<std::pair<std::string, Page>> pages{
        {"Display", &MenuItems::ShowDisplay},   {"Graphics", &MenuItems::ShowGraphics},
        {"3D Stereo", &MenuItems::ShowStereo},  {"Audio", &MenuItems::ShowAudio},
        {"Keyboard & mouse", &MenuItems::ShowControls}, {"Gamepad", &MenuItems::ShowGamepad},
        {"Game", &MenuItems::ShowGame},         {"Mods", &MenuItems::ShowMods},
    };
    // Touch goes at position 6, after Gamepad and before Game.
    if (HasTouchPage()) pages.insert(pages.begin() + 6, {"Touch", &MenuItems::ShowTouch});
    for (const auto& [label, page] : pages) {
        // The row's index is captured so coming back from the subpage reselects the same row.
        const int index = static_cast<int>(Rows.size());
        Entry row;
        row.Text = label;
        row.Action = [this, back, index, page = page] {
            (this->*page)([this, back, index] {
                ShowOptions(back);
                Select(index);
            });
        };
        Add(std::move(row));
    }
    // The song starts only when no voice is playing. Because ClearPage keeps the voice, returning
    // from a subpage does not start a second one. Without a song the voice stays 0.
    if (SongVoice == 0)
        SongVoice = SongSound ? Ui.Audio.Play(SongSound, 1, 1, 0, Engine::AudioDevice::MusicBus) : 0;
    EndPage(std::move(back));
}

// --- Display ---

void MenuItems::ShowDisplay(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    // Rows are added in DisplayItem order after ClearPage, so each row's index equals its enum
    // value.
    for (int i = 0; i <= static_cast<int>(DisplayItem::Gamma); ++i) {
        switch (static_cast<DisplayItem>(i)) {
        case DisplayItem::Mode:
            AddOption([&s] { return "Display mode: " + NameAt(DisplayModeNames, static_cast<int>(s.fullscreen)); },
                      [&s](int d) { s.fullscreen = StepEnum(s.fullscreen, d, 3); });
            break;
        case DisplayItem::Resolution:
            AddOption([this] { return ResolutionText(); }, [this](int d) { ResolutionStep(d); });
            break;
        case DisplayItem::Scale:
            AddOption(
                [&s] {
                    // A render scale of 0 is shown as "Auto".
                    return s.render_scale == 0 ? std::string("Render scale: Auto")
                                               : "Render scale: " + std::to_string(s.render_scale) + "%";
                },
                [&s](int d) { s.render_scale = StepThrough(Engine::Render::Renderer::RenderScales, s.render_scale, d); });
            break;
        case DisplayItem::VSync:
            AddOption([this] { return VSyncText(); }, [&s](int d) { s.vsync = StepEnum(s.vsync, d, VSyncCount); });
            break;
        case DisplayItem::FrameLimit:
            AddOption(
                [&s] {
                    return "Frame limit: " + (s.frame_limit == 0 ? std::string("Off") : std::to_string(s.frame_limit));
                },
                [&s](int d) { s.frame_limit = StepThrough(FrameLimits, s.frame_limit, d); });
            break;
        case DisplayItem::Backend:
            AddOption([this] { return BackendText(); }, [this](int d) { BackendStep(d); });
            break;
        case DisplayItem::Gamma:
            AddOption([&s] { return "Gamma: " + Engine::FormatFixed(s.gamma, 1); },
                      [&s](int d) { s.gamma = GammaStep(s.gamma, d); });
            break;
        }
    }
    EndPage(std::move(back));
}

// --- Graphics, 3D Stereo, Audio ---

void MenuItems::ShowGraphics(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    AddOption([&s] { return "Graphics: " + std::string(Flow::ToString(s.graphics)); },
              [&s](int d) { s.graphics = StepEnum(s.graphics, d, GraphicsCount); });
    AddOption([&s] { return "Anti-aliasing: " + NameAt(AntiAliasingNames, static_cast<int>(s.antialiasing)); },
              [&s](int d) { s.antialiasing = StepEnum(s.antialiasing, d, 3); });
    // The step ignores its direction, so Left and Right both toggle.
    AddOption([&s] { return "Gore: " + OptionOnOff(s.gore); }, [&s](int) { s.gore = !s.gore; });
    EndPage(std::move(back));
}

void MenuItems::ShowStereo(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    constexpr int modes = static_cast<int>(Engine::Render::StereoModes::Names.size());
    AddOption([&s] { return "Mode: " + NameAt(Engine::Render::StereoModes::Names, static_cast<int>(s.stereo)); },
              [&s](int d) { s.stereo = StepEnum(s.stereo, d, modes); });
    AddOption([&s] { return "Separation: " + Engine::FormatFixed(s.stereo_separation, 2); },
              [&s](int d) {
                  // Moves by 0.05 per step and is kept within 0 to 2.
                  s.stereo_separation =
                      std::clamp(s.stereo_separation + SeparationStep * static_cast<float>(d), 0.0f, 2.0f);
              });
    AddOption([&s] { return "Convergence: " + ConvergenceText(s.stereo_convergence); },
              [&s](int d) { s.stereo_convergence = ConvergenceStep(s.stereo_convergence, d); });
    AddOption([&s] { return "Head tracking: " + OptionOnOff(s.head_tracking == Engine::HeadTracking::On); },
              [&s](int) {
                  s.head_tracking =
                      s.head_tracking == Engine::HeadTracking::On ? Engine::HeadTracking::Off : Engine::HeadTracking::On;
              });
    EndPage(std::move(back));
}

void MenuItems::ShowAudio(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    // Each row holds a pointer to its own volume in the settings.
    const std::pair<const char*, std::int32_t*> volumes[] = {
        {"Master volume: ", &s.master_volume}, {"Music volume: ", &s.music_volume}, {"Effects volume: ", &s.effects_volume}};
    for (const auto& [label, value] : volumes)
        AddOption([label = label, value = value] { return label + std::to_string(*value); },
                  [value = value](int d) { *value = VolumeStepOf(*value, d); });
    AddOption([&s] { return "Music filter: " + OptionOnOff(s.music_filter); }, [&s](int) { s.music_filter = !s.music_filter; });
    EndPage(std::move(back));
}

// --- Game ---

void MenuItems::ShowGame(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    Tools::DevSession& dev = Ui.Dev;
    AddOption([&s] { return "Difficulty: " + NameAt(DifficultyNames, static_cast<int>(s.difficulty)); },
              [&s](int d) { s.difficulty = StepEnum(s.difficulty, d, 3); });
    AddOption([&dev] { return "FPS overlay: " + OptionOnOff(dev.Overlay == Tools::Switch::On); },
              [&dev](int) { dev.ToggleOverlay(); });
    Entry console;
    console.Text = "Console";
    // A plain row, not an option: choosing it only raises the flag and does not apply or save the
    // settings.
    console.Action = [&dev] { dev.ConsoleAsked = true; };
    Add(std::move(console));
    EndPage(std::move(back));
}

// --- Touch ---

void MenuItems::ShowTouch(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    // The touch controls row appears only with a touch state; the page can also be opened when the
    // touch layout was asked for without one.
    if (Ui.Window.Touch() != nullptr)
        AddOption([&s] { return "Touch controls: " + NameAt(TouchButtonsNames, static_cast<int>(s.touch_controls)); },
                  [&s](int d) { s.touch_controls = StepEnum(s.touch_controls, d, 3); });
    AddOption([&s] { return "Touch opacity: " + std::to_string(s.touch_opacity) + "%"; },
              [&s](int d) { s.touch_opacity = OpacityStep(s.touch_opacity, d); });
    // The index of the edit row, 0 or 1 depending on the row above, so its back can reselect it.
    const int index = static_cast<int>(Rows.size());
    Entry edit;
    edit.Text = "Edit touch layout";
    edit.Action = [this, back, index] {
        ShowTouchLayout([this, back, index] {
            ShowTouch(back);
            Select(index);
        });
    };
    Add(std::move(edit));
    EndPage(std::move(back));
}

void MenuItems::ShowTouchLayout(Callback back) {
    ClearPage();
    // The page gets no rows and no EndPage, so nothing is printed; the layout page receives back
    // itself.
    BackAction = back;
    // The touch view is created once and kept, since ClearPage does not reset it.
    if (!TouchView) TouchView = std::make_shared<Hud::TouchView>(Ui.Renderer, *Fonts.Small);
    TouchPage = std::make_shared<TouchLayoutPage>(Ui, *TouchView, std::move(back));
}

// --- Mods and HD textures ---

void MenuItems::ShowMods(Callback back) {
    ClearPage();
    Ui.ScanMods();
    AddTitle("Mods: enhanced look");
    Flow::Settings& s = Ui.Settings;
    for (const Mods::ModInfo& mod : Ui.Mods.Mods) {
        const std::string name(Engine::CutCodePoints(mod.Name, ModNameChars));
        const std::string folder = mod.Folder;
        AddOption(
            [&s, name, folder] {
                const Mods::ModState* state = s.mod.find(folder);
                // A mod with no stored state counts as On.
                return name + ": " + OptionOnOff(!state || *state == Mods::ModState::On);
            },
            [&s, folder](int) {
                Mods::ModState& state = s.mod[folder];
                // operator[] adds a missing entry; any state other than Off becomes Off.
                state = state == Mods::ModState::Off ? Mods::ModState::On : Mods::ModState::Off;
            });
    }
    if (Ui.Mods.Mods.empty()) AddDisabled("No mods in mods/");
    const std::vector<HdTextures::HdItem> hd = HdTextures::HdMenu::Items(HdHost);
    // The Make row is offered only when HdMenu lists Make for this host.
    if (std::find(hd.begin(), hd.end(), HdTextures::HdItem::Make) != hd.end()) {
        Entry make;
        make.Text = "Make HD textures";
        make.Action = [this, back] { ShowHdTextures([this, back] { ShowMods(back); }); };
        Add(std::move(make));
    }
    if (Ui.Import) {
        Entry import;
        import.Text = "Import from folder";
        import.Action = [this, back] {
            // A copy runs, so the call is not affected if it replaces Ui.Import. ShowMods then
            // rescans, so imported mods appear.
            const std::function<void()> run = Ui.Import;
            run();
            ShowMods(back);
        };
        Add(std::move(import));
    }
    EndPage(std::move(back));
}

void MenuItems::ShowHdTextures(Callback back) {
    ClearPage();
    BackAction = back;
    AddTitle("HD textures");
    AddTitle("Real-ESRGAN, on the GPU");
    // JobRow is the empty title that ShowJob fills with progress. Titles cannot be selected, so
    // Cancel becomes the selection.
    JobRow = static_cast<int>(Rows.size());
    AddTitle("");
    CancelRow = static_cast<int>(Rows.size());
    Entry cancel;
    cancel.Text = "Cancel";
    // Cancel runs back, whose page rebuild passes through ClearPage and so cancels the job.
    cancel.Action = std::move(back);
    Add(std::move(cancel));
    HdTextures::HdOptions options = HdTextures::HdOptions::Default();
    options.Source = HdTextures::UpscalerSource::Of(Ui.Settings.upscaler_url, Ui.Settings.upscaler_sha256);
    // The job starts at once, as soon as the page opens.
    Job = HdTextures::HdJob::Start(Ui.Data, Ui.UserFolder, options, HdRun);
    ShowJob();
}

bool MenuItems::ShowJob() {
    if (!Job) return false;
    const bool finished = Job->Progress().Finished();
    const int rows = static_cast<int>(Rows.size());
    // Both indexes are bounds-checked, since a later page may have replaced the rows.
    if (JobRow >= 0 && JobRow < rows) Rows[static_cast<std::size_t>(JobRow)].Text = Job->Progress().Describe();
    // Once the job has finished, the same row reads "Back" and keeps the same action.
    if (CancelRow >= 0 && CancelRow < rows) Rows[static_cast<std::size_t>(CancelRow)].Text = finished ? "Back" : "Cancel";
    return finished;
}

} // namespace Qel::Game::Menu
