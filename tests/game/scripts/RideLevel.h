#pragma once
// A runtime on the play layout's ROOM1 (x and y 0 to 40, floor at z 0, a slope rising from y 30
// to the north wall) with the player character on the ground and every sound launch recorded.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/Rides.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/PlayRuntime.h"

namespace Qel::Tests {

struct RideLevel {
    using Mix = Game::Audio::SoundMixer;
    using QelObject = Game::Objects::QelObject;
    static constexpr float Step = 1.0f / 30;

    struct Launch {
        std::string Name;
        Mix::Start Start;
        Mix::Place Place;
    };

    PlayRuntime play;
    Game::Scripts::ScriptRuntime* r = nullptr;
    std::vector<Launch> launched;

    RideLevel() {
        play.Play.Mixer.Launched.Connect([this](const std::string& name, Mix::Start start, Mix::Place place, int,
                                                std::int32_t) { launched.push_back({name, start, place}); });
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        r->UpdateArenas();
        v().OnGround = true;
    }
    Game::Player::Vuzo& v() { return play.Player; }
    Engine::Input& input() { return play.Play.Input; }
    QelObject& Add(const std::string& type, Engine::Vector3 at = {24, 20, 0},
                   std::int32_t flags = Game::Scripts::Rides::FlagRideable) {
        QelObject& o = play.Add("ROOM1", 0, type);
        o.Position = o.PreviousPosition = at;
        o.Yaw = 30;
        o.Flags = flags;
        return o;
    }
    // The player touched the object in his last move; the rides look at it.
    void Touch(QelObject& o) {
        v().Touched = {&o};
        r->Rides.Update();
    }
    // How often the sound was launched.
    std::size_t Count(const std::string& name) const {
        std::size_t n = 0;
        for (const Launch& l : launched) n += l.Name == name ? 1 : 0;
        return n;
    }
};

} // namespace Qel::Tests
