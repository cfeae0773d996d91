#pragma once
// The game side of the console commands: the menu context, the campaign state, the current
// level's console target (none outside level play), an event for the game loop to handle in
// place of the screen's, and the time scale of the frame time handed to the screen.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/RenderTypes.h"
#include "engine/render/Stereo.h"
#include "game/flow/Difficulty.h"
#include "game/flow/Event.h"
#include "game/flow/Settings.h"
#include "game/tools/DevSession.h"

namespace Qel::Game::Menu {
class Ui;
}
namespace Qel::Game::Flow {
class GameState;
}

namespace Qel::Game::Tools {

class ILevelTarget;

// The game as the console commands see it.
class ICommandTarget {
public:
    using LevelTarget = std::function<ILevelTarget*()>;

    ICommandTarget(Menu::Ui& ui, Flow::GameState& state, LevelTarget level)
        : Ui(ui), State(state), Level(std::move(level)) {}
    virtual ~ICommandTarget() = default;
    ICommandTarget(const ICommandTarget&) = delete;
    ICommandTarget& operator=(const ICommandTarget&) = delete;

    // Starts the level (in the arena, when not empty) at the end of the frame; false for a
    // level that does not exist.
    virtual bool Map(std::int32_t level, const std::string& arena) = 0;
    // Loads the saved game of that name at the end of the frame; false when there is none.
    virtual bool Load(const std::string& slot) = 0;
    // Flip a developer switch (and set it in the current level at once); the new value.
    virtual Switch ToggleGod() = 0;
    virtual Switch ToggleNoclip() = 0;
    virtual Switch ToggleOneHit() = 0;
    virtual void SetDifficulty(Flow::Difficulty difficulty) = 0;
    // True when the current level reloads at once in the new look.
    virtual bool SetLook(Flow::Graphics look) = 0;
    virtual void SetStereo(Engine::Render::Stereo mode, std::optional<float> separation,
                           std::optional<float> convergence) = 0;
    // One line a mod of the rescanned mods folder.
    virtual std::vector<std::string> ModList() = 0;

    Menu::Ui& Ui;
    Flow::GameState& State;
    LevelTarget Level;
    Flow::Event PendingEvent = Flow::Event::None; // taken by the game loop after the screen's frame
    float TimeScale = 1;
};

class GameCommands final : public ICommandTarget {
public:
    using ICommandTarget::ICommandTarget;

    bool Map(std::int32_t level, const std::string& arena) override;
    bool Load(const std::string& slot) override;
    Switch ToggleGod() override;
    Switch ToggleNoclip() override;
    Switch ToggleOneHit() override;
    void SetDifficulty(Flow::Difficulty difficulty) override;
    bool SetLook(Flow::Graphics look) override;
    void SetStereo(Engine::Render::Stereo mode, std::optional<float> separation,
                   std::optional<float> convergence) override;
    std::vector<std::string> ModList() override;
};

} // namespace Qel::Game::Tools
