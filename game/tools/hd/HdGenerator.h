#pragma once
// The HD texture generator: enlarges the game's textures through the external upscaler into
// the HD texture mod, and moves the images of older runs into it. The generator arrives with
// its own work; until then Migrate moves nothing and Run fails.
#include <filesystem>
#include <stop_token>
#include <string>

#include "engine/core/Errors.h"
#include "formats/QelData.h"
#include "game/tools/hd/HdOptions.h"
#include "game/tools/hd/HdProgress.h"

namespace Qel::Game::HdTextures {

class HdGenerator {
public:
    // Moves images of an older layout into "mods/hd-textures"; the number moved.
    static int Migrate(const std::filesystem::path& userFolder) {
        (void)userFolder;
        return 0;
    }
    // Runs the whole job; gives the summary line.
    static std::string Run(const Formats::QelData& data, const std::filesystem::path& userFolder,
                           const HdOptions& options, HdProgress& progress, std::stop_token cancel) {
        (void)data;
        (void)userFolder;
        (void)options;
        (void)progress;
        (void)cancel;
        throw Engine::InvalidOperationError("not built yet");
    }
};

} // namespace Qel::Game::HdTextures
