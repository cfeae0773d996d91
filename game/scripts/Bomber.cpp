#include "game/scripts/Bomber.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snowboard.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

using Engine::Input;
using Engine::Key;
using Engine::Vector2;
using Engine::Vector3;
using Objects::QelObject;
using Mix = Audio::SoundMixer;

namespace {

// The view sinks by this many units a second.
constexpr float ViewSink = 25;
// Per tick: the sight gains a third of the axis, slows by two thirds, moves at most 10.
constexpr float CursorGain = 0.3333333f;
constexpr float CursorSlowing = 0.6666667f;
constexpr float CursorLimit = 10;
// The mouse moves the sight by a third of its look delta.
constexpr float LookScale = 0.3333333f;
// The bomb starts this far under the plane; the aim line is this long (in directions).
constexpr float DropBelow = 5;
constexpr float AimLength = 1000;
// The aim plane's depth below the plane: one display unit is one world unit there.
constexpr float AimDepth = 250;
// Half the inverse of the gravity of 32 a bomb falls under: t = sqrt(2 h / 32).
constexpr float HalfInverseGravity = 0.03125f;
constexpr const char* BombType = "XBN_BOMB";
constexpr const char* DropSound = "DROP";

float Sign(float v) {
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

} // namespace

Bomber::Bomber(ScriptRuntime& runtime, QelObject& ride) : Runtime(&runtime), Ride(&ride) {
    ride.Health = DamageBuffer;
}

bool Bomber::Locked() const {
    return (Ride->Flags & FlagLocked) != 0;
}

std::optional<Hud::BomberSight> Bomber::Shown() const {
    if (Locked()) return std::nullopt;
    return Hud::BomberSight{Cursor, Bombs};
}

void Bomber::Update(Input& input, float dt) {
    Player::Vuzo& vuzo = Runtime->Vuzo;
    vuzo.Position = Ride->Position;
    vuzo.Yaw = Ride->Yaw;
    vuzo.VerticalSpeed = 0;

    ViewHeight = std::max(ViewHeight - dt * ViewSink, 0.0f);
    vuzo.TopView = true;
    vuzo.TopViewHeight = ViewHeight;
    if (ViewHeight == 0) Ride->Flags |= QelObject::FlagNotSolid;

    const bool fire = input.IsDown(Key::Fire);
    if (!Locked()) {
        MoveCursor(input, dt);
        if (fire && !FireHeld && Bombs > 0) Drop();
        RefillBombs(dt);
    } else {
        CursorVelocity.Y = 0;
    }
    FireHeld = fire;
    // Last: it may kill the plane, which ends the ride (its release waits for this step).
    PassDamage();
}

void Bomber::MoveCursor(const Input& input, float dt) {
    const float t = dt * 30;
    const float a = Snowboard::Axis(input, Key::TurnRight, Key::TurnLeft);
    const float b = Snowboard::Axis(input, Key::StrafeRight, Key::StrafeLeft);
    const float x = std::fabs(a) >= std::fabs(b) ? a : b;
    const float y = Snowboard::Axis(input, Key::Back, Key::Forward);
    CursorVelocity = {CursorStep(CursorVelocity.X, x, t), CursorStep(CursorVelocity.Y, y, t)};

    const Vector2 look = input.Look * LookScale;
    if (x == 0 && y == 0 && (look.X != 0 || look.Y != 0)) {
        Cursor += look;
        CursorVelocity = {};
    }
    const Vector2 moved = Cursor + CursorVelocity * t;
    Cursor = {std::clamp(moved.X, CursorMin.X, CursorMax.X), std::clamp(moved.Y, CursorMin.Y, CursorMax.Y)};
}

float Bomber::CursorStep(float v, float axis, float t) {
    if (axis == 0) {
        if (std::fabs(v) <= t * CursorSlowing) return 0;
        return v - Sign(v) * CursorSlowing * t;
    }
    const float a = axis * CursorGain * t;
    const float next = v == 0 || Sign(v) == Sign(a) ? v + a : a;
    const float limit = std::fabs(axis) * CursorLimit;
    return std::clamp(next, -limit, limit);
}

void Bomber::RefillBombs(float dt) {
    if (Bombs >= MaxBombs) {
        RefillTimer = 1;
        return;
    }
    RefillTimer -= dt;
    if (RefillTimer <= 0) {
        Bombs += 1;
        RefillTimer = 1;
    }
}

void Bomber::Drop() {
    Bombs -= 1;
    ScriptRuntime& r = *Runtime;
    const Vector3 k = r.VuzoPosition;
    const Vector3 start = k - Vector3{0, 0, DropBelow};
    bool hit = false;
    const Vector3 target = Aim(k, Cursor, Ride->Yaw, hit);
    const float fall = hit ? FallTime(start.Z - target.Z) : NoHitFall;

    // Without an arena there is no controller to spawn from.
    if (r.CurrentArena.empty()) return;
    QelObject* bomb = r.Spawn(r.GetArenaState(r.CurrentArena).Controller, BombType, start, Ride->Yaw, -1, 0,
                              ScriptRuntime::Spawning::Plain);
    if (bomb == nullptr) return;
    bomb->Flags |= BombFlags;
    bomb->ThrownKind = Items::BomberBomb;
    bomb->ItemTicks = BombTicks;
    bomb->Friction = 0;
    bomb->Velocity = {(target.X - start.X) / fall, (target.Y - start.Y) / fall, 0};
    // Objects live as long as the level, so the voice may follow the bomb by its address.
    bomb->LoopSound = r.Mixer.Launch(DropSound, Mix::Start::New, Mix::Place::Follow, {}, nullptr,
                                     [bomb] { return bomb->Position; }, Mix::Repeat::Once, 0);
}

Vector3 Bomber::Aim(Vector3 origin, Vector2 cursor, float yaw, bool& hit) {
    const Vector3 end = origin + AimDirection(cursor, yaw) * AimLength;
    const std::optional<Vector3> part = FirstObject(origin, end);
    const Vector3 p = part.value_or(end);
    hit = part.has_value() && !(*part == end);
    if (const std::optional<ScriptRuntime::RayHit> wall = Runtime->Raycast(origin, p)) {
        hit = true;
        return wall->Point;
    }
    return p;
}

Vector3 Bomber::AimDirection(Vector2 cursor, float yaw) {
    const Vector2 d = cursor - Centre;
    const float s = std::sin(Engine::Radians(yaw));
    const float c = std::cos(Engine::Radians(yaw));
    return {s * d.X - c * d.Y, -c * d.X - s * d.Y, -AimDepth};
}

float Bomber::FallTime(float h) {
    // A height that is not above 0 (or not a number) falls as if nothing was hit.
    const float t = h > 0 ? std::sqrt(h * 2 * HalfInverseGravity) : 0.0f;
    return t > 0 ? t : NoHitFall;
}

std::optional<Vector3> Bomber::FirstObject(Vector3 from, Vector3 to) {
    ScriptRuntime& r = *Runtime;
    std::optional<Vector3> best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (QelObject* obj : r.Objects) {
        if (obj->Dead || obj->Health == 0 || obj->Arena != r.CurrentArena || !obj->Model) continue;
        if ((obj->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) != 0) continue;
        if (!ScriptMath::SegmentEntry(r.GetWorldBounds(*obj), from, to)) continue;
        const std::shared_ptr<const Objects::PartBoxes> parts = obj->PartBounds();
        if (!parts) continue;
        for (std::size_t i = 0; i < parts->size(); ++i) {
            const std::optional<Formats::Box>& local = (*parts)[i];
            if (!local || (obj->HiddenParts & (1 << (i % 32))) != 0) continue;
            const std::optional<Vector3> e = ScriptMath::SegmentEntry(r.GetWorldBounds(*obj, *local), from, to);
            if (!e) continue;
            const float distance = Vector3::Distance(from, *e);
            if (!best || distance < bestDistance) {
                best = e;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void Bomber::PassDamage() {
    if (Ride->Health == DamageBuffer) return;
    const std::int64_t lost = std::int64_t{DamageBuffer} - Ride->Health;
    Player::Vuzo& vuzo = Runtime->Vuzo;
    vuzo.Hurt(static_cast<std::int32_t>(std::clamp<std::int64_t>(lost, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max())));
    Ride->Health = DamageBuffer;
    if (vuzo.Health <= 0) {
        Ride->Health = 0;
        Runtime->Kill(*Ride, 0);
    }
}

} // namespace Qel::Game::Scripts
