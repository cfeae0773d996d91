/*
 * Runs the between-level screen as a queue of phases, each with a fade-in, a page that runs until
 * it reports done, and a fade-out. Frame lays out the view, latches the presses, calls Update,
 * draws and presents. Update moves the fades and asks UpdatePage, which hands off to the teletype
 * or to the score rows and heads. When the fade-out ends, EndPhase starts the next queued phase.
 * After the score it instead advances the level and opens the save prompt, which takes over Frame
 * until it is done. Short sounds share four voice slots; the looping gun and the teletype keep
 * voices of their own.
 */
#include "game/menu/StatsScreen.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Random.h"
#include "engine/platform/Input.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Texture.h"
#include "game/flow/GameState.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/SaveGames.h"
#include "game/flow/Settings.h"
#include "game/menu/ScreenView.h"
#include "game/menu/Typesetter.h"
#include "game/menu/Ui.h"
#include "game/play/hud/FontView.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Menu {

using Engine::RoundHalfEven;
using Engine::SaturatingInt;
using Scripts::GameStats;

namespace {

constexpr std::size_t PaletteBytes = 768;
constexpr std::size_t SystemColours = 64 * 3; // the menu font colours of the system palette
constexpr const char* CanonLoop = "CGUN";
constexpr float Whole = 1; // a page or fade that has finished

Formats::Bni ReadStats(const Ui& ui) {
    return Formats::Bni(
        Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(ui.Data.Root, StatsScreen::StatsFile)));
}

// resize pads with zero bytes or cuts, so the result is always 768 bytes and all black when
// SYS_PAL is absent.
std::vector<std::uint8_t> SystemPaletteOf(const Formats::Fti& texts) {
    std::vector<std::uint8_t> rgb;
    if (texts.Index.Entries.contains("SYS_PAL")) rgb = texts.Index.GetBytes("SYS_PAL");
    rgb.resize(PaletteBytes);
    return rgb;
}

// Truncates toward zero before converting: 2.9 gives 2 and -2.9 gives -2.
std::int32_t Whole32(float v) {
    return SaturatingInt(std::trunc(v));
}

std::int32_t Round32(float v) {
    return SaturatingInt(RoundHalfEven(v));
}

} // namespace

// ---- Score rows ----------------------------------------------------------------------------

