/*
 * Blends what is drawn between game steps. Record keeps the player's last two poses and scope
 * sights, with the carrier and ridden object of each step. Update mixes them by the step fraction,
 * and while a carrier is involved it places the player on the carrier as drawn at the object
 * fraction, producing the blended yaw, position, offset and scope values. PoseOf and Carried use
 * the same object fraction to mix model frames and to place points on carriers. Poses on a carrier
 * are blended relative to it, so a rider keeps steady while the carrier moves. Big jumps,
 * teleports and scope toggles show at once rather than being swept across.
 */
#include "game/play/FrameBlend.h"

#include <cmath>

#include "engine/core/Numbers.h"
#include "game/play/player/Vuzo.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Play {

using Engine::Vector3;

namespace {

// Poses further apart than 25 units are not swept across.
constexpr float JumpSquared = 625.0001f;

// The carrier's position as drawn at factor u: between its previous-tick position and its
// position while it blends, else its position.
Vector3 DrawnPosition(const Objects::QelObject& carrier, float u) {
    if (!carrier.Blends(u)) return carrier.Position;
    return carrier.PreviousStep()->Position * (1.0f - u) + carrier.Position * u;
}

float Mix(float a, float b, float t) {
    // At t of 1 or more, b is returned exactly, without the rounding of a*0 + b*1.
    return t >= 1.0f ? b : a * (1.0f - t) + b * t;
}

Vector3 Mix(Vector3 a, Vector3 b, float t) {
    return t >= 1.0f ? b : a * (1.0f - t) + b * t;
}

// From yaw a toward yaw b the shorter way round.
float MixYaw(float a, float b, float t) {
    return t < 1.0f ? a + Engine::Remainder(b - a, 360.0f) * t : b;
}

} // namespace

void FrameBlend::Record(const Player::Vuzo& vuzo, const Objects::QelObject* carrier, const Objects::QelObject* ridden,
                        std::int32_t tick) {
    // A carrier that is also the ridden object is dropped as carrier; Carried handles it through
    // Ridden instead.
    if (carrier == ridden) carrier = nullptr;
    // On a new tick the carrier is sampled at fraction 0, where its drawn step begins; a second
    // Record in the same tick samples it at 1.
    const float alpha = tick == LastTick ? 1.0f : 0.0f;
    LastTick = tick;

    const Sight sight{vuzo.SniperMode, vuzo.Scope.Zoom, vuzo.Scope.Pitch, vuzo.Scope.ClipTime};
    // The first Record has no Previous, so both sights start equal and nothing blends.
    PreviousSight = Previous ? CurrentSight : sight;
    CurrentSight = sight;

    Pose pose;
    pose.Carrier = carrier;
    pose.Yaw = vuzo.Yaw;
    pose.Teleports = vuzo.Teleports;
    pose.Position = vuzo.Position;
    if (carrier) {
        pose.CarrierYaw = carrier->Yaw;
        pose.CarrierYawAt = carrier->YawAt(alpha);
        pose.CarrierPosition = carrier->Position;
        pose.CarrierDrawn = DrawnPosition(*carrier, alpha);
    }
    // After a teleport the blend starts again from the new pose.
    if (Previous && Current.Teleports == pose.Teleports) Previous = Current;
    else Previous = pose;
    Current = pose;
    Ridden = ridden;
}

void FrameBlend::Turn(float yaw) {
    // Both poses shift by the same yaw, so a turn between steps shows in full while the blend
    // between the poses is unchanged.
    if (!Previous) return;
    Previous->Yaw += yaw;
    Current.Yaw += yaw;
}

void FrameBlend::Update(const Player::Vuzo& vuzo, float stepFraction, float objectFraction) {
    ObjectFraction = objectFraction;
    // With blending off, or before the first Record, the player's own values are shown.
    const bool blends = Enabled && Previous;
    if (blends) std::tie(VuzoYaw, VuzoPosition) = VuzoAt(*Previous, Current, stepFraction, objectFraction);
    else {
        VuzoYaw = vuzo.Yaw;
        VuzoPosition = vuzo.Position;
    }
    // VuzoOffset is how far the drawn player lies from the real one; Carried moves the ridden
    // object by it.
    VuzoOffset = VuzoPosition - vuzo.Position;
    if (blends) {
        std::tie(ScopeZoom, ScopePitch, ScopeClipTime) = ScopeAt(vuzo.Scope, PreviousSight, CurrentSight, stepFraction);
    } else {
        ScopeZoom = vuzo.Scope.Zoom;
        ScopePitch = vuzo.Scope.Pitch;
        ScopeClipTime = vuzo.Scope.ClipTime;
    }
}

