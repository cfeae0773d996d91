#pragma once
// The play layout's runtime for the tests of hits and blasts: ROOM1 [x 0..40, y 0..40, z 0..16]
// is the current arena and its south wall (y 0) triangle group 1 (two triangles); the player
// character stands at the room's middle (20, 20, 0) facing +x. Objects get models of box
// parts; every sound launch is recorded by name and point.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Box.h"
#include "formats/Model.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/ObjectLevel.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"

namespace Qel::Tests {

class HitLevel {
public:
    using Box = Formats::Box;
    using Vector3 = Engine::Vector3;
    using QelObject = Game::Objects::QelObject;
    using ScriptRuntime = Game::Scripts::ScriptRuntime;
    using Mix = Game::Audio::SoundMixer;

    static constexpr float Tick = 1.0f / 30.0f;
    // A part of a model: its name and model-space box.
    using PartBox = std::pair<std::string, Box>;

    explicit HitLevel(PlayRuntime::Options options = {}) : play(options) {
        play.Play.Mixer.Launched.Connect([this](const std::string& name, Mix::Start, Mix::Place, int, std::int32_t) {
            sounds.push_back(name);
        });
    }

    // Appends a script that only ends its frame (before Start); its label.
    int AppendEndScript() {
        ScriptAssembler code(play.CodeBase());
        const int label = code.Position();
        code.Op(255);
        play.Append(code.Finish());
        return label;
    }
    ScriptRuntime& Start() {
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        Place({20, 20, 0}, 0);
        return *r;
    }
    // Puts the player character (and the runtime's copy of him) at the point with the yaw.
    void Place(Vector3 at, float yaw) {
        play.Player.Position = r->VuzoPosition = r->VuzoPreviousPosition = r->TargetPosition = at;
        play.Player.Yaw = r->VuzoYaw = yaw;
    }
    ScriptRuntime::ArenaState& Room() { return r->GetArenaState("ROOM1"); }
    // A model of box parts (each box's eight corners, one triangle).
    static Formats::Model::Part BoxPart(const std::string& name, const Box& box) {
        Formats::Model::Part part = MakePart(name, ObjectLevel::Cuboid(box.Min, box.Max), {{0, 1, 2, 0}});
        part.Bounds = box;
        return part;
    }
    static std::shared_ptr<const Formats::Model> BoxModel(const std::vector<PartBox>& parts) {
        Formats::Model m;
        m.Name = "HITBOX";
        for (const auto& [name, box] : parts) {
            m.Parts.push_back(BoxPart(name, box));
            m.Bounds = m.Parts.size() == 1 ? box : Box{Vector3::Min(m.Bounds.Min, box.Min), Vector3::Max(m.Bounds.Max, box.Max)};
        }
        return std::make_shared<const Formats::Model>(std::move(m));
    }
    // An object of ROOM1 at the point with a model of the parts (one 2 x 2 x 4 box by default).
    QelObject& Add(Vector3 at, const std::string& type = "XA",
                   const std::vector<PartBox>& parts = {{"BODY", {{-1, -1, 0}, {1, 1, 4}}}}) {
        QelObject& o = play.Add("ROOM1", 0, type);
        o.Position = o.PreviousPosition = at;
        o.Model = BoxModel(parts);
        return o;
    }
    // The sounds launched since the last call.
    std::vector<std::string> TakeSounds() {
        std::vector<std::string> taken;
        taken.swap(sounds);
        return taken;
    }

    PlayRuntime play;
    ScriptRuntime* r = nullptr;
    std::vector<std::string> sounds;
};

} // namespace Qel::Tests
