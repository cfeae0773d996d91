// The play screen's test hooks and diagnostics: the scripted test keys and events, the demo's
// teleport keys, the once-a-second profile and the per-frame trace.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <iostream>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "formats/BetaDemo.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/world/level/LevelData.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/EndLevel.h"
#include "game/scripts/Ribbon.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Twister.h"
#include "game/tools/RideTest.h"
#include "game/world/objects/QelObject.h"
#include "game/world/objects/RopeView.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Play {

// Runs each step and adds or removes keys in input.TestHeld from the options and the play time, so
// a key is released as soon as its window ends. Forward is held from Delay to Delay + Walk
// inclusive. For example, with Delay 2 and Walk 3 it is held for 2 ≤ t ≤ 5.
void Viewer::HoldTestKeys(Engine::Input& input) {
    using Engine::Key;
    const ViewerOptions& o = Options;
    const float t = PlayTime;
    auto hold = [&](Key key, bool on) {
        if (on) input.TestHeld.insert(key);
        else input.TestHeld.erase(key);
    };
    hold(Key::Forward, o.Delay <= t && t <= o.Delay + o.Walk);
    hold(Key::Jump, t >= o.Delay && o.Jump);
    hold(Key::Fire, t >= o.Delay && o.Fire);
    // Use is held between 1 and 1.1 seconds of play, whatever Delay is.
    hold(Key::UseItem, o.Use && 1 <= t && t <= 1.1f);
    // Only the chosen roll direction's key is set; the other roll key is left as it was.
    if (o.Roll) hold(*o.Roll == BetaRoll::Right ? Key::RollRight : Key::RollLeft, t >= o.Delay);
    // Once, on the first step at or after the delay.
    if (o.BetaTeleport && t >= o.Delay && o.Delay > t - Step) BetaTeleport(*o.BetaTeleport);
}

void Viewer::RunTests() {
    // Once, on the first step at or after one second.
    if (!(PlayTime >= 1 && PlayTime - Step < 1)) return;
    if (Options.Die) Vuzo->Hurt(1000);
    // The event is sent to the controller of the current arena's state.
    if (Options.Event) Runtime->SpecialEvent(Runtime->GetArenaState(Runtime->CurrentArena).Controller, *Options.Event);
}

// The digit counts only the demo's teleports whose name the level has an entry for, so digit 0 is
// the first such place. Nothing happens when there is no beta demo, the digit is negative or it
// lies past the kept places. Vuzo keeps his current yaw.
void Viewer::BetaTeleport(int digit) {
    if (Beta == nullptr || digit < 0) return;
    std::vector<Formats::BetaDemo::Teleport> kept;
    // The teleport list is reloaded on every call. Entries are moved out of the returned list,
    // which the range-for keeps alive for the loop.
    for (Formats::BetaDemo::Teleport& place : Beta->LoadTeleports()) {
        if (Level->EntryNamed(place.Name) != nullptr) kept.push_back(std::move(place));
    }
    // With three kept places, digit 3 returns here and prints nothing.
    if (static_cast<std::size_t>(digit) >= kept.size()) return;
    const Formats::BetaDemo::Teleport& target = kept[static_cast<std::size_t>(digit)];
    Runtime->TeleportVuzo(target.Name, target.Position, Vuzo->Yaw);
    std::cout << Engine::Cat("Teleport ", digit, ": ", target.Name, " ", target.Position.X, " ", target.Position.Y, " ",
                             target.Position.Z)
              << "\n";
}

namespace {

// Converts the value to unsigned 32-bit so negative values print as their bit pattern, with no
// prefix. For example, -1 prints as ffffffff.
std::string Hex(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<std::uint32_t>(value));
    return text;
}

// Three coordinates with the decimals, separated by single spaces.
std::string Xyz(Engine::Vector3 v, int decimals) {
    return Engine::FormatFixed(v.X, decimals) + " " + Engine::FormatFixed(v.Y, decimals) + " " +
           Engine::FormatFixed(v.Z, decimals);
}

// Blends linearly from previous to current. An f of 0.25 gives three quarters of previous, and any
// f of 1 or more returns current itself.
Engine::Vector3 Mix(Engine::Vector3 previous, Engine::Vector3 current, float f) {
    return f < 1.0f ? previous * (1.0f - f) + current * f : current;
}

// Effects further apart than 50 units between ticks are drawn where they are now.
constexpr float EffectJumpSquared = 2500.0005f;

} // namespace

// Rounds half away from zero and prints one decimal. A zero result, including negative zero, is
// printed as 0.0.
std::string Viewer::Rounded(float x) {
    const float r = Engine::RoundHalfAway(x);
    return Engine::FormatFixed(r == 0.0f ? 0.0f : r, 1);
}

