#include "game/play/FrameBlend.h"

#include <cmath>

#include "game/world/objects/QelObject.h"

namespace Qel::Game::Play {

using Engine::Vector3;

namespace {

// The carrier's position as drawn at factor u: between its previous-tick position and its
// position while it blends, else its position.
Vector3 DrawnPosition(const Objects::QelObject& carrier, float u) {
    if (!carrier.Blends(u)) return carrier.Position;
    return carrier.PreviousStep()->Position * (1.0f - u) + carrier.Position * u;
}

} // namespace

void FrameBlend::Record(const Player::Vuzo&, const Objects::QelObject*, const Objects::QelObject* ridden,
                        std::int32_t) {
    Ridden = ridden;
}

void FrameBlend::Turn(float) {}

void FrameBlend::Update(const Player::Vuzo&, float, float objectFraction) {
    ObjectFraction = Enabled ? objectFraction : 1.0f;
}

Vector3 FrameBlend::Carried(const Objects::QelObject& carrier, Vector3 point) const {
    if (!Enabled) return point;
    bool ridden = &carrier == Ridden;
    float turn = ridden ? 0.0f : carrier.YawAt(ObjectFraction) - carrier.Yaw;
    Vector3 drawn = ridden ? carrier.Position + VuzoOffset : DrawnPosition(carrier, ObjectFraction);
    Vector3 d = point - carrier.Position;
    float a = turn * Engine::Pi / 180.0f;
    float c = std::cos(a), s = std::sin(a);
    return drawn + Vector3(d.X * c - d.Y * s, d.X * s + d.Y * c, d.Z);
}

} // namespace Qel::Game::Play
