// Cutscenes, the cutscene camera's moves, the end of the level and the shake.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "engine/core/ListCopy.h"
#include "engine/core/Math.h"
#include "formats/Bni.h"
#include "formats/SpriteAnimation.h"
#include "game/scripts/EndLevel.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

namespace {

bool IsCutsceneRunner(const std::string& type) {
    // The type must appear in CutsceneRunners exactly; the compare is case-sensitive.
    return std::find(ScriptRuntime::CutsceneRunners.begin(), ScriptRuntime::CutsceneRunners.end(), type) !=
           ScriptRuntime::CutsceneRunners.end();
}

// The scripts' yaw of a horizontal direction: from +y toward +x.
float ScriptYaw(float dx, float dy) {
    // dx = 0, dy = 1 gives 0 and dx = 1, dy = 0 gives 90.
    return 90.0f - Engine::Degrees(std::atan2(dy, dx));
}

} // namespace

void ScriptRuntime::StartCutscene(std::int32_t kind, QelObject& subject) {
    CutsceneKind = kind;
    CutsceneObject = &subject;
    Vuzo.StopFiring();
    // The player stays frozen and does not fire until EndCutscene.
    Vuzo.Frozen = true;
}

void ScriptRuntime::EndCutscene() {
    CutsceneKind = 0;
    CutsceneObject = nullptr;
    Vuzo.Frozen = false;
    Vuzo.Visible = true;
    // Ending shows the player and every object, alive or dead, whatever the cutscene had hidden.
    for (QelObject* obj : Objects) obj->Visible = true;
}

void ScriptRuntime::CutsceneTick() {
    // The player is shown only in kinds 71 and 81.
    Vuzo.Visible = CutsceneKind == 71 || CutsceneKind == 81;
    {
        const Engine::ListCopy<QelObject*> copy(Objects);
        for (QelObject* obj : copy) {
            // A script that ended the cutscene has shown every object again; the rest of the
            // walk must not hide them for the ticks that follow.
            if (CutsceneKind == 0) break;
            // Objects of the second arena stand still and keep their visibility.
            if (obj->Dead || obj->Arena != CurrentArena) continue;
            // Pickups, objects with flag 0x1000 and thrown objects count as quiet.
            const bool quiet = (obj->Flags & (QelObject::FlagPickup | 0x1000)) != 0 || obj->ThrownKind > 0;
            bool runs = false;
            // Kind 81 hides every object and runs none; 61 and above show and run the objects that
            // are not quiet, and 91 also runs the quiet ones while they stay hidden; below 61 only
            // runner types run, shown unless they are bolts.
            if (CutsceneKind == 81) {
                obj->Visible = false;
            } else if (CutsceneKind >= 61) {
                obj->Visible = !quiet;
                runs = !quiet || CutsceneKind == 91;
            } else {
                runs = IsCutsceneRunner(obj->TypeName);
                obj->Visible = runs && obj->TypeName != "BOLT" && obj->TypeName != "BIGBOLT";
            }
            if (!runs) continue;
            Vm.Run(*obj);
            // An object that died during its script is not moved.
            if (!obj->Dead) Motion.Update(*obj);
        }
    }
    // A script may have ended the cutscene during the walk; the camera then keeps its last values.
    if (CutsceneKind != 0) UpdateCutsceneCamera();
}

