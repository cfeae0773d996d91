#include "game/flow/Settings.h"

namespace Qel::Game::Flow {

// Gives each Graphics value's name; any other value yields an empty view.
std::string_view ToString(Graphics v) {
    switch (v) {
    case Graphics::Original: return "Original";
    case Graphics::Enhanced: return "Enhanced";
    }
    return {};
}

} // namespace Qel::Game::Flow
