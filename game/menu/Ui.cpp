#include "game/menu/Ui.h"

#include "engine/render/Renderer.h"
#include "game/flow/Settings.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Menu {

Ui::Ui(Engine::Window& window, Engine::Render::Renderer& renderer, Engine::AudioDevice& audio, Engine::Input& input,
       Game::Flow::Settings& settings, std::filesystem::path userFolder, const Formats::Fti* texts,
       const Formats::BetaDemo* beta)
    : Window(window), Renderer(renderer), Audio(audio), Input(input), Settings(settings),
      UserFolder(std::move(userFolder)), Texts(texts), Beta(beta), View(renderer) {}

std::shared_ptr<Game::Mods::ModImages> Ui::CanvasMods(std::optional<std::int32_t> level) {
    if (Settings.graphics != Flow::Graphics::Enhanced) return nullptr;
    return Game::Mods::ModImages::Open(Mods.Files(Settings), level);
}

void Ui::Present(const std::optional<std::filesystem::path>& shot) {
    Renderer.Present(Engine::Render::View{}, Black, shot);
}

void Ui::ScanMods() {
    // No mod is scanned yet: the catalog stays empty.
    Mods = Game::Mods::ModCatalog{};
}

} // namespace Qel::Game::Menu
