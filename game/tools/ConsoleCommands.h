#pragma once
// The console's command set: the nineteen commands over the game side and the current level,
// with their usage texts and handlers. Every refusal is a reply line, never an error.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/RenderTypes.h"
#include "game/flow/Difficulty.h"
#include "game/flow/Settings.h"
#include "game/tools/DevSession.h"
#include "game/tools/Placement.h"

namespace Qel::Game::Tools {

class CommandRegistry;
class ICommandTarget;

class ConsoleCommands {
public:
    using Words = std::vector<std::string>;

    // The pickups of "give all", in the order they are given.
    static constexpr std::array<std::string_view, 11> GiveList{"SW_HBOMB", "SW_GATT",  "SW_TWIST", "SW_THUMP",
                                                               "SW_INTER", "SW_HOME",  "SW_SGREN", "SW_HGREN",
                                                               "SW_LGREN", "SW_BONES", "SW_H150"};
    struct AntiAliasWord {
        std::string_view Word;
        Engine::Render::AntiAliasing Value;
    };
    static constexpr std::array<AntiAliasWord, 3> AntiAliasWords{{{"off", Engine::Render::AntiAliasing::Off},
                                                                  {"2x", Engine::Render::AntiAliasing::X2},
                                                                  {"4x", Engine::Render::AntiAliasing::X4}}};
    static constexpr float MaxTimeScale = 10;
    static constexpr const char* NotInLevel = "Not in a level";

    // Adds the commands in their order: map, teleport (tp), pos, noclip, god, onehit, give,
    // health, kill, save, load, difficulty, look, aa, stereo, timescale, fps, mods, quit.
    static void Register(CommandRegistry& registry, ICommandTarget& target);

    // The handlers: the words after the command word in, the reply out.
    static std::string Map(ICommandTarget& target, const Words& words);
    static std::string Teleport(ICommandTarget& target, const Words& words);
    static std::string Pos(const Placement& where);
    static std::string Give(ICommandTarget& target, const Words& words);
    static std::string Health(ICommandTarget& target, const Words& words);
    static std::string Save(ICommandTarget& target, const Words& words);
    static std::string Load(ICommandTarget& target, const Words& words);
    static std::string SetDifficulty(ICommandTarget& target, const Words& words);
    static std::string Look(ICommandTarget& target, const Words& words);
    static std::string AntiAlias(ICommandTarget& target, const Words& words);
    static std::string Stereo(ICommandTarget& target, const Words& words);
    static std::string TimeScale(ICommandTarget& target, const Words& words);
    static std::string Mods(ICommandTarget& target);
    // The switch's name and new value, and " from the next level" outside a level.
    static std::string Session(ICommandTarget& target, std::string_view name, Switch value);

    // A coordinate with two decimals.
    static std::string Format(float value);
    // An enumeration value's member name in lower case.
    static std::string Lower(Flow::Difficulty value);
    static std::string Lower(Flow::Graphics value);
    static std::string Lower(Switch value);

    // A decimal word, comma group separators allowed; none for anything that is not a finite
    // number.
    static std::optional<float> Decimal(std::string_view word);
};

} // namespace Qel::Game::Tools
