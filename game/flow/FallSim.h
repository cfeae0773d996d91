#pragma once
// The fall sequence's simulation, advanced once a frame: a five-second intro in orbit, then 30
// seconds of falling through a box of air while the player steers Vuzo, a crawler's radar beam
// hunts him and orders homing missiles, pickups drop past on parachutes and, in the fifth fall,
// Bones falls alongside; then the steering stops, the camera brakes and Vuzo drops away below
// it, until the fall ends 33 seconds in or Vuzo dies. It also computes the fades, the wind and
// the animation frames that the view, the models and the head-up display read. Pure: nothing
// here draws, plays or reads the clock.
//
// The record FallSim::Setup shares its name with the field Setup; outside the class the record
// is named `struct FallSim::Setup` (or built in braces where a FallSim is made).
#include "engine/core/Math.h"
#include "engine/core/RandomSource.h"
#include "engine/core/Signal.h"
#include "game/flow/Difficulty.h"
#include "game/flow/FallMissile.h"
#include "game/play/player/Inventory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Qel::Game::Flow {

class FallSim {
public:
    // A model animation: frames advanced per tick and frames in all.
    struct Animation {
        float Speed = 0;
        std::int32_t FrameCount = 0;
        bool operator==(const Animation&) const = default;
    };

    struct Setup {
        // 0..4: the first to the fifth fall of the campaign.
        std::int32_t Index = 0;
        Flow::Difficulty Difficulty = Flow::Difficulty::Normal;
        // The pickups dropped in this fall, in file order.
        std::vector<std::string> Pickups;
        // The animations "KURTANIM", "VUZO_HIT" and "BONESANM".
        Animation Vuzo;
        Animation VuzoHit;
        Animation Bones;
        bool operator==(const Setup&) const = default;
    };

    // A pickup dropping on its parachute.
    struct Pickup {
        // The item name, also its model's name.
        std::string Name;
        // Degrees about z, growing by 30 a second once the chute is open.
        float Spin = 0;
        // The age in ticks at which the chute opens.
        std::int32_t OpenTick = 0;
        // Ticks since the drop.
        std::int32_t Age = 0;
        bool ChuteOpen = false;
        Engine::Vector3 Position;
        // Units per second.
        Engine::Vector3 Velocity;
    };

    // One missile hit; it follows Vuzo down while it lasts.
    struct Explosion {
        // Radians, [0, 2 pi).
        float Angle = 0;
        // Ticks since the hit; it ends at 26.
        float Age = 0;
        // Vuzo's x and y at the hit.
        Engine::Vector2 Where;
        float Height = 0;
    };

    // Vuzo's x stays within plus or minus 1000/17, y within plus or minus 600/17.
    static constexpr Engine::Vector2 Bounds{1000.0f / 17, 600.0f / 17};
    // The half extents of Vuzo's box for hits and catches.
    static constexpr Engine::Vector3 VuzoHalfSize{4, 4, 5};
    // Vuzo's intro path: from IntroStart to IntroStart + IntroMove.
    static constexpr Engine::Vector3 IntroStart{-30, -10, 0};
    static constexpr Engine::Vector3 IntroMove{30, 10, -10};
    static constexpr std::array<const char*, 2> ExplosionSounds = {"EXPLODE1", "EXPLODE2"};
    static constexpr std::array<const char*, 7> HitSounds = {"K_HIT1", "K_HIT2", "K_HIT3", "K_HIT4",
                                                             "K_HIT5", "K_HIT6", "K_HIT7"};
    static constexpr std::array<const char*, 2> CatchSounds = {"K_COLL1", "K_COLL2"};
    // The per-difficulty tables (Easy, Normal, Hard) of the per-fall figures.
    static constexpr std::array<float, 3> BeamGrowth = {0.1f, 0.2f, 1.0f / 3};
    static constexpr std::array<std::int32_t, 3> SightingDivisor = {5, 3, 2};
    static constexpr std::array<float, 3> SpreadBase = {7.5f, 6.5f, 5.5f};
    static constexpr std::array<std::int32_t, 3> LaunchGapStep = {1, 3, 5};
    static constexpr std::array<std::int32_t, 3> RadarGapStep = {3, 7, 9};

