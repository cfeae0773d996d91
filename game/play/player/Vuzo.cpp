#include "game/play/player/Vuzo.h"

#include <utility>

#include "engine/platform/Input.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Player {

using Engine::Input;
using Engine::Key;
using Engine::Vector3;

Vuzo::Vuzo(Collision::ArenaSpace& space, Audio::SoundMixer& mixer, FrameCounter frames)
    : space_(&space), mixer_(&mixer), frames_(std::move(frames)) {}

void Vuzo::Update(Input& input, float dt) {
    input.WheelZooms = SniperMode;
    UpdateStep(input, dt);
    input.WheelZooms = SniperMode;
}

void Vuzo::UpdateStep(Input& input, float dt) {
    (void)input;
    (void)dt;
}

float Vuzo::MouseLook(Input& input) {
    (void)input;
    return 0;
}

void Vuzo::TakeContacts(std::vector<Contact>& into) {
    into.clear();
    into.swap(Contacts);
}

// --- Combat, damage and sniper mode: not handled here ---

void Vuzo::UpdateKnockDamage(float) {}
void Vuzo::UpdateItems(const Input&) {}
void Vuzo::UpdateFiring(const Input&) {}
void Vuzo::UpdateMuzzle(float) {}
bool Vuzo::UpdateSniper(const Input&, bool, float) { return false; }
bool Vuzo::UpdateCombatState(float) { return false; }
void Vuzo::UpdateDeath(float) {}
void Vuzo::Hurt(std::int32_t) {}
std::string Vuzo::Collect(const std::string&) { return {}; }
void Vuzo::StopFiring() {}
void Vuzo::EnterSniper() {}
void Vuzo::LeaveSniper(SniperExit) {}

// --- Vertical motion: not handled here ---

void Vuzo::UpdateVertical(const Input&, Vector3, float) {}
void Vuzo::CheckKeeper() {}
void Vuzo::StayOnKeeper() {}
void Vuzo::UpdateChuteSound() {}
void Vuzo::UpdateHardLand(float) {}

// --- Slides, ledges and special moves: not handled here ---

bool Vuzo::UpdateNoclip(const Input&, float) { return false; }
void Vuzo::UpdateBetaMove(float) {}
bool Vuzo::UpdateSlide(const Input&, float) { return false; }
void Vuzo::UpdateClimb(float) {}
bool Vuzo::StartRoll(const Input&) { return false; }
void Vuzo::RideWalker(const Input&, float, float) {}
bool Vuzo::GrabLedge(Vector3, float) { return false; }
void Vuzo::EnterArena() {}
void Vuzo::StartSlide() {}
void Vuzo::StopSlide() {}
void Vuzo::Glide(Vector3, float) {}
void Vuzo::GetOffBoard(float, float) {}

std::string_view Vuzo::StateName(State state) {
    static constexpr std::string_view names[] = {
        "Still", "Idle",   "Run",      "Side",     "Turn",       "Jump",     "RunJump", "Fall",     "Chute",
        "Land",  "Shot",   "RunFire",  "Throw",    "Knocked",    "GetUp",    "Dead",    "Slip",     "Slide",
        "SlideFast", "SlideBrake", "Hang", "HardLand", "RollLeft", "RollRight", "HelmetOn", "HelmetOff"};
    const auto i = static_cast<std::size_t>(state);
    return i < std::size(names) ? names[i] : std::string_view{};
}

} // namespace Qel::Game::Player
