#pragma once
// The menu context handed to every screen: the engine objects, the settings, the menu text
// archive, the mapping of menu pictures onto the canvas, the beta demo, the developer state,
// the mods catalog and the user folder.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/core/Math.h"
#include "formats/QelData.h"
#include "game/menu/ScreenView.h"
#include "game/tools/DevSession.h"
#include "game/tools/mods/ModCatalog.h"

namespace Qel::Engine {
class Window;
class Input;
class AudioDevice;
namespace Render {
class Renderer;
}
} // namespace Qel::Engine
namespace Qel::Formats {
class Fti;
class BetaDemo;
} // namespace Qel::Formats
namespace Qel::Game::Flow {
class Settings;
}
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Menu {

class Ui {
public:
    static constexpr Engine::Vector4 Black{0, 0, 0, 1};
    static constexpr Engine::Vector4 White{1, 1, 1, 1};

    Ui(Engine::Window& window, Engine::Render::Renderer& renderer, Engine::AudioDevice& audio,
       Engine::Input& input, Game::Flow::Settings& settings, std::filesystem::path userFolder,
       const Formats::Fti* texts = nullptr, const Formats::BetaDemo* beta = nullptr);

    // The mod images for 2-D canvas pictures (no level: the menus); none unless the graphics
    // setting is Enhanced.
    std::shared_ptr<Game::Mods::ModImages> CanvasMods(std::optional<std::int32_t> level = std::nullopt);
    // Renders and shows the frame with the menu clear colour.
    void Present(const std::optional<std::filesystem::path>& shot = std::nullopt);
    // Rescans the mods folder and drops the cached menu images.
    void ScanMods();

    Formats::QelData Data; // the game's data folder
    Engine::Window& Window;
    Engine::Render::Renderer& Renderer;
    Engine::AudioDevice& Audio;
    Engine::Input& Input;
    Game::Flow::Settings& Settings;
    std::filesystem::path UserFolder;
    const Formats::Fti* Texts;     // "MISC/QELFONT.FTI"; none in tests without one
    const Formats::BetaDemo* Beta; // none when the beta demo is absent
    ScreenView View;
    Tools::DevSession Dev;
    Game::Mods::ModCatalog Mods;
};

} // namespace Qel::Game::Menu
