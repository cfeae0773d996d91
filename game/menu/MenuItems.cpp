/*
 * Implements the list widget that every menu page fills. The constructor loads the push sound and
 * the cursor, plus the song and button sound when the sound archive exists. A page then calls
 * ClearPage (or Clear), adds rows with Add, AddTitle, AddDisabled and AddOption, and finishes with
 * EndPage. Each frame, Update refreshes the HD job rows, runs Layout to fix the row height, font,
 * scroll window and each row's Rect, handles input against those Rects and eases the zoom; Draw
 * lays out again and draws. Callbacks go through Run, so a page may rebuild itself from inside
 * one.
 */
#include "game/menu/MenuItems.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Sni.h"
#include "game/menu/Fonts.h"
#include "game/menu/MenuCursor.h"
#include "game/menu/TouchLayoutPage.h"
#include "game/menu/Ui.h"
#include "game/play/hud/FontView.h"
#include "game/tools/hd/HdJob.h"

namespace Qel::Game::Menu {

using Engine::MenuKey;
using Engine::Pointer;
using Engine::Vector2;
using Engine::Render::CanvasRect;

namespace {

// The sound archive, resolved case-insensitively under the data root; the options song and the
// button sound come from it, the push sound does not.
constexpr const char* SoundsFile = "MISC/QELSOUND.SNI";
constexpr const char* PushEntry = "SND_PUSH";
constexpr const char* SongEntry = "OPTSONG";
constexpr const char* ButtonEntry = "OPTBUTT";
// Rows of 24 units or more use the big font.
constexpr float BigFontRow = 24;
// The baseline's place in a row, as a share of its height.
constexpr float BaselineShare = 0.7222222f;
// Picture units above the first row, including its empty TopRows.
constexpr float TopMargin = 5;
// Rows shown on a scrolling page under its empty rows.
constexpr int ScrollingSlots = 8;
// A row on a touch screen is at least this tall.
constexpr float TouchRowMm = 10;
// The upper bound of Enlargement on a touch screen.
constexpr float MaxEnlargement = 1.4f;
// The menu picture's height in units, against which the window height is measured.
constexpr float PictureHeight = 360;

// Left and top edges inside, right and bottom edges outside.
bool Contains(const CanvasRect& r, Vector2 p) {
    return p.X >= r.X && p.X < r.X + r.Width && p.Y >= r.Y && p.Y < r.Y + r.Height;
}

} // namespace

MenuItems::MenuItems(Menu::Ui& ui, Menu::Fonts& fonts, float clickVolume)
    : Ui(ui), Fonts(fonts), ClickVolume(clickVolume) {
    // Loaded before anything else, so a missing SND_PUSH entry throws before the cursor or the
    // archive are touched.
    PushSound = Menu::Ui::SoundOf(ui.Texts.Index.GetBytes(PushEntry), false);
    MenuCursor::Apply(ui);

    const std::filesystem::path file = Formats::CaseInsensitivePath::Resolve(ui.Data.Root, SoundsFile);
    std::error_code ec;
    // A missing file, or one that is not a regular file, leaves SongSound and ButtonSound null;
    // the error code is deliberately discarded.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    try {
        const Formats::Sni sounds(Engine::ReadAllBytes(file), Formats::Sni::GameTablePosition);
        SongSound = SniSound(sounds, SongEntry, true);
        ButtonSound = SniSound(sounds, ButtonEntry, false);
    } catch (const std::exception& e) { // IoError, or a table that runs past the file
        // Both are reset together, so if the song loaded and the button then threw, the widget
        // keeps neither rather than half a set.
        SongSound = ButtonSound = nullptr;
        std::cerr << "Sounds " << SoundsFile << " are damaged: " << e.what() << '\n';
    }
}

MenuItems::~MenuItems() {
    // A running HD job goes on to its next check alone, then ends.
    if (Job) Job->Cancel();
}

