// Vuzo's fighting side: the chain gun with its looping sound and muzzle flash, item selection
// and use, damage scaled by the difficulty, the knock-down after accumulated damage and the
// invulnerability after it, death and its fade, and sniper mode with the scope's controls,
// the slow side-step and the rounds fired through the runtime.
#include "game/play/player/Vuzo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/play/player/VuzoTuning.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Player {

using Engine::Input;
using Engine::Key;
using Engine::Vector3;
using Mixer = Audio::SoundMixer;

using VuzoTuning::IsZero;
using VuzoTuning::LookDegrees;
using VuzoTuning::MoveToward;
using VuzoTuning::PushDrain;
using VuzoTuning::SlideLimit;

namespace {

// Damage and the knock-down.
constexpr float KnockDownAt = 5;
constexpr float KnockDecay = 2; // per second
constexpr float KnockFloorReach = 13;
constexpr float KnockFallSpeed = -64;
constexpr float InvulnerableAfterKnock = 3;
constexpr float HurtFlashPerPoint = 25, HurtFlashMin = 75, HurtFlashMax = 180;
// Death: the screen fades by 60 a second until it passes 255.
constexpr float DeathFade = 60, DeathFadeEnd = 255;

// The throw lets go of the item at this frame.
constexpr std::int32_t ThrowFrame = 8;

// Sniper mode: he leaves it when falling faster or rising faster than these; the side-step is
// a quarter of the walking limits.
constexpr float SniperFallLimit = -30, SniperRiseLimit = 1;
constexpr float SniperStep = 20.001f / 4, TurboSniperStep = 39.999f / 4;
// The clip timer after a change of ammunition kind: a full reload.
constexpr float FullReload = 3;

constexpr std::array<Key, 5> ItemKeys{Key::Item1, Key::Item2, Key::Item3, Key::Item4, Key::Item5};

} // namespace

// --- Damage ---

std::int32_t Vuzo::Scaled(std::int32_t n, Flow::Difficulty difficulty) {
    const auto v = static_cast<std::int64_t>(n);
    switch (difficulty) {
    case Flow::Difficulty::Easy:
        return Engine::ClampToInt(std::max<std::int64_t>(1, 2 * v / 3));
    case Flow::Difficulty::Hard:
        return Engine::ClampToInt(2 * v);
    case Flow::Difficulty::Normal:
        break;
    }
    return n;
}

void Vuzo::Hurt(std::int32_t n) {
    if (Health <= 0 || n < 0) return;
    if (Invulnerable > 0 || Knocked() || CurrentState == State::Dead || CurrentState == State::HardLand) {
        KnockDamage = 0;
        return;
    }
    Damage(n);
}

void Vuzo::Damage(std::int32_t n) {
    // A damage never heals: a ride's damage buffer can hand over a negative amount.
    if (God == 1 || n < 0) return;
    const std::int32_t scaled = Scaled(n, Inventory.Difficulty);
    if (scaled <= 0) return;
    HurtFlash = std::clamp(HurtFlash + HurtFlashPerPoint * static_cast<float>(scaled), HurtFlashMin, HurtFlashMax);
    Health = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{Health} - scaled));
    KnockDamage += static_cast<float>(scaled);
}

void Vuzo::UpdateKnockDamage(float dt) {
    if (Health > 0 && KnockDamage >= KnockDownAt && !Knocked()) {
        bool down = OnGround;
        if (!down && space_->Floor(Position, Position - Vector3{0, 0, KnockFloorReach})) {
            VerticalSpeed = std::min(VerticalSpeed, KnockFallSpeed);
            down = true;
        }
        if (down) {
            KnockDamage = 0;
            Invulnerable = InvulnerableAfterKnock;
            StopFiring();
            ChuteOpen = false;
            SetState(State::Knocked);
            return;
        }
    }
    KnockDamage = std::max(0.0f, std::clamp(KnockDamage, 0.0f, KnockDownAt) - KnockDecay * dt);
}

std::string Vuzo::Collect(const std::string& name) { return Inventory.Collect(name, Health); }

// --- Items ---

void Vuzo::UpdateItems(const Input& input) {
    // Every key is looked at in every step, so that a press made while it cannot act is used
    // up rather than kept for later.
    if (Pressed(input, Key::ItemNext)) Inventory.SelectNext(1);
    if (Pressed(input, Key::ItemPrevious)) Inventory.SelectNext(-1);
    for (std::size_t i = 0; i < ItemKeys.size(); ++i)
        if (Pressed(input, ItemKeys[i]) && i < Inventory.Slots().size()) Inventory.Selected = static_cast<std::int32_t>(i);

    if (!Pressed(input, Key::UseItem)) return;
    if (CurrentState == State::Throw || CurrentState == State::Dead || Knocked()) return;
    const Inventory::Item item = Inventory.SelectedItem();
    if (item == Inventory::Item::None || item == Inventory::Item::SuperChainGun) return;
    if (CanUse && !CanUse(item)) {
        BombTriggered();
        return;
    }
    if (!OnGround) {
        const State s = CurrentState;
        if (s == State::Jump || s == State::RunJump || s == State::Fall || s == State::Chute) ItemUsed();
        return;
    }
    SetState(State::Throw);
}

