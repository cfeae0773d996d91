#pragma once
// The level's flying pieces: triangles of shattered triangle groups, parts of objects that
// broke up, and sparks. The effects view draws the live pieces every frame, between their
// previous and current poses.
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
    };
    // The triangles of a triangle group, to shatter.
    struct Group {
        std::shared_ptr<const std::vector<std::string>> Names;
        std::vector<Facet> Facets;
    };

    // Fills the pool with Capacity spare pieces.
    explicit Debris(Engine::Random& random);

    // Moves the pieces on by the given number of ticks.
    void Update(float ticks);
    // Breaks the object into the visible parts of the model.
    void BreakUp(const Objects::QelObject& object, const std::shared_ptr<const Formats::Model>& model);
    // Count sparks of the size in the palette colours from colourBase over colourRange.
    void Spark(const std::string& arena, Engine::Vector3 position, std::int32_t count, float size,
               std::int32_t colourBase, std::int32_t colourRange, float speed, Launch launch);

    // The first crossing of a segment with an arena's world, none when it is clear; set by
    // the runtime (its RayIn).
    std::function<std::optional<RayHit>(const std::string& arena, Engine::Vector3 from, Engine::Vector3 to)> RayIn;
    // The triangles of a triangle group of an arena, none when there is no such group; set by
    // the runtime (its GroupFacets).
    std::function<std::shared_ptr<const Group>(const std::string& arena, std::int32_t group)> GroupFacets;
    // The vertical speed a fan gives a piece at the position after dt seconds, NaN when no fan
    // holds it; set by the runtime (its fans' Query for debris).
    std::function<float(const std::string& arena, Engine::Vector3 position, float verticalSpeed, float dt)> FanLift;

    // Shatters a triangle group of the arena into pieces of that life (seconds), size and
    // speed, thrown from the origin along the direction (until the shattering is built,
    // nothing).
    void Shatter(const std::string& /*arena*/, std::int32_t /*group*/, float /*life*/, float /*size*/,
                 float /*speed*/, Engine::Vector3 /*origin*/, Engine::Vector3 /*direction*/) {}

    // Whether a live piece is in the arena.
    bool HasPieces(const std::string& arena) const;

    // The live pieces.
    std::vector<std::unique_ptr<Piece>> Pieces;
    // Spare pieces, taken from the back.
    std::vector<std::unique_ptr<Piece>> Pool;

private:
    Engine::Random* random_;
};

} // namespace Qel::Game::Scripts
