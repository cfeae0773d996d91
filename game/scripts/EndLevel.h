#pragma once
// The closing set piece of a level: the arena the player stands in is torn off triangle by
// triangle, and the torn triangles rise and spin around him. The level view leaves the torn
// triangles out of that arena and draws the flying pieces.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Signal.h"

namespace Qel::Formats {
class Arena;
}
namespace Qel::Game::Level {
class LevelData;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class EndLevel {
public:
    // One flying triangle.
    class Piece {
    public:
        std::int32_t Triangle = 0; // the arena triangle it shows
        float Angle = 0;           // its own spin about the vertical axis, degrees
        float Rise = 0;            // rise speed, units per tick
        float Turn = 0;            // orbit speed, degrees per tick
        Engine::Vector3 Position;  // its centre; starts at the triangle's centroid
    };

    explicit EndLevel(std::int32_t takeoffFrames) : TakeoffFrames(takeoffFrames) {}

    std::int32_t TakeoffFrames;
    std::deque<std::int32_t> TearQueue;   // triangles still to tear, highest first
    std::vector<std::int32_t> Torn;       // triangles torn so far, in tearing order
    std::vector<Piece> Pieces;            // the flying pieces still in view
    ScriptRuntime* Runtime = nullptr;     // none until started
    const Formats::Arena* TornArena = nullptr;
    float Rise = 0;
    float Spin = 0;
    float Flash = 0;
    float Time = 0;
    float Tilt = 0;
    bool Done = false;
    Engine::Signal<> Finished;

    // Takes the runtime, the arena the player character stands in (none when the level has
    // no arena of that name) and its triangles to tear; freezes the player character, keeps
    // him from looking down and shakes the view.
    void Start(ScriptRuntime& runtime);
    // One tick of the set piece, every tick from its start until the level ends: tearing, the
    // pieces' flight, the player character's turn, rise and pose, then the camera's tilt down
    // to the arena's limit, then the white flash, whose end raises Finished once. Nothing
    // before Start or once Done.
    void Update(float ticks);
    // Tears up to n triangles off the queue, each becoming a piece at the triangle's centre.
    void TearOff(std::int32_t n);
    // Turns every piece about the centre's vertical, raises it, and drops the pieces that
    // have risen more than 500 above the centre.
    void MovePieces(Engine::Vector3 centre, float ticks);
    // "end of level: torn 0, pieces 0, rise 0.00, tilt 0.0, flash 0".
    std::string Describe() const;

    // The name of the torn arena; empty when there is none.
    const std::string& Arena() const;

    // The arena's triangles that tear: flag 0x10 clear and a material the level draws, the
    // highest first, equal tops in index order.
    static std::vector<std::int32_t> HighestFirst(const Game::Level::LevelData& level, const Formats::Arena& arena);
    // The largest z of the triangle's corners.
    static float Top(const Formats::Arena& arena, std::int32_t triangle);
    // The mean of the triangle's corners.
    static Engine::Vector3 Centre(const Formats::Arena& arena, std::int32_t triangle);
    // The rise speed after the ticks: 0.025 a tick, three times as fast once above 3.
    static float RiseSpeed(float speed, float ticks);
};

} // namespace Qel::Game::Scripts
