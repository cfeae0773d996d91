/*
 * Plays the game as a scripted player: called once per frame with that frame's input, it advances
 * the manual clock, works out which screen is showing, records it and presses keys to move that
 * screen along. Look turns the current screen into a Seen entry, appending one when the screen
 * object or its name changes and resetting per-screen state for a new object. Act then dispatches
 * on the screen's kind, with OnTitle working through the queued Title actions and OnLevelScreen
 * typing console lines or leaving through the pause menu. Choose moves a menu's selection one tap
 * at a time toward a row. Fail records a message and queues Quit, so a stuck or missing step ends
 * the run.
 */
#include "tests/game/flow/Playthrough.h"

#include <cctype>

#include "engine/core/Format.h"
#include "game/flow/FallScreen.h"
#include "game/flow/Game.h"
#include "game/flow/SavePromptScreen.h"
#include "game/flow/StreamScreen.h"
#include "game/menu/EndMovie.h"
#include "game/menu/MainMenu.h"
#include "game/menu/PauseMenu.h"
#include "game/menu/StatsScreen.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/tools/GameCommands.h"

namespace Qel::Tests {

using Engine::Key;
using Engine::MenuKey;
using Game::Flow::Event;

namespace {

constexpr int ConsoleKey = 53; // the grave accent

// The name of a between-level screen's page, from its status line.
std::string PageName(const std::string& status) {
    if (status == "save prompt") return status;
    const std::string lead = "statistics: ";
    if (!status.starts_with(lead)) return status;
    // Statistics pages report "statistics: " and a phase, which becomes the page name in lower
    // case; any other status is used whole.
    std::string phase = status.substr(lead.size());
    for (char& c : phase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return phase;
}

} // namespace

// clock may be null, in which case frames do not advance time; step is the number of seconds added
// per frame.
Playthrough::Playthrough(Game::Flow::Game& game, ManualClock* clock, double step)
    : game_(game), clock_(clock), step_(step) {}

std::vector<std::string> Playthrough::Order() const {
    std::vector<std::string> order;
    // The title is named alone; every other entry becomes its name and level, for example "fall
    // 7".
    for (const Seen& s : Screens) order.push_back(s.Name == "title" ? s.Name : Engine::Cat(s.Name, " ", s.Level));
    return order;
}

std::vector<std::pair<std::string, bool>> Playthrough::TitleRows() const {
    std::vector<std::pair<std::string, bool>> rows;
    // Rows come only from a main menu screen; any other screen, or none, gives an empty list.
    if (const auto* title = dynamic_cast<const Game::Menu::MainMenu*>(game_.Screen.get()))
        for (const auto& row : title->Items.Rows) rows.emplace_back(row.Text, row.Selectable());
    return rows;
}

void Playthrough::Fail(const std::string& what) {
    // The message ends with the frame count and the last screen seen, and the queued Quit ends the
    // game's loop before another screen is handled.
    Failures.push_back(Engine::Cat(what, " (frame ", Frames, ", after ", Order().empty() ? "" : Order().back(), ")"));
    game_.Commands->PendingEvent = Event::Quit;
}

void Playthrough::operator()(Engine::Input& input) {
    // A new Input object gets a fresh key driver; the same object across frames keeps its held
    // keys.
    if (input_ != &input) {
        input_ = &input;
        keys_.emplace(input);
    }
    ++Frames;
    Game::Flow::IScreen* screen = game_.Screen.get();
    // The fall runs by its own clock and waits for nothing the player does: its frames may be
    // as long as a slow machine makes them.
    if (clock_) clock_->Advance(dynamic_cast<Game::Flow::FallScreen*>(screen) ? 2 * step_ : step_);
    keys_->BeginFrame();
    Look(screen);
    // The frame is named after the last recorded screen, or left empty when no screen is up.
    std::string frame = screen && !Screens.empty() ? Screens.back().Name : std::string();
    using Phase = Game::Menu::StatsScreen::Phase;
    // A statistics page counts as quiet while it fades in or out, or before the score phase's
    // first row has started, unless it is prompting.
    if (const auto* stats = dynamic_cast<const Game::Menu::StatsScreen*>(screen);
        stats && !stats->Prompt &&
        (stats->FadeIn < 1 || stats->FadeOut >= 0 ||
         (stats->CurrentPhase == Phase::Score && stats->Row == 0 && stats->RowState == 0)))
        frame += " quiet";
    // The fall counts as quiet while Sim.White or Sim.Black is below 1.
    if (const auto* fall = dynamic_cast<const Game::Flow::FallScreen*>(screen); fall && (fall->Sim.White < 1 || fall->Sim.Black < 1))
        frame += " quiet";
    FrameNames.push_back(frame);
    if (!screen) return;
    // onScreen_ counts frames on the current screen object and is reset only when that object
    // changes.
    if (++onScreen_ > Patience) {
        Fail("the player waited too long on " + status_);
        return;
    }
    Act(*screen);
}

void Playthrough::Look(Game::Flow::IScreen* screen) {
    using namespace Game;
    if (!screen) {
        screen_ = nullptr;
        return;
    }
    const std::vector<std::string> status = screen->Status();
    const std::string line = status.empty() ? std::string() : status.front();
    Seen seen;
    seen.Level = game_.State.Level;
    if (auto* title = dynamic_cast<Menu::MainMenu*>(screen)) {
        seen.Name = "title";
        for (const auto& row : title->Items.Rows) {
            if (!seen.Rows.empty()) seen.Rows += " | ";
            seen.Rows += row.Text;
        }
        seen.Continue = !title->Items.Rows.empty() && title->Items.Rows.front().Text == "CONTINUE";
    } else if (dynamic_cast<Menu::StatsScreen*>(screen)) {
        seen.Name = PageName(line);
    } else if (auto* fall = dynamic_cast<Flow::FallScreen*>(screen)) {
        seen.Name = "fall";
        seen.Health = fall->Sim.Health;
    } else if (game_.LastViewer == screen) {
        seen.Name = "level";
        seen.Health = game_.LastViewer->Vuzo ? game_.LastViewer->Vuzo->Health : -1;
    } else if (auto* stream = dynamic_cast<Flow::StreamScreen*>(screen)) {
        seen.Name = "stream";
        seen.Health = stream->Flight.Health;
        if (game_.LastLevel) seen.Handed = game_.LastLevel->Health;
    } else if (dynamic_cast<Flow::SavePromptScreen*>(screen)) {
        seen.Name = "save prompt";
        seen.Health = game_.State.Carry ? game_.State.Carry->Health : -1;
    } else if (dynamic_cast<Menu::EndMovie*>(screen)) {
        seen.Name = "end movie";
    } else {
        seen.Name = "unknown: " + line;
    }
    // A new entry needs a different screen object or a different name on the same object, as when
    // statistics pages follow each other.
    const bool fresh = screen != screen_ || Screens.empty() || Screens.back().Name != seen.Name;
    // The title's rows change with its pages: only the main page of a new visit counts.
    const bool sameTitle = screen == screen_ && seen.Name == "title";
    if (fresh && !sameTitle) {
        // Per-screen state resets only for a new object; a page change on the same object keeps
        // the frame count, held keys and current action.
        if (screen != screen_) {
            onScreen_ = 0;
            keys_->ReleaseAll();
            action_.reset();
            stage_ = 0;
            typing_.clear();
            typingStep_ = 0;
            leaving_ = false;
            if (seen.Name == "level") {
                // Each level's plan is asked for once, when its viewer appears, and the plan's
                // console lines are queued for typing.
                plan_ = OnLevel(seen.Level);
                typing_.assign(plan_.Console.begin(), plan_.Console.end());
            }
        }
        // EndHealth starts at the first health seen and follows later frames of the same entry; -1
        // marks a screen without a health reading and is never copied.
        seen.EndHealth = seen.Health;
        Screens.push_back(seen);
        if (OnScreen) OnScreen(Screens.back());
    } else if (seen.Health >= 0 && !Screens.empty()) {
        Screens.back().EndHealth = seen.Health;
    }
    screen_ = screen;
    status_ = line;
}

Playthrough::Pick Playthrough::Choose(Game::Menu::MenuItems& items, const std::string& text) {
    int target = -1;
    for (std::size_t i = 0; i < items.Rows.size(); ++i)
        if (items.Rows[i].Selectable() && items.Rows[i].Text.starts_with(text)) {
            target = static_cast<int>(i);
            break;
        }
    if (target < 0) return Pick::Missing;
    // One key every other frame, as a player taps.
    if (onScreen_ % 2 != 0) return Pick::Moving;
    // Each tap moves one row; with Selected at 0 and the target at 2, this presses Down, waits,
    // presses Down, waits, then Accept.
    if (items.Selected < target) keys_->Press(MenuKey::Down);
    else if (items.Selected > target) keys_->Press(MenuKey::Up);
    else {
        keys_->Press(MenuKey::Accept);
        return Pick::Accepted;
    }
    return Pick::Moving;
}

void Playthrough::Act(Game::Flow::IScreen& screen) {
    using namespace Game;
    const std::string& name = Screens.back().Name;
    if (name == "title") {
        OnTitle(screen);
    } else if (dynamic_cast<Menu::StatsScreen*>(&screen)) {
        // Jump held types the pages fast; a tap leaves each finished page; the save prompt's two
        // taps say yes and keep the suggested name.
        keys_->HoldDown(Key::Jump);
        if (onScreen_ % 3 == 0) keys_->Press(MenuKey::Accept);
    } else if (auto* fall = dynamic_cast<Flow::FallScreen*>(&screen)) {
        // When LeaveFall says the player stays, the fall plays out with no input.
        if (!LeaveFall(game_.State.Level)) return;
        if (!fall->Pause.Open) {
            // Back on even frames opens the pause menu, whose Main menu row is then chosen.
            if (onScreen_ % 2 == 0) keys_->Press(MenuKey::Back);
        } else if (Choose(fall->Pause.Items, "Main menu") == Pick::Missing) {
            Fail("the fall's pause menu has no main menu row");
        }
    } else if (game_.LastViewer == &screen) {
        OnLevelScreen();
    } else if (dynamic_cast<Flow::StreamScreen*>(&screen)) {
        // A single Back on the stream's second frame is the player's only input there.
        if (onScreen_ == 2) keys_->Press(MenuKey::Back);
    } else if (dynamic_cast<Flow::SavePromptScreen*>(&screen)) {
        if (onScreen_ % 3 == 0) keys_->Press(MenuKey::Accept);
    }
}

void Playthrough::OnTitle(Game::Flow::IScreen& screen) {
    using Kind = TitleAction::Kind;
    auto& title = dynamic_cast<Game::Menu::MainMenu&>(screen);
    // An intro still running is tapped through every third frame before any action is taken.
    if (title.Intro && !title.Intro->Done()) {
        if (onScreen_ % 3 == 0) keys_->Press(MenuKey::Accept);
        return;
    }
    // Nothing is chosen while the title ignores input.
    if (!title.Items.InputEnabled) return;
    if (!action_) {
        if (Title.empty()) {
            Fail("the player has nothing more to do on the title");
            return;
        }
        // Actions are taken one at a time from the front of Title and kept in action_ until done;
        // only Saves clears its own action, and the others last until the screen object changes.
        action_ = std::move(Title.front());
        Title.pop_front();
    }
    const bool main = title.CurrentPage == Game::Menu::MainMenu::Page::Main;
    auto choose = [&](const std::string& text) {
        const Pick pick = Choose(title.Items, text);
        if (pick == Pick::Missing) Fail("the title shows no row " + text);
        return pick;
    };
    switch (action_->What) {
    case Kind::NewGame: choose("NEW GAME"); return;
    case Kind::Continue: choose("CONTINUE"); return;
    // Quit picks QUIT on the main page and YES once the quit page shows.
    case Kind::Quit: choose(title.CurrentPage == Game::Menu::MainMenu::Page::Quit ? "YES" : "QUIT"); return;
    case Kind::Load:
        if (main) choose("SAVED GAME");
        else choose(action_->Name + "  (");
        return;
    case Kind::Beta:
        if (main) choose("Beta Levels");
        else choose(action_->Name);
        return;
    case Kind::Saves:
        // The saved games page: Then runs there; the named row is tried once; Back leaves.
        if (stage_ == 0) {
            if (main) choose("SAVED GAME");
            else stage_ = 1;
            return;
        }
        if (stage_ == 1) {
            if (action_->Then) action_->Then();
            stage_ = action_->Name.empty() ? 3 : 2;
            return;
        }
        if (stage_ == 2) {
            if (choose(action_->Name + "  (") == Pick::Accepted) stage_ = 3;
            return;
        }
        if (!main) {
            choose("Back");
            return;
        }
        action_.reset();
        stage_ = 0;
        return;
    }
}

void Playthrough::OnLevelScreen() {
    Game::Play::Viewer& viewer = *game_.LastViewer;
    // No input is given until the level has run half a second of play time.
    if (viewer.PlayTime < 0.5f) return;
    if (!typing_.empty()) {
        keys_->ReleaseAll();
        // Each queued line takes four frames: open the console, type the line, accept it, close
        // the console; all keys are released first so no held key reaches the console.
        switch (typingStep_++) {
        case 0: keys_->PressScancode(ConsoleKey); break;
        case 1: keys_->Type(typing_.front()); break;
        case 2: keys_->Press(MenuKey::Accept); break;
        default:
            keys_->PressScancode(ConsoleKey);
            typing_.pop_front();
            typingStep_ = 0;
            break;
        }
        return;
    }
    // ToMenu leaves through the pause menu, opened by Back on even frames as in the fall.
    if (plan_.ToMenu) {
        if (!viewer.Pause || !viewer.Pause->Open) {
            if (onScreen_ % 2 == 0) keys_->Press(MenuKey::Back);
        } else if (Choose(viewer.Pause->Items, "Main menu") == Pick::Missing) {
            Fail("the level's pause menu has no main menu row");
        }
        return;
    }
    // Otherwise the player walks forward only when the plan says so, and stands still if not.
    if (plan_.Walk) keys_->HoldDown(Key::Forward);
}

} // namespace Qel::Tests
