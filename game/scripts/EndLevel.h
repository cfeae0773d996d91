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

    // One tick of the set piece, every tick from its start until the level ends.
    void Update(float ticks);

    // The name of the torn arena; empty when there is none.
    const std::string& Arena() const;
};

} // namespace Qel::Game::Scripts
