#pragma once
// The one list widget of the front end: a vertical list of text rows on the 600 x 360 menu
// picture, one of them selected, driven by the menu keys, the mouse and (with touch controls)
// dragging. Every menu page is a page of it: a page clears the rows, adds its own and a "Back"
// row, and the widget lays them out, moves the selection and eases its zoom, repeats held
// steps, scrolls, draws, plays the menu sounds and prints the "Menu: " log line.
//
// A row's action, a row's step and the back action may clear and rebuild the very page they
// belong to: the widget always calls a copy of the callback, and keeps the touch-layout page
// alive until a call that releases it returns.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/InputKeys.h"
#include "engine/render/GpuBackend.h"
#include "engine/render/RenderTypes.h"
#include "game/tools/hd/HdJob.h"

namespace Qel::Engine {
struct Sound;
class Input;
} // namespace Qel::Engine
namespace Qel::Formats {
class Sni;
}
namespace Qel::Game::Hud {
class FontView;
class TouchView;
} // namespace Qel::Game::Hud

namespace Qel::Game::Menu {

class Ui;
class Fonts;
class TouchLayoutPage;

class MenuItems {
public:
    using Callback = std::function<void()>;
    using StepAction = std::function<void(int)>;
    // The text of a setting row after a change; none keeps the text it has.
    using TextSource = std::function<std::optional<std::string>()>;

    static constexpr float SelectedScale = 1.0f;
    static constexpr float RowScale = 0.65f;
    // Scale change per second while a row eases toward its target.
    static constexpr float ScaleSpeed = 2.1f;
    // The first held-key repeat, and the ones after it, in seconds.
    static constexpr float RepeatDelay = 0.4f;
    static constexpr float RepeatInterval = 0.06f;
    // The picture's height less the 5-unit margins above and below.
    static constexpr float ListHeight = 350;
    static constexpr float FullRow = 36;
    // The picture's width, and the widest a scrolling list's text may be (room for the bar).
    static constexpr float PictureWidth = 600;
    static constexpr float ScrollingWidth = 584;
    static constexpr float BarX = 592;
    static constexpr float BarWidth = 4;

    // The scroll bar's colours.
    static constexpr Engine::Vector4 TrackColour{1, 1, 1, 0.15f};
    static constexpr Engine::Vector4 ThumbColour{1, 1, 1, 0.6f};

    // One row.
    struct Entry {
        std::string Text;
        // Run when the row is accepted (Accept, left click, tap).
        Callback Action;
        // Run with +1 or -1 by Right and Left, their repeats and a right click.
        StepAction Step;
        TextSource TextOf;
        // Never selected, always drawn at full size.
        bool IsTitle = false;
        // The row's zoom, eased toward 1 (selected row and titles) or 0.65.
        float Scale = RowScale;
        // Never selected, drawn at half opacity.
        bool Disabled = false;
        // The row's place in picture units; zero size while scrolled out of view.
        Engine::Render::CanvasRect Rect;

        bool Selectable() const { return !IsTitle && !Disabled; }
    };

    // Keeps the context and fonts (both must outlive the widget), loads the push sound (a
    // missing SND_PUSH throws the archive's KeyNotFoundError), sets the menu cursor and loads
    // the options song and button sound of "MISC/QELSOUND.SNI" when that file is there.
    MenuItems(Menu::Ui& ui, Menu::Fonts& fonts, float clickVolume);
    ~MenuItems();
    MenuItems(const MenuItems&) = delete;
    MenuItems& operator=(const MenuItems&) = delete;

    // --- Rows ---
    // Appends the row; the first selectable row added to a page without a selection becomes
    // selected.
    void Add(Entry entry);
    void AddTitle(std::string text);
    void AddDisabled(std::string text);
    // A setting row: its text from the source, Left and Right step it, Accept steps it by +1.
    // A step applies and saves the settings, refreshes every row's text and plays the button
    // sound.
    void AddOption(TextSource text, StepAction step);
    // The page's back action and its "Back" row; prints the page.
    void EndPage(Callback back);

