#pragma once
// The menu context handed to every screen: the engine objects, the settings, the user folder,
// the game's menu text archive, the mapping of menu pictures onto the canvas, the beta demo,
// the developer state and the mods catalog. Built once by the game; screens read its members
// directly.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/BetaDemo.h"
#include "formats/Fti.h"
#include "formats/QelData.h"
#include "game/menu/ScreenView.h"
#include "game/tools/DevSession.h"
#include "game/tools/mods/ModCatalog.h"

namespace Qel::Engine {
class Window;
class Input;
class AudioDevice;
struct Sound;
namespace Render {
class Renderer;
}
} // namespace Qel::Engine
namespace Qel::Formats {
class Bni;
}
namespace Qel::Game::Flow {
class Settings;
}
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Menu {

class Ui {
public:
    static constexpr Engine::Vector4 Black{0, 0, 0, 1}; // the clear colour of every menu frame
    static constexpr Engine::Vector4 White{1, 1, 1, 1};
    // The text archive of menu texts, fonts, system palette, cursor and menu sound.
    static constexpr const char* TextsFile = "MISC/QELFONT.FTI";
    // The settings file in the user folder.
    static constexpr const char* SettingsFile = "settings.cfg";

    // Reads the text archive (a missing or unreadable file throws the reader's error), looks
    // for the beta demo and scans the user folder's "mods" folder.
    Ui(const Formats::QelData& data, Engine::Window& window, Engine::Render::Renderer& renderer,
       Engine::AudioDevice& audio, Engine::Input& input, Game::Flow::Settings& settings,
       std::filesystem::path userFolder);
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Closes the catalog, rescans the mods folder and drops the cached menu images.
    void ScanMods();
    // The mod images for menu pictures, kept while the enabled mods' locations stay the same.
    std::shared_ptr<Game::Mods::ModImages> MenuImages();
    // The mod images for 2-D canvas pictures: none unless the look is Enhanced; without a level
    // the menus' (MenuImages), with one a new set on every call.
    std::shared_ptr<Game::Mods::ModImages> CanvasMods(std::optional<std::int32_t> level = std::nullopt);
    // Applies the settings to the engine and saves them to the user folder's settings file.
    void ApplySettings();
    // Renders and shows the frame with the menu clear colour (and takes a screenshot when a
    // path is given).
    void Present(const std::optional<std::filesystem::path>& shot = std::nullopt);

    // The sound of WAV bytes, or none when they hold none.
    static std::shared_ptr<const Engine::Sound> SoundOf(std::span<const std::uint8_t> wav, bool looping);
    // A copy of the named entry's bytes; an absent name throws KeyNotFoundError.
    static std::vector<std::uint8_t> BytesOf(const Formats::Bni& archive, const std::string& name);

    Formats::QelData Data;
    Engine::Window& Window;
    Engine::Render::Renderer& Renderer;
    Engine::AudioDevice& Audio;
    Engine::Input& Input;
    Game::Flow::Settings& Settings;
    std::filesystem::path UserFolder;
    Formats::Fti Texts;
    ScreenView View;
    std::optional<Formats::BetaDemo> Beta; // none when the beta demo is absent
    Tools::DevSession Dev;
    std::function<void()> Import; // the Mods page offers importing only when it is set
    Game::Mods::ModCatalog Mods;

private:
    std::shared_ptr<Game::Mods::ModImages> menuImages_;
    std::string menuKey_; // the enabled mods' locations the menu images were opened for

public:
    bool TouchLayoutAsked = false; // the options open on the touch-layout page
};

} // namespace Qel::Game::Menu
