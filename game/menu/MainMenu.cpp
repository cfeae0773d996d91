/*
 * Runs the title screen. The constructor loads the background, the intro and the music from the
 * title archive, then opens the requested page. Each Frame either runs the intro alone until it is
 * done, or drives the attract movie, the slideshow and the menu rows, draws them and returns
 * Result. Every page method clears Items and adds rows whose callbacks set Result, change
 * GameState or open another page. CurrentPage selects which typed keys HandleKeys accepts.
 */
#include "game/menu/MainMenu.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Texture.h"
#include "game/flow/Game.h"
#include "game/flow/GameState.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/SaveGames.h"
#include "game/menu/Ui.h"
#include "game/play/hud/FontView.h"
#include "game/tools/BuildInfo.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Menu {

using Flow::Event;
using Flow::LevelFlow;

namespace {

// The title archive, or none (with one line on the error stream) when it is missing or damaged.
std::optional<Formats::Bni> ReadTitle(const Ui& ui) {
    const std::filesystem::path file =
        Formats::CaseInsensitivePath::Resolve(ui.Data.Root, MainMenu::TitleFile);
    try {
        // Catching std::exception covers both a failed read and an archive whose index runs past
        // the file.
        return Formats::Bni(Engine::ReadAllBytes(file));
    } catch (const std::exception& e) { // IoError, or an index that runs past the file
        std::cerr << "Menu: no title pictures or music, " << MainMenu::TitleFile
                  << " cannot be read: " << e.what() << '\n';
        return std::nullopt;
    }
}

// The entry's bytes, empty when it is absent.
std::span<const std::uint8_t> EntryBytes(const Formats::Bni& archive, const char* name) {
    const Formats::ArchiveIndex::Entry* entry = archive.Index.Entries.find(name);
    // An absent entry and an empty one both give an empty span, so callers treat the two the same
    // way.
    if (!entry) return {};
    return std::span<const std::uint8_t>(*archive.Index.Data)
        .subspan(static_cast<std::size_t>(entry->Offset), static_cast<std::size_t>(entry->Size));
}

// The first line of the text.
std::string FirstLine(const std::string& text) {
    // Without a newline, find returns npos and the whole text is kept.
    return text.substr(0, text.find('\n'));
}

} // namespace

MainMenu::MainMenu(Menu::Ui& ui, Flow::GameState& state, Flow::SaveGames& saves, Flow::MenuPage page,
                   std::unique_ptr<Engine::RandomSource> random)
    : Ui(ui), GameState(state), SaveGames(saves), mods_(ui.CanvasMods()),
      Fonts(ui.Renderer, ui.Texts, nullptr, mods_.get()), Items(ui, Fonts, 1.0f), Player(ui),
      Slideshow(ui, Player), Random(random ? std::move(random) : std::make_unique<Engine::Random>()) {
    // When the attract movie finishes, the slideshow takes over.
    Player.Finished.Connect([this] { Slideshow.Start(); });

    std::optional<Formats::Bni> title = ReadTitle(ui);
    if (title) {
        const std::span<const std::uint8_t> picture = EntryBytes(*title, BackgroundEntry);
        if (!picture.empty()) {
            try {
                // Checked before parsing so that a short entry takes the same logging path as a
                // damaged texture.
                if (picture.size() < PaletteBytes) throw std::out_of_range("the palette runs past the entry");
                const Formats::Texture texture = Formats::Texture::Parse(
                    BackgroundEntry, picture, static_cast<std::int64_t>(PaletteBytes));
                Background =
                    PalettedImage::Of(ui.Renderer, texture, picture.first(PaletteBytes), mods_.get());
            } catch (const std::out_of_range& e) {
                std::cerr << "Menu: no background, " << BackgroundEntry << " is damaged: " << e.what()
                          << '\n';
            }
        }
        // The intro is only built when requested and an archive exists. The request is cleared
        // below either way, so it is honoured at most once.
        if (GameState.Splash) Intro.emplace(ui, *title);
        const std::span<const std::uint8_t> song = EntryBytes(*title, MusicEntry);
        if (!song.empty()) Music = Menu::Ui::SoundOf(song, true);
    }
    GameState.Splash = false;
    StartMusic();

    // A negative place, which the clamp implies is possible, falls back to the first level of the
    // play order.
    LevelIndex = std::max(0, LevelFlow::PlaceOf(GameState.Level));
    // The main page is built first, so the pages below sit on top of it and their back actions
    // lead back to it.
    ShowMain();

    switch (page) {
    case Flow::MenuPage::Main:
        break;
    case Flow::MenuPage::Options:
        ShowOptions();
        break;
    case Flow::MenuPage::Controls:
        // Leaves the main and quit pages and stops the music, as ShowOptions does. The back action
        // then restarts it through the options page.
        OtherPage();
        Items.ShowControls([this] { ShowOptions(); });
        break;
    case Flow::MenuPage::Gamepad:
        OtherPage();
        Items.ShowGamepad([this] { ShowOptions(); });
        break;
    case Flow::MenuPage::BetaLevels:
        if (Ui.Beta) ShowBetaLevels();
        break;
    case Flow::MenuPage::TouchLayout:
        ShowOptions();
        // The back action of the touch layout opens the touch page, whose own back action returns
        // to options.
        Items.ShowTouchLayout([this] { Items.ShowTouch([this] { ShowOptions(); }); });
        break;
    }
}

