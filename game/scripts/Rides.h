#pragma once
// What the player character rides: the snowboard, a walker or the bomber.
#include <memory>

#include "game/scripts/Bomber.h"
#include "game/scripts/Snowboard.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Rides {
public:
    explicit Rides(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // Every script tick: mounts, drives the walker, dismounts.
    void Update();
    // Every game step after the ticks: keeps the player character and the ride together.
    void Follow();
    // The object the player character rides (board, walker or bomber), or none.
    Objects::QelObject* Ridden() const { return ridden_; }
    // Whether the ride takes the player character's hits: a walker or a bomber.
    bool TakesHits() const;
    // The object is being removed; a ride on it dismounts the player character.
    void Lost(Objects::QelObject& obj);
    // Starts a walker ride on the object.
    void MountWalker(Objects::QelObject& walker);

    // The board ride in progress, or none.
    std::unique_ptr<Snowboard> Board;
    // The bomber ride in progress, or none.
    std::unique_ptr<Scripts::Bomber> Bomber;

private:
    ScriptRuntime* runtime_;
    Objects::QelObject* ridden_ = nullptr;
};

} // namespace Qel::Game::Scripts
