#pragma once
// What the player character rides: the snowboard, a walker he drives on foot, or the bomber he
// flies. A ride mounts when he touches a rideable object and ends through Dismount. The board
// and the bomber drive him in place of his own step (his RideDriver); a walker moves with his
// ordinary walking and follows him.
//
// A ride can end while its own driver runs (what the driver does can remove the ridden object):
// Dismount then only hands the driver over for release, and it is freed once the driver has
// returned.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "game/scripts/Bomber.h"
#include "game/scripts/Snowboard.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Rides {
public:
    // Type names, compared in upper case.
    static constexpr std::array<std::string_view, 2> WalkerTypes{"XD", "XD2"};
    static constexpr std::array<std::string_view, 2> BomberTypes{"XE", "X_STRIKE"};
    static constexpr std::string_view BoardType = "XSNOWB";
    // Object flags: rideable; the walker is firing (read by its script).
    static constexpr std::int32_t FlagRideable = 0x2000000;
    static constexpr std::int32_t FlagWalkerFiring = 0x1;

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
    void MountBoard(Objects::QelObject& board);
    // Starts a walker ride on the object.
    void MountWalker(Objects::QelObject& walker);
    void MountBomber(Objects::QelObject& obj);
    // Ends the ride in progress (nothing without one).
    void Dismount();

    // The board ride in progress, or none.
    std::unique_ptr<Snowboard> Board;
    // The bomber ride in progress, or none.
    std::unique_ptr<Scripts::Bomber> Bomber;
    // The voice of the walker's running sound, 0 = none.
    std::int32_t WalkerVoice = 0;

private:
    // Mounts the first rideable object the player character touched.
    void TryMount();
    void UpdateWalker();
    // The board's or the bomber's step, as the player character's driver.
    void Drive(Engine::Input& input, float dt);

    ScriptRuntime* runtime_;
    Objects::QelObject* ridden_ = nullptr;
    // Set while a driver runs; a ride that ends meanwhile waits in the retired pointers.
    bool driving_ = false;
    std::unique_ptr<Snowboard> retiredBoard_;
    std::unique_ptr<Scripts::Bomber> retiredBomber_;
};

} // namespace Qel::Game::Scripts