std::shared_ptr<const Engine::Sound> MenuItems::SniSound(const Formats::Sni& archive, const std::string& name,
                                                        bool looping) {
    // Linear search with an exact, case-sensitive name match; a later entry with the same name is
    // never reached.
    for (const auto& [entryName, entry] : archive.Entries)
        if (entryName == name) return Menu::Ui::SoundOf(archive.GetBytes(entry), looping);
    return nullptr;
}

// --- Rows ---

void MenuItems::Add(Entry entry) {
    // Read before the move, because the entry is moved from on the next line.
    const bool selectable = entry.Selectable();
    Rows.push_back(std::move(entry));
    // Only the first selectable row of a page becomes selected. For example, a title at index 0
    // and an option at 1 give Selected 1, and later rows leave it unchanged.
    if (Selected == -1 && selectable) Selected = static_cast<int>(Rows.size()) - 1;
}

void MenuItems::AddTitle(std::string text) {
    Entry row;
    row.Text = std::move(text);
    row.IsTitle = true;
    // A title starts at full size instead of easing up from 0.65, since Update targets
    // SelectedScale for titles anyway.
    row.Scale = SelectedScale;
    Add(std::move(row));
}

void MenuItems::AddDisabled(std::string text) {
    Entry row;
    row.Text = std::move(text);
    row.Disabled = true;
    Add(std::move(row));
}

void MenuItems::AddOption(TextSource text, StepAction step) {
    Entry row;
    // The text is read once here; a source that returns none leaves the row with an empty text.
    if (text) row.Text = text().value_or(std::string());
    row.TextOf = std::move(text);
    // Step and Action both go through SettingStep, so Accept behaves like Right: a +1 step.
    row.Step = [this, step](int d) { SettingStep(step, d); };
    row.Action = [this, step] { SettingStep(step, 1); };
    Add(std::move(row));
}

void MenuItems::SettingStep(const StepAction& step, int d) {
    if (step) Run(step, d);
    // Settings are applied after the step and before the texts are refreshed, so texts that read
    // running state (such as the VSync row) show the result of applying.
    Ui.ApplySettings();
    // Every row with a source is refreshed, not only the stepped one, because one setting can
    // change what another row shows.
    for (Entry& row : Rows)
        if (row.TextOf)
            if (std::optional<std::string> text = row.TextOf()) row.Text = std::move(*text);
    if (ButtonSound) Ui.Audio.Play(ButtonSound, 1, 1, 0, 0);
}

void MenuItems::EndPage(Callback back) {
    // BackAction takes a copy before the callback is moved into the row; the other order would
    // leave BackAction empty.
    BackAction = back;
    Entry row;
    row.Text = "Back";
    row.Action = std::move(back);
    Add(std::move(row));
    Print();
}

// --- Page control ---

void MenuItems::Select(int index) {
    // A negative index starts at 0. When no selectable row exists at or after the index, neither
    // Selected nor RevealSelected changes.
    for (int i = std::max(0, index); i < static_cast<int>(Rows.size()); ++i) {
        if (!Rows[static_cast<std::size_t>(i)].Selectable()) continue;
        Selected = i;
        RevealSelected = true;
        return;
    }
}

void MenuItems::Clear() {
    // Only Clear stops the song. ClearPage keeps it running, so moving between options pages does
    // not restart it.
    if (SongVoice != 0) Ui.Audio.Stop(SongVoice);
    SongVoice = 0;
    ClearPage();
}

void MenuItems::ClearPage() {
    // The HD textures page's job ends with its page.
    if (Job) Job->Cancel();
    Job.reset();
    JobRow = CancelRow = -1;
    TouchPage.reset();
    BackAction = nullptr;
    Centred = true;
    TopRows = 0;
    Rows.clear();
    Selected = -1;
    Capturing = false;
    CapturePad = false;
    CaptureRow = -1;
    CaptureArmed = false;
    RepeatTimer = 0;
    Scroll = 0;
    // Set so the next Layout scrolls the list to whichever row becomes selected.
    RevealSelected = true;
    Dragging = false;
    DragStart = {};
    DragScroll = 0;
    DragMoved = false;
}

