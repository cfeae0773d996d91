/*
 * Steps one missile a frame. Update moves it, adds trail samples and trims the trail, then acts on
 * State. State 0 counts Timer down, State 1 calls Home, and any other state counts Timer up until
 * Gone. Home writes Velocity each frame until the missile is 5 units above the target, then sets
 * State 2 and returns Passed that one time.
 */
#include "game/flow/FallMissile.h"

#include <algorithm>
#include <cmath>

namespace Qel::Game::Flow {

using Engine::Vector3;

FallMissile::FallMissile(float spread, Engine::RandomSource& random) {
    // a lies in [0, 2π). The horizontal components have magnitude Speed and the vertical one is
    // Speed too, so the missile starts at Speed × √2.
    const float a = static_cast<float>(random.NextDouble()) * 2 * Engine::Pi;
    Velocity = {std::sin(a) * Speed, std::cos(a) * Speed, Speed};
    // x is drawn before y; swapping the two calls changes every seeded run.
    const float x = Spread(random, spread);
    const float y = Spread(random, spread);
    Offset = {x, y};
}

float FallMissile::Spread(Engine::RandomSource& random, float range) {
    return (static_cast<float>(random.NextDouble()) * 2 - 1) * range;
}

FallMissile::Event FallMissile::Update(float seconds, std::int32_t ticks, Vector3 target) {
    Position += Velocity * seconds;
    // This adds three more vertical steps to the one above. For example, with target.Z 100 the
    // boost stops once Z reaches 75.
    if (Position.Z < target.Z * 0.75f) Position.Z += Velocity.Z * 3 * seconds;
    // One sample is added per tick, so a frame of 0 ticks adds none and a frame of 3 ticks adds
    // three copies of the same position.
    for (std::int32_t i = 0; i < ticks; ++i) {
        Trail.push_back(Position);
        TrailVelocity.push_back(Velocity);
    }
    // Both vectors are cut by the same count, so index i of Trail and TrailVelocity always belong
    // together.
    if (Trail.size() > TrailLength) {
        const auto extra = static_cast<std::ptrdiff_t>(Trail.size() - TrailLength);
        Trail.erase(Trail.begin(), Trail.begin() + extra);
        TrailVelocity.erase(TrailVelocity.begin(), TrailVelocity.begin() + extra);
    }
    switch (State) {
    case 0:
        Timer -= static_cast<float>(ticks);
        if (Timer <= 0) State = 1;
        return Event::None;
    case 1:
        return Home(target, seconds);
    default:
        Timer += static_cast<float>(ticks);
        // Timer is at or below 0 when homing begins, so Gone comes a little over 60 ticks after
        // the pass.
        return Timer > 60 ? Event::Gone : Event::None;
    }
}

FallMissile::Event FallMissile::Home(Vector3 target, float seconds) {
    const float h = target.Z - Position.Z;
    if (h <= -5) {
        State = 2;
        return Event::Passed;
    }
    // Aim where the target will be: it falls at 200/3 units per second.
    const float lead = std::min(10.0f, h / 225) * (-200.0f / 3);
    // For example, h 450 gives lead = 2 × -66.7 = -133.3. The cap of 10 limits lead to -666.7 once
    // h reaches 2250.
    const Vector3 aim = Vector3(target.X + Offset.X, target.Y + Offset.Y, target.Z + lead) - Position;
    // A zero aim stays zero, which avoids dividing by a zero length. Velocity then only decays by
    // e.
    const Vector3 n = aim == Vector3::Zero() ? aim : aim / aim.Length();
    // Time-based blend: at 1/30 s e is 0.8, so 20% of Speed points along n. At 1/60 s e is about
    // 0.894.
    const float e = std::pow(0.8f, 30 * seconds);
    Velocity = n * ((1 - e) * Speed) + Velocity * e;
    return Event::None;
}

} // namespace Qel::Game::Flow