std::pair<float, Vector3> FrameBlend::VuzoAt(const Pose& previous, const Pose& current, float t, float u) {
    // The current carrier wins; with none, the previous one is used, so stepping off a carrier
    // still blends relative to it for one step.
    const Objects::QelObject* carrier = current.Carrier ? current.Carrier : previous.Carrier;
    if (!carrier) {
        // 625.0001 is 25 squared plus a margin: a jump of more than 25 units shows the current
        // pose.
        if (Vector3::DistanceSquared(previous.Position, current.Position) > JumpSquared)
            return {current.Yaw, current.Position};
        return {MixYaw(previous.Yaw, current.Yaw, t), Mix(previous.Position, current.Position, t)};
    }
    // The player relative to the carrier at both steps.
    Vector3 before = previous.Position - current.CarrierDrawn;
    float yawBefore = previous.Yaw - current.CarrierYawAt;
    if (previous.Carrier == carrier) {
        before = previous.Position - previous.CarrierPosition;
        yawBefore = previous.Yaw - previous.CarrierYaw;
    }
    // When the player has left the carrier, the current pose is measured against the carrier's
    // present position and yaw.
    Vector3 now = current.Position - carrier->Position;
    float yawNow = current.Yaw - carrier->Yaw;
    if (current.Carrier == carrier) {
        now = current.Position - current.CarrierPosition;
        yawNow = current.Yaw - current.CarrierYaw;
    }
    const Vector3 relative = Vector3::DistanceSquared(before, now) > JumpSquared ? now : Mix(before, now, t);
    const float relativeYaw = MixYaw(yawBefore, yawNow, t);
    // The mixed offset is added to the carrier's position as drawn at u, so the player moves and
    // turns with the carrier during the frame.
    return {carrier->YawAt(u) + relativeYaw, DrawnPosition(*carrier, u) + relative};
}

std::tuple<float, float, float> FrameBlend::ScopeAt(const Player::Scope& scope, const Sight& previous,
                                                    const Sight& current, float t) {
    // A scope switched on or off between steps is shown as it is, without blending.
    if (previous.Active != current.Active) return {scope.Zoom, scope.Pitch, scope.ClipTime};
    const float zoom = Mix(previous.Zoom, current.Zoom, t);
    // The look input since the last step stays in effect.
    const float pitch = Engine::Clamp(scope.Pitch + (Mix(previous.Pitch, current.Pitch, t) - current.Pitch), -50.0f,
                                      50.0f);
    // A shot or a reload raised the clip time: the jump shows at once.
    const float clip = current.ClipTime > previous.ClipTime ? scope.ClipTime
                                                            : Mix(previous.ClipTime, current.ClipTime, t);
    return {zoom, pitch, clip};
}

const Formats::Pose& FrameBlend::PoseOf(const Objects::QelObject& object) {
    // Buffers are keyed by model, so objects sharing a model share them: the returned reference
    // holds only until the next PoseOf for that model.
    Buffers& buffers = Poses[object.Model.get()];
    std::optional<Objects::FramePair> frames;
    if (Enabled) frames = object.FramesAt(ObjectFraction);
    // Without a blend, or without both frames, the object's own parts are kept in Held and
    // returned.
    if (!frames || !frames->Before || !frames->After) {
        buffers.Held = object.PoseParts();
        return *buffers.Held;
    }
    const Formats::Pose& a = *frames->Before;
    const Formats::Pose& b = *frames->After;
    const float w = frames->Fraction;
    // Resizing happens only when the part count changes, so the buffers are reused from frame to
    // frame.
    if (buffers.Result.size() != b.size()) buffers.Result.resize(b.size());
    if (buffers.Work.size() != b.size()) buffers.Work.resize(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        const Formats::SharedVertices& to = b[i];
        const Formats::VertexArray* from = i < a.size() ? a[i].get() : nullptr;
        // Shared arrays, and frames whose parts do not match, are handed out as they are.
        if (from == to.get() || !from || !to || from->size() != to->size()) {
            buffers.Result[i] = to;
            continue;
        }
        auto& work = buffers.Work[i];
        // A work array is reallocated only when its vertex count changes; Result shares it, so the
        // next blend overwrites what was handed out.
        if (!work || work->size() != to->size()) work = std::make_shared<Formats::VertexArray>(to->size());
        for (std::size_t j = 0; j < to->size(); ++j) (*work)[j] = (*from)[j] * (1.0f - w) + (*to)[j] * w;
        buffers.Result[i] = work;
    }
    // Held is cleared so each model's buffers keep only one of the two kinds of result.
    buffers.Held.reset();
    return buffers.Result;
}

Vector3 FrameBlend::Carried(const Objects::QelObject& carrier, Vector3 point) const {
    if (!Enabled) return point;
    // A ridden carrier is drawn at its position plus the player's offset, without a turn, so it
    // stays fixed under the blended player.
    bool ridden = &carrier == Ridden;
    float turn = ridden ? 0.0f : carrier.YawAt(ObjectFraction) - carrier.Yaw;
    Vector3 drawn = ridden ? carrier.Position + VuzoOffset : DrawnPosition(carrier, ObjectFraction);
    Vector3 d = point - carrier.Position;
    float a = turn * Engine::Pi / 180.0f;
    float c = std::cos(a), s = std::sin(a);
    // The point's offset is turned about z by the yaw change. For example, a 90-degree turn takes
    // (1, 0, z) to (0, 1, z).
    return drawn + Vector3(d.X * c - d.Y * s, d.X * s + d.Y * c, d.Z);
}

} // namespace Qel::Game::Play
