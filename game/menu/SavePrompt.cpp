/*
 * Drives a two-stage save dialog. Stage 0 asks yes or no, and stage 1 edits an upper-case name
 * with a cursor and writes the save through SaveGames. Update advances the blink and grow clocks
 * at 30 ticks a second and hands the input to Ask or TypeName, which set Stage, Choice, Cursor,
 * Done and Saved. Draw reads the same fields to draw the current stage over a black cover. Done
 * ends the prompt whether or not it saved, and Saved records only a successful write.
 */
#include "game/menu/SavePrompt.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <span>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "engine/render/Renderer.h"
#include "game/flow/SaveGames.h"
#include "game/menu/Fonts.h"
#include "game/menu/ScreenView.h"
#include "game/menu/Ui.h"
#include "game/play/hud/FontView.h"

namespace Qel::Game::Menu {

namespace {

constexpr float PromptPictureWidth = 600;
constexpr float PromptPictureHeight = 360;
constexpr float Baseline = 175; // of line 0
constexpr float AnswerSize = 0.65f;
// The chosen answer grows from AnswerSize to full size over 5 ticks, a sixth of a second.
constexpr float GrowTicks = 5;
constexpr float TitleBaseline = 31;
constexpr float NameBaseline = 200;
constexpr float NameLeft = 202; // the centre of the name's first character
constexpr float NamePitch = 28;
constexpr int BlinkBit = 8;

// The name's character set. TypeName upper-cases letters first, but a direct call to Type still
// accepts lower case.
bool Allowed(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' ||
           c == U'$';
}

} // namespace

SavePrompt::SavePrompt(Ui& ui, Fonts& fonts, Flow::SaveGames& saves, Flow::SaveGame save, const std::string& name)
    : Name(name.substr(0, std::min(name.size(), MaxName))), ui_(&ui), fonts_(&fonts), saves_(&saves),
      save_(std::move(save)) {
    Stage = save_.Kind == Flow::SaveKind::Snapshot ? 1 : 0;
    // The cursor starts after the suggested name, e.g. at 5 for a five-character name.
    Cursor = static_cast<int>(Name.size());
}

void SavePrompt::Update(Engine::Input& input, float dt) {
    Blink += 30 * dt;
    // Grow stops at GrowTicks, while Blink keeps rising and is only read through CursorShown.
    Grow = std::min(GrowTicks, Grow + 30 * dt);
    if (Stage == 1) TypeName(input);
    else Ask(input);
}

void SavePrompt::Ask(Engine::Input& input) {
    using Engine::MenuKey;
    const bool clicked = input.Clicks.contains(Engine::Pointer::Left);
    if (input.PointerMoved || clicked) {
        // Rows are 36 units tall from 149, so a pointer at y 190 gives floor(41 / 36) = 1, the no
        // row. Only rows 0 and 1 count, and Grow restarts only when the row changes.
        const float row = std::floor((ui_->View.Pointer(input).Y - RowTop) / Line);
        if (row >= 0 && row < 2 && static_cast<int>(row) != Choice) {
            Choice = static_cast<int>(row);
            Grow = 0;
        }
    }
    if (input.MenuPressed.contains(MenuKey::Up) || input.MenuPressed.contains(MenuKey::Down)) {
        // With two answers, Up and Down both toggle between 0 and 1.
        Choice = 1 - Choice;
        Grow = 0;
    }
    // A click answers even when it lands off the rows, using whatever Choice stands.
    if (input.MenuPressed.contains(MenuKey::Accept) || clicked) Answer();
    else if (input.MenuPressed.contains(MenuKey::Back)) Done = true;
}

void SavePrompt::Answer() {
    if (Choice == 1) Done = true;
    else Stage = 1;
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
    const int length = static_cast<int>(Name.size());
    if (keys.contains(MenuKey::Left)) Cursor = std::max(0, Cursor - 1);
    if (keys.contains(MenuKey::Right)) Cursor = std::min(length, Cursor + 1);
    if (keys.contains(MenuKey::Home)) Cursor = 0;
    if (keys.contains(MenuKey::End)) Cursor = length;
    // Delete removes the character under the cursor and leaves the cursor where it is.
    if (keys.contains(MenuKey::Delete) && Cursor < length) Name.erase(static_cast<std::size_t>(Cursor), 1);
    for (char32_t c : Engine::CodePoints(input.Typed))
        Type(c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c);
}

void SavePrompt::Type(char32_t c) {
    if (c == U'\b') {
        if (Cursor >= 1) {
            Name.erase(static_cast<std::size_t>(Cursor - 1), 1);
            --Cursor;
        }
        return;
    }
    // Typing needs the cursor at places 0 to 7; at 8, after a full name, further characters are
    // dropped.
    if (Cursor > static_cast<int>(MaxName) - 1 || !Allowed(c)) return;
    const auto at = static_cast<std::size_t>(Cursor);
    // Allowed only passes ASCII, so this narrowing keeps the character.
    const char ascii = static_cast<char>(c);
    // Typing inside the name overwrites, so the name grows only at its end.
    if (at < Name.size()) Name[at] = ascii;
    else Name += ascii;
    ++Cursor;
}

void SavePrompt::Save() {
    if (Name.empty() || Name == Reserved) return;
    if (!saves_->Write(Name, save_)) return; // the prompt stays open
    std::cout << Engine::Cat("Saved game ", Name, ": level ", save_.Level) << std::endl;
    Done = true;
    Saved = true;
}

// Blink counts thirtieths, and bit 8 is set for ticks 8 to 15 of every 16: Blink 10.5 gives 10,
// which shows, and 17 hides.
bool SavePrompt::CursorShown() const { return (Engine::SaturatingInt(Blink) & BlinkBit) != 0; }

void SavePrompt::Draw() {
    Engine::Render::Renderer& renderer = ui_->Renderer;
    Engine::Render::Material cover;
    cover.FrameCount = 1;
    cover.Pass = Engine::Render::Pass::Overlay;
    cover.Colour = Ui::Black;
    // The black cover spans the canvas width, aspect ratio x 360.
    renderer.AddQuad({0, 0, renderer.AspectRatio() * PromptPictureHeight, PromptPictureHeight}, {0, 0}, {0, 0}, cover);

    const Formats::Fti& texts = ui_->Texts;
    if (Stage == 0) {
        // The question sits on line -1, 36 units above the answers' first baseline at 175, so at
        // 139.
        DrawLine(texts.GetTextBytes("SV_ASK"), -1, AnswerSize);
        for (int k = 0; k < 2; ++k) {
            // The chosen answer's scale runs from 0.65 to 1: at Grow 2 it is 0.65 + 0.35 x 2 / 5 =
            // 0.79.
            const float z = k == Choice ? AnswerSize + (1 - AnswerSize) * Grow / GrowTicks : AnswerSize;
            DrawLine(texts.GetTextBytes(AnswerKeys[k]), k, z);
        }
        return;
    }

    const Hud::FontView& font = *fonts_->Big;
    const ScreenView& view = ui_->View;
    const auto draw = [&](std::span<const std::uint8_t> bytes, float x, float y) {
        font.Draw(bytes, view.Offset.X + x * view.Scale, view.Offset.Y + y * view.Scale, view.Scale, 1.0f);
    };
    const std::vector<std::uint8_t> title = texts.GetTextBytes("SV_TITLE");
    draw(title, (PromptPictureWidth - static_cast<float>(font.Font.Width(title))) * 0.5f, TitleBaseline);
    // Each character is centred on its own 28-unit slot from x 202, so character 2 centres at 258
    // whatever its glyph width; the cursor draws as '_' in the slot at Cursor.
    const auto centred = [&](char c, int i) {
        const auto byte = static_cast<std::uint8_t>(c);
        const std::span<const std::uint8_t> bytes(&byte, 1);
        draw(bytes, NameLeft + NamePitch * static_cast<float>(i) - static_cast<float>(font.Font.Width(bytes)) / 2,
             NameBaseline);
    };
    for (std::size_t i = 0; i < Name.size(); ++i) centred(Name[i], static_cast<int>(i));
    if (CursorShown()) centred('_', Cursor);
}

void SavePrompt::DrawLine(const std::vector<std::uint8_t>& text, int k, float z) {
    // An empty text draws nothing.
    if (text.empty()) return;
    const Hud::FontView& font = *fonts_->Big;
    const ScreenView& view = ui_->View;
    // Centring uses the scaled width: a 200-wide text at z 0.65 is 130 wide and starts at 235.
    const float x = (PromptPictureWidth - static_cast<float>(font.Font.Width(text)) * z) * 0.5f;
    const float y = Line * static_cast<float>(k) + Baseline;
    font.Draw(text, view.Offset.X + x * view.Scale, view.Offset.Y + y * view.Scale, view.Scale * z, 1.0f);
}

} // namespace Qel::Game::Menu
