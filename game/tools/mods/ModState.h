#pragma once
// A mod's switch in the settings ("mod." + folder name); a mod without one counts as On.
#include <string_view>

namespace Qel::Game::Mods {

enum class ModState { On = 0, Off = 1 };

constexpr std::string_view ToString(ModState s) {
    switch (s) {
    case ModState::On: return "On";
    case ModState::Off: return "Off";
    }
    return {};
}

} // namespace Qel::Game::Mods
