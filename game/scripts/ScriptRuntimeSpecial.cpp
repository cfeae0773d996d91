// The special events the scripts raise by a character code, and the air-strike scene they
// may start.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

#include "engine/core/Math.h"
#include "formats/Model.h"
#include "game/world/level/LevelData.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

void ScriptRuntime::SpecialEvent(QelObject& source, std::int32_t code) {
    if (code < 51) {
        EndTheLevel();
        return;
    }
    switch (code) {
    case 51: {
        // The plane drops the player character where the source stands.
        PlayStrikeScene(StrikeScene::Kind::Scripted, StrikeScene::Plane::WithPilot);
        PlaceVuzo(source.Position, source.Yaw);
        // The lift comes after PlaceVuzo, so the player character is placed at the source's
        // original spot, while StartCutscene and the camera point below see the source 4 units
        // higher.
        source.Position.Y += 4;
        StartCutscene(71, source);
        CutsceneCameraDistance = 10;
        // The point is set after the lift: a source at (0, 0, 0) becomes (0, 0, 4), which puts the
        // camera point at (-10, -4, 12).
        CutsceneCameraPoint = source.Position - Vector3{10, 4, -8};
        CutsceneCameraPitch = 0;
        // A source yaw of 30 gives a camera yaw of 60.
        CutsceneCameraYaw = 90 - source.Yaw;
        return;
    }
    case 52:
        // Code 52 does nothing when no object named "XBN" exists; the cutscene's subject is that
        // object, not the source.
        if (QelObject* subject = FindObjectNamed("XBN")) {
            StartCutscene(52, *subject);
            CutsceneCameraMode = 0;
        }
        return;
    case 53:
    // Codes 53 and 92 both end whatever cutscene is running.
    case 92: EndCutscene(); return;
    case 55: CutsceneCameraMode = 2; return;
    case 61:
        if (QelObject* subject = FindObjectNamed("XGUNTAM")) {
            StartCutscene(61, *subject);
            CutsceneCameraMode = 11;
            const Engine::Vector2 facing = ScriptMath::FromAngle(subject->Yaw);
            // The camera point sits 45 times the facing's x and y out from the subject and 3 above
            // it, which matches the distance set below.
            CutsceneCameraPoint = subject->Position + Vector3{45 * facing.X, 45 * facing.Y, 3};
            CutsceneCameraPitch = -20;
            CutsceneCameraYaw = 270 - subject->Yaw;
            CutsceneCameraDistance = 45;
        }
        return;
    case 81:
        StartCutscene(81, source);
        // The cutscene starts before GameFinished is called, in that order.
        GameFinished();
        return;
    case 91:
        StartCutscene(91, source);
        CutsceneCameraMode = 12;
        // Codes 91 and 93 use mode 12 with a fixed world point rather than one taken from the
        // source.
        CutsceneCameraPoint = {-121, 3347, -350};
        return;
    case 93:
        StartCutscene(93, source);
        CutsceneCameraMode = 12;
        CutsceneCameraPoint = {1158, 5006, 315};
        return;
    default: return; // 54, 56 to 60 and every code without an event
    }
}

void ScriptRuntime::PlayStrikeScene(StrikeScene::Kind kind, StrikeScene::Plane plane) {
    // Assigning the unique_ptr destroys any scene already held, so a new strike always replaces
    // the previous one.
    CurrentStrikeScene = std::make_unique<StrikeScene>();
    CurrentStrikeScene->SceneObject = std::make_unique<QelObject>();
    // A scene that has ended counts as none for the play screen, so nothing is done here (and
    // nothing may replace the scene inside an event that the scene itself raises).
    CurrentStrikeScene->Finished.Connect([] {});
    // Play gets the runtime itself, after the scene object exists, so the scene can call back into
    // it.
    CurrentStrikeScene->Play(*this, kind, plane);
}

namespace {

// How far a heading may be from the gun's line and still be on it.
constexpr float LineDegrees = 3;

// The heading is compared as given, without wrapping: 268 and 273 are on the line, 273.5 is not.
bool OnGunLine(float heading) {
    return std::fabs(heading - 270) <= LineDegrees;
}

} // namespace

