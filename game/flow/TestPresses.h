#pragma once
// Scripted key presses of an automated run ("--press=Menu.Accept@1,Fire@2"): each press fires
// once, in the first frame whose run time reaches its time. A name that begins with "Menu."
// names a menu key after that prefix; any other name names a game action.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Format.h"

namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Flow {

class TestPresses {
public:
    struct Press {
        std::string Name;
        double Time = 0; // seconds of run time

        bool operator==(const Press&) const = default;
        std::string ToString() const { return Engine::Cat("Press { Name = ", Name, ", Time = ", Time, " }"); }
    };

    static constexpr std::string_view MenuPrefix = "Menu.";

    // Entries split at ",", empty ones dropped; each is "name" (time 0) or "name@seconds". A
    // time that is no decimal number throws std::invalid_argument naming the entry.
    static TestPresses Parse(std::string_view text);

    // Presses, in list order, every press whose time has come by t and removes it: a menu key
    // goes to the frame's menu keys, an action to its pressed actions, and either sets
    // AnyPressed. A name that names neither is dropped.
    void Apply(Engine::Input& input, double t);

    std::vector<Press> Presses;

    bool operator==(const TestPresses&) const = default;
    std::string ToString() const {
        std::vector<std::string> texts;
        for (const Press& press : Presses)
            texts.push_back(press.ToString());
        return Engine::Cat("TestPresses { Presses = ", Engine::ListText(texts), " }");
    }
};

} // namespace Qel::Game::Flow
