/*
 * Parses the sniper test's "zoom[,pitch]" option text into the sniper setup.
 */
#include "game/tools/SniperTest.h"

#include <stdexcept>
#include <vector>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"

namespace Qel::Game::Tools {

Play::SniperSetup SniperTest::Setup(std::string_view text) {
    std::vector<float> numbers;
    for (const std::string& part : Engine::Split(text, ',')) {
        if (part.empty()) continue;
        auto v = Engine::ParseFloat(part);
        if (!v) throw std::invalid_argument(Engine::Cat("not a decimal number: '", part, "' in ", text));
        numbers.push_back(*v);
    }
    // Example: "2,,15" gives the parts "2", "" and "15"; the empty one is skipped, so zoom 2 and
    // pitch 15. A lone "3" gives zoom 3 and pitch 0, and any third number is ignored.
    return {numbers.empty() ? 1.0f : numbers[0], numbers.size() < 2 ? 0.0f : numbers[1]};
}

} // namespace Qel::Game::Tools
