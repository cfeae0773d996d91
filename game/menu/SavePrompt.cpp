#include "game/menu/SavePrompt.h"

#include <algorithm>
#include <iostream>

#include "engine/core/Format.h"
#include "engine/platform/Input.h"
#include "game/flow/SaveGames.h"

namespace Qel::Game::Menu {

SavePrompt::SavePrompt(Ui& ui, Fonts& fonts, Flow::SaveGames& saves, Flow::SaveGame save, const std::string& name)
    : Name(name.substr(0, std::min(name.size(), MaxName))), ui_(&ui), fonts_(&fonts), saves_(&saves),
      save_(std::move(save)) {
    Stage = save_.Kind == Flow::SaveKind::Snapshot ? 1 : 0;
    Cursor = static_cast<int>(Name.size());
}

void SavePrompt::Update(Engine::Input& input, float dt) {
    Blink += 30 * dt;
    Grow = std::min(5.0f, Grow + 30 * dt);
    if (Stage == 1) TypeName(input);
    else Ask(input);
}

void SavePrompt::Ask(Engine::Input& input) {
    using Engine::MenuKey;
    if (input.MenuPressed.contains(MenuKey::Up) || input.MenuPressed.contains(MenuKey::Down)) {
        Choice = 1 - Choice;
        Grow = 0;
    }
    if (input.MenuPressed.contains(MenuKey::Accept)) {
        if (Choice == 1) Done = true;
        else Stage = 1;
    } else if (input.MenuPressed.contains(MenuKey::Back)) {
        Done = true;
    }
}

void SavePrompt::TypeName(Engine::Input& input) {
    using Engine::MenuKey;
    const auto& keys = input.MenuPressed;
    if (keys.contains(MenuKey::Back)) {
        Done = true;
        return;
    }
    if (keys.contains(MenuKey::Accept) && input.Typed.find(' ') == std::string::npos) {
        Save();
        return;
    }
    int length = static_cast<int>(Name.size());
    if (keys.contains(MenuKey::Left)) Cursor = std::max(0, Cursor - 1);
    if (keys.contains(MenuKey::Right)) Cursor = std::min(length, Cursor + 1);
    if (keys.contains(MenuKey::Home)) Cursor = 0;
    if (keys.contains(MenuKey::End)) Cursor = length;
    if (keys.contains(MenuKey::Delete) && Cursor < length) Name.erase(static_cast<std::size_t>(Cursor), 1);
    for (char c : input.Typed)
        Type(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
}

void SavePrompt::Type(char c) {
    if (c == '\b') {
        if (Cursor >= 1) {
            Name.erase(static_cast<std::size_t>(Cursor - 1), 1);
            --Cursor;
        }
        return;
    }
    if (Cursor > 7) return;
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!allowed) return;
    auto at = static_cast<std::size_t>(Cursor);
    if (at < Name.size()) Name[at] = c;
    else Name += c;
    ++Cursor;
}

void SavePrompt::Save() {
    if (Name.empty()) return;
    if (!saves_->Write(Name, save_)) return; // the prompt stays open
    std::cout << Engine::Cat("Saved game ", Name, ": level ", save_.Level) << std::endl;
    Done = true;
    Saved = true;
}

void SavePrompt::Draw() {
    // The question and the name are drawn with the menu fonts once they exist.
}

} // namespace Qel::Game::Menu
