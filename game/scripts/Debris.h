#pragma once
// The level's flying pieces: triangles of shattered triangle groups, parts of objects that
// broke up, and sparks. The effects view draws the live pieces every frame, between their
// previous and current poses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/scripts/RayHit.h"

namespace Qel::Engine {
class Random;
}
namespace Qel::Formats {
class Model;
}
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class Debris {
public:
    // Pieces made up front; no more than this many fly at once.
    static constexpr std::size_t Capacity = 600;

    // Whether a spark flies off or rests where it was made.
    enum class Launch : std::int32_t { Fly = 0, Stay = 1 };

    class Piece {
    public:
        std::string Arena;
        // The material names of the group or model the piece came from (shared with it);
        // none for a spark.
        std::shared_ptr<const std::vector<std::string>> Names;
        std::vector<std::int32_t> Materials;    // per triangle, an index into Names
        std::vector<Engine::Vector3> Vertices;  // corners relative to Position, three per triangle
        std::vector<Engine::Vector2> Uvs;       // one per corner
        std::int32_t ColourBase = 0;            // a spark's palette index
        std::int32_t ColourRange = 0;           // and the range added by its shading
        std::int32_t TrailInterval = 0;
        std::int32_t TrailCounter = 0;
        std::int32_t Life = 0;                  // ticks
        Engine::Vector3 Position;
        Engine::Vector3 Velocity;               // units per tick
        Engine::Quaternion Rotation;            // applied to Vertices
        Engine::Quaternion Spin;
        bool HasPrevious = false;               // the previous pose holds the pose at the last tick
        Engine::Vector3 PreviousPosition;
        Engine::Quaternion PreviousRotation;
        std::int32_t Serial = 0;                // given when it is made, the same while it lives

        // Every field back to its default, the lists emptied (their storage kept).
        void Reset();
        // Keeps the position and rotation as the previous pose.
        void Remember();
    };

    // One triangle of a triangle group: its corners, their texture coordinates and its
    // material (an index into the group's Names).
    struct Facet {
        Engine::Vector3 A, B, C;
        Engine::Vector2 UvA, UvB, UvC;
        std::int32_t Material = 0;

        bool operator==(const Facet&) const = default;
    };
    // The triangles of a triangle group, to shatter.
    struct Group {
        std::shared_ptr<const std::vector<std::string>> Names;
        std::vector<Facet> Facets;

        // Names compare by their contents.
        bool operator==(const Group& o) const {
            const bool names = Names == o.Names || (Names && o.Names && *Names == *o.Names);
            return names && Facets == o.Facets;
        }
    };
    // One shattering, handed down the splitting.
    struct Shot {
        std::string Arena;
        std::shared_ptr<const std::vector<std::string>> Names;
        float SizeSq = 0;   // the largest squared cross product of a piece's edges
        float Life = 0;     // seconds
        float Speed = 0;
        float ReachSq = 0;  // the group's squared reach from the origin
        Engine::Vector3 Origin;
        Engine::Vector3 Direction; // unit length or zero
    };

    // The spark tetrahedron: its corners and its triangles by corner index.
    static constexpr std::array<Engine::Vector3, 4> SparkCorners{
        Engine::Vector3{0, 0, 0.5f}, Engine::Vector3{0.5f, 0, -0.5f}, Engine::Vector3{-0.5f, 0.5f, -0.5f},
        Engine::Vector3{-0.5f, -0.5f, -0.5f}};
    static constexpr std::array<std::array<std::size_t, 3>, 4> SparkTriangles{
        {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}}};

    // Fills the pool with Capacity spare pieces.
    explicit Debris(Engine::Random& random);

    // Moves the pieces on by the given number of ticks.
    void Update(float ticks);
    // Shatters an arena's triangle group into pieces no larger than size, flying from the
    // origin (or along the direction when it is not zero) and living for life seconds.
    void Shatter(const std::string& arena, std::int32_t group, float life, float size, float speed,
                 Engine::Vector3 origin, Engine::Vector3 direction);
    // Breaks the object into the visible parts of the model.
    void BreakUp(const Objects::QelObject& object, const std::shared_ptr<const Formats::Model>& model);
    // Count sparks of the size in the palette colours from colourBase over colourRange.
    void Spark(const std::string& arena, Engine::Vector3 position, std::int32_t count, float size,
               std::int32_t colourBase, std::int32_t colourRange, float speed, Launch launch);

    // The steps of the above.
    // A spare piece, reset (a new one when the pool is empty).
    std::unique_ptr<Piece> Take();
    // Sets a spark or a broken-up part flying at a random velocity of the speed, spinning,
    // with a random life and, one time in four, a trail.
    void Start(Piece& piece, const std::string& arena, float speed);
    // A random spin of up to 16384 x scale degrees about each axis.
    Engine::Quaternion RandomSpin(float scale);
    // Splits the triangle at the midpoint of its longest edge until it is small enough for
    // the shot, making a piece of each part.
    void Split(const std::array<Engine::Vector3, 3>& corners, const std::array<Engine::Vector2, 3>& uvs,
               std::int32_t material, const Shot& shot);
    // The index i of the longest edge, from corner i to corner i + 1 (the first of equals).
    static std::size_t Longest(const std::array<Engine::Vector3, 3>& corners);
    // Moves the piece by its velocity against its arena's world, bouncing, and lifts it over
    // fans.
    void Move(Piece& piece, float ticks);

    // The first crossing of a segment with an arena's world, none when it is clear; set by
    // the runtime (its RayIn).
    std::function<std::optional<RayHit>(const std::string& arena, Engine::Vector3 from, Engine::Vector3 to)> RayIn;
    // The triangles of a triangle group of an arena, none when there is no such group; set by
    // the runtime (its GroupFacets).
    std::function<std::shared_ptr<const Group>(const std::string& arena, std::int32_t group)> GroupFacets;
    // Leaves a trail puff at the position; set by the runtime (the effects' SpawnTrail).
    std::function<void(const std::string& arena, Engine::Vector3 position)> Trail;
    // The new vertical speed (per second) of a piece at the position after dt seconds, NaN
    // when no fan lifts it there; set by the runtime (its fans' query).
    std::function<float(const std::string& arena, Engine::Vector3 position, float verticalSpeed, float dt)> FanLift;

    // Whether a live piece is in the arena.
    bool HasPieces(const std::string& arena) const;

    // The live pieces.
    std::vector<std::unique_ptr<Piece>> Pieces;
    // Spare pieces, taken from the back.
    std::vector<std::unique_ptr<Piece>> Pool;
    // The serial the next piece gets.
    std::int32_t NextSerial = 1;

private:
    Engine::Random* random_;
    // A spark's corners while it is built.
    std::array<Engine::Vector3, 4> corners_{};
};

} // namespace Qel::Game::Scripts
