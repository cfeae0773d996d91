#include "game/flow/TestPresses.h"

namespace Qel::Game::Flow {

TestPresses TestPresses::Parse(std::string_view) {
    return {};
}

std::string TestPresses::ToString() const {
    std::string out = "TestPresses { Presses = [";
    for (std::size_t i = 0; i < Presses.size(); ++i)
        out += (i ? ", " : "") + Presses[i].ToString();
    return out + "] }";
}

} // namespace Qel::Game::Flow