// Writes the profile to standard output in a fixed order, starting with the runtime totals. Then
// come the objects of the current arena, the cutscene camera when active, twister ribbons, ropes,
// texture frames, the ride test report, the set piece and any unimplemented opcodes.
void Viewer::Profile(const Scripts::ScriptRuntime& runtime, float t) {
    std::ostream& out = std::cout;
    out << "Profile " << Engine::FormatFixed(t, 0) << "s: objects " << runtime.Objects.size() << ", arena "
        << runtime.CurrentArena << ", second " << runtime.SecondArena << (runtime.SecondActive ? " (active)" : "")
        << "\n";
    out << "  effects " << runtime.Effects.Live.size() << ", debris pieces " << runtime.Debris.Pieces.size()
        << ", fans " << runtime.Fans.List().size() << "\n";

    // Objects in other arenas are skipped here, but the objects total above still counts them.
    for (const Objects::QelObject* object : runtime.Objects) {
        if (object->Arena != runtime.CurrentArena) continue;
        const Engine::Vector3 p = object->Position;
        out << "  " << object->TypeName << "_" << object->InstanceId << " " << object->Arena << " (" << Rounded(p.X)
            << ", " << Rounded(p.Y) << ", " << Rounded(p.Z) << ") yaw " << Engine::SaturatingInt(object->Yaw)
            << " move " << object->MoveCommand << " path " << object->Path << " anim "
            << (object->Animation ? object->Animation->Name : std::string("-")) << " frame "
            << object->AnimationFrame << " speed " << Engine::FormatFixed(object->Speed, 1) << " health "
            << object->Health << " flags " << Hex(object->Flags);
        // The door state is printed only for objects with the door flag set.
        if ((object->Flags & Objects::QelObject::FlagDoor) != 0) out << " door " << Hex(object->DoorState);
        out << "\n";
    }

    if (CutsceneCamera::Active(runtime)) {
        const Engine::Vector3 eye = runtime.CutsceneEye;
        out << "  cutscene " << Hex(runtime.CutsceneKind) << " shot " << runtime.CutsceneCameraMode << " camera ("
            << Rounded(eye.X) << ", " << Rounded(eye.Y) << ", " << Rounded(eye.Z) << ") yaw "
            << Engine::FormatFixed(runtime.CutsceneCameraYaw, 0) << " pitch "
            << Engine::FormatFixed(runtime.CutsceneCameraPitch, 0) << "\n";
    }

    if (!runtime.Items.Twisters.empty()) {
        std::vector<Scripts::Ribbon::Point> vertices;
        std::size_t triangles = 0;
        for (const auto& twister : runtime.Items.Twisters) {
            twister->Trail.Triangles(vertices);
            triangles += vertices.size() / 3;
        }
        out << "  twisters " << runtime.Items.Twisters.size() << ", ribbon triangles " << triangles << "\n";
    }

    // A default-constructed FrameBlend is passed instead of the viewer's Blend.
    const FrameBlend still;
    std::vector<Engine::Vector3> points;
    for (const Objects::QelObject* object : runtime.Objects) {
        // Objects without rope bits and dead ones are skipped. Points are cleared for each object,
        // so every count covers one rope, at two points per line.
        if (object->RopeMask == 0 || object->Dead) continue;
        points.clear();
        Objects::RopeView::AddLines(*object, still, points);
        out << "  rope " << object->TypeName << "_" << object->InstanceId << " lines " << points.size() / 2
            << " colour " << object->RopeColor << "\n";
    }

    for (const auto& [key, frame] : runtime.Textures.Frames)
        out << "  texture " << key.Arena << " " << key.Texture << " frame " << Engine::FormatFixed(frame, 2) << "\n";

    Tools::RideTest::Report(runtime);
    if (runtime.SetPiece) out << runtime.SetPiece->Describe() << "\n";

    const auto& unimplemented = runtime.Vm.Unimplemented;
    // With no unimplemented opcodes, nothing more is printed.
    if (unimplemented.empty()) return;
    std::string line = "  unimplemented opcodes: ";
    bool first = true;
    // Each entry prints as opcode x count in the map's order. For example, opcode 12 seen three
    // times and opcode 40 seen once give "12x3, 40x1".
    for (const auto& [opcode, count] : unimplemented) {
        if (!first) line += ", ";
        first = false;
        line += std::to_string(opcode) + "x" + std::to_string(count);
    }
    out << line << "\n";
}

// Converts the mixer's gain for a volume to decibels as 20·log10(gain), rounded half to even. A
// gain of 1 gives 0, and 0.5 gives -6.02, which rounds to -6.
int Viewer::Decibels(float volume) {
    return Engine::SaturatingInt(Engine::RoundHalfEven(20.0 * std::log10(Audio::SoundMixer::Gain(volume))));
}