// --- The chain gun ---

void Vuzo::UpdateFiring(const Input& input) {
    const bool wanted = input.IsDown(Key::Fire) && Health > 0 && CurrentState != State::Throw && !Knocked();
    const bool super = Inventory.SuperChainGun > 0;
    if (wanted == Firing && (!Firing || FiringSuper == super)) return;
    StopFiring();
    Firing = wanted;
    FiringSuper = super;
    if (Firing) FiringVoice = Loop(super ? "GATTFIRE" : "MULTIFIRE");
}

std::optional<Vuzo::Offset> Vuzo::MuzzleOffset() const {
    if (PoseOverride && PoseOverride->Animation == "K_SURF") return Offset{-42, 12};
    switch (CurrentState) {
    case State::Side:
    case State::Turn:
    case State::Jump:
        return Offset{0, 0};
    case State::RunJump:
        return Offset{0, -10};
    case State::Fall:
        return Offset{40, 6};
    case State::Chute:
        return Offset{20, 0};
    default:
        return std::nullopt;
    }
}

void Vuzo::UpdateMuzzle(float dt) {
    MuzzleClock += 30 * dt;
    const std::int32_t clock = Engine::SaturatingInt(std::floor(MuzzleClock));
    const std::optional<Offset> offset = Firing ? MuzzleOffset() : std::nullopt;
    if (!offset || clock % 2 == 0) {
        Muzzle = {};
        return;
    }
    if (clock == MuzzleShownAt) return;
    MuzzleShownAt = clock;
    Muzzle.Frame = (Muzzle.Frame + Random.Next(0, 3) + 1) % 4;
    Muzzle.X = offset->X + Random.Next(0, 5);
    Muzzle.Y = offset->Y + Random.Next(0, 5);
    Muzzle.Shown = true;
}

void Vuzo::StopFiring() {
    LeaveSniper(SniperExit::Silent);
    Firing = false;
    StopVoice(FiringVoice);
    Muzzle = {};
}

// --- The combat states ---

bool Vuzo::UpdateCombatState(float dt) {
    if (Health <= 0 && OnGround) {
        StopFiring();
        HurtFlash = 0;
        SetState(State::Dead);
        return true;
    }
    switch (CurrentState) {
    case State::Knocked: {
        Frame += 30 * dt;
        const auto n = static_cast<float>(FrameCount(State::Knocked));
        if (Frame >= n) {
            const float excess = Frame - n;
            Push = {};
            SetState(State::GetUp);
            Frame = excess;
        }
        return true;
    }
    case State::GetUp:
        Frame += 30 * dt;
        if (Frame < static_cast<float>(FrameCount(State::GetUp))) return true;
        SetState(State::Still);
        return false;
    case State::Throw: {
        // A throw in the air is left to the air selection.
        if (!OnGround || Frame >= static_cast<float>(FrameCount(State::Throw) - 1)) return false;
        const float before = std::floor(Frame);
        Frame += 30 * dt;
        if (before < ThrowFrame && std::floor(Frame) >= ThrowFrame) ItemUsed();
        return true;
    }
    default:
        return false;
    }
}

void Vuzo::UpdateDeath(float dt) {
    if (HurtFlash > DeathFadeEnd) return;
    ForwardSpeed = StrafeSpeed = 0;
    if (OnGround)
        VerticalSpeed = 0;
    else
        ApplyGravity(dt);
    UpdateUpdraft(dt);
    Fall(dt);
    StateTime += dt;
    Frame = std::min(Frame + 30 * dt, static_cast<float>(std::max(0, FrameCount(State::Dead) - 1)));
    HurtFlash += DeathFade * dt;
    if (HurtFlash > DeathFadeEnd) Died();
}

// --- Sniper mode ---

void Vuzo::EnterSniper() {
    if (!CanSnipe()) return;
    StopFiring();
    SniperMode = true;
    ForwardSpeed = StrafeSpeed = TurnRate = 0;
    Scope.Reset();
    SetState(State::Still);
    Launch("SNIPERON");
    StopVoice(BreathVoice);
    BreathVoice = Loop("BREATH");
}

