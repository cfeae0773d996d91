/*
 * Advances one flight through a stream tube. Each Update caps the step, advances a 30 Hz tick
 * counter modulo 32 and checks for the end. It then runs the fade and moves Vuzo, the spawned
 * things and the camera, in that order. Tube spawns move into Things as the tube advances, and
 * Events and Sounds hold only what the latest Update produced. Health drives the ending: a Normal
 * tube holds it at 1 and sends Bones, while other kinds die and fade out.
 */
#include "game/flow/Flight.h"

#include "engine/core/Numbers.h"
#include "game/scripts/ScriptMath.h"

#include <algorithm>
#include <cmath>

namespace Qel::Game::Flow {

using Engine::Vector3;
using Scripts::ScriptMath;

namespace {

int WholePart(float v) {
    return Engine::SaturatingInt(v);
}

} // namespace

Flight::Flight(StreamTube tube, StreamTube::Kind kind, Flow::Difficulty difficulty, WatcomRandom& random,
               int health, Clip vuzo, Clip bones, Clip other)
    : Tube(std::move(tube)), Random(&random), Kind(kind), Difficulty(difficulty), Health(health),
      VuzoAnim(vuzo), BonesAnim(bones), OtherAnim(other) {
    // Lights counts the tube's initial spawns, taken before the first Update.
    Lights = AddSpawns();
    if (Kind == StreamTube::Kind::Normal)
        Other = Thing{16, 0, 0, 5.48f, 0, 0};
    else
        Other = Thing{5, 0, 0, 6, 0, 0};
    UpdateCamera();
}

void Flight::Update(float seconds, Steering steering) {
    Events.clear();
    Sounds.clear();
    if (Ended) return;
    // Steps are capped at 0.1 s. With a carried fraction of 0.9, a 0.05 s step gives 2.4, so Tick
    // gains 2 and 0.4 carries over.
    const float dt = std::min(seconds, 0.1f);
    Time += dt;
    TickFraction += dt * 30;
    const float whole = std::floor(TickFraction);
    Tick = Engine::PositiveMod(Tick + WholePart(whole), 32);
    TickFraction -= whole;
    CheckEnd();
    // Once the fade-out has finished, nothing else moves, and later calls return at once through
    // Ended.
    if (!UpdateFade(dt)) return;
    UpdateVuzo(dt, steering);
    UpdateOthers(dt);
    UpdateCamera();
}

void Flight::CheckEnd() {
    if (Health < 1) return;
    if (Kind == StreamTube::Kind::Zaveri) {
        // Only the complete tube ends a Zaveri flight; its health plays no part.
        if (Tube.First > 177 && Tube.End >= StreamTube::LastZaveriRing) Ending = true;
        return;
    }
    // Outside Zaveri tubes, the rescue starts past ring 177 or when Hurt has held health at 1. The
    // ending follows once Bones' frame passes 80.
    if (Tube.First <= 177 && Health != 1) return;
    if (!Bones) StartRescue();
    if (Bones->Frame > 80) Ending = true;
}

void Flight::StartRescue() {
    Bones = Thing{};
    Sounds.emplace_back("RESCUE");
    Events.push_back(FlightEvent::BonesCame);
    Flyer.Frame = 0;
}

bool Flight::UpdateFade(float dt) {
    if (Ending) {
        FadeLevel -= dt;
        if (FadeLevel < 0) {
            Ended = true;
            Events.push_back(FlightEvent::Ended);
            return false;
        }
    } else if (FadeLevel < 1) {
        FadeLevel = std::min(FadeLevel + dt, 1.0f);
    }
    // A death sets FadeLevel to 2. From 2 down to 1 the third channel rises from 0 to 1 ({1, 1,
    // 0.5} half a second in), and then the second channel falls from 1 to 0.
    const float a = std::clamp(FadeLevel, 0.0f, 2.0f);
    if (Health >= 1) {
        if (Kind == StreamTube::Kind::Normal)
            Fade = {std::min(a, 1.0f), 1, 0};
        else
            Fade = {1, std::min(a, 1.0f), 0};
    } else if (a > 1) {
        Fade = {1, 1, 2 - a};
    } else {
        Fade = {1, a, 1};
    }
    return true;
}

void Flight::UpdateVuzo(float dt, Steering steering) {
    Flyer.Speed = std::min(Flyer.Speed + dt, 6.0f);
    Flyer.T += Flyer.Speed * dt;
    // The tube advances once Vuzo is 0.75 past the ring after First, and its new spawns join
    // Things.
    if (Flyer.T - 0.75f > static_cast<float>(Tube.First + 1)) {
        Tube.Advance();
        AddSpawns();
    }
    Flyer.Frame += dt * 30 * VuzoClip().Rate;
    // While Bones is present the frame is left unwrapped, and VuzoFrame clamps it instead.
    if (!Bones && VuzoAnim.Frames > 0)
        Flyer.Frame = Engine::PositiveMod(Flyer.Frame, static_cast<float>(VuzoAnim.Frames));
    const TubeBasis basis = Tube.Frame(Flyer.T, Up);
    DriftVuzo(basis, dt);
    Steer(dt, Controlled() ? steering : Steering{});
    const Vector3 p = Tube.Axis(Flyer.T);
    VuzoPosition = p + basis.X * Flyer.X + basis.Z * Flyer.Z;
    if (Controlled()) Collide(p, basis);
}

void Flight::DriftVuzo(const TubeBasis& basis, float dt) {
    if (!Controlled()) {
        Flyer.X = ScriptMath::MoveToward(Flyer.X, 0, 6.25f * dt);
        Flyer.Z = ScriptMath::MoveToward(Flyer.Z, 0, 6.25f * dt);
        return;
    }
    // Each frame, Drift moves a quarter of the way toward the tube's y, and its x and z parts push
    // the offset at 100 units per second.
    Drift = Vector3::Normalize(Drift * 0.75f + basis.Y * 0.25f);
    Flyer.X += Vector3::Dot(basis.X, Drift) * 100 * dt;
    Flyer.Z += Vector3::Dot(basis.Z, Drift) * 100 * dt;
}

void Flight::Steer(float dt, Steering steering) {
    if (steering.Side != 0)
        Flyer.Yaw = std::clamp(Flyer.Yaw - static_cast<float>(steering.Side) * 180 * dt, 45.0f, 135.0f);
    else
        Flyer.Yaw = ScriptMath::MoveToward(Flyer.Yaw, 90, 180 * dt);
    if (steering.Climb != 0)
        Pitch = std::clamp(Pitch + static_cast<float>(steering.Climb) * 180 * dt, -45.0f, 45.0f);
    else
        Pitch = ScriptMath::MoveToward(Pitch, 0, 180 * dt);
    // At the resting yaw of 90 the cosine is 0, so only turning moves Vuzo sideways. A yaw of 45
    // moves X by about 17.7 per second.
    Flyer.X += std::cos(Engine::Radians(Flyer.Yaw)) * 25 * dt;
    Flyer.Z += std::sin(Engine::Radians(Pitch)) * 25 * dt;
}

void Flight::Collide(Vector3 axisPoint, const TubeBasis& basis) {
    const float f = Tube.WallHit(VuzoPosition, Flyer.T, 1.5f);
    if (f < 0) return;
    const float l = std::sqrt(Flyer.X * Flyer.X + Flyer.Z * Flyer.Z);
    if (l > 0) {
        // Points the turn back toward the axis. An offset wholly along +X gives a yaw of 135,
        // whose negative cosine sends X down.
        Flyer.Yaw = Flyer.X * 45 / l + 90;
        Pitch = Flyer.Z * -45 / l;
    }
    Flyer.X *= 1 - f;
    Flyer.Z *= 1 - f;
    VuzoPosition = axisPoint + basis.X * Flyer.X + basis.Z * Flyer.Z;
    // Slows by a tenth but never below 4.5: a speed of 6 becomes 5.4, and 4.8 becomes 4.5.
    Flyer.Speed = std::max(Flyer.Speed * 0.9f, 4.5f);
    Events.push_back(FlightEvent::WallHit);
    Sounds.emplace_back(HurtSounds[static_cast<std::size_t>(Random->Next() % 7)]);
    Hurt();
}

void Flight::Hurt() {
    if (Health <= 0) return;
    const auto d = static_cast<std::size_t>(DifficultyOf(Difficulty));
    Health -= Damage[d] + (Random->Next() & 1) * ExtraDamage[d];
    if (Health > 0) return;
    // A Normal tube holds health at 1, which CheckEnd turns into the rescue.
    if (Kind == StreamTube::Kind::Normal) {
        Health = 1;
        return;
    }
    Health = 0;
    Ending = true;
    FadeLevel = 2;
    Events.push_back(FlightEvent::VuzoDied);
}

void Flight::UpdateOthers(float dt) {
    // Things whose position leaves the tube are dropped.
    std::erase_if(Things, [&](std::pair<StreamTube::Spawn, Thing>& p) { return !Move(p.second, dt); });
    if (Other && !Move(*Other, dt)) Other.reset();
    if (Kind == StreamTube::Kind::Normal && Other) TakeBonus();
    if (Bones) Bones->Frame += dt * 30 * BonesAnim.Rate;
}

bool Flight::Move(Thing& thing, float dt) const {
    thing.T += dt * thing.Speed;
    thing.Frame += dt * 30;
    return Tube.Contains(thing.T);
}

int Flight::AddSpawns() {
    std::vector<StreamTube::Spawn> taken;
    // Swapping empties Tube.Spawns, so each spawn is taken only once.
    taken.swap(Tube.Spawns);
    for (const StreamTube::Spawn& s : taken)
        Things.emplace_back(s, Thing{s.T, s.X, s.Z, s.Speed, 0, 0});
    return static_cast<int>(taken.size());
}

void Flight::TakeBonus() {
    const Vector3 bonus = Tube.Place(Other->T, Other->X, Other->Z);
    // Within 5 units, the bonus restores health to 150.
    if (Vector3::Distance(bonus, VuzoPosition) >= 5) return;
    Health = 150;
    Sounds.emplace_back("APPLE");
    Events.push_back(FlightEvent::BonusTaken);
    Other.reset();
}

void Flight::UpdateCamera() {
    const Vector3 look = Tube.Axis(Flyer.T + 2);
    // The camera sits 40% at the axis point 0.75 behind Vuzo and 60% beyond Vuzo as seen from the
    // look point 2 ahead. Up is rebuilt from its previous value.
    const Vector3 c = Tube.Axis(Flyer.T - 0.75f) * 0.4f + (look + (VuzoPosition - look) * 1.375f) * 0.6f;
    const Vector3 f = Vector3::Normalize(look - c);
    const Vector3 r = Vector3::Normalize(Vector3::Cross(f, Up));
    Up = Vector3::Cross(r, f);
    CameraPosition = c;
    CameraForward = f;
    CameraRight = r;
    const Vector3 down = -Up;
    // Scroll follows how far the axes turned since the last call, wrapped to 600 x 360. The first
    // call only records the axes.
    if (CameraAxes) {
        const auto& [r0, d0, f0] = *CameraAxes;
        Scroll.X = Engine::PositiveMod(Scroll.X + 300 * (r.X * d0.X - down.X * r0.X), 600.0f);
        Scroll.Y = Engine::PositiveMod(Scroll.Y + 180 * (f0.Z * down.Z - f.Z * d0.Z), 360.0f);
    }
    CameraAxes = std::array<Vector3, 3>{r, down, f};
}

Engine::Matrix4x4 Flight::Transform(const Thing& thing) const {
    const TubeBasis basis = Tube.Frame(thing.T, Up) * TubeBasis::Rotation(Vector3::UnitZ(), thing.Yaw);
    return basis.At(Tube.Place(thing.T, thing.X, thing.Z));
}

Engine::Matrix4x4 Flight::VuzoTransform() const {
    const TubeBasis basis = Tube.Frame(Flyer.T, Up) * TubeBasis::Rotation(Vector3::UnitZ(), Flyer.Yaw) *
                            TubeBasis::Rotation({0, -1, 0}, Pitch);
    return basis.At(VuzoPosition);
}

int Flight::VuzoFrame() const {
    const int frame = WholePart(Flyer.Frame);
    // While Bones is present, Vuzo's frame is capped at the last frame of Bones' clip.
    return Bones ? std::min(frame, std::max(0, BonesAnim.Frames - 1)) : frame;
}

int Flight::BonesFrame() const {
    if (!Bones) return 0;
    return std::min(WholePart(Bones->Frame), std::max(0, BonesAnim.Frames - 1));
}

int Flight::OtherFrame(const Thing& thing) const {
    if (OtherAnim.Frames <= 0) return 0;
    return Engine::PositiveMod(WholePart(thing.Frame), OtherAnim.Frames);
}

} // namespace Qel::Game::Flow
