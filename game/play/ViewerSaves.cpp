// Quick save, quick load, the notices and the player's death on the play screen.
#include <iostream>
#include <span>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/platform/Window.h"
#include "game/flow/GameState.h"
#include "game/flow/SaveGames.h"
#include "game/menu/Fonts.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/Messages.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Play {

using Scripts::ScriptRuntime;

namespace {

// The "snapshot hash" and "restored hash" lines.
void HashLine(const char* what, const std::string& text, const ScriptRuntime& runtime) {
    // The printed hash of the snapshot text lets a save and its later restore be matched line for
    // line. The live object count is printed with it.
    std::cout << what << " hash " << Scripts::Snapshot::Hash(text) << ", objects " << runtime.Objects.size() << "\n";
}

} // namespace

std::string Viewer::QuickSaveName(std::int32_t level) {
    // The slot name is the level's 1-based place in the play order, so a level at place 0 saves as
    // "1".
    return std::to_string(ScriptRuntime::PlaceInOrder(level) + 1);
}

void Viewer::OnDied() {
    std::cout << "Vuzo died\n";
    // The level, the added death and the strike's used flag go into the shared State. Result then
    // tells the caller that the player died.
    State.Level = Options.Level;
    State.Deaths += 1;
    State.StrikeUsed = Runtime->Strike.Used;
    Result = Flow::Event::Died;
}

void Viewer::RestoreSnapshot(Flow::GameState& state) {
    if (!state.Snapshot) return;
    // The text is moved out and the snapshot cleared before loading, so the same snapshot is never
    // applied twice, whether the load works or fails.
    const std::string text = std::move(*state.Snapshot);
    state.Snapshot.reset();
    try {
        Runtime->Load(text);
    } catch (const Engine::FormatError& error) {
        // The level was left as built: it plays from its start, and the notice that the game
        // was loaded would be false.
        std::cout << error.what() << "\n";
        state.Notice.reset();
        Notify("Save could not be loaded");
        return;
    }
    // Capturing again right after the load prints a hash that can be matched against the one
    // printed at save time.
    HashLine("restored", Runtime->Capture(), *Runtime);
}

void Viewer::Notify(const std::string& text) {
    // The HUD gets ASCII bytes, while the console gets the text as given. Without a HUD, only the
    // console line appears.
    const std::string ascii = Engine::ToAscii(text);
    if (Hud)
        Hud->Messages.PushText(std::span(reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size()), 3, 2.0f);
    std::cout << text << "\n";
}

void Viewer::OpenSnapshot() {
    // While a save prompt is open, a second request is ignored.
    if (Prompt) return;
    if (!Runtime->CanSnapshot() || Vuzo->SniperMode) {
        Notify("Can't save now");
        return;
    }
    // A save of a demo level would never load (SaveGame::CanHold).
    if (Beta) {
        Notify("Can't save in the demo");
        return;
    }
    // The state is captured once, and the same text goes both to the hash line and to the prompt's
    // save record.
    const std::string name = QuickSaveName(Options.Level);
    const std::string snapshot = Runtime->Capture();
    HashLine("snapshot", snapshot, *Runtime);
    {
        const auto mods = Ui.CanvasMods();
        PromptFonts = std::make_unique<Menu::Fonts>(Ui.Renderer, Ui.Texts, nullptr, mods.get());
    }
    PromptSaves = std::make_unique<Flow::SaveGames>(Flow::SaveGames::In(Ui.UserFolder));
    // The prompt is built on the fonts and save list created just above. AskSnapshot releases all
    // three together once the prompt is done.
    Prompt = std::make_unique<Menu::SavePrompt>(Ui, *PromptFonts, *PromptSaves, SnapshotSave(snapshot), name);
    // The mouse is freed so the prompt can be used, and AskSnapshot captures it again when the
    // prompt closes.
    Ui.Window.CaptureMouse(false);
}

// Runs one frame of the open prompt in place of play, which needs Prompt to be set. It always
// returns None, so the screen stays.
Flow::Event Viewer::AskSnapshot(float seconds, const std::optional<std::filesystem::path>& shot) {
    Ui.View.Layout(Menu::ScreenView::Fit::Whole);
    Prompt->Update(Ui.Input, seconds);
    Prompt->Draw();
    try {
        Ui.Present(shot);
    } catch (const Engine::IoError& error) {
        // A write error is only reported when there was a screenshot path; otherwise it is
        // rethrown.
        if (!shot) throw;
        std::cout << "Screenshot not saved " << shot->string() << ": " << error.what() << "\n";
    }
    if (Prompt->Done) {
        if (Prompt->Saved) {
            // The slot just written becomes the one that QuickLoad and CanQuickLoad read next.
            State.QuickSlot = Prompt->Name;
            Notify("Game saved");
        }
        // The prompt is reset before the save list and fonts it was built on.
        Prompt.reset();
        PromptSaves.reset();
        PromptFonts.reset();
        CaptureMouse();
    }
    return Flow::Event::None;
}

Flow::SaveGame Viewer::SnapshotSave(const std::string& snapshot) {
    // Level is written into State before State.Save, so the record names the level being played.
    // Health and the captured script state then overwrite the matching fields.
    State.Level = Options.Level;
    Flow::SaveGame save = State.Save(Flow::SaveKind::Snapshot);
    save.Health = Vuzo->Health;
    save.State = snapshot;
    return save;
}

void Viewer::QuickLoad() {
    const Flow::SaveGames saves = Flow::SaveGames::In(Ui.UserFolder);
    const std::optional<std::string> name = saves.QuickSlot(State.QuickSlot);
    // A missing slot and an unreadable file both end in the "Nothing to load" notice.
    const std::optional<Flow::SaveGame> save = name ? saves.Read(*name) : std::nullopt;
    if (!save) {
        Notify("Nothing to load");
        return;
    }
    State.Load(*save);
    State.Notice = "Game loaded";
    std::cout << "Loaded game " << *name << ": level " << save->Level << "\n";
    // A save made before a level goes back through the briefing, and every other kind goes
    // straight to play. The notice set above is shown on arrival.
    Result = save->Kind == Flow::SaveKind::BeforeLevel ? Flow::Event::Briefing : Flow::Event::Play;
}

bool Viewer::CanQuickLoad() {
    return Flow::SaveGames::In(Ui.UserFolder).QuickSlot(State.QuickSlot).has_value();
}

void Viewer::SaveSnapshot(const std::string& name) {
    const std::string snapshot = Runtime->Capture();
    // Writes without a prompt. A failed write prints the name in place of the hash line.
    if (Flow::SaveGames::In(Ui.UserFolder).Write(name, SnapshotSave(snapshot))) HashLine("snapshot", snapshot, *Runtime);
    else std::cout << "Snapshot not saved " << name << "\n";
}

bool Viewer::SaveSlot(const std::string& name) {
    return Flow::SaveGames::In(Ui.UserFolder).Write(name, SnapshotSave(Runtime->Capture()));
}

} // namespace Qel::Game::Play
