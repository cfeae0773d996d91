/*
 * Drives a scripted ride test from the game loop. Step waits until run time reaches Options.Delay,
 * then runs Start once. When a bomber test is set, it also runs StepBomber on that step and every
 * later one. Report prints what is being ridden and the bomber's state. Started, StrikeHit, Placed
 * and FireCountdown carry the test's progress from step to step.
 */
#include "game/tools/RideTest.h"

#include <algorithm>
#include <iostream>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Tools {

void RideTest::Step(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t) {
    if (t < Options.Delay) return;
    if (!Started) {
        Started = true;
        Start(runtime);
    }
    if (Options.Bomber) StepBomber(vuzo, runtime, input, t, *Options.Bomber);
}

void RideTest::Start(Scripts::ScriptRuntime& runtime) {
    // Teleports face a yaw of 90; named objects that are not found are passed over.
    if (Options.Teleport) runtime.TeleportVuzo(Options.Teleport->Arena, Options.Teleport->Position, 90);
    if (Options.Kill)
        if (Objects::QelObject* victim = runtime.FindObjectNamed(*Options.Kill)) runtime.Kill(*victim, 0);
    if (Options.Ride)
        if (Objects::QelObject* walker = runtime.FindObjectNamed(*Options.Ride)) {
            // StepBomber later looks for an object carrying this flag.
            walker->Flags |= RiddenFlag;
            runtime.Rides.MountWalker(*walker);
        }
}

void RideTest::StepBomber(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t,
                          Play::BomberTest test) {
    // The hit is sent once, one second of run time after the delay.
    if (!StrikeHit && t >= Options.Delay + 1) {
        StrikeHit = true;
        runtime.HitGroup("DANT_5", 16, 1, 2, 0);
    }
    if (StrikeHit && !Placed) {
        // Searched on every step until found. The player character is then put one unit above the
        // top of the object's bounds, at its X and Y.
        auto bomber = std::find_if(runtime.Objects.begin(), runtime.Objects.end(), [](const Objects::QelObject* o) {
            return o->TypeName == "XE" && (o->Flags & RiddenFlag) != 0;
        });
        if (bomber != runtime.Objects.end()) {
            Placed = true;
            const Objects::QelObject& plane = **bomber;
            const Formats::Box box = runtime.GetWorldBounds(plane);
            // The resets of a restored snapshot, the yaw kept.
            vuzo.ChuteOpen = false;
            runtime.Mixer.Stop("CHUTEON");
            vuzo.StandingOn = nullptr;
            vuzo.Position = {plane.Position.X, plane.Position.Y, box.Max.Z + 1};
            vuzo.ForwardSpeed = vuzo.StrafeSpeed = vuzo.VerticalSpeed = 0;
            vuzo.Teleports += 1;
        }
    }
    const Objects::QelObject* ridden = runtime.Rides.Ridden();
    if (test == Play::BomberTest::Drop && runtime.Rides.Bomber && ridden != nullptr && (ridden->Flags & LockedFlag) == 0) {
        // A negative count becomes 2, then falls to 1 and stays at 0, so Fire is held for two
        // steps and then released.
        FireCountdown = FireCountdown < 0 ? 2 : std::max(FireCountdown - 1, 0);
        if (FireCountdown > 0) input.TestHeld.insert(Engine::Key::Fire);
        else input.TestHeld.erase(Engine::Key::Fire);
    }
}

void RideTest::Report(const Scripts::ScriptRuntime& runtime) {
    const Objects::QelObject* ridden = runtime.Rides.Ridden();
    if (ridden != nullptr) std::cout << "riding " << ridden->TypeName << "\n";
    if (runtime.Rides.Bomber) {
        // Locked is false when nothing is ridden.
        const bool locked = ridden != nullptr && (ridden->Flags & LockedFlag) != 0;
        std::cout << "bomber view " << Engine::FormatFixed(runtime.Rides.Bomber->ViewHeight, 1) << ", locked "
                  << (locked ? "true" : "false") << ", bombs " << runtime.Rides.Bomber->Bombs << "\n";
    }
}

} // namespace Qel::Game::Tools