    struct Setup Setup;
    // The generator handed to the constructor; it must outlive the simulation.
    Engine::RandomSource* Random;
    // Raised with the name of a sound to play and with the key of a text to show.
    Engine::Signal<const std::string&> Sound;
    Engine::Signal<const std::string&> Message;
    // Receives the pickups caught; its difficulty is the fall's.
    Player::Inventory Inventory;
    // The names of the pickups caught, in order.
    std::vector<std::string> Collected;
    std::vector<FallMissile> Missiles;
    std::vector<Explosion> Explosions;
    // Pickups still to drop, taken from the end.
    std::vector<std::string> Pending;
    // Pickups in the air.
    std::vector<Pickup> Drops;
    // Ticks of intro left; the fall proper runs at 0 or less.
    std::int32_t IntroTicks = 150;
    // The part of a tick carried to the next frame.
    float TickRemainder = 0;
    // The camera's z speed after the 30th second.
    float CameraSpeed = -200.0f / 3;
    // The world's brightness (above 1 shows as 1), its target and its rate per second.
    float Light = 0;
    float LightTarget = 1;
    float LightRate = 0.5f;
    // The per-fall figures.
    float BeamSpeed = 0;
    std::int32_t MissilesPerSighting = 0;
    float MissileSpread = 0;
    std::int32_t LaunchGap = 0;
    std::int32_t RadarGap = 0;
    // 0 running, 1 Vuzo has landed, 2 Vuzo died and the screen has faded out.
    std::int32_t Ended = 0;
    // Ticks counted in the last Update.
    std::int32_t Ticks = 0;
    // Seconds since the fall proper began.
    float Time = 0;
    std::int32_t Health = 100;
    // 0 plays Setup.Vuzo, 1 Setup.VuzoHit.
    std::int32_t VuzoClip = 0;
    float VuzoFrame = 0;
    float BonesFrame = 0;
    float BonesTicks = 0;
    // Wind loudness 0..3072, in steps of 256.
    std::int32_t Wind = 0;
    // 0..15.
    std::int32_t HazeFrame = 0;
    // 0 up to 8.
    float CrawlerFrame = 0;
    // White: 1 none, 0 fully white. Black: 1 none, 0 fully black. Red: 0 none, 1 full.
    float White = 1;
    float Black = 0;
    float Red = 0;
    // Ticks.
    std::int32_t MissilesToLaunch = 0;
    std::int32_t LaunchTimer = 0;
    std::int32_t PickupTimer = 0;
    std::int32_t RadarTimer = 0;
    // The radar beam: the height it reaches when fully out, the ticks spent on this target,
    // the phase (0 extending, 1 tracking, 2 retracting) and the beam's width.
    float BeamTop = 0;
    std::int32_t TicksOnTarget = 0;
    std::int32_t RadarPhase = 0;
    float BeamWidth = 0;
    bool FinishSounded = false;
    bool BonesSounded = false;
    bool Dead = false;
    bool VuzoVisible = false;
    bool RadarActive = false;
    Engine::Vector3 VuzoPosition;
    Engine::Vector3 VuzoVelocity;
    // x and y the camera's sideways offset, z its height.
    Engine::Vector3 Camera;
    std::optional<Engine::Vector3> BonesPosition;
    Engine::Vector2 RadarTarget;
    Engine::Vector2 RadarVelocity;
    // x and y where the beam's end is, z how high it reaches.
    Engine::Vector3 BeamEnd;

    // Computes the per-fall figures. The difficulty plays as the nearest of Easy..Hard.
    FallSim(struct Setup setup, Engine::RandomSource& random);

    // One frame: steering x right positive, y forward positive, each -1, 0 or 1. A frame
    // counts at most 0.1 s.
    void Update(float seconds, Engine::Vector2 steering);

    // Wind / 3072 x 0.625.
    float WindVolume() const;
    // From 2/3 at the start of the fall to 1 at the 30th second.
    float GrindVolume() const;

    // The steps of Update.
    void UpdateIntro(std::int32_t ticks);
    void StartFall();
    void UpdateFall(float dt, std::int32_t ticks, Engine::Vector2 steering);
    void UpdateVuzo(float dt, std::int32_t ticks, Engine::Vector2 steering);
    // One axis of Vuzo's velocity under the steering direction (-1, 0 or 1).
    static float Steer(float velocity, float direction, float dt);
    // Holds a position within Bounds, stopping the velocity on each axis it was held.
    static std::pair<Engine::Vector2, Engine::Vector2> Clamp(Engine::Vector2 position, Engine::Vector2 velocity);
    void AnimateVuzo(std::int32_t ticks);
    void UpdateCamera(float dt);
    void UpdateBones(float dt, std::int32_t ticks);
    // (randf() x 2 - 1) x range.
    float RandomRange(float range);
    // A point within Bounds, x drawn first.
    Engine::Vector2 RandomPoint();
    void UpdateRadar(float dt, std::int32_t ticks);
    // False while the radar waits.
    bool StartRadar(std::int32_t ticks);
    void Extend(float dt);
    void Track(float dt, std::int32_t ticks);
    // Vuzo, up to eight pickups in the air and three random points; one of them.
    Engine::Vector2 ChooseTarget();
    void Detected();
    void Retract(float dt);
    void UpdateMissiles(float dt, std::int32_t ticks);
    void Launch();
    // Whether the segment from -> to touches the box of Vuzo's half size about the centre.
    static bool CrossesBox(Engine::Vector3 centre, Engine::Vector3 from, Engine::Vector3 to);
    // The missile must be one of Missiles; it is removed.
    void Hit(const FallMissile& missile);
    void UpdateExplosions(std::int32_t ticks);
    void StartPickups();
    void UpdatePickups(float dt, std::int32_t ticks);
    void Spawn(const std::string& name);
    void MovePickup(Pickup& pickup, float dt, std::int32_t ticks);
    // The pickup must be one of Drops; it is removed.
    void Take(const Pickup& pickup);
    void UpdatePalette(float dt, std::int32_t ticks);
    void Flash(float dt, std::int32_t ticks);

private:
    std::int32_t Rand(std::int32_t n) { return Random->Next(n); }
    float RandF() { return static_cast<float>(Random->NextDouble()); }
};

} // namespace Qel::Game::Flow
