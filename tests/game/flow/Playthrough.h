#pragma once
// A stand-in for a player who plays the synthetic game from the title, as the game's Player
// callback: once a frame it looks at the screen the game shows and answers with what a player
// at the keyboard would do there (menu keys on the title and the between-level screens, held
// keys in the fall and on a level, lines typed into the console, Back to skip the stream), and
// it writes down every screen it saw with the level and the player's health.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Input.h"
#include "tests/fixtures/InputDriver.h"
#include "tests/fixtures/ManualClock.h"

namespace Qel::Game::Flow {
class Game;
class IScreen;
} // namespace Qel::Game::Flow
namespace Qel::Game::Menu {
class MenuItems;
}

namespace Qel::Tests {

class Playthrough {
public:
    // What the player does on the title, one action a visit.
    struct TitleAction {
        enum class Kind { NewGame, Load, Continue, Beta, Saves, Quit };
        Kind What = Kind::NewGame;
        std::string Name{}; // Load: the save; Beta: the row's text
        // Saves: run on the saved games page; then the row of Name (when given) is accepted once
        // and the page is left by its Back row.
        std::function<void()> Then{};
    };
    // What the player does on a level: the console lines typed once he has played a moment,
    // then he walks ahead, or leaves through the pause menu's main menu row.
    struct LevelPlan {
        std::vector<std::string> Console;
        bool Walk = true;
        bool ToMenu = false;
    };
    // One screen seen, in order: its name ("title", "briefing", "intermission", "debriefing",
    // "score", "save prompt", "fall", "level", "stream", "end movie"), the campaign level then,
    // the player's health when it was first seen and when it was last seen (-1 where the screen
    // has none), and for the title whether its Continue row was there.
    struct Seen {
        std::string Name;
        std::int32_t Level = 0;
        std::int32_t Health = -1, EndHealth = -1;
        bool Continue = false;
        std::string Rows; // the title's rows, joined by " | "
        // What the game kept of the screen before: for a stream, the health of the level's
        // player as the level ended.
        std::int32_t Handed = -1;
    };

    // clock: the game's, moved by step each frame (twice that in the fall; none: the game runs
    // with a fixed step).
    Playthrough(Game::Flow::Game& game, ManualClock* clock, double step);

    // The Player callback.
    void operator()(Engine::Input& input);

    std::deque<TitleAction> Title;
    std::function<LevelPlan(std::int32_t level)> OnLevel = [](std::int32_t) { return LevelPlan{}; };
    // Whether the player leaves the fall into the level through the pause menu at once.
    std::function<bool(std::int32_t level)> LeaveFall = [](std::int32_t) { return false; };
    // Called with each screen as the player first sees it (after it was written down).
    std::function<void(const Seen&)> OnScreen;
    // Frames a screen may run before the player gives up and quits the game.
    int Patience = 4000;

    std::vector<Seen> Screens;
    // The name of the screen each frame of the game's loop showed ("" while none), from the
    // first; " quiet" follows it while a between-level page or the fall fades in or out, and
    // while the score page shows nothing yet.
    std::vector<std::string> FrameNames;
    std::vector<std::string> Failures; // what went wrong, as the player saw it
    std::int64_t Frames = 0;

    // The names of the screens seen, each followed by " " and its level (the title without).
    std::vector<std::string> Order() const;
    // The rows of the title's page now shown: text, and whether it can be chosen.
    std::vector<std::pair<std::string, bool>> TitleRows() const;

private:
    void Look(Game::Flow::IScreen* screen);
    void Act(Game::Flow::IScreen& screen);
    void OnTitle(Game::Flow::IScreen& screen);
    void OnLevelScreen();
    // Moves the selection toward the first selectable row whose text starts with the text, or
    // accepts it there.
    enum class Pick { Missing, Moving, Accepted };
    Pick Choose(Game::Menu::MenuItems& items, const std::string& text);
    void Fail(const std::string& what);

    Game::Flow::Game& game_;
    ManualClock* clock_;
    double step_;
    Engine::Input* input_ = nullptr;
    std::optional<InputDriver> keys_;
    const Game::Flow::IScreen* screen_ = nullptr;
    std::string status_;
    int onScreen_ = 0; // frames of this screen so far
    // The title's action of this visit, and where in it the player is.
    std::optional<TitleAction> action_;
    int stage_ = 0;
    // The level's plan and the console lines still to type (each takes four frames).
    LevelPlan plan_;
    std::deque<std::string> typing_;
    int typingStep_ = 0;
    bool leaving_ = false;
};

} // namespace Qel::Tests
