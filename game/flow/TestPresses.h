#pragma once
// Scripted key presses of an automated run: each names a key action, or a menu key after
// "Menu.", and the run time in seconds at which it is pressed once.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Format.h"
#include "engine/core/Records.h"

namespace Qel::Game::Flow {

class TestPresses {
public:
    struct Press {
        std::string Name{};
        float Time = 0;

        bool operator==(const Press& o) const { return Name == o.Name && Engine::FloatEq(Time, o.Time); }
        std::string ToString() const { return Engine::Cat("Press { Name = ", Name, ", Time = ", Time, " }"); }
    };

    // Reads "Name@seconds,...". Until the presses are built, every text gives no presses.
    static TestPresses Parse(std::string_view text);

    bool operator==(const TestPresses&) const = default;
    std::string ToString() const;

    std::vector<Press> Presses{};
};

} // namespace Qel::Game::Flow
