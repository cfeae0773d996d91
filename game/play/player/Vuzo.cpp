#include "game/play/player/Vuzo.h"

#include <utility>

namespace Qel::Game::Player {

Vuzo::Vuzo(Collision::ArenaSpace& space, Audio::SoundMixer& mixer, FrameCounter frames)
    : space_(&space), mixer_(&mixer), frames_(std::move(frames)) {}

void Vuzo::Hurt(std::int32_t) {}

void Vuzo::StopFiring() {}

void Vuzo::EnterArena() {
    (void)space_;
    (void)mixer_;
}

void Vuzo::TakeContacts(std::vector<Contact>& into) {
    into.clear();
    into.swap(Contacts);
}

} // namespace Qel::Game::Player
