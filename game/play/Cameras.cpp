// The cutscene camera, which shows the script runtime's cutscene camera point, and the free
// camera of the Fly action.
#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/play/CutsceneCamera.h"
#include "game/play/FreeCamera.h"
#include "game/play/player/CameraMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Play {

using Engine::Vector3;
using Player::CameraMath;

namespace {

constexpr Vector3 Vertical{0, 0, 1};

// a + remainder(b - a, 360) x u: the shorter way round.
float BlendAngle(float a, float b, float u) {
    // For example, a = 350, b = 10, u = 0.5: remainder(-340, 360) is 20, giving 360 rather than
    // 180.
    return a + Engine::Remainder(b - a, 360.0f) * u;
}

} // namespace

// --- Cutscene camera ---

bool CutsceneCamera::Active(const Scripts::ScriptRuntime& runtime) {
    // An eye at exactly the origin counts as having no camera, even while a cutscene runs.
    return runtime.CutsceneKind != 0 && runtime.CutsceneEye != Engine::Vector3{};
}

Vector3 CutsceneCamera::ForwardOf(float yaw, float pitch) {
    const float y = Engine::Radians(yaw);
    const float p = Engine::Radians(pitch);
    // Yaw 0 looks along +y and yaw 90 along +x; positive pitch gives a negative z, so the camera
    // looks down.
    return {std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), -std::sin(p)};
}

bool CutsceneCamera::IsCut(const Shot& a, const Shot& b) {
    // 2500.0005 is 50 squared plus a small margin, so a move of exactly 50 units is not a cut.
    if ((b.Position - a.Position).LengthSquared() > 2500.0005f) return true;
    if (std::fabs(Engine::Remainder(b.Yaw - a.Yaw, 360.0f)) > 45.0f) return true;
    return std::fabs(Engine::Remainder(b.Pitch - a.Pitch, 360.0f)) > 45.0f;
}

void CutsceneCamera::Orient(Vector3 forward) {
    Forward = forward;
    const Vector3 right = Vector3::Cross(forward, Vertical);
    // A forward along the vertical gives a zero cross product, so the threshold keeps the previous
    // Right.
    if (right.LengthSquared() > 1e-12f) Right = Vector3::Normalize(right);
    const Vector3 up = Vector3::Cross(Right, forward);
    if (up.LengthSquared() > 1e-12f) Up = Vector3::Normalize(up);
}

void CutsceneCamera::Update(const Scripts::ScriptRuntime& runtime) {
    Position = runtime.CutsceneEye;
    Orient(ForwardOf(runtime.CutsceneCameraYaw, runtime.CutsceneCameraPitch));
    // The drawn position and orientation are refreshed on every call, but a new sample is taken
    // only once per tick.
    if (runtime.TickCount == LastTick) return;
    const Shot shot{runtime.CutsceneEye, runtime.CutsceneCameraYaw, runtime.CutsceneCameraPitch};
    // Only ticks in a row blend. For example, LastTick 10 and tick 11 keep the old Current as
    // Previous; tick 13 sets Previous equal to the new shot, so Blend holds still.
    Previous = runtime.TickCount - 1 == LastTick ? Current : shot;
    Current = shot;
    LastTick = runtime.TickCount;
}

void CutsceneCamera::Blend(float u) {
    // At a cut, the camera stays on the latest sample that Update applied.
    if (!Previous || IsCut(*Previous, Current)) return;
    float yaw = Current.Yaw;
    float pitch = Current.Pitch;
    // At u of 1 or more, the angles are already Current's, so only the position needs setting.
    if (u >= 1.0f) {
        Position = Current.Position;
    } else {
        Position = Previous->Position * (1.0f - u) + Current.Position * u;
        yaw = BlendAngle(Previous->Yaw, Current.Yaw, u);
        pitch = BlendAngle(Previous->Pitch, Current.Pitch, u);
    }
    Orient(ForwardOf(yaw, pitch));
}

Engine::Render::View CutsceneCamera::View(float aspect) const {
    return CameraMath::View(Position, Forward, Up, CameraMath::KeepWidth(71.5f, aspect), aspect, 0.5f, 20000.0f);
}

// --- Free camera ---

float FreeCamera::Axis(const Engine::Input& input, Engine::Key plus, Engine::Key minus) {
    const bool p = input.IsDown(plus);
    const bool m = input.IsDown(minus);
    // Both keys down, or neither, cancel out to 0.
    if (p == m) return 0.0f;
    return p ? 1.0f : -1.0f;
}

void FreeCamera::Update(Engine::Input& input, float dt) {
    using Engine::Key;
    input.WheelZooms = false;
    Yaw -= 0.15f * input.Look.X;
    // The ±89 clamp keeps forward off the vertical, where its cross product with Vertical would be
    // zero and could not be normalised for right.
    Pitch = std::clamp(Pitch - 0.15f * input.Look.Y, -89.0f, 89.0f);

    const Vector3 forward = Forward();
    const Vector3 right = Vector3::Normalize(Vector3::Cross(forward, Vertical));
    // The axes are added without normalising, so forward plus strafe at 60 units a second moves
    // about 85 units a second.
    const Vector3 direction = forward * Axis(input, Key::Forward, Key::Back) +
                              right * Axis(input, Key::StrafeRight, Key::StrafeLeft) +
                              Vertical * Axis(input, Key::Up, Key::Down);
    const float speed = input.IsDown(Key::Turbo) ? 240.0f : 60.0f;
    Position += direction * (speed * dt);
}

Vector3 FreeCamera::Forward() const {
    const float yaw = Engine::Radians(Yaw);
    const float pitch = Engine::Radians(Pitch);
    // This yaw turns from +x toward +y, unlike the scripts' yaw, and positive pitch looks up.
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

Engine::Render::View FreeCamera::View(float aspect) const {
    return CameraMath::View(Position, Forward(), Vertical, CameraMath::KeepWidth(60.0f, aspect), aspect, 0.5f,
                            20000.0f);
}

} // namespace Qel::Game::Play
