/*
 * Advances the fall from Update, which turns seconds into ticks at 30 a second and runs the intro
 * until IntroTicks is spent, then the fall proper. The fall proper calls its steps in a fixed
 * order each frame: Vuzo, camera, radar, missiles, explosions, pickups, Bones and palette. Each
 * step therefore reads the positions and flags that earlier steps set in the same frame. A radar
 * sighting feeds the missile queue, missiles and pickups test Vuzo's box, and Hit, Take and the
 * palette share Health, Light and Dead. Sounds and texts leave through the Sound and Message
 * signals, and every random draw comes from the one RandomSource.
 */
#include "game/flow/FallSim.h"

#include "game/flow/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace Qel::Game::Flow {

using Engine::Vector2;
using Engine::Vector3;

namespace {

// This is also the rate at which an open chute slows a pickup's fall, in units per second each
// second.
constexpr float FallSpeed = 200.0f / 3;   // Vuzo's and the camera's fall, units per second
// One tick (1/30 s) adds about 11.8 units a second, so steering from rest reaches SteerSpeed
// (about 117.6) in ten ticks.
constexpr float SteerAccel = 6000.0f / 17; // units per second squared
// Steering against the current motion sets the velocity straight to this speed, about 11.8, in the
// new direction.
constexpr float ReverseSpeed = 200.0f / 17;
constexpr float SteerSpeed = 2000.0f / 17;
// This is about 74.1 a second, faster than FallSpeed, so Bones starts 20 units above Vuzo and
// passes him after about 2.7 seconds.
constexpr float BonesSpeed = 2000.0f / 27;

float Sign(float v) {
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

// The frame reached in a clip, held at 0 for a clip without frames.
float Wrap(float frame, std::int32_t frameCount) {
    return frameCount > 0 ? std::fmod(frame, static_cast<float>(frameCount)) : 0.0f;
}

// Turns an element's address into its index, so a reference into the vector maps back to the
// position to erase; the item must be an element of that list.
template <class T> std::size_t IndexIn(const std::vector<T>& list, const T& item) {
    return static_cast<std::size_t>(&item - list.data());
}

} // namespace

// Pending copies Setup.Pickups from the member Setup, which is declared first and so is built
// first. Example for the third fall (Index 2) on Normal: BeamSpeed is (2 x 0.2 + 1) x 2000/17,
// about 164.7; two missiles per sighting; spread 4.5; launch gap 26; radar gap 49.
FallSim::FallSim(struct Setup setup, Engine::RandomSource& random)
    : Setup(std::move(setup)), Random(&random), Pending(Setup.Pickups) {
    Inventory.Difficulty = Setup.Difficulty;
    // Selects the column of the Easy, Normal, Hard tables used for the figures below.
    const auto d = static_cast<std::size_t>(DifficultyOf(Setup.Difficulty));
    const std::int32_t i = Setup.Index;
    BeamSpeed = (static_cast<float>(i) * BeamGrowth[d] + 1) * (2000.0f / 17);
    // This is integer division: on Hard in the fifth fall (Index 4) it gives 4 / 2 + 2 = 4
    // missiles.
    MissilesPerSighting = i / SightingDivisor[d] + 2;
    MissileSpread = SpreadBase[d] - static_cast<float>(i);
    LaunchGap = 32 - i * LaunchGapStep[d];
    RadarGap = 63 - i * RadarGapStep[d];
}

void FallSim::Update(float seconds, Vector2 steering) {
    // Once Ended is set the state freezes, so the fades and positions stay put for the caller to
    // read.
    if (Ended != 0) return;
    // Capping a frame at 0.1 s keeps a stall from moving the simulation more than three ticks at
    // once.
    const float dt = std::min(seconds, 0.1f);
    // Fractions of a tick carry over. Two frames of 0.05 s give 1.5 ticks, so Ticks is 1 with 0.5
    // kept, then 2 with nothing kept.
    TickRemainder += dt * 30;
    Ticks = Engine::SaturatingInt(TickRemainder);
    TickRemainder -= static_cast<float>(Ticks);
    if (IntroTicks > 0)
        UpdateIntro(Ticks);
    else
        UpdateFall(dt, Ticks, steering);
}

float FallSim::WindVolume() const {
    // Full wind (3072) gives 0.625, and each 256 step below that is about 0.052 less.
    return static_cast<float>(Wind) / 3072 * 0.625f;
}

float FallSim::GrindVolume() const {
    // Time 0 gives 2/3, Time 15 gives 5/6, and from 30 on the value stays 1.
    return (std::min(1.0f, Time / 30) + 2) / 3;
}

void FallSim::UpdateIntro(std::int32_t ticks) {
    IntroTicks -= ticks;
    // Clamping at 0 absorbs the last frame's overshoot, so b runs from 150 down to exactly 0.
    const std::int32_t b = std::max(IntroTicks, 0);
    const float bf = static_cast<float>(b);
    // Over the first 60 ticks (b from 150 to 90) the black fades out; at b 120, Black is 0.5. From
    // b 60 to 0 the screen whitens, with White 0.5 at b 30 and fully white at 0; Flash clears this
    // during the fall's first second.
    if (b > 90) {
        White = 1;
        Black = 1 - (bf - 90) / 60;
    } else {
        Black = 1;
        White = b >= 60 ? 1 : 1 - (60 - bf) / 60;
    }
    if (b < 120) {
        // Wind climbs in 256 steps between b 120 and b 60. At b 90 it is (30 x 12 / 60) x 256 =
        // 1536, and it is 3072 from b 60 on.
        Wind = b <= 60 ? 3072 : ((120 - b) * 12 / 60) * 256;
        HazeFrame = Engine::PositiveMod(HazeFrame + ticks, 16);
    }
    Camera = {0, 0, 0};
    if (b < 90) {
        VuzoVisible = true;
        AnimateVuzo(ticks);
        // This eases out over 60 ticks. At b 60, t is 0.5 and e is 0.75, putting Vuzo at (-7.5,
        // -2.5, -7.5); from b 30 on he rests at (0, 0, -10).
        const float t = std::min(1.0f, (90 - bf) / 60);
        const float e = 1 - (1 - t) * (1 - t);
        VuzoPosition = IntroStart + IntroMove * e;
    }
    // The frame that ends the intro starts the fall but runs no fall step; the fall proper first
    // runs on the next Update.
    if (IntroTicks <= 0) StartFall();
}

void FallSim::StartFall() {
    IntroTicks = 0;
    Time = 0;
    // The first radar sweep waits seven ticks plus Rand(16); later waits are set by Retract.
    RadarTimer = Rand(16) + 7;
    StartPickups();
    Wind = 3072;
    VuzoPosition = {0, 0, 5270};
    // Only the fifth fall (Index 4) brings Bones, 20 units above Vuzo.
    if (Setup.Index > 3) BonesPosition = Vector3(0, 0, 5290);
    if (Setup.Index == 0) Message("FALL_T1");
}

// Vuzo moves before the camera and before the radar and catch tests read his position. The radar
// runs before the missiles, so a sighting's first launch can land in the same frame.
void FallSim::UpdateFall(float dt, std::int32_t ticks, Vector2 steering) {
    Time += dt;
    UpdateVuzo(dt, ticks, steering);
    UpdateCamera(dt);
    UpdateRadar(dt, ticks);
    UpdateMissiles(dt, ticks);
    UpdateExplosions(ticks);
    UpdatePickups(dt, ticks);
    UpdateBones(dt, ticks);
    UpdatePalette(dt, ticks);
    HazeFrame = Engine::PositiveMod(HazeFrame + ticks, 16);
    CrawlerFrame = std::fmod(static_cast<float>(ticks) * 0.5f + CrawlerFrame, 8.0f);
    // Landing is declared three seconds after steering stops, when UpdatePalette's black fade
    // reaches 0. A dead Vuzo ends through UpdatePalette instead.
    if (!Dead && Ended == 0 && Time > 33) Ended = 1;
}

void FallSim::UpdateVuzo(float dt, std::int32_t ticks, Vector2 steering) {
    AnimateVuzo(ticks);
    Vector2 v = VuzoVelocity.XY();
    Vector2 p = VuzoPosition.XY();
    // A Vuzo who dies before the 30th second keeps his last velocity and drifts until Clamp stops
    // him at a bound.
    if (Time <= 30 && !Dead) {
        v.X = Steer(v.X, Sign(steering.X), dt);
        v.Y = Steer(v.Y, Sign(steering.Y), dt);
    } else if (Time > 30) {
        if (!FinishSounded) {
            FinishSounded = true;
            Sound("K_FINISH");
        }
        // Draws Vuzo back towards the middle: v tends to -2p.
        for (std::int32_t i = 0; i < ticks; ++i) v = (v - p * 2) / 2;
    }
    // Clamp runs after the move, so a step that would cross a bound ends on it with that axis's
    // speed set to zero.
    std::tie(p, v) = Clamp(p + v * dt, v);
    // Height is set apart from steering, so Vuzo always falls at FallSpeed.
    VuzoPosition = {p.X, p.Y, VuzoPosition.Z - dt * FallSpeed};
    VuzoVelocity = {v.X, v.Y, -FallSpeed};
}

float FallSim::Steer(float velocity, float direction, float dt) {
    const float a = dt * SteerAccel;
    // With no input, speed decays by a toward zero and stops exactly at zero without overshooting.
    if (direction == 0) return a >= std::fabs(velocity) ? 0.0f : velocity - Sign(velocity) * a;
    // Pressing against the motion does not brake first: at 100 to the right, pressing left gives
    // -11.8 at once.
    if (velocity * direction < 0) return direction * ReverseSpeed;
    // In the same direction, or from rest, speed grows by a and is held within plus or minus
    // SteerSpeed.
    return std::clamp(velocity + direction * a, -SteerSpeed, SteerSpeed);
}

std::pair<Vector2, Vector2> FallSim::Clamp(Vector2 position, Vector2 velocity) {
    if (std::fabs(position.X) > Bounds.X) {
        position.X = std::copysign(Bounds.X, position.X);
        velocity.X = 0;
    }
    if (std::fabs(position.Y) > Bounds.Y) {
        position.Y = std::copysign(Bounds.Y, position.Y);
        velocity.Y = 0;
    }
    return {position, velocity};
}

void FallSim::AnimateVuzo(std::int32_t ticks) {
    // The hit clip plays once, then the normal clip resumes from frame 0. The normal clip, and any
    // clip once Vuzo is dead, loops.
    const Animation& clip = VuzoClip == 0 ? Setup.Vuzo : Setup.VuzoHit;
    VuzoFrame += clip.Speed * static_cast<float>(ticks);
    // With FrameCount 0 this test always falls through: the looping clip is held at frame 0 and
    // the hit clip ends at once.
    if (VuzoFrame < static_cast<float>(clip.FrameCount)) return;
    if (VuzoClip == 0 || Dead) {
        VuzoFrame = Wrap(VuzoFrame, clip.FrameCount);
    } else {
        VuzoClip = 0;
        VuzoFrame = 0;
    }
}

void FallSim::UpdateCamera(float dt) {
    if (Time > 30) {
        // After 30 s the camera brakes from -66.7 by 33.3 a second and stops two seconds later,
        // while Vuzo keeps falling away below it.
        CameraSpeed = std::min(0.0f, CameraSpeed + dt * (100.0f / 3));
        // Wind follows the camera's speed: -200/3 x -46.08 gives 3072, falling to 0 as the camera
        // stops.
        Wind = Engine::SaturatingInt(CameraSpeed * -46.08f);
        Camera.Z += dt * CameraSpeed;
    } else {
        Camera.Z = VuzoPosition.Z + 10;
    }
    // Sideways, the camera follows only 85% of Vuzo's offset, so he sits off centre: at x 50 the
    // camera is at 42.5.
    Camera.X = VuzoPosition.X * 0.85f;
    Camera.Y = VuzoPosition.Y * 0.85f;
}

void FallSim::UpdateBones(float dt, std::int32_t ticks) {
    if (!BonesPosition) return;
    // The frame is derived from total ticks each time, so Wrap keeps it inside the clip.
    BonesTicks += static_cast<float>(ticks);
    BonesFrame = Wrap(BonesTicks * Setup.Bones.Speed, Setup.Bones.FrameCount);
    BonesPosition->Z -= dt * BonesSpeed;
    // The sound plays once, on the first frame that Bones is below Vuzo.
    if (!BonesSounded && BonesPosition->Z < VuzoPosition.Z) {
        BonesSounded = true;
        Sound("BONES");
    }
}

float FallSim::RandomRange(float range) {
    // Doubling RandF and subtracting one centres the draw on zero before scaling.
    return (RandF() * 2 - 1) * range;
}

Vector2 FallSim::RandomPoint() {
    const float x = RandomRange(Bounds.X);
    const float y = RandomRange(Bounds.Y);
    return {x, y};
}

void FallSim::UpdateRadar(float dt, std::int32_t ticks) {
    // A radar that starts this frame goes straight into its first Extend step.
    if (!RadarActive && !StartRadar(ticks)) return;
    switch (RadarPhase) {
    case 0:
        Extend(dt);
        break;
    case 1:
        Track(dt, ticks);
        break;
    default:
        Retract(dt);
        break;
    }
}

bool FallSim::StartRadar(std::int32_t ticks) {
    // No new sweep starts after the 30th second, but a sweep already out runs to its end.
    if (Time > 30) return false;
    RadarTimer -= ticks;
    if (RadarTimer >= 1) return false;
    RadarActive = true;
    RadarPhase = 0;
    RadarTarget = RandomPoint();
    // BeamEnd starts at height 0 and grows upward toward BeamTop, which is kept 3 below Vuzo.
    BeamTop = VuzoPosition.Z - 3;
    BeamEnd = {0, 0, 0};
    RadarVelocity = {0, 0};
    Sound("R_START");
    return true;
}

void FallSim::Extend(float dt) {
    BeamTop = VuzoPosition.Z - 3;
    // The beam grows 100 units a tick and never passes BeamTop.
    const float length = std::min(BeamEnd.Z + dt * 3000, BeamTop);
    // The end's x and y are the target scaled by the fraction reached, so the beam leans out along
    // a straight line while its width grows to 10.
    const float f = length / BeamTop;
    BeamEnd = Vector3(RadarTarget * f, length);
    BeamWidth = f * 10;
    // When fully out, the beam tracks a fresh random point, not the one it leaned toward.
    if (length >= BeamTop) {
        RadarPhase = 1;
        RadarTarget = RandomPoint();
        TicksOnTarget = 0;
    }
}

void FallSim::Track(float dt, std::int32_t ticks) {
    BeamTop = VuzoPosition.Z - 3;
    BeamWidth = 10;
    Vector2 spot = BeamEnd.XY();
    const Vector2 toward = RadarTarget - spot;
    // A zero vector stays zero instead of being divided by its zero length.
    const Vector2 d = toward == Vector2() ? Vector2() : toward / toward.Length();
    // Each tick the velocity keeps 3/4 and gains 1/4 of full speed toward the target. From rest it
    // reaches 1 - 0.75^n of BeamSpeed after n ticks, about 58% after three.
    for (std::int32_t i = 0; i < ticks; ++i) RadarVelocity = RadarVelocity * 0.75f + d * (0.25f * BeamSpeed);
    spot += RadarVelocity * dt;
    BeamEnd = Vector3(spot, BeamTop);
    TicksOnTarget += ticks;
    // A target is dropped after 30 ticks, or once the spot is within 2.94 of it on both axes.
    if (TicksOnTarget >= 30 ||
        (std::fabs(spot.X - RadarTarget.X) <= 2.94f && std::fabs(spot.Y - RadarTarget.Y) <= 2.94f)) {
        Sound("R_MOVE");
        RadarTarget = ChooseTarget();
        TicksOnTarget = 0;
    }
    // Detection needs the beam's end within 15 units of Vuzo in x and y; height plays no part.
    if (Vector2::Distance(VuzoPosition.XY(), BeamEnd.XY()) < 15 && !Dead) Detected();
}

Vector2 FallSim::ChooseTarget() {
    // Vuzo is always a candidate. Pickups in the air fill the list up to nine entries, then three
    // random points are added, giving 4 to 12 candidates; with two pickups falling there are six.
    std::vector<Vector2> candidates{VuzoPosition.XY()};
    for (const Pickup& p : Drops) {
        if (candidates.size() >= 9) break;
        candidates.push_back(p.Position.XY());
    }
    for (int i = 0; i < 3; ++i) candidates.push_back(RandomPoint());
    return candidates[static_cast<std::size_t>(Rand(static_cast<std::int32_t>(candidates.size())))];
}

void FallSim::Detected() {
    Sound("K_SEEN");
    RadarPhase = 2;
    // Each sighting adds MissilesPerSighting plus Rand(2) missiles on top of any still waiting.
    MissilesToLaunch += MissilesPerSighting + Rand(2);
    // This brings the next launch to at most one tick away without delaying one already due.
    LaunchTimer = std::min(LaunchTimer, 1);
    // The world dims at 3 a second to LightTarget less 0.5, but not under 0.75; Flash later brings
    // it back.
    LightRate = 3;
    LightTarget = std::max(0.75f, LightTarget - 0.5f);
}

void FallSim::Retract(float dt) {
    // The beam's reach drops 1500 a second, half its extending speed, and its width shrinks in
    // proportion.
    const float length = BeamEnd.Z - dt * 1500;
    if (length <= 0) {
        RadarActive = false;
        // The next sweep waits RadarGap plus Rand(64) ticks.
        RadarTimer = RadarGap + Rand(64);
        return;
    }
    BeamWidth = length * 10 / BeamTop;
    BeamEnd.Z = length;
}

void FallSim::UpdateMissiles(float dt, std::int32_t ticks) {
    if (MissilesToLaunch > 0) {
        LaunchTimer -= ticks;
        // At most one missile launches per frame; the next then waits LaunchGap plus Rand(32)
        // ticks.
        if (LaunchTimer < 1) {
            MissilesToLaunch -= 1;
            LaunchTimer = LaunchGap + Rand(32);
            Launch();
        }
    }
    // A missile leaves the list only in its own turn, so walking by index sees each once.
    for (std::size_t i = 0; i < Missiles.size();) {
        // The position before the move is kept so the catch test covers the whole path: a missile
        // that jumps through Vuzo's box between frames still hits.
        const Vector3 p0 = Missiles[i].Position;
        const FallMissile::Event e = Missiles[i].Update(dt, ticks, VuzoPosition);
        if (e == FallMissile::Event::Gone) {
            Missiles.erase(Missiles.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (e == FallMissile::Event::Passed) Sound("M_PASS");
        // After the 30th second, or once Vuzo is dead, missiles pass through harmlessly. Hit
        // erases this missile, so i already names the next one.
        if (i < Missiles.size() && Time <= 30 && !Dead && CrossesBox(VuzoPosition, p0, Missiles[i].Position)) {
            Hit(Missiles[i]);
            continue;
        }
        ++i;
    }
}

void FallSim::Launch() {
    Sound("M_LNCH");
    LightRate = 3;
    // Each launch dims the world 0.2 below its target, but not under 0.5.
    LightTarget = std::max(0.5f, LightTarget - 0.2f);
    Missiles.emplace_back(MissileSpread, *Random);
}

// Uses the slab test. An end point inside the box counts at once; otherwise each axis narrows the
// segment's parameter range [0, 1] to the part inside that axis's slab, and any overlap left means
// a touch. For example, with centre 0 and z going from 10 to -10, the z range is 0.25 to 0.75.
bool FallSim::CrossesBox(Vector3 centre, Vector3 from, Vector3 to) {
    const Vector3 lo = centre - VuzoHalfSize;
    const Vector3 hi = centre + VuzoHalfSize;
    bool inside = true;
    for (std::size_t a = 0; a < 3; ++a) inside = inside && to[a] >= lo[a] && to[a] <= hi[a];
    if (inside) return true;
    float tmin = 0;
    float tmax = 1;
    for (std::size_t a = 0; a < 3; ++a) {
        const float delta = to[a] - from[a];
        if (delta == 0) {
            // A segment parallel to an axis misses when it lies outside that slab, and the
            // division by zero is skipped.
            if (from[a] < lo[a] || from[a] > hi[a]) return false;
            continue;
        }
        const float t1 = (lo[a] - from[a]) / delta;
        const float t2 = (hi[a] - from[a]) / delta;
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    return tmin <= tmax;
}

void FallSim::Hit(const FallMissile& missile) {
    // The index is taken before erasing, because the erase invalidates the reference.
    const std::size_t index = IndexIn(Missiles, missile);
    Sound(ExplosionSounds[static_cast<std::size_t>(Rand(2))]);
    Sound(HitSounds[static_cast<std::size_t>(Rand(7))]);
    // Easy always deals 4, Normal 4 plus Rand(8), and Hard 8 plus twice Rand(8).
    std::int32_t damage = 4;
    switch (DifficultyOf(Setup.Difficulty)) {
    case Difficulty::Easy:
        damage = 4;
        break;
    case Difficulty::Normal:
        damage = 4 + Rand(8);
        break;
    case Difficulty::Hard:
        damage = 8 + 2 * Rand(8);
        break;
    }
    Health = std::max(0, Health - damage);
    // Light 3 shows as 1, so a hit cancels any dimming, and Flash walks the value back toward
    // LightTarget.
    Light = 3;
    VuzoClip = 1;
    VuzoFrame = 0;
    // The explosion starts at a random angle at Vuzo's x and y; UpdateExplosions then keeps its
    // height level with him.
    Explosions.push_back({RandF() * 2 * Engine::Pi, 0, VuzoPosition.XY(), VuzoPosition.Z});
    if (index < Missiles.size()) Missiles.erase(Missiles.begin() + static_cast<std::ptrdiff_t>(index));
    if (Health <= 0) {
        Dead = true;
        // On death, Light 3 times the ending. UpdatePalette reddens the screen while Light is 1 or
        // more, about two seconds, then fades to black and ends the fall at 0.
        Light = 3;
        VuzoClip = 0;
    }
}

void FallSim::UpdateExplosions(std::int32_t ticks) {
    for (std::size_t i = 0; i < Explosions.size();) {
        Explosion& x = Explosions[i];
        x.Age += static_cast<float>(ticks);
        // Each explosion lasts 26 ticks.
        if (x.Age >= 26) {
            Explosions.erase(Explosions.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        x.Height = VuzoPosition.Z;
        ++i;
    }
}

void FallSim::StartPickups() {
    // The first drop comes 31 ticks plus Rand(32) into the fall; a fall with no pickups never sets
    // this timer.
    if (!Pending.empty()) PickupTimer = Rand(32) + 31;
}

void FallSim::UpdatePickups(float dt, std::int32_t ticks) {
    if (!Pending.empty() && Time <= 30) {
        PickupTimer -= ticks;
        if (PickupTimer <= 0) {
            PickupTimer = Rand(128) + 31;
            // Pending is used from the back, so pickups drop in reverse file order.
            const std::string name = std::move(Pending.back());
            Pending.pop_back();
            Spawn(name);
        }
    }
    // A pickup leaves the list only in its own turn, so walking by index sees each once.
    for (std::size_t i = 0; i < Drops.size();) {
        const Vector3 p0 = Drops[i].Position;
        MovePickup(Drops[i], dt, ticks);
        // A pickup in free fall is neither removed nor catchable until its chute opens.
        if (i >= Drops.size() || !Drops[i].ChuteOpen) {
            ++i;
            continue;
        }
        // Once its chute has slowed it below Vuzo's speed, a pickup rises back past the camera and
        // is removed there.
        if (Drops[i].Position.Z > Camera.Z) {
            Drops.erase(Drops.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // As with missiles, the catch tests the path since the last frame against Vuzo's box.
        if (!Dead && Time <= 30 && CrossesBox(VuzoPosition, p0, Drops[i].Position)) {
            Take(Drops[i]);
            continue;
        }
        ++i;
    }
}

void FallSim::Spawn(const std::string& name) {
    Sound("P_FALL");
    const float x = RandomRange(0.95f * Bounds.X);
    const float y = RandomRange(0.95f * Bounds.Y);
    Pickup p;
    p.Name = name;
    p.Position = {x, y, VuzoPosition.Z + 15};
    // A new drop appears 15 above Vuzo and falls at about 133.3 a second, twice FallSpeed, passing
    // him until its chute opens 30 ticks plus Rand(64) later.
    p.Velocity = {0, 0, -400.0f / 3};
    p.OpenTick = Rand(64) + 30;
    Drops.push_back(std::move(p));
}

void FallSim::MovePickup(Pickup& pickup, float dt, std::int32_t ticks) {
    pickup.Age += ticks;
    if (!pickup.ChuteOpen && pickup.Age >= pickup.OpenTick) {
        pickup.ChuteOpen = true;
        Sound("P_CHUTE");
    }
    if (pickup.ChuteOpen) {
        // The chute brakes the fall by FallSpeed each second until it reaches 50 a second, slower
        // than Vuzo's 66.7. From -133.3 this takes 1.25 seconds, after which the pickup drifts up
        // toward him.
        pickup.Velocity.Z = std::min(-50.0f, pickup.Velocity.Z + dt * FallSpeed);
        pickup.Spin += dt * 30;
    }
    pickup.Position += pickup.Velocity * dt;
}

void FallSim::Take(const Pickup& pickup) {
    // The index and name are copied first, because erasing the pickup invalidates the reference.
    const std::size_t index = IndexIn(Drops, pickup);
    const std::string name = pickup.Name;
    Sound("P_COLL");
    Sound(CatchSounds[static_cast<std::size_t>(Rand(2))]);
    Inventory.Collect(name, Health);
    Collected.push_back(name);
    if (index < Drops.size()) Drops.erase(Drops.begin() + static_cast<std::ptrdiff_t>(index));
}

void FallSim::UpdatePalette(float dt, std::int32_t ticks) {
    if (Dead) {
        // While Light is 1 or more, red grows by 1/51 a tick and is full after 51 ticks. Light
        // falls 1 a second, so from 3 the black fade fills the last second before Ended becomes 2.
        if (Light >= 1) Red = std::min(1.0f, Red + static_cast<float>(ticks) / 51);
        Light -= dt;
        White = 1;
        Black = std::clamp(Light, 0.0f, 1.0f);
        if (Light <= 0) Ended = 2;
        return;
    }
    Flash(dt, ticks);
    White = std::clamp(Light, 0.0f, 1.0f);
    // While Vuzo lives, Black fades from 1 at the 31st second to 0 at the 33rd, when UpdateFall
    // sets Ended to 1.
    Black = Time > 31 ? std::max(0.0f, 1 - (Time - 31) * 0.5f) : 1.0f;
}

void FallSim::Flash(float dt, std::int32_t ticks) {
    if (Time < 1) {
        // The white-out of the intro clears during the first second.
        Light = Time;
        return;
    }
    // At its target the light rests. A dip below 1 turns back toward 1 at 0.5 a second, and at
    // full light each tick draws Rand(32), where a 0 starts a flicker down to 0.9.
    if (std::fabs(Light - LightTarget) <= 0.00001f) {
        if (LightTarget < 1) {
            LightTarget = 1;
            LightRate = 0.5f;
            return;
        }
        for (std::int32_t i = 0; i < ticks; ++i) {
            if (Rand(32) == 0) {
                LightTarget = 0.9f;
                LightRate = 0.5f;
                return;
            }
        }
        return;
    }
    const float step = dt * LightRate;
    // The step snaps onto the target when in reach, so the test above sees it arrive. At rate 0.5
    // and dt 1/30, a step is about 0.017.
    if (std::fabs(LightTarget - Light) <= step)
        Light = LightTarget;
    else
        Light += Sign(LightTarget - Light) * step;
}

} // namespace Qel::Game::Flow
