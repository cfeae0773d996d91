/*
 * Runs the save prompt as a whole screen: each frame fits the menu layout, updates the prompt from
 * input, draws and presents it, and asks for Play once the prompt reports Done.
 */
#include "game/flow/SavePromptScreen.h"

#include "game/menu/ScreenView.h"
#include "game/menu/Ui.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Flow {

// Prompt is handed fonts_, which the class declares before Prompt, so fonts_ is already built when
// Prompt's constructor runs.
SavePromptScreen::SavePromptScreen(Menu::Ui& ui, SaveGames& saves, SaveGame save, const std::string& name)
    : Ui(ui), fonts_(ui.Renderer, ui.Texts, nullptr, ui.CanvasMods().get()),
      Prompt(ui, fonts_, saves, std::move(save), name) {}

Event SavePromptScreen::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    Ui.View.Layout(Menu::ScreenView::Fit::Whole);
    Prompt.Update(Ui.Input, seconds);
    Prompt.Draw();
    Ui.Present(shot);
    return Prompt.Done ? Event::Play : Event::None;
}

} // namespace Qel::Game::Flow
