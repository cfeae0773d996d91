#pragma once
// The question whether to save the game, and the entry of a save name of at most 8
// characters, which then writes the save. Owners call Update and Draw each frame and move on
// once Done is set.
#include <string>

#include "game/flow/SaveGame.h"
#include "game/flow/Typing.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Flow {
class SaveGames;
}

namespace Qel::Game::Menu {

class Ui;
class Fonts;

class SavePrompt {
public:
    static constexpr std::size_t MaxName = 8;

    // The suggested name is cut to its first 8 characters; a Snapshot save starts at typing
    // the name.
    SavePrompt(Ui& ui, Fonts& fonts, Flow::SaveGames& saves, Flow::SaveGame save, const std::string& name);

    // Stage 0: Up or Down switches the answer, Accept takes it (yes: type the name; no: done),
    // Back is done. Stage 1: Back is done unsaved; Accept saves (not in a frame whose typed text
    // holds a space); Left, Right, Home, End and Delete move and delete; typed characters
    // (upper-cased: A-Z, 0-9, "_", "$"; backspace) overwrite at the cursor.
    void Update(Engine::Input& input, float dt);
    void Draw();
    // Text while the name is typed, else None.
    Flow::Typing Typing() const {
        return Stage == 1 && !Done ? Flow::Typing::Text : Flow::Typing::None;
    }

    std::string Name;
    int Stage = 0;  // 0 the question, 1 typing the name
    int Choice = 0; // 0 yes, 1 no
    float Grow = 0;
    float Blink = 0;
    int Cursor = 0;
    bool Done = false;
    bool Saved = false;

private:
    void Ask(Engine::Input& input);
    void TypeName(Engine::Input& input);
    void Type(char c);
    void Save();

    Ui* ui_;
    Fonts* fonts_;
    Flow::SaveGames* saves_;
    Flow::SaveGame save_;
};

} // namespace Qel::Game::Menu