    // --- Page control ---
    // The first selectable row at the index or after it; the selection stays without one.
    void Select(int index);
    // Stops the options song, then ClearPage.
    void Clear();
    // Removes every row and resets the page's state.
    void ClearPage();

    // --- Per frame ---
    // Lays out, handles the input (when enabled) and eases every row's zoom.
    void Update(float dt);
    // Draws the rows (and the scroll bar) after the owner drew its background.
    void Draw();

    // --- Log ---
    // The rows' texts joined with " | ".
    std::string Describe() const;
    // Writes "Menu: " and Describe to the standard output.
    void Print() const;

    // The sound of the first entry of exactly that name, or none when there is none (or it
    // holds no sound).
    static std::shared_ptr<const Engine::Sound> SniSound(const Formats::Sni& archive, const std::string& name,
                                                         bool looping);

    // --- Layout ---
    // How much rows grow so that a 36-unit row stands at least 10 mm tall: 1 without touch
    // controls or a known density, else 10 mm over the row's height, within 1 .. 1.4.
    float Enlargement() const;
    static float Enlargement(bool touch, float windowHeight, float viewScale, float unitsPerMm);
    // Row heights for n rows (t empty rows above, enlargement e).
    static float RowFor(int n);
    static float RowFor(int n, int t, float e);
    // The row height of a scrolling list; 0 when the list need not scroll.
    static float ScrollRow(int n, int t, float e);
    // Rows shown at once at row height h under t empty rows.
    static int ShownRows(float h, int t);
    int ClampScroll(int scroll) const;
    void Layout();
    void Reveal();
    // Moves the selection by d rows over titles and disabled rows, without wrapping.
    void Move(int d);
    // Selects the selectable row under the point (other than the selected one).
    void Hover(Engine::Vector2 point);
    // The pointer on a scrolling list; true when it activated a row.
    bool Drag();
    void HandleInput(float dt);
    void DrawScrollBar();

    // --- Options pages: the options list, Display, Graphics, 3D Stereo, Audio, Game, Touch,
    // touch layout, Mods and HD textures (MenuItemsOptions.cpp) ---
    // The Display page's rows, in order.
    enum class DisplayItem { Mode = 0, Resolution = 1, Scale = 2, VSync = 3, FrameLimit = 4, Backend = 5, Gamma = 6 };

