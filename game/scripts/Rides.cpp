/*
 * Runs the player character's rides. Update runs once per script tick: it mounts from what he
 * touched, or ends or steps the ride. Drive steps a board or a bomber as his RideDriver. Follow
 * runs once per game step and ties his position to the ride. ridden_ names the ridden object, and
 * Board or Bomber holds the ride's stepper; a walker has neither. A ride ended inside Drive is
 * parked in the retired pointers and released only after the stepper that was running has
 * returned.
 */
#include "game/scripts/Rides.h"

#include <algorithm>
#include <string>

#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

using Objects::QelObject;
using Mix = Audio::SoundMixer;

namespace {

// The walker's running sound and its volume, and the alarm its firing raises.
constexpr const char* WalkerSound = "DUMMY";
constexpr std::int32_t WalkerVolume = 8192;
constexpr const char* WalkerFireSound = "ALERT";
// Set to this many ticks on each tick the walker fires, and back to 0 once it stops.
constexpr std::int32_t WalkerAlarmTicks = 10;
constexpr float WalkerRate = 30;
// What getting off a walker costs when it is destroyed under him, and his jump off it.
constexpr std::int32_t LostRideDamage = 50;
constexpr float JumpOffRise = 40;
constexpr float JumpOffSpeed = 20.001f;

// Exact match of the already upper-cased type against the list.
template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& types, const std::string& type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

void Rides::Update() {
    if (ridden_ == nullptr) {
        TryMount();
        return;
    }
    // A ride ends as soon as its object stops being rideable or dies, before any step for its
    // kind.
    if ((ridden_->Flags & FlagRideable) == 0 || ridden_->Dead) {
        Dismount();
        return;
    }
    if (Board) {
        // The board is otherwise stepped by Drive; here only the player character's death ends it.
        // A bomber has no work here.
        if (runtime_->Vuzo.Health == 0) Dismount();
        return;
    }
    if (Bomber) return;
    UpdateWalker();
}

void Rides::TryMount() {
    Player::Vuzo& vuzo = runtime_->Vuzo;
    // No mount while firing. The first touched object that qualifies wins, and a walker also needs
    // him on the ground; rideable objects of other types are passed over.
    if (vuzo.Firing) return;
    for (QelObject* obj : vuzo.Touched) {
        if (obj == nullptr || obj->Dead || (obj->Flags & FlagRideable) == 0) continue;
        const std::string type = Engine::ToUpperAscii(obj->TypeName);
        if (type == BoardType) {
            MountBoard(*obj);
            return;
        }
        if (OneOf(WalkerTypes, type) && vuzo.OnGround) {
            MountWalker(*obj);
            return;
        }
        if (OneOf(BomberTypes, type)) {
            MountBomber(*obj);
            return;
        }
    }
}

void Rides::MountBoard(QelObject& board) {
    Player::Vuzo& vuzo = runtime_->Vuzo;
    ridden_ = &board;
    // The board changes arena with him, and it is made unstandable and not a platform while
    // ridden.
    board.Flags |= QelObject::FlagChangesArena | QelObject::FlagNotSolid2;
    board.Flags &= ~(QelObject::FlagStandable | QelObject::FlagPlatform);
    vuzo.LeaveSniper(Player::Vuzo::SniperExit::Silent);
    Board = std::make_unique<Snowboard>(board, *runtime_, vuzo);
    // The driver lambda holds a raw pointer to this Rides.
    vuzo.RideDriver = [this](Engine::Input& input, float dt) { Drive(input, dt); };
}

void Rides::MountWalker(QelObject& walker) {
    Player::Vuzo& vuzo = runtime_->Vuzo;
    ridden_ = &walker;
    walker.Flags |= QelObject::FlagChangesArena;
    vuzo.StopFiring();
    // Snaps him onto the walker and stops him. No RideDriver is set, so his ordinary walking moves
    // him and Follow drags the walker along.
    vuzo.Position = walker.Position;
    vuzo.Yaw = walker.Yaw;
    vuzo.ForwardSpeed = vuzo.StrafeSpeed = 0;
    vuzo.RideKind = 1;
    vuzo.Visible = false;
}

void Rides::MountBomber(QelObject& obj) {
    Player::Vuzo& vuzo = runtime_->Vuzo;
    ridden_ = &obj;
    vuzo.StopFiring();
    vuzo.Visible = false;
    Bomber = std::make_unique<Scripts::Bomber>(*runtime_, obj);
    vuzo.RideDriver = [this](Engine::Input& input, float dt) { Drive(input, dt); };
}

void Rides::Drive(Engine::Input& input, float dt) {
    driving_ = true;
    if (Board)
        Board->Update(input, dt);
    else if (Bomber)
        Bomber->Update(input, dt);
    driving_ = false;
    retiredBoard_.reset();
    retiredBomber_.reset();
}

void Rides::UpdateWalker() {
    ScriptRuntime& r = *runtime_;
    Player::Vuzo& vuzo = r.Vuzo;
    QelObject& walker = *ridden_;
    // Uses the position and yaw captured at the start of the tick, not his live values.
    walker.Position = r.VuzoPosition;
    walker.Yaw = r.VuzoYaw;
    // The walker animates at WalkerRate while he moves or turns, and stands still otherwise.
    walker.AnimationRate = vuzo.ForwardSpeed != 0 || vuzo.TurnRate != 0 ? WalkerRate : 0;

    if (vuzo.WalkerMoving) {
        // Relaunches the running loop when no voice is held or the mixer has finished it. The
        // volume is reapplied every tick.
        if (WalkerVoice == 0 || !r.Mixer.IsVoicePlaying(WalkerVoice))
            WalkerVoice = r.Mixer.Launch(WalkerSound, Mix::Start::New, Mix::Place::None, {}, nullptr, nullptr,
                                         Mix::Repeat::Once, 0);
        r.Mixer.SetVolume(WalkerVoice, WalkerVolume);
    } else {
        r.Mixer.StopVoice(WalkerVoice);
        WalkerVoice = 0;
    }

    if (vuzo.WalkerFiring) {
        walker.Flags |= FlagWalkerFiring;
        r.Mixer.Launch(WalkerFireSound, Mix::Start::Once, Mix::Place::None, {}, nullptr, nullptr, Mix::Repeat::Once,
                       0);
        r.AlarmTicks = WalkerAlarmTicks;
    } else if ((walker.Flags & FlagWalkerFiring) != 0) {
        walker.Flags &= ~FlagWalkerFiring;
        r.AlarmTicks = 0;
    }
}

void Rides::Follow() {
    if (ridden_ == nullptr || Board) return;
    Player::Vuzo& vuzo = runtime_->Vuzo;
    if (Bomber) {
        vuzo.Position = ridden_->Position;
        vuzo.Yaw = ridden_->Yaw;
        return;
    }
    ridden_->Position = vuzo.Position;
    // Yaw is wrapped into [0, 360) for the object.
    ridden_->Yaw = ScriptMath::Wrap360(vuzo.Yaw);
}

void Rides::Dismount() {
    Player::Vuzo& vuzo = runtime_->Vuzo;
    if (Board) {
        Board->GetOff();
        retiredBoard_ = std::move(Board);
    } else if (Bomber) {
        // Gets him off through the board exit with zero speeds, clearing the bomber object's
        // not-solid flag if it still exists.
        if (ridden_ != nullptr) ridden_->Flags &= ~QelObject::FlagNotSolid;
        vuzo.GetOffBoard(0, 0);
        retiredBomber_ = std::move(Bomber);
    } else if (ridden_ != nullptr) {
        runtime_->Mixer.StopVoice(WalkerVoice);
        WalkerVoice = 0;
        vuzo.RideKind = 0;
        vuzo.Visible = true;
        // A walker ride ends in a jump: upward speed 40, forward 20.001, airborne.
        vuzo.VerticalSpeed = JumpOffRise;
        vuzo.ForwardSpeed = JumpOffSpeed;
        vuzo.OnGround = false;
        // Restarts the RunJump animation unless he is already in RunJump with time run.
        if (vuzo.CurrentState != Player::Vuzo::State::RunJump || vuzo.StateTime <= 0) {
            vuzo.CurrentState = Player::Vuzo::State::RunJump;
            vuzo.StateTime = 0;
            vuzo.Frame = 0;
        }
    }
    ridden_ = nullptr;
    // Outside a driver the ride is freed at once; inside one, once the driver has returned.
    if (!driving_) {
        retiredBoard_.reset();
        retiredBomber_.reset();
    }
}

bool Rides::TakesHits() const {
    return ridden_ != nullptr && !Board;
}

void Rides::Lost(QelObject& obj) {
    if (&obj != ridden_) return;
    // Captured before Dismount, which moves Board into retiredBoard_. Losing a walker or a bomber
    // also hurts him by LostRideDamage (50); losing the board does not.
    const bool board = Board != nullptr;
    Dismount();
    if (!board) runtime_->Vuzo.Hurt(LostRideDamage);
}

} // namespace Qel::Game::Scripts