// The choice goes by preference. First, the lead aim if it is on the line and a speed-based draw
// passes. Next, a random one of up to four lane objects on the line. Next, the lead aim if it is
// merely on the line. Last, a heading of 270, with the result resting on one draw.
bool ScriptRuntime::GunAim(QelObject& gun, float laneY, float laneZ) {
    const Vector3 lead{VuzoPosition.X + 1.6733299f * VuzoVelocity.X, VuzoPosition.Y, 0};
    // The lead aim gets a jitter of Draw(500) / 1000 minus 0.25; a draw of 100, for example,
    // shifts it by -0.15 degrees.
    const float aim = gun.YawTo(lead) + static_cast<float>(Draw(500)) * 0.001f - 0.25f;
    const bool onLine = OnGunLine(aim);
    // Faster motion in x makes a shot likelier: with |velocity x| of 20, the test is 30 >
    // Draw(70).
    if (onLine && ScriptMath::Round(std::fabs(VuzoVelocity.X)) + 10 > Draw(70)) {
        gun.Yaw = aim;
        return true;
    }
    std::array<float, 4> headings{};
    std::size_t count = 0;
    for (const QelObject* o : Objects) {
        // Only the first four qualifying objects in Objects order are collected, and the scan
        // stops once the array is full.
        if (count == headings.size()) break;
        if (o == &gun || o->Dead || o->Arena != gun.Arena) continue;
        // An object is in the lane when it is within 2 of laneY and within 3 of laneZ.
        if (std::fabs(o->Position.Y - laneY) > 2 || std::fabs(o->Position.Z - laneZ) > 3) continue;
        const float heading = gun.YawTo(o->Position);
        if (OnGunLine(heading)) headings[count++] = heading;
    }
    if (count > 0) {
        gun.Yaw = headings[static_cast<std::size_t>(Draw(static_cast<std::int32_t>(count)))];
        return true;
    }
    if (onLine) {
        gun.Yaw = aim;
        return true;
    }
    gun.Yaw = 270;
    return Draw(100) > 70;
}

void ScriptRuntime::PlaceNearVuzo(QelObject& obj, float minX, float maxX, float maxY) {
    const std::int32_t r = Draw(100);
    float x = 0;
    // A draw below 25, or a player character outside [minX, maxX] or above maxY, gives a random x.
    // A draw of 25 to 49 gives the player character's x, and a draw of 50 or more adds a velocity
    // lead to it.
    if (r >= 25 && minX <= VuzoPosition.X && VuzoPosition.X <= maxX && VuzoPosition.Y <= maxY) {
        x = VuzoPosition.X;
        if (r >= 50) x += 2.67333f * VuzoVelocity.X;
    } else {
        x = minX + static_cast<float>(Draw(10000)) * (maxX - minX) * 0.0001f;
    }
    // The lead can push x below minX, so it is moved up by one range width: with minX 0, maxX 100
    // and x -20, it becomes 80.
    if (x < minX) x += maxX - minX;
    for (int pass = 0; pass < 100; ++pass) {
        bool moved = false;
        for (const QelObject* o : Objects) {
            if (o == &obj || o->Dead || o->Arena != obj.Arena) continue;
            // Only objects at exactly the same y count. One within 11.5 in x pushes x to 12 to its
            // left, and the passes repeat, at most 100, until a pass moves nothing.
            if (o->Position.Y == obj.Position.Y && std::fabs(o->Position.X - x) <= 11.5f) {
                x = o->Position.X - 12;
                moved = true;
            }
        }
        if (!moved) break;
    }
    obj.Position.X = x;
}

} // namespace Qel::Game::Scripts

namespace Qel::Game::Scripts {

void ScriptRuntime::CameraTrack(const QelObject& obj, std::int32_t mode, float height) {
    const Vector3 d = obj.Position - VuzoPosition;
    // The angle between the player character's yaw and the direction to the object is folded into
    // 0 to 180, so 270 becomes 90.
    float a = ScriptMath::Wrap360(VuzoYaw - Engine::Degrees(std::atan2(d.Y, d.X)));
    if (a > 180) a = 360 - a;
    // Without a model the top is 0, so mode 0 aims at the object's own z.
    const float top = obj.Model ? obj.Model->Bounds.Max.Z : 0.0f;
    const float target = obj.Position.Z + (mode == 0 ? 0.7f * obj.Scale * top : obj.Scale * height);
    const float base = ArenaCameraPitch();
    float goal = base;
    if (a <= 90 && target >= VuzoPosition.Z) {
        const float p = -Engine::Degrees(std::atan2(target - VuzoPosition.Z, ScriptMath::Distance2D(VuzoPosition, obj.Position)));
        // An arena pitch below -30 leaves no range between the bounds: the goal is that pitch.
        goal = base < -30 ? base : std::clamp((120 - a) * p / 120, -30.0f, base);
    }
    CameraTrackPitch = goal;
    // The pitch goal is stored with a tick count of 2 rather than applied here.
    CameraTrackTicks = 2;
}

float ScriptRuntime::ArenaCameraPitch() const {
    const Formats::Dti::ArenaEntry* entry = Level.EntryNamed(CurrentArena);
    // An arena without an entry in the level data gets a pitch of 4.
    return entry != nullptr ? entry->Pitch : 4.0f;
}

} // namespace Qel::Game::Scripts