MainMenu::~MainMenu() {
    Dispose();
}

// ---- Frame ---------------------------------------------------------------------------------

Event MainMenu::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    Ui.View.Layout(ScreenView::Fit::Whole);
    // While the intro runs it owns the whole frame. Nothing else updates, and the frame yields no
    // event.
    if (Intro && !Intro->Done()) {
        Intro->Update(Ui.Input, seconds);
        Intro->Draw();
        Ui.Present(shot);
        return Event::None;
    }
    // The movie starts on the first frame after the intro, not in the constructor, so it never
    // plays behind the intro.
    if (!MovieStarted) {
        MovieStarted = true;
        Player.Play(AttractMovie);
    }
    Player.Update(seconds);
    Slideshow.Update(seconds);
    // Any activity sends the slideshow back to its start.
    if (Ui.Input.AnyPressed || Ui.Input.PointerMoved) Slideshow.Reset();
    // On the first slide the rows take no input. HandleKeys then returns early too.
    Items.InputEnabled = !FirstSlide();
    HandleKeys();
    Items.Update(seconds);

    // The background only while the attract movie never showed a frame.
    if (Background && !Player.Playing() && !Player.Picture) Background->Draw(Ui.View, {0, 0});
    Player.Draw();
    Items.Draw();
    DrawVersion();
    Ui.Present(shot);
    return Result;
}

bool MainMenu::FirstSlide() const {
    // State 1 is the first picture of a running slideshow.
    return Slideshow.Running && Slideshow.State == 1;
}

void MainMenu::HandleKeys() {
    if (!Items.InputEnabled) return;
    // Upper-casing lets lower-case letters match the letter sets below.
    const std::string typed = Engine::ToUpperAscii(Ui.Input.Typed);
    const bool back = Ui.Input.MenuPressed.contains(Engine::MenuKey::Back);
    switch (CurrentPage) {
    case Page::Main:
        if (GameState.DebugKeys && DebugKey(typed)) return;
        if (back) ShowQuit();
        break;
    case Page::Quit:
        // The quit letters are tested first, so typed text holding both Y and N quits.
        if (typed.find_first_of(QuitLetters) != std::string::npos)
            Result = Event::Quit;
        else if (typed.find('N') != std::string::npos || back)
            ShowMain();
        break;
    case Page::Other:
        break;
    }
}

