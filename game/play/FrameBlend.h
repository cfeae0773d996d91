#pragma once
// The interpolation of one drawn frame between fixed steps. Every step records the player's
// pose, the object he moves with and the sniper scope; every frame interpolates them by the
// step fraction (how far the frame lies into the current 1/60 s step) and the script objects'
// poses and carried points by the object fraction (how far into the current 1/30 s tick). A
// teleport of the player or a jump of more than 25 units is drawn at once, not swept across.
// With blending off (the default) everything is drawn as it is now.
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Model.h"

namespace Qel::Game::Objects {
class QelObject;
}
namespace Qel::Game::Player {
class Scope;
class Vuzo;
} // namespace Qel::Game::Player

namespace Qel::Game::Play {

class FrameBlend {
public:
    // The player's state at one step.
    struct Pose {
        // The object he moves with at this step, none when he stands on the level.
        const Objects::QelObject* Carrier = nullptr;
        float Yaw = 0;
        std::int32_t Teleports = 0;
        // The carrier's yaw, and its yaw as drawn at this step; 0 without a carrier.
        float CarrierYaw = 0;
        float CarrierYawAt = 0;
        Engine::Vector3 Position;
        // The carrier's position, and its position as drawn at this step.
        Engine::Vector3 CarrierPosition;
        Engine::Vector3 CarrierDrawn;
    };
    // The sniper scope at one step.
    struct Sight {
        bool Active = false; // sniper mode
        float Zoom = 1;
        float Pitch = 0;
        float ClipTime = 0;
    };
    // The reused buffers of PoseOf for one model: the result handed out, and per part the array
    // that receives a blended part.
    struct Buffers {
        Formats::Pose Result;
        std::vector<std::shared_ptr<Formats::VertexArray>> Work;
        // The current pose handed out while nothing is blended.
        std::shared_ptr<const Formats::Pose> Held;
    };

    explicit FrameBlend(bool enabled = false) : Enabled(enabled) {}

    bool Enabled;
    // How far the frame lies into the current 1/30 s tick, 0 to 1.
    float ObjectFraction = 1.0f;
    // The script runtime's tick count at the last Record.
    std::int32_t LastTick = 0;
    // The poses of the last two steps; no Previous before the first Record.
    std::optional<Pose> Previous;
    Pose Current;
    Sight PreviousSight;
    Sight CurrentSight;
    // The object the player rides (walker or board), none while he flies a bomber.
    const Objects::QelObject* Ridden = nullptr;

    // The frame's results: the player's drawn pose, its offset from his position, and the
    // scope's drawn values.
    Engine::Vector3 VuzoPosition;
    float VuzoYaw = 0;
    Engine::Vector3 VuzoOffset;
    float ScopeZoom = 1;
    float ScopePitch = 0;
    float ScopeClipTime = 0;

    // PoseOf's buffers, one entry per model (none for objects without a model).
    std::unordered_map<const Formats::Model*, Buffers> Poses;

    // Once per step, after the player, the runtime and the follow camera have moved. A carrier
    // that is the ridden object counts as none.
    void Record(const Player::Vuzo& vuzo, const Objects::QelObject* carrier, const Objects::QelObject* ridden,
                std::int32_t tick);
    // Once per frame, with the yaw the mouse turned the player by: mouse look shows at once
    // instead of being interpolated.
    void Turn(float yaw);
    // Once per frame before drawing, with the step and object fractions.
    void Update(const Player::Vuzo& vuzo, float stepFraction, float objectFraction);

    // The object's drawn pose, one vertex array per part: its current pose with blending off
    // or when its frames do not blend, else its two frames mixed by their weight (a part the
    // two frames share is handed out as it is). Valid until the next PoseOf of an object with
    // the same model; allocates nothing once the model's buffers exist.
    const Formats::Pose& PoseOf(const Objects::QelObject& object);

    // Where a point fixed to the carrier is drawn this frame: turned about the carrier by the
    // difference between its drawn and its current yaw, and moved with its drawn position.
    // The point itself with blending off.
    Engine::Vector3 Carried(const Objects::QelObject& carrier, Engine::Vector3 point) const;

    // The player's drawn (yaw, position) between the poses of two steps: by t alone without a
    // carrier, else relative to the carrier, which itself is drawn at u.
    static std::pair<float, Engine::Vector3> VuzoAt(const Pose& previous, const Pose& current, float t, float u);
    // The scope's drawn (zoom, pitch, clip time) between two steps; the live values across an
    // entry into or out of sniper mode.
    static std::tuple<float, float, float> ScopeAt(const Player::Scope& scope, const Sight& previous,
                                                   const Sight& current, float t);
};

} // namespace Qel::Game::Play
