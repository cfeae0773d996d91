#pragma once
// The question whether to save the game, and the entry of a save name of at most 8
// characters, which then writes the save. Owners call Update and Draw each frame and move on
// once Done is set.
#include <cstdint>
#include <string>
#include <vector>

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
    // The texts of the two answers, yes then no.
    static constexpr const char* AnswerKeys[2] = {"ABORT2", "ABORT3"};
    // The save the game itself writes at start and at every death; a name the prompt refuses.
    static constexpr const char* Reserved = "LASTGAME";
    // The question's pointer rows: row k spans Top + Line k up to the next (picture units).
    static constexpr float RowTop = 149;
    static constexpr float Line = 36;

    // The suggested name is cut to its first 8 characters; a Snapshot save starts at typing
    // the name.
    SavePrompt(Ui& ui, Fonts& fonts, Flow::SaveGames& saves, Flow::SaveGame save, const std::string& name);

    // Advances the clocks, then stage 0 asks and stage 1 types the name.
    void Update(Engine::Input& input, float dt);
    // Covers the canvas in black; stage 0 draws the question and the two answers (the chosen
    // one growing), stage 1 the title, the name and the blinking cursor.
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

    // The pointer over the answer rows chooses one; Up or Down switches; Accept or a left click
    // answers; else Back is done.
    void Ask(Engine::Input& input);
    // No: done. Yes: type the name.
    void Answer();
    // Back is done unsaved; Accept saves (not in a frame whose typed text holds a space);
    // Left, Right, Home, End and Delete move and delete; then the typed code points go to
    // Type, upper-cased.
    void TypeName(Engine::Input& input);
    // U+0008 deletes before the cursor; A-Z, a-z, 0-9, "_" and "$" overwrite at the cursor
    // (or append at the end) while the cursor stands before the 9th place; others are ignored.
    void Type(char32_t c);
    // Writes the save under the name: nothing for an empty name or "LASTGAME", and the prompt
    // stays open when the store refuses.
    void Save();
    // The bytes centred on the picture's width, scaled by z, on baseline 36 k + 175.
    void DrawLine(const std::vector<std::uint8_t>& text, int k, float z);
    // Whether the cursor shows now: 8 of every 16 thirtieths of a second.
    bool CursorShown() const;

private:

    Ui* ui_;
    Fonts* fonts_;
    Flow::SaveGames* saves_;
    Flow::SaveGame save_;
};

} // namespace Qel::Game::Menu
