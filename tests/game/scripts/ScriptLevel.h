#pragma once
// The pieces a script runtime is built from, over the small synthetic level (ROOM1, HALL1,
// ROOM2): its level data, sprite archive, triangle groups, collision space, a mixer over one
// looping sound "HUM" on the muted device, the player character, and a level program whose
// bytes are the test's own script code. Objects are added as a spawn would add them, through
// the runtime's Adopt.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/Sound.h"
#include "engine/core/AtomicFile.h"
#include "formats/Bni.h"
#include "formats/Cmi.h"
#include "formats/QelData.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/TriangleGroups.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/SyntheticGame.h"

namespace Qel::Tests {

struct ScriptLevelOptions {
    std::vector<std::uint8_t> Code;          // the level program's bytes (script code)
    std::optional<std::int32_t> LevelNumber; // the level's number instead of the folder's
    bool Beta = false;                       // a 1996 demo program
    std::optional<std::int32_t> Seed = 1;
};

class ScriptLevel {
public:
    using Options = ScriptLevelOptions;

    ScriptLevel() : ScriptLevel(Options()) {}
    explicit ScriptLevel(std::vector<std::uint8_t> code) : ScriptLevel(WithCode(std::move(code))) {}
    explicit ScriptLevel(Options options) {
        Data.Root = Game.Root().string();
        Level = std::make_unique<Game::Level::LevelData>(Data, SyntheticGame::Level);
        if (options.LevelNumber) Level->Level = *options.LevelNumber;
        for (const auto& arena : Level->Arenas) {
            Groups.Add(*arena);
            Space.Add(*arena);
        }
        std::vector<std::uint8_t> code = std::move(options.Code);
        if (code.empty()) code.assign(8, 0);
        Program.Data = Formats::ShareBytes(std::move(code));
        Program.Beta = options.Beta;
        Sprites = std::make_unique<Formats::Bni>(ReadSprites());
        Mixer = std::make_unique<Game::Audio::SoundMixer>(
            Device, [this](const std::string& name) -> std::optional<Game::Audio::SoundMixer::Entry> {
                if (name != "HUM") return std::nullopt;
                return Game::Audio::SoundMixer::Entry{Hum, 32767};
            });
        Player = std::make_unique<Game::Player::Vuzo>(Space, *Mixer);
        Seed = options.Seed;
    }

    // Builds the runtime (after the test has set up the program's tables or the player).
    Game::Scripts::ScriptRuntime& Start() {
        Runtime = std::make_unique<Game::Scripts::ScriptRuntime>(*Level, Program, *Sprites, Space, Groups, *Mixer,
                                                                 *Player, Seed);
        return *Runtime;
    }

    // A new object of the arena whose script starts at the address, at the front of Objects.
    Game::Objects::QelObject& Add(const std::string& arena, std::int32_t restart = 0,
                                  const std::string& type = "XA", std::int32_t instance = -1) {
        auto object = std::make_unique<Game::Objects::QelObject>();
        object->Arena = arena;
        object->Restart = restart;
        object->TypeName = type;
        object->InstanceId = instance;
        return Runtime->Adopt(std::move(object));
    }

    SyntheticGame Game;
    Formats::QelData Data;
    std::unique_ptr<Game::Level::LevelData> Level;
    Game::Level::TriangleGroups Groups;
    Game::Collision::ArenaSpace Space;
    Formats::Cmi Program;
    std::unique_ptr<Formats::Bni> Sprites;
    Engine::AudioDevice Device{true};
    Engine::SoundRef Hum = std::make_shared<const Engine::Sound>(
        Engine::Sound{std::vector<float>(4000, 0.25f), 1, 44100, true});
    std::unique_ptr<Game::Audio::SoundMixer> Mixer;
    std::unique_ptr<Game::Player::Vuzo> Player;
    std::optional<std::int32_t> Seed;
    std::unique_ptr<Game::Scripts::ScriptRuntime> Runtime;

private:
    static Options WithCode(std::vector<std::uint8_t> code) {
        Options options;
        options.Code = std::move(code);
        return options;
    }
    std::vector<std::uint8_t> ReadSprites() const { return Engine::ReadAllBytes(Game.Root() / "TRAVERSE" / "TRAVSPRT.BNI"); }
};

} // namespace Qel::Tests
