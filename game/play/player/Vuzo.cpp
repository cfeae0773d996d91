#include "game/play/player/Vuzo.h"

#include <utility>

namespace Qel::Game::Player {

Vuzo::Vuzo(Collision::ArenaSpace& space, Audio::SoundMixer& mixer, FrameCounter frames)
    : space_(&space), mixer_(&mixer), frames_(std::move(frames)) {}

void Vuzo::EnterArena() {
    (void)space_;
    (void)mixer_;
}

void Vuzo::TakeContacts(std::vector<Contact>& into) {
    into.clear();
    into.swap(Contacts);
}

void Vuzo::Update(Engine::Input&, float) {}

float Vuzo::MouseLook(Engine::Input&) {
    return 0;
}

std::string_view Vuzo::StateName(State state) {
    static constexpr std::string_view names[] = {
        "Still", "Idle",   "Run",      "Side",     "Turn",       "Jump",     "RunJump", "Fall",     "Chute",
        "Land",  "Shot",   "RunFire",  "Throw",    "Knocked",    "GetUp",    "Dead",    "Slip",     "Slide",
        "SlideFast", "SlideBrake", "Hang", "HardLand", "RollLeft", "RollRight", "HelmetOn", "HelmetOff"};
    const auto i = static_cast<std::size_t>(state);
    return i < std::size(names) ? names[i] : std::string_view{};
}

} // namespace Qel::Game::Player
