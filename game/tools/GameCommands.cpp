/*
 * Carries out the game-side console commands against the menu context and the campaign state. Map,
 * Load and SetLook do not change the level at once: they fill in the campaign state and set
 * PendingEvent, which the game loop acts on after the screen's frame. The developer switches,
 * difficulty and look are kept in the menu context's settings. When the Level callback yields a
 * current level, they are also pushed into it right away.
 */
#include "game/tools/GameCommands.h"

#include <algorithm>

#include "engine/core/Format.h"
#include "engine/core/Text.h"
#include "formats/BetaDemo.h"
#include "game/flow/GameState.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/SaveGames.h"
#include "game/menu/Ui.h"
#include "game/tools/LevelCommands.h"

namespace Qel::Game::Tools {

namespace {

// Toggles between On and Off and hands back the new value, which the callers both store and
// report.
Switch Flip(Switch& s) {
    s = s == Switch::On ? Switch::Off : Switch::On;
    return s;
}

} // namespace

bool GameCommands::Map(std::int32_t level, const std::string& arena) {
    // Of the numbers above 960 only the demo's own levels exist: another would build a play
    // screen for a level that is not there.
    const bool campaign = Flow::LevelFlow::PlaceOf(level) >= 0;
    const bool beta = Flow::LevelFlow::IsDemoLevel(level) && Ui.Beta.has_value();
    if (!campaign && !beta) return false;
    State.Level = level;
    // An empty arena is stored as no value rather than as an empty name.
    State.StartArena = arena.empty() ? std::nullopt : std::optional<std::string>(arena);
    // Snapshot and Carry are cleared so the level does not start from values left by an earlier
    // run.
    State.Snapshot.reset();
    State.Carry.reset();
    PendingEvent = Flow::Event::Play;
    return true;
}

bool GameCommands::Load(const std::string& slot) {
    const std::optional<Flow::SaveGame> save = Flow::SaveGames::In(Ui.UserFolder).Read(slot);
    if (!save) return false;
    State.Load(*save);
    // A save made before a level reopens its briefing; any other kind goes straight into play.
    PendingEvent = save->Kind == Flow::SaveKind::BeforeLevel ? Flow::Event::Briefing : Flow::Event::Play;
    return true;
}

Switch GameCommands::ToggleGod() {
    const Switch s = Flip(Ui.Dev.God);
    // Level may be empty or return null outside level play; then only the menu context keeps the
    // switch.
    if (ILevelTarget* level = Level ? Level() : nullptr) level->SetGod(s == Switch::On);
    return s;
}

Switch GameCommands::ToggleNoclip() {
    const Switch s = Flip(Ui.Dev.Noclip);
    if (ILevelTarget* level = Level ? Level() : nullptr) level->SetNoclip(s == Switch::On);
    return s;
}

Switch GameCommands::ToggleOneHit() {
    const Switch s = Flip(Ui.Dev.OneHit);
    if (ILevelTarget* level = Level ? Level() : nullptr) level->SetOneHit(s == Switch::On);
    return s;
}

void GameCommands::SetDifficulty(Flow::Difficulty difficulty) {
    Ui.Settings.difficulty = difficulty;
    if (ILevelTarget* level = Level ? Level() : nullptr) level->SetDifficulty(difficulty);
    Ui.ApplySettings();
}

bool GameCommands::SetLook(Flow::Graphics look) {
    Ui.Settings.graphics = look;
    Ui.ApplySettings();
    ILevelTarget* level = Level ? Level() : nullptr;
    // The look is stored and applied even when there is no level to reload.
    if (level == nullptr) return false;
    std::optional<std::string> snapshot = level->Snapshot();
    if (!snapshot) return false;
    // Play then restarts this level from the snapshot just taken.
    State.Level = level->Where().Level;
    State.Snapshot = std::move(snapshot);
    PendingEvent = Flow::Event::Play;
    return true;
}

void GameCommands::SetStereo(Engine::Render::Stereo mode, std::optional<float> separation,
                             std::optional<float> convergence) {
    Ui.Settings.stereo = mode;
    // Values are clamped, so a separation of 3.5 is stored as 2; an absent value leaves the old
    // one in place.
    if (separation) Ui.Settings.stereo_separation = std::clamp(*separation, 0.0f, 2.0f);
    if (convergence) Ui.Settings.stereo_convergence = std::clamp(*convergence, 0.0f, 4000.0f);
    Ui.ApplySettings();
}

std::vector<std::string> GameCommands::ModList() {
    Ui.ScanMods();
    std::vector<std::string> lines;
    for (const Mods::ModInfo& mod : Ui.Mods.Mods) {
        const Mods::ModState* found = Ui.Settings.mod.find(mod.Folder);
        // A mod with no entry in the settings counts as on.
        const Mods::ModState state = found != nullptr ? *found : Mods::ModState::On;
        lines.push_back(Engine::Cat(mod.Name, " (", mod.Folder, ") ", Engine::ToLowerAscii(Mods::ToString(state)),
                                    ", priority ", mod.Priority));
    }
    return lines;
}

} // namespace Qel::Game::Tools