    static constexpr std::array<float, 9> Sensitivities{0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 2, 2.5f, 3};
    static constexpr std::array<std::string_view, 3> DifficultyNames{"Easy", "Normal", "Hard"};
    static constexpr std::array<std::string_view, 3> AntiAliasingNames{"Off", "2x", "4x"};
    static constexpr std::array<int, 4> Opacities{25, 50, 75, 100};
    static constexpr std::array<std::string_view, 3> DisplayModeNames{"Windowed", "Fullscreen", "Exclusive"};
    static constexpr std::array<float, 16> Gammas{0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f,
                                                  1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
    static constexpr int GraphicsCount = 2;
    static constexpr int VSyncCount = 3;

    // The options list; back leaves it.
    void ShowOptions(Callback back);
    void ShowDisplay(Callback back);
    void ShowGraphics(Callback back);
    void ShowStereo(Callback back);
    void ShowAudio(Callback back);
    void ShowGame(Callback back);
    void ShowTouch(Callback back);
    // The touch-layout editor inside the widget; it has no rows and prints no "Menu: " line.
    void ShowTouchLayout(Callback back);
    // Rescans the mods folder, then one switch row per mod.
    void ShowMods(Callback back);
    // Starts the HD texture job at once and shows its progress.
    void ShowHdTextures(Callback back);
    // The Touch page is offered: the window has a touch state, or the options were asked to
    // open on the touch layout.
    bool HasTouchPage() const;
    // Every frame: the HD page's progress and cancel rows from the job; the job's finished
    // state, false without a job.
    bool ShowJob();

    // Steps and texts of the setting rows. A value outside its list takes the list's fallback
    // position before the step.
    static float ConvergenceStep(float value, int step);
    static std::string ConvergenceText(float value);
    static float GammaStep(float value, int step);
    static float SensitivityStep(float value, int step);
    static int OpacityStep(int value, int step);
    std::string ResolutionText() const;
    void ResolutionStep(int step);
    std::string VSyncText() const;
    std::string BackendText() const;
    void BackendStep(int step);
    // What the GPU row offers: Auto, then the renderer's backends of this system.
    static std::vector<Engine::Render::GpuBackend> DefaultBackends();
    // The GPU row's list; DefaultBackends when unset (tests give their own).
    std::function<std::vector<Engine::Render::GpuBackend>()> BackendSource;

    // --- Control binding pages: Keyboard & mouse and Gamepad (MenuItemsControls.cpp) ---
    // The look settings, one binding row per action and the row that restores the defaults;
    // choosing a binding row starts a capture.
    void ShowControls(Callback back);
    void ShowGamepad(Callback back);
    // Every frame while capturing, in place of the row input: the first frame only arms the
    // capture; then the key or mouse button pressed (a pad button on the gamepad page) is
    // stored as the action's binding, applied and saved, and the capture ends.
    void WaitForControl(Engine::Input& input);
    // The gamepad half: a pad button binds (unless the input refuses it), a key ends the
    // capture without binding.
    void WaitForButton(Engine::Input& input, Engine::Key action);
    // The label, ": " and the action's first key or mouse button ("-" when unbound).
    std::string BindingText(Engine::Key action, std::string_view label) const;
    // The label, ": " and the action's first pad button ("-" when unbound).
    std::string PadBindingText(Engine::Key action, std::string_view label) const;

    // The font of this frame's layout: the big one for rows of 24 units or more.
    Hud::FontView& Font() const;

    Menu::Ui& Ui;
    Menu::Fonts& Fonts;
    std::vector<Entry> Rows;
    int Selected = -1;
    float ClickVolume = 1;
    std::shared_ptr<const Engine::Sound> PushSound;
    std::shared_ptr<const Engine::Sound> SongSound;   // looping; none without the sound archive
    std::shared_ptr<const Engine::Sound> ButtonSound; // none without the sound archive
    Callback BackAction;
    // While false the widget neither handles input nor draws.
    bool InputEnabled = true;
    // Rows are centred in the 600-unit width; else they start at x 0.
    bool Centred = true;
    // Empty row heights above the first row.
    int TopRows = 0;

    // This frame's layout.
    float BaseRow = 0;
    float RowHeight = 0;
    float TextScale = 1;
    int Shown = 0; // rows shown at once while the list scrolls, 0 when it does not

    // Scrolling.
    int Scroll = 0;
    bool RevealSelected = true;
    bool Dragging = false;
    Engine::Vector2 DragStart;
    int DragScroll = 0;
    bool DragMoved = false;

    float RepeatTimer = 0;

    // --- Owned by the options and binding pages; reset with the page ---
    int SongVoice = 0; // the options song's voice, 0 for none
    std::shared_ptr<HdTextures::HdJob> Job;
    // The run the HD textures page starts; tests put a generator of their own here.
    HdTextures::HdJob::Generator HdRun = HdTextures::HdJob::RealRun;
    int JobRow = -1;
    int CancelRow = -1;
    std::shared_ptr<TouchLayoutPage> TouchPage;
    std::shared_ptr<Hud::TouchView> TouchView;
    bool Capturing = false;
    Engine::Key CaptureAction = Engine::Key::Forward;
    bool CapturePad = false;
    int CaptureRow = -1;
    bool CaptureArmed = false;

private:
    // Plays the push sound at the click volume.
    void Push();
    // Runs a setting step: the row's callback, then the settings, the texts and the sound.
    void SettingStep(const StepAction& step, int d);
    // Runs a copy of a callback, keeping the touch-layout page alive while it runs.
    void Run(Callback action);
    void Run(StepAction step, int d);
    // The ASCII bytes of a text (one "?" per other code point), reused between calls.
    const std::string& Bytes(const std::string& text);

    std::string bytes_;
};

} // namespace Qel::Game::Menu
