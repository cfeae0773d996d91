#pragma once
// The tube of coloured light that the stream sequence flies through: a pipe of rings
// generated ahead of the flight into a ring buffer of 32 slots, shaped by the campaign
// position, the difficulty, the variant and the shared seeded generator, with the lights and
// the planet that float in it. Positions along the tube count in rings (ring k at t = k,
// ring centres 10 units apart); ring r lives in slot r & 31, and segment r (between rings r
// and r + 1) in slot r & 31 of the segment arrays.
#include "engine/core/Math.h"
#include "game/flow/Difficulty.h"
#include "game/flow/TubeBasis.h"
#include "game/flow/WatcomRandom.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace Qel::Game::Flow {

// One corner of a drawn tube triangle: a ramp colour and a distance class selecting the alpha.
struct TubeVertex {
    Engine::Vector3 Position;
    int Colour = 0; // 0..63
    int Level = 0;  // 0..5
    bool operator==(const TubeVertex&) const = default;
};

// Segment numbers from High down to Low, both included; empty when High < Low.
struct SegmentsDown {
    int High = -1;
    int Low = 0;

    struct iterator {
        using iterator_category = std::input_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = int;

        int Value = 0;
        int operator*() const { return Value; }
        iterator& operator++() {
            --Value;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            --Value;
            return before;
        }
        bool operator==(const iterator&) const = default;
    };

    iterator begin() const { return {std::max(High, Low - 1)}; }
    iterator end() const { return {Low - 1}; }
};

class StreamTube {
public:
    static constexpr int SlotCount = 32;
    static constexpr int PointsPerRing = 16;
    static constexpr int PlanesPerSegment = 32;
    // The last ring of a Zaveri tube.
    static constexpr int LastZaveriRing = 186;

    enum class Kind { Normal = 0, Zaveri = 1 };
    enum class SpawnKind { Light = 0, Planet = 1 };

    struct Spawn {
        StreamTube::SpawnKind Kind = StreamTube::SpawnKind::Light;
        float T = 0;     // rings along the tube
        float X = 0;     // across, along the ring's X
        float Z = 0;     // across, along the ring's Z
        float Size = 0;  // world units
        float Speed = 0; // rings per second; negative moves back toward the player
        bool operator==(const Spawn&) const = default;
        std::string ToString() const;
    };

    using Rgb = std::array<std::uint8_t, 3>;

    WatcomRandom* Random;
    std::array<TubeBasis, SlotCount> Bases;
    std::array<Engine::Vector3, SlotCount> Centres;
    // Per ring slot: the 16 jittered wall points (empty before the ring is made).
    std::array<std::vector<Engine::Vector3>, SlotCount> Points;
    // Per segment slot: the ramp index of each of the 16 quads, and the planes of the 32
    // triangles (normal into the tube; normal . p + d is the signed distance, positive inside).
    std::array<std::vector<int>, SlotCount> Colours;
    std::array<std::vector<Engine::Vector3>, SlotCount> Normals;
    std::array<std::vector<float>, SlotCount> Distances;
    std::array<Rgb, 64> Ramp{};
    // Spawns made since the flight last took them.
    std::vector<Spawn> Spawns;
    // Turn per ring about the ring's X, Y and Z axes, degrees.
    std::array<float, 3> Angles{};
    // The radius of the next ring.
    double Radius = 10.0;
    // How far the base colour has moved from ColourFrom to ColourTo, 0..1.
    double Blend = 0.0;
    StreamTube::Kind Variant;
    int ColourFrom = 0;
    int ColourTo = 0;
    // The oldest ring still in use, and the next ring to make (rings First .. End - 1 exist).
    int First = 0;
    int End = 0;
    float MaxTurn = 0;
    float MinRadius = 0;
    float MaxRadius = 0;
    bool PlanetSpawned = false;

    // index: the finished level's position in the campaign order, 0..4 (the caller clamps).
    // A difficulty outside the three plays as the nearest one.
    StreamTube(int index, Flow::Difficulty difficulty, StreamTube::Kind kind, WatcomRandom& random);

    // The alpha of each distance class.
    static constexpr std::array<std::uint8_t, 6> Alphas = {90, 85, 80, 60, 40, 15};

    // Moves the window one ring on and makes the next ring.
    void Advance();
    // First <= floor(t) < End.
    bool Contains(float t) const;
    // The tube's axis at t: the ring centres around it interpolated.
    Engine::Vector3 Axis(float t) const;
    // The smoothed moving frame at t, its X square to the given up.
    TubeBasis Frame(float t, Engine::Vector3 up) const;
    // A point across the tube at t, on the basis of ring floor(t).
    Engine::Vector3 Place(float t, float x, float z) const;
    // -1 when the position is at least radius inside every plane of segment floor(t); else the
    // fraction of its offset from the axis by which it must move inward to be exactly radius
    // inside the first plane it touches.
    float WallHit(Engine::Vector3 position, float t, float radius) const;
    // Appends the triangles of one segment that face the eye.
    void AddTriangles(int segment, Engine::Vector3 eye, std::vector<TubeVertex>& out) const;
    // The vertex's ramp colour and alpha: R, G, B, A.
    std::array<std::uint8_t, 4> Rgba(const TubeVertex& v) const;
    // 0 for rings up to five ahead of First, then one level per five rings, at most 5.
    int LevelOf(int ring) const;
    // The segments to draw, far to near: End - 2 down to First.
    SegmentsDown DrawnSegments() const { return {End - 2, First}; }

    // The steps of building the tube.
    void BuildRamp();
    void Generate();
    void TurnRing(int ring);
    void MakePoints(int slot);
    void SpawnLight(int ring);
    void SpawnPlanet(int ring);
    void BuildSegment(int segment);
    void WalkAngles();
};

} // namespace Qel::Game::Flow