// --- Per frame ---

void MenuItems::Update(float dt) {
    // ShowJob runs first so Layout measures the current progress text. Layout runs before the
    // input so the Rects and Shown that the input tests belong to this frame.
    ShowJob();
    Layout();
    if (InputEnabled) HandleInput(dt);
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        Entry& row = Rows[i];
        // For example, at ScaleSpeed 2.1 a row going from 0.65 to 1 needs 0.35 / 2.1 ≈ 0.17 s. The
        // min and max stop it from overshooting the target.
        const float target = static_cast<int>(i) == Selected || row.IsTitle ? SelectedScale : RowScale;
        if (target > row.Scale)
            row.Scale = std::min(row.Scale + ScaleSpeed * dt, target);
        else
            row.Scale = std::max(row.Scale - ScaleSpeed * dt, target);
    }
}

void MenuItems::HandleInput(float dt) {
    // A binding capture and the touch-layout page take the whole frame.
    if (Capturing) {
        WaitForControl(Ui.Input);
        return;
    }
    if (TouchPage) {
        // Holding this copy keeps the page alive even if its own Update clears the page and resets
        // TouchPage.
        const std::shared_ptr<TouchLayoutPage> page = TouchPage;
        page->Update();
        return;
    }
    const Engine::Input& input = Ui.Input;
    const auto& pressed = input.MenuPressed;
    // Back only works on a page that set a BackAction, and it takes priority over every other key
    // in the same frame.
    if (BackAction && pressed.contains(MenuKey::Back)) {
        Push();
        Run(BackAction);
        return;
    }
    if (pressed.contains(MenuKey::Up)) Move(-1);
    if (pressed.contains(MenuKey::Down)) Move(1);
    // On a scrolling list the pointer is handled only by Drag, and a tap that ran a row ends the
    // frame. Hover and click-inside are used only when the list does not scroll.
    if (Shown > 0 && Drag()) return;

    const Vector2 pointer = Ui.View.Pointer(input);
    const bool clicked = !input.Clicks.empty();
    if (Shown == 0 && (input.PointerMoved || clicked)) Hover(pointer);

    if (Selected < 0 || Selected >= static_cast<int>(Rows.size())) return;
    // A reference into Rows; Run takes its callback by value, so the callback can still finish
    // even if the action clears and rebuilds Rows.
    const Entry& row = Rows[static_cast<std::size_t>(Selected)];
    const bool inside = Shown == 0 && Contains(row.Rect, pointer);

    if (pressed.contains(MenuKey::Accept) || (inside && input.Clicks.contains(Pointer::Left))) {
        Push();
        if (row.Action) Run(row.Action);
        return;
    }
    if (!row.Step) return;
    if (pressed.contains(MenuKey::Right)) {
        // The first repeat of a held key comes RepeatDelay (0.4 s) after the press.
        RepeatTimer = RepeatDelay;
        Run(row.Step, 1);
        return;
    }
    if (pressed.contains(MenuKey::Left) || (inside && input.Clicks.contains(Pointer::Right))) {
        RepeatTimer = RepeatDelay;
        Run(row.Step, -1);
        return;
    }

    const auto held = [&](MenuKey key) { return input.MenuHeld().contains(key) || input.PadMenuHeld().contains(key); };
    // For example, holding Right on a keyboard or pad steps once on the press, again 0.4 s later,
    // then every 0.06 s. Right wins when both directions are held.
    const int direction = held(MenuKey::Right) ? 1 : held(MenuKey::Left) ? -1 : 0;
    if (direction == 0) {
        // Releasing both directions resets the timer, so the next press starts a fresh delay.
        RepeatTimer = 0;
        return;
    }
    RepeatTimer -= dt;
    if (RepeatTimer <= 0) {
        RepeatTimer = RepeatInterval;
        Run(row.Step, direction);
    }
}

