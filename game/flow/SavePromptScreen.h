#pragma once
// The screen before the last level: the save prompt alone on the menu picture's layout. Once
// the prompt is done (saved or not) the last level starts.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/flow/IScreen.h"
#include "game/flow/SaveGame.h"
#include "game/menu/Fonts.h"
#include "game/menu/SavePrompt.h"

namespace Qel::Game::Menu {
class Ui;
}

namespace Qel::Game::Flow {

class SaveGames;

class SavePromptScreen final : public IScreen {
public:
    // The menu fonts (with the menus' canvas mod images) and a prompt offering the save under
    // the name.
    SavePromptScreen(Menu::Ui& ui, SaveGames& saves, SaveGame save, const std::string& name);

    // Lays out the menu picture, updates and draws the prompt and presents; Play once the
    // prompt is done.
    Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    std::vector<std::string> Status() const override { return {"save prompt"}; }
    Flow::Typing Typing() const override { return Prompt.Typing(); }
    void Dispose() override {}

    Menu::Ui& Ui;

private:
    Menu::Fonts fonts_;

public:
    Menu::SavePrompt Prompt;
};

} // namespace Qel::Game::Flow
