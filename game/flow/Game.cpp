#include "game/flow/Game.h"

#include <iostream>
#include <utility>

namespace Qel::Game::Flow {

Game::Game(Formats::QelData data, GameOptions options) : Options(std::move(options)), data_(std::move(data)) {}

Game::~Game() {
    Dispose();
}

void Game::Run() {
    std::cerr << "qel: the game loop is not built yet\n";
}

void Game::Dispose() {}

int Game::DownloadTest(const std::string&) {
    std::cerr << "Download test: not built yet\n";
    return 1;
}

int Game::UpscaleTextures(const Formats::QelData&, const HdTextures::HdOptions&) {
    std::cerr << "HD textures failed: not built yet\n";
    return 1;
}

int Game::ExportAssets(const Formats::QelData&, const std::string&) {
    std::cerr << "Asset export: not built yet\n";
    return 1;
}

} // namespace Qel::Game::Flow
