#pragma once
// The stream sequence's simulation: Vuzo flying along the tube, steered by the player, thrown
// off the walls with damage, catching the health bonus, and at the end carried off by Bones
// (the Normal tube) or flying behind Zaveri until the tube runs out, with death possible (the
// Zaveri tube). It also moves the tube's lights and planet, keeps the camera and the scrolling
// of the background picture, and computes the fades. Pure: no renderer, no mixer, no clock.
#include "engine/core/Math.h"
#include "game/flow/Difficulty.h"
#include "game/flow/StreamTube.h"
#include "game/flow/TubeBasis.h"
#include "game/flow/WatcomRandom.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Qel::Game::Flow {

// Something that moves along the tube.
struct Thing {
    float T = 0;     // rings
    float X = 0;     // across, along the frame's X
    float Z = 0;     // across, along the frame's Z
    float Speed = 0; // rings per second
    float Yaw = 0;   // degrees
    float Frame = 0; // animation frame counter
};

// A model animation's frame count and its playback factor.
struct Clip {
    int Frames = 0;
    float Rate = 0;
    bool operator==(const Clip&) const = default;
};

// The player's keys: Side right positive, Climb the Forward key positive; each -1, 0 or 1.
struct Steering {
    int Side = 0;
    int Climb = 0;
    bool operator==(const Steering&) const = default;
};

// White and Black are visibilities (1 = nothing drawn over the scene); Red is the strength of
// an additive red flash.
struct Fade {
    float White = 0;
    float Black = 1;
    float Red = 0;
    bool operator==(const Fade&) const = default;
};

enum class FlightEvent { BonesCame = 0, VuzoDied = 1, WallHit = 2, BonusTaken = 3, Ended = 4 };
enum class Outcome { Survived = 0, Died = 1 };

class Flight {
public:
    // Health lost per wall hit by difficulty, and the extra when the drawn bit is set.
    static constexpr std::array<int, 3> Damage = {2, 2, 4};
    static constexpr std::array<int, 3> ExtraDamage = {0, 1, 2};
    static constexpr std::array<const char*, 7> HurtSounds = {"HURT1", "HURT2", "HURT3", "HURT4",
                                                              "HURT5", "HURT6", "HURT7"};

    StreamTube Tube;
    WatcomRandom* Random;
    StreamTube::Kind Kind;
    Flow::Difficulty Difficulty;
    // The lights and the planet in flight.
    std::vector<std::pair<StreamTube::Spawn, Thing>> Things;
    Thing Flyer{0.75f, 0, 0, 6, 90, 0};
    std::optional<Thing> Bones;
    // The health bonus in a Normal tube, Zaveri in a Zaveri tube.
    std::optional<Thing> Other;
    // What the last Update produced.
    std::vector<FlightEvent> Events;
    std::vector<std::string> Sounds;
    int Health = 0;
    // Spawns taken at construction.
    int Lights = 0;
    float Time = 0;
    // A 30 Hz frame counter modulo 32, and the part of a frame not yet counted.
    int Tick = 0;
    float TickFraction = 0;
    float Pitch = 0; // degrees, -45..45
    bool Ending = false;
    bool Ended = false;
    // 0..1 while alive, up to 2 after death.
    float FadeLevel = 0;
    Clip VuzoAnim;
    Clip BonesAnim;
    Clip OtherAnim;
    // A lagging forward direction, and the camera's up.
    Engine::Vector3 Drift = Engine::Vector3::UnitY();
    Engine::Vector3 Up = Engine::Vector3::UnitZ();
    Engine::Vector3 VuzoPosition;
    Flow::Fade Fade;
    Engine::Vector3 CameraPosition;
    Engine::Vector3 CameraForward;
    Engine::Vector3 CameraRight;
    // The previous camera's right, down and forward.
    std::optional<std::array<Engine::Vector3, 3>> CameraAxes;
    // The background picture's offset in its pixels, within 600 x 360.
    Engine::Vector2 Scroll;

    // Takes the tube's spawns, makes the bonus or Zaveri and places the camera. The generator
    // is the tube's and must outlive the flight.
    Flight(StreamTube tube, StreamTube::Kind kind, Flow::Difficulty difficulty, WatcomRandom& random,
           int health, Clip vuzo, Clip bones, Clip other);

    // One step; a step counts at most 0.1 s.
    void Update(float seconds, Steering steering);

    Clip VuzoClip() const { return Bones ? BonesAnim : VuzoAnim; }
    bool Controlled() const { return !Bones && Health > 0; }
    // The model matrices of a thing and of Vuzo (Bones, who carries him, shares it).
    Engine::Matrix4x4 Transform(const Thing& thing) const;
    Engine::Matrix4x4 VuzoTransform() const;
    int VuzoFrame() const;
    int BonesFrame() const;
    int OtherFrame(const Thing& thing) const;

    // The steps of Update.
    void CheckEnd();
    void StartRescue();
    // False when the flight has just ended.
    bool UpdateFade(float dt);
    void UpdateVuzo(float dt, Steering steering);
    void DriftVuzo(const TubeBasis& basis, float dt);
    void Steer(float dt, Steering steering);
    void Collide(Engine::Vector3 axisPoint, const TubeBasis& basis);
    void Hurt();
    void UpdateOthers(float dt);
    // Moves a thing along the tube; false when it has left it.
    bool Move(Thing& thing, float dt) const;
    // Takes the tube's spawns into Things; returns how many.
    int AddSpawns();
    void TakeBonus();
    void UpdateCamera();
};

} // namespace Qel::Game::Flow