void Vuzo::LeaveSniper(SniperExit exit) {
    if (!SniperMode) return;
    SniperMode = false;
    StrafeSpeed = 0;
    StopVoice(BreathVoice);
    StopVoice(ZoomVoice);
    if (exit == SniperExit::Sound) Launch("SNIPEROFF");
}

bool Vuzo::UpdateSniper(const Input& input, bool turbo, float dt) {
    if (Pressed(input, Key::Sniper)) {
        if (SniperMode) {
            LeaveSniper(SniperExit::Sound);
            if (BetaMoves && FrameCount(State::HelmetOff) > 0) {
                SetState(State::HelmetOff);
                return true;
            }
            return false;
        }
        if (BetaMoves && CanSnipe() && FrameCount(State::HelmetOn) > 0) {
            // The helmet goes on first; the demo move enters sniper mode when it ends.
            StopFiring();
            ForwardSpeed = StrafeSpeed = TurnRate = 0;
            SetState(State::HelmetOn);
            return true;
        }
        EnterSniper();
    }
    if (SniperMode && (Health <= 0 || (!OnGround && (VerticalSpeed < SniperFallLimit || VerticalSpeed > SniperRiseLimit))))
        LeaveSniper(SniperExit::Silent);
    if (!SniperMode) return false;

    SniperControls(input, turbo, dt);
    SniperMove(input, turbo, dt);

    // Without the runtime's hook every shot goes off.
    static const std::function<bool(std::int32_t)> alwaysFired = [](std::int32_t) { return true; };
    const Scope::Clip clip =
        Scope.UpdateClip(Inventory, input.IsDown(Key::Fire) ? Scope::Trigger::Held : Scope::Trigger::Released,
                         FireSniper ? FireSniper : alwaysFired, dt);
    if (Has(clip, Scope::Clip::Loaded)) Launch("SNIPRELD");
    if (Has(clip, Scope::Clip::Fired)) Launch("SNIPERSHOT");

    StateTime += dt;
    return true;
}

void Vuzo::SniperControls(const Input& input, bool turbo, float dt) {
    const float yawAxis = Axis(input, Key::TurnRight, Key::TurnLeft);
    const float pitchAxis = Axis(input, Key::Back, Key::Forward);
    Yaw += Scope.Look(yawAxis, pitchAxis, input.Look * LookDegrees, turbo ? Scope::Turbo::On : Scope::Turbo::Off, dt);
    LookMode = 2;

    Scope.Wheel(input.Zoom);
    if (Scope.UpdateZoom(Axis(input, Key::ZoomOut, Key::ZoomIn), dt) == Scope::Zooming::On) {
        if (!mixer_->IsVoicePlaying(ZoomVoice)) ZoomVoice = Loop("ZOOM");
    } else {
        StopVoice(ZoomVoice);
    }

    // The item keys pick the ammunition kind, unless the wheel (which may also be bound to
    // them) is zooming.
    if (input.Zoom != 0) return;
    for (const auto& [key, delta] : {std::pair{Key::ItemNext, 1}, std::pair{Key::ItemPrevious, -1}}) {
        if (!Pressed(input, key)) continue;
        const std::int32_t kind = Inventory.NextAmmo(delta);
        if (kind == Inventory.SelectedAmmo) continue;
        Inventory.SelectedAmmo = std::clamp(kind, 0, Inventory::AmmoKinds);
        Scope.Rounds = 0;
        Scope.ClipTime = FullReload;
    }
}

void Vuzo::SniperMove(const Input& input, bool turbo, float dt) {
    ForwardSpeed = 0;
    const float limit = turbo ? TurboSniperStep : SniperStep;
    StrafeSpeed = std::clamp(Accelerate(StrafeSpeed, StrafeAxis(input), turbo, 1, 1, dt), -limit, limit);
    const Vector3 step = (Right() * StrafeSpeed + Vector3{Push.X, Push.Y, 0}) * dt;
    Push.X = MoveToward(Push.X, 0, PushDrain * dt);
    Push.Y = MoveToward(Push.Y, 0, PushDrain * dt);
    if (!IsZero(step))
        Position = space_->Move(Position, step, Collision::ArenaSpace::Motion::Ground, SlideLimit,
                                Nearby(Position + step))
                       .End;
    ApplyGravity(dt);
    Fall(dt);
}

// --- Sounds ---

std::int32_t Vuzo::Loop(const std::string& name) {
    return mixer_->Launch(name, Mixer::Start::New, Mixer::Place::None, {}, nullptr, nullptr, Mixer::Repeat::Loop, 0);
}

void Vuzo::StopVoice(std::int32_t& voice) {
    if (voice != 0) mixer_->StopVoice(voice);
    voice = 0;
}

} // namespace Qel::Game::Player