bool MainMenu::DebugKey(const std::string& typed) {
    for (const char c : typed) {
        // The digits set the level number itself, not a place in the play order.
        if (c >= '3' && c <= '8') {
            GameState.Level = c - '0';
            Result = Event::Play;
        } else if (c == 'F') {
            GameState.Level = LevelFlow::Order[4];
            Result = Event::Fall;
        } else if (c == 'S') {
            GameState.Level = LevelFlow::Order[0];
            Result = Event::Stream;
        } else if (c == 'D') {
            Scripts::GameStats& s = GameState.Stats;
            for (std::int32_t* counter :
                 {&s.Shots, &s.ShotHits, &s.SniperShots, &s.SniperHits, &s.HeadShots, &s.Enemies, &s.Kills})
                *counter = Random->Next(100);
            Result = Event::Statistics;
        } else {
            // Characters that match no key are skipped. For example, typed "x5F" acts on '5' alone
            // and returns.
            continue;
        }
        return true;
    }
    return false;
}

// ---- Pages ---------------------------------------------------------------------------------

void MainMenu::AddRow(std::string text, MenuItems::Callback action) {
    MenuItems::Entry row;
    row.Text = std::move(text);
    row.Action = std::move(action);
    Items.Add(std::move(row));
}

void MainMenu::ShowMain() {
    Items.Clear();
    CurrentPage = Page::Main;
    const Formats::Fti& texts = Ui.Texts;
    if (SaveGames.Read(Flow::Game::LastGame))
        AddRow(texts.GetText("OPT0", "Continue"), [this] { Load(Flow::Game::LastGame); });
    AddRow(texts.GetText("OPT1", "New Game"), [this] { NewGame(); });
    // The level row's index depends on whether Continue is shown: 1 without it, 2 with it.
    // NextLevel uses it to reselect the row.
    levelRow_ = static_cast<int>(Items.Rows.size());
    AddRow(LevelText(), [this] { NextLevel(); });
    AddRow(texts.GetText("OPT2", "Saved Game"), [this] { ShowSaves(); });
    if (Ui.Beta) AddRow("Beta Levels", [this] { ShowBetaLevels(); });
    AddRow(texts.GetText("OPT3", "Options"), [this] { ShowOptions(); });
    AddRow(texts.GetText("OPT4", "Quit"), [this] { Result = Event::Quit; });
    Items.Centred = false;
    Print();
}

void MainMenu::ShowQuit() {
    Items.Clear();
    CurrentPage = Page::Quit;
    Items.TopRows = 3;
    const Formats::Fti& texts = Ui.Texts;
    Items.AddTitle(texts.GetText("ABORT1", "Really Quit?"));
    AddRow(texts.GetText("ABORT2", "Yes"), [this] { Result = Event::Quit; });
    AddRow(texts.GetText("ABORT3", "No"), [this] { ShowMain(); });
    Items.Centred = true;
    Print();
}

void MainMenu::ShowSaves() {
    Items.Clear();
    CurrentPage = Page::Other;
    const Formats::Fti& texts = Ui.Texts;
    const std::vector<std::string> names = SaveGames.List();
    // Uses a different text key for an empty list, keeping only its first line.
    Items.AddTitle(FirstLine(texts.GetText(names.empty() ? "SVOPT3" : "SVOPT1", "Saved games")));
    for (const std::string& name : names) {
        if (const std::optional<Flow::SaveGame> save = SaveGames.Read(name)) {
            // Places are shown counted from 1.
            const std::int32_t place = LevelFlow::PlaceOf(save->Level) + 1;
            // The name is captured by value because the names vector ends with this function.
            AddRow(name + "  (Level " + std::to_string(place) + ")", [this, name] { Load(name); });
        } else {
            // Saves that do not read are still listed, but cannot be chosen.
            Items.AddDisabled(name + "  (" + texts.GetText("SVBAD", "Invalid") + ")");
        }
    }
    AddRow("Back", [this] { ShowMain(); });
    Print();
}

void MainMenu::ShowBetaLevels() {
    Items.Clear();
    CurrentPage = Page::Other;
    Items.AddTitle("Beta Levels");
    for (const int level : Formats::BetaDemo::Levels) {
        std::string name = "96 Level " + std::to_string(level);
        // Each level keeps the generic name unless BetaNames lists its number.
        for (const auto& [number, text] : BetaNames)
            if (number == level) name = std::string(text);
        AddRow(std::move(name), [this, level] {
            // Numbers above 960 are beta levels. LoadingScreen::BetaBase subtracts the same offset
            // to find the demo's picture.
            GameState.Level = 960 + level;
            GameState.Deaths = 0;
            GameState.StrikeUsed = false;
            GameState.Carry.reset();
            Result = Event::Play;
        });
    }
    AddRow("Back", [this] { ShowMain(); });
    Print();
}