void ScriptRuntime::UpdateCutsceneCamera() {
    // Without a living subject the camera keeps all its values.
    if (CutsceneObject == nullptr || CutsceneObject->Dead) return;
    const QelObject& subject = *CutsceneObject;
    const Vector3 t = subject.Position;
    const Vector3 a = CutsceneCameraPoint;
    const float yaw = CutsceneCameraYaw;
    const float pitch = CutsceneCameraPitch;
    const float dist = CutsceneCameraDistance;
    // The mode that chose the new values; mode 0 may hand over to mode 1 for the next tick.
    const std::int32_t mode = CutsceneCameraMode;

    Vector3 a2 = a;
    float yaw2 = yaw;
    float dist2 = dist;
    switch (mode) {
    case 0:
        // Mode 0 sets a fixed x and y, 25 below the subject but not below -2260, and aims at the
        // subject; from a distance of 12 onward the next tick runs mode 1.
        a2 = {423.0f, 85.0f, std::max(-2260.0f, t.Z - 25.0f)};
        yaw2 = ScriptYaw(t.X - 423.0f, t.Y - 85.0f);
        dist2 = (a2 - t).Length();
        if (dist2 >= 12.0f) CutsceneCameraMode = 1;
        CutsceneCameraEase = 1800;
        break;
    case 1:
    case 2: {
        const float r = mode == 1 ? 12.0f : 25.0f;
        // The distance eases 10% toward 12 (mode 1) or 25 (mode 2) each tick: 30 in mode 1 becomes
        // 0.1*12 + 0.9*30 = 28.2.
        dist2 = 0.1f * r + 0.9f * dist;
        const Engine::Vector2 cs = ScriptMath::FromAngle(subject.Yaw + 150.0f);
        a2 = {t.X + cs.X * dist2, t.Y + cs.Y * dist2, -2258.0f};
        // Mode 2 raises the point by 1 a tick up to -2246.
        if (mode == 2) a2.Z = std::min(-2246.0f, a.Z + 1.0f);
        // While the ease counter runs, the point moves only 20% of the way to its target each
        // tick.
        if (CutsceneCameraEase > 0) a2 = a2 * 0.2f + a * 0.8f;
        yaw2 = 120.0f - subject.Yaw;
        break;
    }
    case 12:
        // Mode 12 keeps the point and only turns it toward the subject.
        yaw2 = ScriptYaw(t.X - a.X, t.Y - a.Y);
        dist2 = (a - t).Length();
        CutsceneCameraEase = 1800;
        break;
    default:
        break;
    }

    float pitch2 = pitch;
    if (mode != 11) {
        // Pitch looks at a spot 3 above the subject: with that spot 10 above the point and a
        // distance of 10 the pitch is -45; mode 11 keeps its pitch.
        pitch2 = -Engine::Degrees(std::atan2(t.Z + 3.0f - a2.Z, dist2));
        if (pitch2 < -180.0f) pitch2 += 360.0f;
    }

    if (mode == 1 || mode == 2) {
        // During the ease both angles move 20% toward the new values and the counter drops by one;
        // afterwards yaw moves 30% and pitch 70%.
        if (CutsceneCameraEase > 0) {
            yaw2 = 0.2f * yaw2 + 0.8f * yaw;
            pitch2 = 0.2f * pitch2 + 0.8f * pitch;
            --CutsceneCameraEase;
        } else {
            yaw2 = 0.3f * yaw2 + 0.7f * yaw;
            pitch2 = 0.7f * pitch2 + 0.3f * pitch;
        }
    }

    CutsceneCameraDistance = dist2;
    CutsceneCameraPitch = pitch2;
    CutsceneCameraYaw = yaw2;
    // Kind 93 leaves the stored point alone, so the next tick starts again from the old point
    // while the eye moves.
    if (CutsceneKind != 93) CutsceneCameraPoint = a2;
    CutsceneEye = a2;
}

void ScriptRuntime::EndTheLevel() {
    // The Ending flag makes repeated calls do nothing.
    if (Ending) return;
    Ending = true;
    Stats.TownFlags = GlobalFlags;
    Vuzo.StopFiring();
    using Audio::SoundMixer;
    for (const char* sound : {"NUKE", "TORNADO"})
        Mixer.Launch(sound, SoundMixer::Start::New, SoundMixer::Place::None, {}, nullptr, {},
                     SoundMixer::Repeat::Once, 0);

    // Without a take-off animation the float animation shows at once; the level still ends.
    std::int32_t takeoff = 0;
    if (auto animation = Sprites.FindAnimation("K_TAKEOF")) takeoff = animation->FrameCount;
    else std::cout << "Warning: the sprite archive has no animation K_TAKEOF\n";

    SetPiece = std::make_unique<EndLevel>(takeoff);
    // The set piece's Finished signal reports the level as ended without a game over.
    SetPiece->Finished.Connect([this] { LevelEnded(GameOver::No); });
    SetPiece->Start(*this);
}

void ScriptRuntime::RaiseShake(float strength) {
    // The level keeps the largest strength asked for, but ShakeRaised is told each strength,
    // weaker ones included.
    ShakeLevel = std::max(ShakeLevel, strength);
    ShakeRaised(strength);
}

} // namespace Qel::Game::Scripts
