#pragma once
// The title screen: once per request the intro picture, then the menu over the attract movie
// "MISC/FLIC/QEL12.FLC" and, once the movie ends, the slideshow; the title music MAINSONG; the
// version at the bottom right; and the pages: main (continue, new game, level choice, saved
// games, beta levels, options, quit), the quit question, the saved games, the beta levels and
// the options pages. Frame returns the event that starts the game, loads a save, quits or
// (with the developer keys) jumps into a sequence.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/Sound.h"
#include "engine/core/RandomSource.h"
#include "game/flow/GameOptions.h"
#include "game/flow/IScreen.h"
#include "game/menu/Fonts.h"
#include "game/menu/IntroSplash.h"
#include "game/menu/MenuItems.h"
#include "game/menu/PalettedImage.h"
#include "game/menu/Slideshow.h"
#include "game/menu/VideoPlayer.h"

namespace Qel::Game::Flow {
class GameState;
class SaveGames;
} // namespace Qel::Game::Flow
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Menu {

class Ui;

class MainMenu final : public Flow::IScreen {
public:
    enum class Page { Main = 0, Quit = 1, Other = 2 };

    // The archive of the background QELOPT, the intro INTRO1A and the music MAINSONG.
    static constexpr const char* TitleFile = "MISC/OPTIONS.BNI";
    static constexpr const char* BackgroundEntry = "QELOPT";
    static constexpr const char* MusicEntry = "MAINSONG";
    static constexpr const char* AttractMovie = "MISC/FLIC/QEL12.FLC";
    // Any of these typed on the quit page quits.
    static constexpr std::string_view QuitLetters = "YJOST";
    static constexpr std::size_t PaletteBytes = 768;
    // The version's right end stands this far from the picture's right edge, on this baseline.
    static constexpr float VersionMargin = 6;
    static constexpr float VersionBaseline = 354;
    static constexpr float PictureWidth = 600;
    // The beta demo's levels by number.
    static constexpr std::array<std::pair<int, std::string_view>, 3> BetaNames{
        {{1, "96 Level 1: City"}, {3, "96 Level 3: Wheel Boss"}, {6, "96 Level 6: Olympus"}}};

    // Reads the title archive (a missing or damaged one prints one line and leaves the screen
    // without background, intro and music), plays the intro only when the state asks for it
    // (and clears the request), starts the title music and opens the start page. The debug key
    // "D" draws its counts from the random source (an unseeded generator without one).
    MainMenu(Menu::Ui& ui, Flow::GameState& state, Flow::SaveGames& saves,
             Flow::MenuPage page = Flow::MenuPage::Main,
             std::unique_ptr<Engine::RandomSource> random = nullptr);
    ~MainMenu() override;
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    Flow::Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    std::vector<std::string> Status() const override;
    void Dispose() override;

    // The typed keys of the main and quit pages, while the rows are usable.
    void HandleKeys();
    // The developer keys "3" to "8", "F", "S" and "D": the first typed one acts; true when one did.
    bool DebugKey(const std::string& typed);

    // --- Pages ---
    void ShowMain();
    void ShowQuit();
    void ShowSaves();
    void ShowBetaLevels();
    // Pauses the title music while the options pages are open; their back action restarts it.
    void ShowOptions();

    // --- Row actions ---
    // Resumes the save of that name; nothing when it gives no valid save.
    void Load(const std::string& name);
    void NewGame();
    // The next level of the play order on the level row, which stays selected.
    void NextLevel();
    std::string LevelText() const;

    void DrawVersion();
    // "Menu: " and the rows.
    void Print() const;
    // The slideshow shows its first picture: the rows and the version are hidden.
    bool FirstSlide() const;
    // The version of the build as ASCII bytes, made once.
    static const std::string& VersionText();
    static std::string_view ToString(Page page);

    Menu::Ui& Ui;
    Flow::GameState& GameState;
    Flow::SaveGames& SaveGames;

private:
    std::shared_ptr<Mods::ModImages> mods_; // the menus' canvas images, for the fonts and the background

public:
    Menu::Fonts Fonts;
    MenuItems Items;
    VideoPlayer Player;
    Menu::Slideshow Slideshow;
    std::optional<IntroSplash> Intro;           // none unless the state asked for it
    std::optional<PalettedImage> Background;    // none without QELOPT
    std::shared_ptr<const Engine::Sound> Music; // looping; none without MAINSONG
    int MusicVoice = 0;                         // 0 for none
    int LevelIndex = 0;                         // into the play order
    Page CurrentPage = Page::Main;
    Flow::Event Result = Flow::Event::None;
    bool MovieStarted = false;
    std::unique_ptr<Engine::RandomSource> Random;

private:
    void StartMusic();
    void StopMusic();
    // Leaves the main and quit pages for a page of the widget's own.
    void OtherPage();
    void AddRow(std::string text, MenuItems::Callback action);

    int levelRow_ = 1;
    bool disposed_ = false;
};

} // namespace Qel::Game::Menu
