/*
 * Parses the ride test's teleport option text into an arena name and a position.
 */
#include "game/tools/TeleportTarget.h"

#include <stdexcept>
#include <vector>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"

namespace Qel::Game::Tools {

TeleportTarget TeleportTarget::Parse(std::string_view text) {
    std::vector<std::string> parts = Engine::Split(text, ',');
    std::vector<float> numbers;
    // Part 0 is the arena name and is never parsed, so "a,1,2,3" gives arena "a" and the numbers
    // 1, 2 and 3.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto v = Engine::ParseFloat(parts[i]);
        if (!v) throw std::invalid_argument(Engine::Cat("not a decimal number: '", parts[i], "' in ", text));
        numbers.push_back(*v);
    }
    // Checked before parts[0] is read, so text with fewer than three numbers throws here.
    if (numbers.size() < 3) throw std::invalid_argument(Engine::Cat("arena,x,y,z expected: ", text));
    return TeleportTarget{parts[0], {numbers[0], numbers[1], numbers[2]}};
}

} // namespace Qel::Game::Tools
