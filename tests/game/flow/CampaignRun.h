#pragma once
// The synthetic game started as a player starts it (the program's entry with a command line)
// with a Playthrough at the keyboard: on the test host (headless window, NullGpu, muted
// audio, a manual clock stepped by the player) or on SDL's real devices (the game's own host,
// a fixed frame step).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/flow/Game.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHost.h"
#include "tests/game/flow/GameRun.h"
#include "tests/game/flow/Playthrough.h"

namespace Qel::Tests {

struct CampaignRun {
    enum class Device { Test, Sdl };

    explicit CampaignRun(Device device = Device::Test);

    // Runs the program's entry on the command line; the player is set up by `plan` once the
    // game exists. The exit code.
    int Run(const std::vector<std::string>& args, const std::function<void(Playthrough&)>& plan);

    std::filesystem::path SavePath(const std::string& name) const;

    Device Kind;
    SyntheticGame Data{SyntheticGameSize::Playthrough()};
    TempDir User;
    ManualClock Clock;
    std::unique_ptr<TestHost> Host;
    std::unique_ptr<Playthrough> Player;
    std::unique_ptr<CaptureStreams> Streams;
    std::string Out, Err; // what the run printed
};

} // namespace Qel::Tests
