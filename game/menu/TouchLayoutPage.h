#pragma once
// The touch-layout editor's page. Nothing of it is drawn yet: its buttons, captions and discs
// come with the touch view.
namespace Qel::Game::Menu {

class TouchLayoutPage {
public:
    void Draw() {}
    void DrawLook() {}
};

} // namespace Qel::Game::Menu
