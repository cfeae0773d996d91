// The sound bank of a beta demo level: the converter's sound tables, no arena sounds.
#include "formats/BetaDemo.h"
#include "game/world/audio/SoundBank.h"

namespace Qel::Game::Audio {

SoundBank SoundBank::ForBeta(const Formats::BetaDemo& beta, std::int32_t level) {
    return SoundBank(beta.LoadSounds(level - 960));
}

} // namespace Qel::Game::Audio
