/*
 * Handles the console's input each frame and runs its lines. Update either toggles the console or
 * sends the typed text and keys to Press, which edits the line, walks the history, scrolls or
 * closes. Submit passes the trimmed line to Run, which echoes it, records it in the history and
 * prints each reply from the registry. The constructor adds "help" and "clear", whose handlers
 * capture this, so the registry keeps pointers into this console.
 */
#include "game/tools/DevConsole.h"

#include <algorithm>

#include "engine/core/Text.h"
#include "engine/platform/Input.h"

namespace Qel::Game::Tools {

namespace {

// Handles code points up to 0xFF only, which Type ensures: one byte below 0x80, two bytes
// otherwise. For example, U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

DevConsole::DevConsole(CommandRegistry& registry, CommandHistory& history, Engine::Diagnostics::LogRing& log,
                       PrintLine print)
    : Registry(registry), History(history), Log(log), Print(std::move(print)) {
    Registry.Add({"help", "help", [this](const std::vector<std::string>&) { return Help(); }, {}});
    Registry.Add({"clear", "clear", [this](const std::vector<std::string>&) { return Clear(); }, {}});
}

ConsoleState DevConsole::Update(const Engine::Input& input, float seconds) {
    const ConsoleState was = State;
    // The else keeps the toggling frame from typing or pressing anything.
    if (input.RawPressed.contains(Engine::RawKey::Grave)) {
        Toggle();
    } else if (was == ConsoleState::Open) {
        Type(input.Typed);
        for (const auto& [raw, key] : Keys)
            if (input.RawPressed.contains(raw)) Press(key);
        // The state check skips Back when Escape already closed the console through Keys.
        if (State == ConsoleState::Open && input.MenuPressed.contains(Engine::MenuKey::Back)) Press(EditKey::Close);
    }
    // Slide moves SlideSpeed × seconds toward its target and stops there. At 5 per second and a
    // 0.016 s frame it moves 0.08, so a full slide takes 0.2 s.
    const float target = State == ConsoleState::Open ? 1.0f : 0.0f;
    if (target > Slide) Slide = std::min(Slide + SlideSpeed * seconds, target);
    else Slide = std::max(Slide - SlideSpeed * seconds, target);
    return was;
}

void DevConsole::Type(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Engine::CodePoint c = Engine::DecodeUtf8(text, at);
        at += c.Length;
        if (c.Value == 0x08) Press(EditKey::Erase);
        else if (c.Value >= 0x20 && c.Value <= 0xFF) AppendUtf8(Line, c.Value);
        else if (c.Value > 0xFF) Line += '?';
    }
}

void DevConsole::Erase() {
    if (Line.empty()) return;
    // Starts at the last byte and erases the whole character. For "é" stored as C3 A9, the loop
    // steps back over A9 and erase removes both bytes.
    std::size_t at = Line.size() - 1;
    // Back over continuation bytes to the character's first byte.
    while (at > 0 && (static_cast<unsigned char>(Line[at]) & 0xC0) == 0x80) --at;
    Line.erase(at);
}

void DevConsole::Press(EditKey key) {
    switch (key) {
    case EditKey::Submit: Submit(); break;
    case EditKey::Erase: Erase(); break;
    case EditKey::Complete: Complete(); break;
    case EditKey::Previous: Line = History.Previous(); break;
    case EditKey::Next: Line = History.Next(); break;
    case EditKey::ScrollUp: Scroll += ScrollStep; break;
    // Scrolling down stops at 0, where the newest lines show.
    case EditKey::ScrollDown: Scroll = std::max(Scroll - ScrollStep, 0); break;
    case EditKey::Close: State = ConsoleState::Closed; break;
    }
}

void DevConsole::Submit() {
    // The trim is copied out before Line is cleared.
    const std::string line(Engine::Trim(Line));
    Line.clear();
    Scroll = 0;
    if (!line.empty()) Run(line);
}

void DevConsole::Run(const std::string& line) {
    Print("] " + line);
    History.Add(line);
    for (const std::string& reply : Registry.Run(line)) Print(reply);
}

void DevConsole::Complete() {
    // With zero or one candidate, only the line is replaced. Several candidates are printed joined
    // by two spaces.
    auto [text, candidates] = Registry.Complete(Line);
    Line = std::move(text);
    if (candidates.size() < 2) return;
    std::string joined;
    for (const std::string& c : candidates) {
        if (!joined.empty()) joined += "  ";
        joined += c;
    }
    Print(joined);
}

std::string DevConsole::Help() const {
    std::string text;
    for (const Command& command : Registry.Commands()) {
        if (!text.empty()) text += '\n';
        text += command.Usage;
        // A command without aliases gets only its usage line.
        if (command.Aliases.empty()) continue;
        text += "  (also ";
        for (std::size_t i = 0; i < command.Aliases.size(); ++i) {
            if (i) text += ", ";
            text += command.Aliases[i];
        }
        text += ')';
    }
    return text;
}

std::string DevConsole::Clear() {
    Log.Clear();
    Scroll = 0;
    return {};
}

} // namespace Qel::Game::Tools
