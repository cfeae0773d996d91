#pragma once
// The in-game menu over a paused scene, embedded by the level play screen and the fall. The
// owner opens it on Back and calls Update every frame while it is open; Update gives the event
// the menu chose (0 none, 1 quit, 2 main menu).
//
// Only the frame of the menu exists yet: the rows and the options pages come with the menu
// widget, so Result is what the owner (or a test) sets.
#include <functional>
#include <optional>

namespace Qel::Game::Menu {

class Ui;

class PauseMenu {
public:
    // The owner's quick save and quick load; left out of any comparison.
    struct Quick {
        std::function<void()> Save;
        std::function<void()> Load;
        std::function<bool()> CanLoad;
    };

    explicit PauseMenu(Ui& ui, std::optional<Quick> quick = std::nullopt)
        : ui_(&ui), quick_(std::move(quick)) {}

    // Opens the menu on its main page.
    void ShowMain() {
        InOptions = false;
        Open = true;
    }
    // Runs one frame of the open menu: Back on the main page closes it. Gives Result.
    int Update(float dt);
    // Closes the menu.
    void Resume() { Open = false; }

    const std::optional<Quick>& QuickRecord() const { return quick_; }

    int Result = 0; // 0 none, 1 quit, 2 main menu; chosen once per menu
    bool InOptions = false;
    bool Open = false;

private:
    Ui* ui_;
    std::optional<Quick> quick_;
};

} // namespace Qel::Game::Menu
