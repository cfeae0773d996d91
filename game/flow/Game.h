#pragma once
// The application object: builds the runtime, runs the main loop and releases everything; it
// also carries the one-shot jobs of the command line.
#include <string>

#include "formats/QelData.h"
#include "game/flow/GameOptions.h"
#include "game/tools/hd/HdOptions.h"

namespace Qel::Game::Flow {

class Game {
public:
    Game(Formats::QelData data, GameOptions options);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The main loop; returns when it ends.
    void Run();
    void Dispose();

    // The one-shot jobs; each returns the process exit code.
    static int DownloadTest(const std::string& url);
    static int UpscaleTextures(const Formats::QelData& data, const HdTextures::HdOptions& options);
    static int ExportAssets(const Formats::QelData& data, const std::string& folder);

    GameOptions Options;

private:
    Formats::QelData data_;
};

} // namespace Qel::Game::Flow