std::int32_t StatsScreen::Accuracy(std::int32_t hits, std::int32_t shots) {
    if (shots < 1) return 0;
    // The product is taken in 64 bits because hits x 100 can pass the 32-bit range. Example: 3
    // hits of 7 shots gives 300 / 7 = 42.
    const std::int64_t percent = static_cast<std::int64_t>(hits) * 100 / shots;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(percent, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Both accuracy rows measure against 100, so their bar fills by percent. The shot rows use the
// count itself as the maximum, so their bar ends full. The kill row measures against the enemy
// count.
const std::array<StatsScreen::ScoreRow, 5> StatsScreen::ScoreRows{{
    {"ST_SHF", [](const GameStats& s) { return s.Shots; }, [](const GameStats& s) { return s.Shots; },
     {300, 85, 240, 256}, {180, 75, 120, 128}, ValueText::Number},
    {"ST_ACC", [](const GameStats& s) { return Accuracy(s.ShotHits, s.Shots); },
     [](const GameStats&) { return std::int32_t{100}; }, {300, 155, 240, 256}, {420, 75, 120, 128},
     ValueText::Percent},
    {"ST_SNF", [](const GameStats& s) { return s.SniperShots; }, [](const GameStats& s) { return s.SniperShots; },
     {300, 155, 240, 256}, {180, 125, 120, 128}, ValueText::Number},
    {"ST_ACC", [](const GameStats& s) { return Accuracy(s.SniperHits, s.SniperShots); },
     [](const GameStats&) { return std::int32_t{100}; }, {300, 225, 240, 256}, {420, 125, 120, 128},
     ValueText::Percent},
    {"ST_KILL", [](const GameStats& s) { return s.Kills; }, [](const GameStats& s) { return s.Enemies; },
     {300, 225, 240, 256}, {300, 175, 120, 128}, ValueText::OutOf},
}};

std::string StatsScreen::RowText(const ScoreRow& row, std::int32_t count, std::int32_t maximum) {
    switch (row.Text) {
    case ValueText::Number: return std::to_string(count);
    case ValueText::Percent: return std::to_string(count) + "%";
    case ValueText::OutOf: return std::to_string(count) + "/" + std::to_string(maximum);
    }
    return {};
}

std::string_view ToString(StatsScreen::Phase phase) {
    switch (phase) {
    case StatsScreen::Phase::Score: return "Score";
    case StatsScreen::Phase::Intermission: return "Intermission";
    case StatsScreen::Phase::Briefing: return "Briefing";
    case StatsScreen::Phase::Debriefing: return "Debriefing";
    }
    return "Phase";
}

// ---- Construction --------------------------------------------------------------------------

StatsScreen::StatsScreen(Menu::Ui& ui, Flow::GameState& state, Flow::SaveGames& saves, StatsPages pages,
                         std::optional<Phase> first, std::unique_ptr<Engine::RandomSource> random)
    : Ui(ui), GameState(state), SaveGames(saves), Stats(ReadStats(ui)), mods_(ui.CanvasMods()),
      Fonts(ui.Renderer, ui.Texts, nullptr, mods_.get()), SystemPalette(SystemPaletteOf(ui.Texts)),
      Heads(ui.Renderer, Stats, [this](std::span<const std::uint8_t> rgb) { return PageRgb(rgb); }, ui.Data),
      RandomSource(random ? std::move(random) : std::make_unique<Engine::Random>()) {
    // Every name gets an entry, empty when the archive lacks it, so StartSound and Play treat an
    // absent sound and an unloaded one alike.
    for (const char* name : SoundNames) {
        Engine::SoundRef sound;
        if (Stats.Index.Entries.contains(name))
            sound = Menu::Ui::SoundOf(Menu::Ui::BytesOf(Stats, name), std::string_view(name) == CanonLoop);
        Sounds.set(name, std::move(sound));
    }
    LevelIndex = IndexOf(GameState.Level);
    if (pages == StatsPages::BriefingOnly) Phases = {Phase::Briefing};
    else Phases = {Phase::Intermission, Phase::Debriefing, Phase::Score, Phase::Briefing};
    // The size guard keeps at least one phase, so NextPhase below always starts one instead of
    // returning Fall at once.
    if (first)
        while (Phases.size() > 1 && Phases.front() != *first) Phases.pop_front();
    NextPhase();
}

StatsScreen::~StatsScreen() {
    // Dispose is guarded by disposed_, so an earlier explicit call makes this one do nothing.
    Dispose();
}

std::int32_t StatsScreen::IndexOf(std::int32_t level) {
    return std::max(0, Flow::LevelFlow::PlaceOf(level));
}

bool StatsScreen::Gore() const {
    return Ui.Settings.gore;
}

// ---- Phases --------------------------------------------------------------------------------

void StatsScreen::Start(Phase phase) {
    std::cout << "Statistics: " << ToString(phase) << "\n";
    // Every per-phase field is reset here, because the score and the teletype read them from the
    // first frame of the phase.
    CurrentPhase = phase;
    FadeIn = 0;
    FadeOut = -1;
    // Only the intermission fades in from white; the fade-out cover is always black.
    FadeColour = phase == Phase::Intermission ? Menu::Ui::White : Menu::Ui::Black;
    Pages.clear();
    PageY.clear();
    PageIndex = 0;
    // Typed starts at 1, so the first character of the first page shows at once; later pages start
    // from 0.
    Typed = 1;
    TypedShown = 0;
    Image.reset();

    // Entry names count levels from 1: LevelIndex 0 gives "L1_MAP" and "BRIEF1".
    const std::string n = std::to_string(LevelIndex + 1);
    switch (phase) {
    case Phase::Score: StartScore(); break;
    // The intermission uses the same picture whatever the level.
    case Phase::Intermission: Image = LoadImage("L1_INTRM"); break;
    case Phase::Briefing:
        Image = LoadImage("L" + n + "_MAP");
        Pages.push_back(Ui.Texts.GetTextBytes("BRIEF" + n));
        PageY.push_back(32);
        break;
    case Phase::Debriefing: {
        Image = LoadImage("L" + n + "_MAP");
        const auto flags = static_cast<std::uint32_t>(GameState.Stats.TownFlags);
        // Example: flags whose bits 29 to 31 hold 5 choose "SF", giving "DEB2SF" when LevelIndex
        // is 1.
        std::string name = "DEB" + n + Variants[(flags >> 29) & 7];
        // When that variant is absent, the plain "S" text is used.
        if (!Ui.Texts.Index.Entries.contains(name)) name = "DEB" + n + "S";
        const std::array<std::string, 3> names{"DEBTOP", name, "DEBBOT"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            Pages.push_back(Ui.Texts.GetTextBytes(names[i]));
            PageY.push_back(DebriefingY[i]);
        }
        break;
    }
    }
}

std::optional<PalettedImage> StatsScreen::LoadImage(const std::string& name) {
    // A missing entry leaves the phase without a picture; its pages still run.
    const Formats::ArchiveIndex::Entry* entry = Stats.Index.Entries.find(name);
    if (!entry) return std::nullopt;
    const std::vector<std::uint8_t>& bytes = *Stats.Index.Data;
    try {
        const auto at = static_cast<std::size_t>(entry->Offset);
        // Checking at > size first keeps the subtraction from wrapping round.
        if (at > bytes.size() || bytes.size() - at < PaletteBytes)
            throw std::out_of_range("the palette runs past the end of the file");
        const std::span<const std::uint8_t> palette(bytes.data() + at, PaletteBytes);
        const Formats::Texture texture =
            Formats::Texture::Parse(name, bytes, static_cast<std::int64_t>(at + PaletteBytes));
        return PalettedImage::Of(Ui.Renderer, texture, PageRgb(palette), mods_.get());
    } catch (const std::out_of_range& e) {
        std::cerr << "Statistics: no picture, " << name << " is damaged: " << e.what() << "\n";
        return std::nullopt;
    }
}

std::vector<std::uint8_t> StatsScreen::PageRgb(std::span<const std::uint8_t> palette) const {
    std::vector<std::uint8_t> rgb(PaletteBytes, 0);
    std::copy_n(SystemPalette.begin(), SystemColours, rgb.begin());
    // A palette shorter than 768 bytes leaves the rest black. Example: 300 bytes fill bytes 192 to
    // 299, and bytes 300 to 767 stay 0.
    for (std::size_t i = SystemColours; i < std::min(PaletteBytes, palette.size()); ++i) rgb[i] = palette[i];
    return rgb;
}

void StatsScreen::EndPhase() {
    if (CurrentPhase != Phase::Score) {
        NextPhase();
        return;
    }
    // The index is capped at 5, so a score after the last place reuses that place's level.
    LevelIndex = std::min(5, LevelIndex + 1);
    GameState.Level = Flow::LevelFlow::Order[static_cast<std::size_t>(LevelIndex)];
    // The save is taken after Level has changed, so it holds the next level. Frame calls NextPhase
    // once the prompt reports Done.
    Prompt.emplace(Ui, Fonts, SaveGames, GameState.Save(Flow::SaveKind::BeforeLevel),
                   Flow::LevelFlow::SaveName(GameState.Level));
    // Start is not called here: FadeOut stays at or above 1 until NextPhase starts the queued
    // phase after the prompt.
    CurrentPhase = Phase::Briefing;
    Image.reset();
}

void StatsScreen::NextPhase() {
    if (Phases.empty()) {
        // Result is never reset, so every later Frame also returns Fall.
        Result = Flow::Event::Fall;
        return;
    }
    const Phase next = Phases.front();
    Phases.pop_front();
    Start(next);
}

// ---- Frame ---------------------------------------------------------------------------------

Flow::Event StatsScreen::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    // Layout runs before anything reads Scale or Offset this frame.
    Ui.View.Layout(ScreenView::Fit::Whole);
    // While the prompt is open, the statistics neither update nor draw, and the prompt alone takes
    // the input.
    if (Prompt) {
        Prompt->Update(Ui.Input, seconds);
        Prompt->Draw();
        Ui.Present(shot);
        if (Prompt->Done) {
            Prompt.reset();
            NextPhase();
        }
    } else {
        // These flags last one frame: Update clears them at its end.
        if (Ui.Input.AnyPressed) {
            AnyPress = true;
            if (Ui.Input.MenuPressed.contains(Engine::MenuKey::Back)) BackPressed = true;
        }
        Update(seconds);
        Draw();
        Ui.Present(shot);
    }
    return Result;
}

void StatsScreen::Update(float seconds) {
    const Engine::Input& input = Ui.Input;
    // Back counts as fast only in the frame it is pressed; Fire or Jump count for as long as they
    // are held.
    Fast = BackPressed || input.IsDown(Engine::Key::Fire) || input.IsDown(Engine::Key::Jump);
    const float speed = Fast ? 2.0f : 1.0f;
    // Clock counts 30 ticks a second and only times the cursor blink.
    Clock += 30 * seconds;
    // A fade takes 0.5 s, or 0.25 s when fast.
    const float step = 2 * speed * seconds;
    // The order matters: a fade-out in progress wins, and the page updates only after the fade-in
    // is whole.
    if (FadeOut >= 0) {
        FadeOut += step;
        if (FadeOut >= Whole) EndPhase();
    } else if (FadeIn < Whole) {
        FadeIn = std::min(Whole, FadeIn + step);
    } else if (UpdatePage(seconds, speed) && (AnyPress || Fast)) {
        FadeOut = 0;
        // Stops the gun loop before the fade, in case the page ended while it played.
        Ui.Audio.Stop(LoopVoice);
    }
    BackPressed = false;
    AnyPress = false;
}

bool StatsScreen::UpdatePage(float seconds, float speed) {
    switch (CurrentPhase) {
    case Phase::Score: return UpdateScore(seconds, speed);
    case Phase::Briefing:
    case Phase::Debriefing: return UpdateTyping(seconds);
    case Phase::Intermission: return true;
    }
    return true;
}

bool StatsScreen::UpdateTyping(float seconds) {
    const auto pages = static_cast<int>(Pages.size());
    // With no pages, or after Back has skipped them, the page is done.
    if (PageIndex >= pages) return true;
    const std::int32_t length = Typesetter::Layout(Pages[static_cast<std::size_t>(PageIndex)], 0).Length;
    if (BackPressed) {
        // Back skips the whole briefing, but it reports done only on the next call, and that call
        // still needs a press or a held key to fade out.
        if (CurrentPhase == Phase::Briefing) {
            PageIndex = pages;
            return false;
        }
        // In the debriefing, Back only completes the current page.
        Typed = static_cast<float>(length);
    } else {
        Typed += (Fast ? 60.0f : 15.0f) * seconds;
    }
    // The teletype sound restarts each time the number of shown characters changes, so a large
    // jump plays it once.
    const int k = std::min(length, Round32(Typed));
    if (k != TypedShown) {
        TypedShown = k;
        Ui.Audio.Stop(TypeVoice);
        TypeVoice = StartSound("TELETYPE");
    }
    // The page is done once Typed reaches its length; the next page then starts from no
    // characters.
    if (static_cast<float>(length) > Typed) return false;
    ++PageIndex;
    Typed = 0;
    TypedShown = 0;
    return PageIndex >= pages;
}

// ---- Drawing -------------------------------------------------------------------------------

void StatsScreen::Draw() {
    const ScreenView& view = Ui.View;
    if (Image) Image->Draw(view, {0, 0});
    const bool typed = CurrentPhase == Phase::Briefing || CurrentPhase == Phase::Debriefing;
    if (FadeIn >= Whole && typed) {
        // Pages before PageIndex are drawn whole. The current page is drawn up to Typed, and the
        // cap keeps the index inside Pages once the last page is done.
        const int shown = std::min(static_cast<int>(Pages.size()), PageIndex + 1);
        for (int i = 0; i < shown; ++i)
            DrawTyped(Pages[static_cast<std::size_t>(i)], PageY[static_cast<std::size_t>(i)],
                      i < PageIndex ? -1 : Round32(Typed));
    } else if (CurrentPhase == Phase::Score) {
        // The score page draws during its fade-in too, but only its titles and heads until the
        // fade-in is whole.
        DrawScore(FadeIn >= Whole);
    }
    // Example: FadeIn 0.25 gives a cover of opacity 0.75. During the fade-out the opacity rises
    // with FadeOut.
    const float a = FadeOut < 0 ? 1 - FadeIn : FadeOut;
    if (a > 0) {
        Engine::Render::Material cover;
        cover.Colour = FadeOut < 0 ? FadeColour : Menu::Ui::Black;
        cover.Colour.W = std::min(1.0f, a);
        cover.FrameCount = 1;
        cover.Pass = Engine::Render::Pass::Overlay;
        // The cover spans the picture area, not the whole canvas.
        Ui.Renderer.AddQuad(view.ToCanvas({0, 0, ScreenView::DefaultSize.X, ScreenView::DefaultSize.Y}), {0, 0},
                            {0, 0}, cover);
    }
}

void StatsScreen::DrawTyped(std::span<const std::uint8_t> page, float y, std::int32_t limit) {
    const Typesetter::Page layout = Typesetter::Layout(page, y);
    const std::int32_t length = layout.Length;
    // e is the number of typed characters; line starts are counted in the same units.
    const std::int32_t e = limit < 0 ? length : limit;
    const ScreenView& view = Ui.View;
    const Hud::FontView& big = *Fonts.Big;
    std::vector<std::uint8_t> text;
    for (std::size_t i = 0; i < layout.Lines.size(); ++i) {
        const Typesetter::Line& line = layout.Lines[i];
        if (line.Start > e) break;
        // Example: a line starting at 40 with e = 52 shows 12 characters, or fewer if the line is
        // shorter.
        const std::size_t count = std::min(static_cast<std::size_t>(e - line.Start), line.Text.size());
        text.assign(line.Text.begin(), line.Text.begin() + static_cast<std::ptrdiff_t>(count));
        // The cursor goes after the last line that has begun, and only while the page is not
        // whole.
        const bool lastStarted = i + 1 == layout.Lines.size() || layout.Lines[i + 1].Start > e;
        // Bit 16 of Clock at 30 ticks a second switches the cursor about every 0.53 s.
        if (e < length && lastStarted) text.push_back((Whole32(Clock) & 16) == 0 ? '_' : ' ');
        float x = line.X;
        // Centring uses the full line's width, not the typed part, so the text does not shift
        // while it is typed.
        if (line.Centred) x -= static_cast<float>(big.Font.Width(line.Text) / 2);
        big.Draw(text, view.Offset.X + view.Scale * x, view.Offset.Y + view.Scale * line.Y, view.Scale, 1);
    }
}

// ---- Score page ----------------------------------------------------------------------------

void StatsScreen::StartScore() {
    const GameStats& stats = GameState.Stats;
    std::string line = "Score-O-matic: ";
    for (std::size_t r = 0; r < ScoreRows.size(); ++r) {
        // Values and maxima are taken once here, so later changes to the statistics do not show.
        Values[r] = ScoreRows[r].Value(stats);
        Maxima[r] = ScoreRows[r].Maximum(stats);
        if (r > 0) line += ", ";
        line += Engine::Cat(Values[r], "/", Maxima[r]);
    }
    Counted.fill(0);
    // -1 marks a row that has not appeared; DrawScore skips such rows.
    RowProgress.fill(-1);
    Row = 0;
    RowTimer = 0;
    RowState = 0;
    HeadsShown = 0;
    HeadsTimer = 0;
    std::cout << line << ", heads " << stats.HeadShots << "\n";
}

bool StatsScreen::UpdateScore(float seconds, float speed) {
    // Only rows at 0 or above move from From to To, which takes 0.5 s at speed 1. The -0.5 given
    // on entry holds a row at From while it counts, and CountRow sets 0 to start the move.
    for (float& progress : RowProgress)
        if (progress >= 0 && progress < 1) {
            progress += 2 * speed * seconds;
            if (progress > 1 || BackPressed) progress = 1;
        }
    // Rows are counted one at a time; the heads follow the fifth row.
    if (Row < 5) {
        UpdateRow(seconds, speed);
        return false;
    }
    return UpdateHeads(seconds, speed);
}

void StatsScreen::UpdateRow(float seconds, float speed) {
    RowTimer += seconds * speed;
    switch (RowState) {
    case 0:
        // State 0 waits 0.5 s, then shows the row with the sniper shot. State 1 waits another 0.5
        // s. Back skips either wait.
        if (RowTimer >= 0.5f || BackPressed) {
            RowState = 1;
            RowTimer = 0;
            RowProgress[static_cast<std::size_t>(Row)] = -0.5f;
            Play("SNIPER");
        }
        break;
    case 1:
        if (RowTimer >= 0.5f || BackPressed) RowState = 2;
        break;
    default: CountRow(seconds, speed); break;
    }
}

void StatsScreen::CountRow(float seconds, float speed) {
    const auto r = static_cast<std::size_t>(Row);
    const auto t = static_cast<float>(Values[r]);
    float& c = Counted[r];
    if (BackPressed) {
        c = t;
    } else {
        // Each step adds half the target per second, and at least 1 per frame. Example: a target
        // of 200 at 1/60 s adds round(1.67) = 2 per frame. A target of 0 ends at once.
        c = std::min(t, c + std::max(1.0f, RoundHalfEven(t * seconds * 0.5f)) * speed);
        // The kill row plays ALDIE in voice slot 0 whenever that slot is idle; the other rows keep
        // the looping gun going.
        if (Row == 4) {
            if (!Ui.Audio.IsActive(Voices[0])) Play("ALDIE");
        } else if (!Ui.Audio.IsActive(LoopVoice)) {
            LoopVoice = StartSound(CanonLoop);
        }
        // The two accuracy rows add a random ricochet on frames where the source's Next(8) returns
        // 0.
        if (Row == 1 || Row == 3) {
            if (RandomSource->Next(8) == 0) Play("RICO" + std::to_string(RandomSource->Next(3) + 1));
        }
    }
    // A finished row stops the loop, starts its move to To, and the next row begins at state 0.
    if (c >= t) {
        Ui.Audio.Stop(LoopVoice);
        RowProgress[r] = 0;
        ++Row;
        RowTimer = 0;
        RowState = 0;
    }
}

bool StatsScreen::UpdateHeads(float seconds, float speed) {
    // The heads view updates every frame, even without gore.
    Heads.Update(HeadsShown, seconds);
    // Without gore, the heads part is done at once.
    if (!Gore()) return true;
    const std::int32_t total = GameState.Stats.HeadShots;
    // Row 5 is a pause with a sniper shot, like a row's states 0 and 1. HeadsTimer is then set to
    // 1, so the first head appears on the next update.
    if (Row == 5) {
        RowTimer += seconds * speed;
        if (RowState == 0) {
            if (RowTimer >= 0.5f || BackPressed) {
                Play("SNIPER");
                RowState = 1;
                RowTimer = 0;
            }
        } else if (RowTimer >= 0.5f || BackPressed) {
            Row = 6;
            HeadsTimer = 1;
        }
        return false;
    }
    // With no heads, the page is done as soon as the pause ends.
    if (HeadsShown >= total) return true;
    if (BackPressed) {
        HeadsShown = total;
        return true;
    }
    // One head a second, or two when fast; Back shows them all at once.
    HeadsTimer += seconds * speed;
    if (HeadsTimer < 1) return false;
    HeadsTimer = 0;
    ++HeadsShown;
    Play("XGHEAD" + std::to_string(RandomSource->Next(2) + 1));
    return HeadsShown >= total;
}

void StatsScreen::DrawScore(bool shown) {
    const ScreenView& view = Ui.View;
    const float s = view.Scale;
    const Engine::Vector2 o = view.Offset;
    const Hud::FontView& big = *Fonts.Big;
    const Hud::FontView& small = *Fonts.Small;
    // Centres text on the page's middle column at HeadLabelAt.X.
    const auto centre = [](const Hud::FontView& font, std::span<const std::uint8_t> text) {
        return HeadLabelAt.X - static_cast<float>(font.Font.Width(text)) * 0.5f;
    };

    const std::vector<std::uint8_t> title = Ui.Texts.GetTextBytes("ST_SCR");
    big.Draw(title, o.X + s * centre(big, title), o.Y + s * 28, s, 1);
    const std::vector<std::uint8_t> subtitle = Ui.Texts.GetTextBytes("ST_DAMP");
    small.Draw(subtitle, o.X + s * centre(small, subtitle), o.Y + s * 48, s, 1);
    const bool gore = Gore();
    // The heads are drawn before the shown check, so they also appear during the fade-in.
    if (gore)
        Heads.Draw(HeadsShown, GameState.Stats.HeadShots,
                   view.ToCanvas({0, 0, ScreenView::DefaultSize.X, ScreenView::DefaultSize.Y}));
    if (!shown) return;

    Engine::Render::Material bar;
    // The bars take system palette colour 63.
    bar.Colour = {SystemPalette[63 * 3] / 255.0f, SystemPalette[63 * 3 + 1] / 255.0f,
                  SystemPalette[63 * 3 + 2] / 255.0f, 1};
    bar.FrameCount = 1;
    bar.Pass = Engine::Render::Pass::Overlay;
    for (std::size_t r = 0; r < ScoreRows.size(); ++r) {
        if (RowProgress[r] == -1) continue;
        const ScoreRow& row = ScoreRows[r];
        const float p = std::clamp(RowProgress[r], 0.0f, 1.0f);
        // Example: p = 0.5 from X 300 to X 180 gives 240.
        const auto mix = [p](float from, float to) { return RoundHalfEven(from * (1 - p) + to * p); };
        const Placement at{mix(row.From.X, row.To.X), mix(row.From.Y, row.To.Y), mix(row.From.Width, row.To.Width),
                           mix(row.From.Size, row.To.Size)};
        // Size 256 is text scale 1, and 128 is scale 0.5.
        const float j = at.Size / 256;

        const std::vector<std::uint8_t> label = Ui.Texts.GetTextBytes(row.Label);
        const float labelX = at.X - RoundHalfEven(static_cast<float>(big.Font.Width(label)) * j * 0.5f);
        big.Draw(label, o.X + s * labelX, o.Y + s * at.Y, s * j, 1);

        const float barY = RoundHalfEven(at.Y + j * 18);
        const float barX = at.X - at.Width * 0.5f;
        const std::int32_t count = Whole32(Counted[r]);
        const std::int32_t maximum = Maxima[r];
        // No bar is drawn below one count or with a maximum below 1, which also keeps the division
        // from dividing by zero.
        if (maximum >= 1 && count >= 1) {
            // Example: a count of 50 of a maximum of 200 on a row 120 wide gives a bar 30 wide.
            const double width = std::floor(static_cast<double>(count) * at.Width / maximum);
            Ui.Renderer.AddQuad(view.ToCanvas({barX, barY, static_cast<float>(width), 16}), {0, 0}, {0, 0}, bar);
        }
        const std::string value = RowText(row, count, maximum);
        // The value ends 8 units left of the bar's start.
        const float valueX = barX - static_cast<float>(small.Font.Width(std::string_view(value))) - 8;
        small.Draw(value, o.X + s * valueX, o.Y + s * (barY + 14), s, 1);
    }
    // The heads label appears only after all five rows are counted, and only with gore.
    if (Row >= 5 && gore) {
        const std::vector<std::uint8_t> heads = Ui.Texts.GetTextBytes("ST_HEAD");
        big.Draw(heads, o.X + s * centre(big, heads), o.Y + s * HeadLabelAt.Y, s, 1);
    }
}

// ---- Sounds --------------------------------------------------------------------------------

int StatsScreen::StartSound(const std::string& name) {
    const Engine::SoundRef* sound = Sounds.find(name);
    if (!sound || !*sound) return 0;
    return Ui.Audio.Play(*sound, 1, 1, 0, EffectsBus);
}

void StatsScreen::Play(const std::string& name) {
    const Engine::SoundRef* sound = Sounds.find(name);
    if (!sound || !*sound) return;
    // When every slot is busy, the loop finds none and slot 0 is reused.
    std::size_t slot = 0;
    for (std::size_t i = 0; i < Voices.size(); ++i)
        if (!Ui.Audio.IsActive(Voices[i])) {
            slot = i;
            break;
        }
    // Whatever the chosen slot still plays is stopped before the new sound takes it.
    Ui.Audio.Stop(Voices[slot]);
    Voices[slot] = StartSound(name);
}

// ---- Screen --------------------------------------------------------------------------------

std::vector<std::string> StatsScreen::Status() const {
    if (Prompt) return {"save prompt"};
    return {"statistics: " + std::string(ToString(CurrentPhase))};
}

Flow::Typing StatsScreen::Typing() const {
    return Prompt ? Prompt->Typing() : Flow::Typing::None;
}

void StatsScreen::Dispose() {
    // The flag makes a second call, such as the destructor's after an explicit Dispose, do
    // nothing.
    if (disposed_) return;
    disposed_ = true;
    Ui.Audio.StopAll();
}

} // namespace Qel::Game::Menu
