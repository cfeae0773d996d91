#pragma once
// The in-game menu over a paused scene, embedded by the level play screen and the fall. The
// owner sets Open and calls ShowMain on Back, keeps drawing its frozen scene and calls Update
// every frame while the menu is open; Update gives the event the menu chose (0 none, 1 quit,
// 2 main menu).
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Math.h"
#include "game/menu/Fonts.h"
#include "game/menu/MenuItems.h"

namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Menu {

class Ui;

class PauseMenu {
public:
    // The darkening over the owner's scene: the scene shows through at 40 %.
    static constexpr Engine::Vector4 Shade{0, 0, 0, 0.6f};
    // The push sound's volume of the menu's widget.
    static constexpr float ClickVolume = 0.5f;
    // The hint's baseline in picture units.
    static constexpr float HintBaseline = 345;

    // The owner's quick save and quick load. Callbacks neither compare nor print: every
    // record equals every other and prints as "Quick { }".
    struct Quick {
        std::function<void()> Save;     // quick save now
        std::function<void()> Load;     // quick load now
        std::function<bool()> CanLoad;  // whether a quick load is possible

        bool operator==(const Quick&) const { return true; }
        std::string ToString() const { return "Quick { }"; }
    };

    // The menu's fonts (without a palette, with the menus' canvas mod images) and its widget.
    explicit PauseMenu(Menu::Ui& ui, std::optional<Quick> quick = std::nullopt);

    // Builds the main page: "Resume", the quick rows (only with a Quick), "Options", "Main
    // menu" and "Quit"; prints its rows and the hint.
    void ShowMain();
    // Runs and draws one frame of the open menu over what the owner drew: Back on the main page
    // closes it; the widget runs the rows; the shade, the rows and the hint are drawn. Gives
    // Result.
    int Update(float dt);
    // Closes the menu.
    void Resume();

    // "Quick save: KEY   Quick load: KEY", the keys of the two actions ("-" when unbound).
    static std::string KeysHint(const Engine::Input& input);
    // The hint centred at the picture's foot; not while the options are open, nor with touch
    // controls.
    void DrawHint();

    const std::optional<Quick>& QuickRecord() const { return quick_; }

    Menu::Ui& Ui;
    Menu::Fonts Fonts;
    MenuItems Items;
    int Result = 0; // 0 none, 1 quit, 2 main menu; chosen once per menu
    bool InOptions = false;
    bool Open = false;

private:
    // Clears the rows, closes the menu and runs the quick callback.
    void CloseAndRun(const std::function<void()>& action);

    std::optional<Quick> quick_;
};

} // namespace Qel::Game::Menu