void Viewer::Trace(Engine::Vector3 viewPosition) {
    // The object he rides, else the script object he stands on.
    const Objects::QelObject* on = Runtime->Rides.Ridden();
    if (on == nullptr) on = Vuzo->StandingOn;
    std::string line = "trace " + Engine::FormatFixed(PlayTime, 3) + " vuzo " + Xyz(Blend.VuzoPosition, 2) +
                       " camera " + Xyz(viewPosition, 2);
    // The object is drawn at one of three places. With blending on, the current carrier sits at
    // its position plus Vuzo's offset. An object that blends at fraction f sits between its
    // previous step and now. Otherwise it sits at its current position.
    if (on != nullptr) {
        Engine::Vector3 drawn = on->Position;
        const float f = Blend.ObjectFraction;
        if (Blend.Enabled && on == Blend.Current.Carrier) drawn = on->Position + Blend.VuzoOffset;
        else if (Blend.Enabled && on->Blends(f)) drawn = Mix(on->PreviousStep()->Position, on->Position, f);
        line += " on " + on->TypeName + " " + Xyz(drawn, 2);
    }
    std::cout << line << "\n";
    // The pose, effect and scope traces follow the main line, in that order.
    TracePoses();
    TraceEffects();
    TraceScope();
}

// For each animated, live, visible object in the current arena, prints the mean of every vertex in
// its blended pose. Empty parts are skipped, and a pose with no vertices prints as the zero
// vector.
void Viewer::TracePoses() {
    const std::string time = Engine::FormatFixed(PlayTime, 3);
    for (const Objects::QelObject* object : Runtime->Objects) {
        if (!object->Animation || object->Dead || !object->Visible || object->Arena != Runtime->CurrentArena)
            continue;
        Engine::Vector3 sum;
        std::size_t count = 0;
        for (const Formats::SharedVertices& part : Blend.PoseOf(*object)) {
            if (!part) continue;
            for (const Engine::Vector3& point : *part) sum = sum + point;
            count += part->size();
        }
        // For example, parts of 3 and 5 vertices make a sum that is divided by 8.
        const Engine::Vector3 mean = count == 0 ? Engine::Vector3{} : sum * (1.0f / static_cast<float>(count));
        std::cout << "blend pose " << time << " " << object->TypeName << "_" << object->InstanceId << " "
                  << Xyz(mean, 3) << "\n";
    }
}

void Viewer::TraceEffects() {
    const std::string time = Engine::FormatFixed(PlayTime, 3);
    // With blending off, f is 1, so Mix returns current positions.
    const float f = Blend.Enabled ? Blend.ObjectFraction : 1.0f;
    for (const auto& piece : Runtime->Debris.Pieces) {
        // Debris pieces without a previous position are printed where they are now.
        const Engine::Vector3 drawn = piece->HasPrevious ? Mix(piece->PreviousPosition, piece->Position, f)
                                                         : piece->Position;
        std::cout << "blend piece " << time << " " << piece->Serial << " " << Xyz(drawn, 3) << "\n";
    }
    for (const auto& effect : Runtime->Effects.Live) {
        // For example, an effect that moved 60 units has a squared distance of 3600, above the
        // limit, so it prints at its current position.
        const bool jumped =
            Engine::Vector3::DistanceSquared(effect->PreviousPosition, effect->Position) > EffectJumpSquared;
        const Engine::Vector3 drawn = effect->HasPrevious && !jumped
                                          ? Mix(effect->PreviousPosition, effect->Position, f)
                                          : effect->Position;
        std::cout << "blend effect " << time << " " << effect->Serial << " " << Xyz(drawn, 3) << "\n";
    }
}

// Prints only while Vuzo is in sniper mode: first the zoom, pitch and clip time, then every round
// slot whose camera is watching, at fraction f.
void Viewer::TraceScope() {
    if (!Vuzo->SniperMode) return;
    std::cout << "blend scope " << Engine::FormatFixed(PlayTime, 3) << " scope "
              << Engine::FormatFixed(Blend.ScopeZoom, 4) << " " << Engine::FormatFixed(Blend.ScopePitch, 3) << " "
              << Engine::FormatFixed(Blend.ScopeClipTime, 4) << "\n";
    const float f = Blend.Enabled ? Blend.ObjectFraction : 1.0f;
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(Scripts::SniperRounds::SlotCount); ++slot) {
        const Scripts::SniperRounds::RoundCamera camera = Runtime->Rounds.Camera(slot, f);
        if (camera.Shot != Scripts::SniperRounds::Shot::Watching) continue;
        std::cout << "blend round " << Engine::FormatFixed(PlayTime, 3) << " " << slot << " " << Xyz(camera.Position, 2)
                  << "\n";
    }
}

} // namespace Qel::Game::Play
