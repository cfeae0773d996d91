/*
 * Keeps the last Keep characters typed and, after each one, looks for the two cheat words at their
 * end; a match clears the buffer and flips the gore setting in Settings or the debug keys in
 * GameState.
 */
#include "game/flow/Cheats.h"

#include "game/flow/GameState.h"
#include "game/flow/Settings.h"

namespace Qel::Game::Flow {

static_assert(Cheats::GoreWord.size() == 13 && Cheats::DebugWord.size() == 15,
              "QEL_GORE_WORD has 13 letters and QEL_DEBUG_WORD 15");

Cheats::Cheats(Flow::Settings& settings, Flow::GameState& state, std::string initial)
    : settings_(&settings), state_(&state), typed_(std::move(initial)) {
    if (typed_.size() > Keep) typed_.erase(0, typed_.size() - Keep);
}

Cheats::Cheat Cheats::Type(char c) {
    typed_ += c;
    if (typed_.size() > Keep) typed_.erase(0, typed_.size() - Keep);
    std::string_view typed = typed_;
    // The gore word is checked first, so the debug word is not looked at for a character that
    // completes the gore word.
    if (typed.size() >= GoreWord.size() && typed.substr(typed.size() - GoreWord.size()) == GoreWord) {
        typed_.clear();
        settings_->gore = !settings_->gore;
        return Cheat::Gore;
    }
    // The buffer holds at most the last 15 characters, so this equality holds just when the
    // 15-letter word was the last 15 typed.
    if (typed == DebugWord) {
        typed_.clear();
        state_->DebugKeys = !state_->DebugKeys;
        return Cheat::DebugKeys;
    }
    return Cheat::None;
}

} // namespace Qel::Game::Flow
