/*
 * Plays a short scene of the strike plane. Play picks the model and animation for the kind, fills
 * the owned SceneObject and shows frame 0. Each Update then advances SceneTime in animation frames
 * and SceneAngle in degrees, and pushes both onto the object through Show. Camera reads the
 * model's two camera points at the current frame and turns them by SceneAngle. Finished is raised
 * either when the animation runs out or at once when Play lacks what it needs.
 */
#include "game/scripts/StrikeScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

void StrikeScene::Play(ScriptRuntime& runtime, Kind kind, Plane plane) {
    const std::string name(kind == Kind::Called ? CalledModel : ScriptedModel);
    const std::shared_ptr<const Formats::Model> model = runtime.FindModel(runtime.CurrentArena, name);
    Animation = kind == Kind::Called ? runtime.Items.GetAnimation(name)
                                     : runtime.FindArenaAnimation(runtime.CurrentArena, name);
    // Two extra points are required because Camera reads points 0 and 1, and ReferencePoint falls
    // back to them when the animation has no path for a point.
    if (!model || !Animation || Animation->FrameCount <= 0 || model->ExtraPoints.size() < 2) {
        Finished();
        return;
    }
    // An existing object is reused and overwritten field by field, so a replay keeps the same
    // object.
    if (!SceneObject) SceneObject = std::make_unique<Objects::QelObject>();
    Objects::QelObject& object = *SceneObject;
    object.TypeName = name;
    object.Model = model;
    object.Arena = runtime.CurrentArena;
    object.Animation = Animation;
    object.HiddenParts = plane == Plane::Only ? HiddenParts(*model) : 0;
    Playing = true;
    SceneTime = 0;
    SceneAngle = 0;
    Show();
}

void StrikeScene::Update(float seconds) {
    if (!Playing || !Animation) return;
    // At Speed 1, 0.5 seconds adds 15 frames and 22.5 degrees of turn.
    SceneTime += seconds * FramesPerSecond * Animation->Speed;
    SceneAngle += seconds * TurnPerSecond;
    if (SceneTime >= static_cast<float>(Animation->FrameCount))
        Skip();
    else
        Show();
}

void StrikeScene::Skip() {
    // The guard keeps Finished from being raised a second time.
    if (!Playing) return;
    Playing = false;
    Finished();
}

void StrikeScene::Show() {
    if (!SceneObject) return;
    SceneObject->AnimationFrame = Engine::SaturatingInt(SceneTime);
    SceneObject->Yaw = SceneAngle;
}

std::pair<Vector3, Vector3> StrikeScene::Camera() const {
    // Point 1 is the eye and point 0 the target; both turn by SceneAngle, so the camera circles
    // with the plane.
    return {ScriptMath::RotatedZ(ReferencePoint(1), SceneAngle), ScriptMath::RotatedZ(ReferencePoint(0), SceneAngle)};
}

float StrikeScene::FieldOfView() {
    // Computed on the first call and kept in the function-local static: twice the arctangent,
    // converted from radians to degrees.
    static const float degrees = static_cast<float>(2 * std::atan(0.10579618) * 180 / std::numbers::pi);
    return degrees;
}

std::int32_t StrikeScene::HiddenParts(const Formats::Model& model) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < model.Parts.size(); ++i) {
        const std::string name = Engine::ToUpperAscii(model.Parts[i].Name);
        // Example: parts awing, PILOT and canopy give mask 2, hiding only part 1. A part 33 would
        // share bit 1, and bit 31 makes the result negative.
        if (std::find(PlaneParts.begin(), PlaneParts.end(), name) == PlaneParts.end()) mask |= 1u << (i & 31);
    }
    return static_cast<std::int32_t>(mask);
}

Vector3 StrikeScene::ReferencePoint(int index) const {
    if (index < 0) return {};
    const auto i = static_cast<std::size_t>(index);
    if (Animation && i < Animation->Paths.size() && !Animation->Paths[i].empty()) {
        const std::vector<Vector3>& path = Animation->Paths[i];
        // Damaged data may give a negative or NaN rate: the frame stays within the path.
        const std::int64_t last =
            std::min<std::int64_t>(static_cast<std::int64_t>(path.size()), Animation->FrameCount) - 1;
        // Example: a 50-point path, FrameCount 40 and SceneTime 45.3 give last 39 and frame 39. A
        // FrameCount of 0 or less makes last negative and picks the first point.
        const std::int64_t frame = std::clamp<std::int64_t>(Engine::SaturatingInt(SceneTime), 0, std::max<std::int64_t>(last, 0));
        return path[static_cast<std::size_t>(frame)];
    }
    const Objects::QelObject* object = SceneObject.get();
    if (object && object->Model && i < object->Model->ExtraPoints.size()) return object->Model->ExtraPoints[i];
    return {};
}

} // namespace Qel::Game::Scripts