void MainMenu::ShowOptions() {
    OtherPage();
    Items.ShowOptions([this] {
        StartMusic();
        ShowMain();
    });
}

void MainMenu::OtherPage() {
    CurrentPage = Page::Other;
    StopMusic();
}

void MainMenu::StartMusic() {
    // With no music the voice stays 0, which StopMusic treats as nothing playing.
    MusicVoice = Music ? Ui.Audio.Play(Music, 1, 1, 0, Engine::AudioDevice::MusicBus) : 0;
}

void MainMenu::StopMusic() {
    if (MusicVoice != 0) Ui.Audio.Stop(MusicVoice);
    // Resetting to 0 makes a second stop do nothing.
    MusicVoice = 0;
}

// ---- Row actions ---------------------------------------------------------------------------

void MainMenu::Load(const std::string& name) {
    const std::optional<Flow::SaveGame> save = SaveGames.Read(name);
    if (!save) return;
    GameState.Load(*save);
    std::cout << "Loaded game " << name << ": level " << save->Level << '\n';
    // A save made before a level resumes at its briefing, and any other save resumes play.
    Result = save->Kind == Flow::SaveKind::BeforeLevel ? Event::Briefing : Event::Play;
}

void MainMenu::NewGame() {
    GameState.Level = LevelFlow::Order[static_cast<std::size_t>(LevelIndex)];
    GameState.Deaths = 0;
    GameState.StrikeUsed = false;
    Result = Event::Briefing;
}

void MainMenu::NextLevel() {
    // Wraps around: the last index of the play order goes back to 0.
    LevelIndex = (LevelIndex + 1) % static_cast<int>(LevelFlow::Order.size());
    // Rebuilds the page so the level row shows the new number.
    ShowMain();
    Items.Select(levelRow_);
}

std::string MainMenu::LevelText() const {
    return "Level: " + std::to_string(LevelIndex + 1);
}

// ---- Drawing and text ----------------------------------------------------------------------

void MainMenu::DrawVersion() {
    if (FirstSlide()) return;
    const std::string& text = VersionText();
    const Hud::FontView& font = *Fonts.Small;
    // Right-aligns the text. For example, text 60 units wide gives x = 600 - 6 - 60 = 534.
    const float x = PictureWidth - VersionMargin - static_cast<float>(font.Font.Width(text));
    const ScreenView& view = Ui.View;
    font.Draw(text, view.Offset.X + x * view.Scale, view.Offset.Y + VersionBaseline * view.Scale, view.Scale,
              1.0f);
}

const std::string& MainMenu::VersionText() {
    // Built once on the first call and shared by every later call.
    static const std::string text = Engine::ToAscii(Tools::BuildInfo::Current().Version);
    return text;
}

std::string_view MainMenu::ToString(Page page) {
    switch (page) {
    case Page::Main:
        return "Main";
    case Page::Quit:
        return "Quit";
    case Page::Other:
        return "Other";
    }
    // Reached only for a value outside the enumerators.
    return "Other";
}

std::vector<std::string> MainMenu::Status() const {
    // The intro is checked before the slideshow, matching the order Frame uses.
    if (Intro && !Intro->Done()) return {"intro splash"};
    if (FirstSlide()) return {"main menu: slideshow"};
    std::string text = "main menu: " + std::string(ToString(CurrentPage));
    if (Player.Playing()) text += ", video";
    return {text};
}

void MainMenu::Print() const {
    Items.Print();
}

void MainMenu::Dispose() {
    // Guards against stopping and clearing twice when Dispose is called before the destructor.
    if (disposed_) return;
    disposed_ = true;
    Player.Stop();
    Items.Clear();
}

} // namespace Qel::Game::Menu