void MenuItems::Move(int d) {
    int i = Selected + d;
    const int n = static_cast<int>(Rows.size());
    while (i >= 0 && i < n && !Rows[static_cast<std::size_t>(i)].Selectable()) i += d;
    if (i < 0 || i >= n) return;
    Selected = i;
    RevealSelected = true;
    Push();
}

void MenuItems::Hover(Vector2 point) {
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const Entry& row = Rows[i];
        // The already selected row is skipped, so resting the pointer on it does not replay the
        // push sound.
        if (static_cast<int>(i) == Selected || !row.Selectable() || !Contains(row.Rect, point)) continue;
        Selected = static_cast<int>(i);
        Push();
        return;
    }
}

bool MenuItems::Drag() {
    const Engine::Input& input = Ui.Input;
    const Vector2 p = Ui.View.Pointer(input);
    // A press only starts a drag and records where it began. The same press can still select a row
    // on release if the pointer did not travel.
    if (input.Clicks.contains(Pointer::Left)) {
        Dragging = true;
        DragStart = p;
        DragScroll = Scroll;
        DragMoved = false;
        return false;
    }
    if (!Dragging) return false;
    if (input.PointersDown.contains(Pointer::Left)) {
        // For example, with RowHeight 30, dragging up by 47 units gives 47 / 30 ≈ 1.57, which
        // rounds to 2 rows, so Scroll becomes DragScroll + 2 after clamping.
        const float rows = Engine::RoundHalfEven((DragStart.Y - p.Y) / RowHeight);
        // Once the pointer has travelled more than half a row from the start, the gesture counts
        // as a drag and its release activates nothing.
        if (Vector2::Distance(DragStart, p) > RowHeight * 0.5f) DragMoved = true;
        Scroll = ClampScroll(Engine::SaturatingInt(static_cast<float>(DragScroll) + rows));
        return false;
    }
    Dragging = false;
    if (DragMoved) return false;
    // A release without travel is a tap: the selectable row under it is selected and its action
    // runs.
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const Entry& row = Rows[i];
        if (!row.Selectable() || !Contains(row.Rect, p)) continue;
        Selected = static_cast<int>(i);
        Push();
        if (row.Action) Run(row.Action);
        return true;
    }
    return false;
}

int MenuItems::ClampScroll(int scroll) const {
    // Valid from 0 to the rows minus Shown. For example, 20 rows with 8 shown allow 0 to 12.
    return std::clamp(scroll, 0, std::max(0, static_cast<int>(Rows.size()) - Shown));
}

// --- Layout ---

float MenuItems::Enlargement() const {
    return Enlargement(Ui.Window.Touch() != nullptr, static_cast<float>(Ui.Window.Size().Height), Ui.View.Scale,
                       Ui.Window.UnitsPerMm());
}

float MenuItems::Enlargement(bool touch, float windowHeight, float viewScale, float unitsPerMm) {
    // The negated comparison also sends a NaN density to 1.
    if (!touch || !(unitsPerMm > 0)) return 1;
    // The height of a full 36-unit row in mm. For example, with windowHeight 720, viewScale 1 and
    // 10 units per mm: 720 / 360 × 36 / 10 = 7.2 mm, giving 10 / 7.2 ≈ 1.39.
    const float mm = windowHeight * viewScale / PictureHeight * FullRow / unitsPerMm;
    if (!(mm > 0)) return 1;
    return std::clamp(TouchRowMm / mm, 1.0f, MaxEnlargement);
}

// Fits n rows into 350 units, never taller than 36. For example, 12 rows give about 29.2 and 8
// rows give 36.
float MenuItems::RowFor(int n) { return std::min(FullRow, ListHeight / static_cast<float>(std::max(1, n))); }

