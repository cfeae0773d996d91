#pragma once
// A full-screen state of the program (main menu, level play, fall, stream, ...): the game calls
// Frame once a frame and turns a non-zero event into the next screen.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/flow/Event.h"
#include "game/flow/Typing.h"

namespace Qel::Game::Flow {

class IScreen {
public:
    virtual ~IScreen() = default;

    // Advances by the given seconds, draws and presents one frame (saved to the shot path when
    // one is given) and says what should happen next.
    virtual Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) = 0;
    // Lines that describe the screen for the developer overlay.
    virtual std::vector<std::string> Status() const = 0;
    // Whether the screen wants text entry now.
    virtual Flow::Typing Typing() const { return Flow::Typing::None; }
    // Releases what the screen owns.
    virtual void Dispose() = 0;
};

} // namespace Qel::Game::Flow
