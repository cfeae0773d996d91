#pragma once
// The touch-layout editor's page inside the menu widget, which hands it each frame's input and
// drawing while it is open: the keys and the pointer drive the editor, the page draws the
// controls over a darkened screen with the tool bar and a caption, and saves the places to
// the settings when the editing is done.
#include <functional>
#include <optional>

#include "engine/core/Math.h"
#include "engine/platform/TouchLayout.h"
#include "game/menu/TouchEditor.h"
#include "game/play/hud/TouchView.h"

namespace Qel::Game::Menu {

class Ui;

class TouchLayoutPage {
public:
    // The darkening over the screen behind the controls, and over them while confirming.
    static constexpr Engine::Vector4 Colour{0, 0, 0, 0.75f};

    // The editor on the settings' touch places, measured for the window; prints
    // "Touch layout: " and the parts' labels.
    TouchLayoutPage(Menu::Ui& ui, Hud::TouchView& view, std::function<void()> back);

    // Measures the editor for the window's size, safe area and density.
    void Measure();
    // One frame's input; any outcome but Stay runs the back callback (after saving for Save).
    void Update();
    // The menu keys' outcome: Accept leaves while confirming and saves otherwise.
    TouchEditor::Outcome Keys();
    // Stores the places in the settings, applies and writes them, and prints
    // "Touch layout saved: " and the parts.
    void Save();
    void Draw();
    Hud::TouchView::Shade ShadeOf(Engine::TouchPart part) const;
    // The "LOOK" caption in the free space right of the stick.
    void DrawLook(float k);

    Menu::Ui& Ui;
    Hud::TouchView& View;
    TouchEditor Editor;
    std::function<void()> Back;
    bool WasConfirming = false; // the confirmation was up last frame

private:
    void Darken();
};

} // namespace Qel::Game::Menu