float MenuItems::RowFor(int n, int t, float e) {
    // Grows the row toward e × 36 only while the n rows and t empty rows still fit, and never goes
    // below RowFor(n). For example, n 8, t 0, e 1.4 give max(36, min(50.4, 43.75)) = 43.75.
    return std::max(RowFor(n), std::min(e * FullRow, ListHeight / static_cast<float>(std::max(1, n + t))));
}

float MenuItems::ScrollRow(int n, int t, float e) {
    // Scrolling starts only when fitting every row would drop it below the big-font size. For
    // example, 15 rows give 350 / 15 ≈ 23.3 < 24; with t 0 and e 1.4 the scrolling row is max(36,
    // min(50.4, 43.75)) = 43.75.
    if (RowFor(n + t) >= BigFontRow) return 0;
    return std::max(FullRow, std::min(e * FullRow, ListHeight / static_cast<float>(t + ScrollingSlots)));
}

int MenuItems::ShownRows(float h, int t) {
    // For example, h 43.75 and t 0 give floor(8) = 8 rows shown at once.
    return std::max(1, Engine::SaturatingInt(std::floor(ListHeight / h)) - t);
}

Hud::FontView& MenuItems::Font() const { return BaseRow >= BigFontRow ? *Fonts.Big : *Fonts.Small; }

void MenuItems::Layout() {
    if (Rows.empty()) return;
    const int n = static_cast<int>(Rows.size());
    const float e = Enlargement();
    // Only a touch screen scrolls; without one, every row is squeezed into the list.
    const float s = Ui.Window.Touch() != nullptr ? ScrollRow(n, TopRows, e) : 0;
    const bool scrolling = s > 0;
    // A scrolling list keeps BaseRow at 36 and so always uses the big font.
    BaseRow = scrolling ? FullRow : RowFor(n);
    RowHeight = scrolling ? s : RowFor(n, TopRows, e);
    Shown = scrolling ? ShownRows(RowHeight, TopRows) : 0;
    // Runs once Shown is known and before the Rects are placed, so the Rects use the adjusted
    // Scroll.
    Reveal();
    // For example, 8 rows with e 1.4 give BaseRow 36 and RowHeight 43.75, so text is drawn about
    // 1.215 times larger.
    TextScale = RowHeight / BaseRow;

    const Formats::Font& font = Font().Font;
    float width = 0;
    // Every row gets the width of the widest text, so all Rects share one x, and Draw centres each
    // text inside its Rect.
    for (const Entry& row : Rows) width = std::max(width, static_cast<float>(font.Width(Bytes(row.Text))));
    width *= TextScale;
    // Text is shrunk so the widest row ends at 584, leaving room for the bar at 592.
    if (scrolling && width > ScrollingWidth) {
        TextScale *= ScrollingWidth / width;
        width = ScrollingWidth;
    }
    const float x = Centred ? (PictureWidth - width) * 0.5f : 0;
    for (int i = 0; i < n; ++i) {
        Entry& row = Rows[static_cast<std::size_t>(i)];
        const int slot = scrolling ? i - Scroll : i;
        // Rows outside the scroll window get an empty Rect, so Draw skips them and Contains never
        // matches them.
        if (scrolling && (slot < 0 || slot >= Shown)) {
            row.Rect = {};
            continue;
        }
        // For example, slot 2 under one empty row with RowHeight 30 starts at y = 3 × 30 + 5 = 95.
        row.Rect = {x, static_cast<float>(slot + TopRows) * RowHeight + TopMargin, width, RowHeight};
    }
}

void MenuItems::Reveal() {
    if (Shown == 0) {
        Scroll = 0;
        return;
    }
    Scroll = ClampScroll(Scroll);
    // The reveal happens once per request, so a later drag can scroll the selection out of view.
    // For example, with Shown 8, Selected 10 and Scroll 0: clamp(0, 3, 10) = 3, the smallest
    // scroll that shows row 10.
    if (RevealSelected && Selected >= 0) {
        RevealSelected = false;
        Scroll = ClampScroll(std::clamp(Scroll, Selected - Shown + 1, Selected));
    }
}

// --- Drawing ---

void MenuItems::Draw() {
    // With input disabled the widget draws nothing either.
    if (!InputEnabled) return;
    if (TouchPage) {
        const std::shared_ptr<TouchLayoutPage> page = TouchPage;
        page->Draw();
        return;
    }
    if (Rows.empty()) return;
    // Laid out again because input handled after Update's layout may have moved Scroll or rebuilt
    // Rows.
    Layout();
    const Hud::FontView& font = Font();
    const float baseline = Engine::RoundHalfEven(RowHeight * BaselineShare);
    const ScreenView& view = Ui.View;
    for (const Entry& row : Rows) {
        if (!(row.Rect.Height > 0)) continue;
        const std::string& bytes = Bytes(row.Text);
        const float size = row.Scale * TextScale;
        const auto w = static_cast<float>(font.Font.Width(bytes));
        // Each text is centred in its Rect at its own zoom. For example, Rect width 300, text
        // width 200 and size 0.65 give an offset of (300 − 130) / 2 = 85.
        const float x = Engine::RoundHalfEven((row.Rect.Width - w * size) * 0.5f + row.Rect.X);
        const float y = baseline + row.Rect.Y;
        // Picture units become window units through the view's offset and scale.
        font.Draw(bytes, view.Offset.X + x * view.Scale, view.Offset.Y + y * view.Scale, view.Scale * size,
                  row.Disabled ? 0.5f : 1.0f);
    }
    DrawScrollBar();
}

void MenuItems::DrawScrollBar() {
    // There is a bar only while the list scrolls.
    if (Shown < 1 || Rows.empty()) return;
    const auto rows = static_cast<float>(Rows.size());
    const float top = static_cast<float>(TopRows) * RowHeight + TopMargin;
    const float h = RowHeight * static_cast<float>(Shown);
    Engine::Render::Material material;
    material.FrameCount = 1;
    material.Pass = Engine::Render::Pass::Overlay;
    Engine::Render::Renderer& renderer = Ui.Renderer;
    material.Colour = TrackColour;
    renderer.AddQuad(Ui.View.ToCanvas({BarX, top, BarWidth, h}), {0, 0}, {0, 0}, material);
    material.Colour = ThumbColour;
    // Track and thumb share one scale of h / rows per row. For example, 20 rows with 8 shown give
    // a thumb 8/20 of the track, moved down Scroll × h / 20.
    renderer.AddQuad(Ui.View.ToCanvas({BarX, static_cast<float>(Scroll) * (h / rows) + top, BarWidth,
                                       h / rows * static_cast<float>(Shown)}),
                     {0, 0}, {0, 0}, material);
}

// --- Log ---

std::string MenuItems::Describe() const {
    std::string out;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        if (i > 0) out += " | ";
        // For example, "Display | Audio | Back".
        out += Rows[i].Text;
    }
    return out;
}

void MenuItems::Print() const { std::cout << "Menu: " << Describe() << '\n'; }

// --- Helpers ---

void MenuItems::Push() {
    if (PushSound) Ui.Audio.Play(PushSound, ClickVolume, 1, 0, 0);
}

void MenuItems::Run(Callback action) {
    // The copy keeps the touch-layout page alive if the action clears the page. The action itself
    // is a by-value copy, so rebuilding Rows cannot destroy it mid-call.
    const std::shared_ptr<TouchLayoutPage> page = TouchPage;
    if (action) action();
}

void MenuItems::Run(StepAction step, int d) {
    const std::shared_ptr<TouchLayoutPage> page = TouchPage;
    if (step) step(d);
}

const std::string& MenuItems::Bytes(const std::string& text) {
    // Returns a reference to one reused buffer, so the result stays valid only until the next
    // Bytes call.
    bytes_ = Engine::ToAscii(text);
    return bytes_;
}

} // namespace Qel::Game::Menu
