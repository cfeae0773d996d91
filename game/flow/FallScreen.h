#pragma once
// The screen of the fall before each of the first five levels: it loads the fall's pictures,
// textures and sounds, runs the fall simulation under the player's steering, draws it through
// the fall view and its head-up display, plays the sounds on the effects bus and embeds the
// pause menu. It ends with Event::Play (the health and the catches stored in GameState::Carry)
// when Vuzo lands and with Event::Menu when he dies; the pause menu's "Quit" and "Main menu"
// end it with Event::Quit and Event::Menu.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/RandomSource.h"
#include "formats/Bni.h"
#include "formats/TextureArchive.h"
#include "game/flow/FallSim.h"
#include "game/flow/FallView.h"
#include "game/flow/IScreen.h"
#include "game/menu/PauseMenu.h"
#include "game/play/ViewerOptions.h"
#include "game/world/audio/SoundBank.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Menu {
class Ui;
}
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Flow {

class GameState;

class FallScreen final : public IScreen {
public:
    static constexpr const char* PicturesFile = "FALL3D/FALL3D.BNI";
    static constexpr const char* SoundsFile = "FALL3D/FALL3D.SNI";
    // The sound archive's table lies after this many bytes.
    static constexpr std::int64_t SoundTable = 20;
    // At most this many one-shot sounds play at once.
    static constexpr std::size_t MaxVoices = 8;

    // Reads the fall's files for the campaign's level; a missing file or entry throws the
    // reader's error. Without a generator the simulation draws from an unseeded one.
    FallScreen(Menu::Ui& ui, GameState& state, const Play::ViewerOptions& options,
               std::unique_ptr<Engine::RandomSource> random = nullptr);
    FallScreen(const FallScreen&) = delete;
    FallScreen& operator=(const FallScreen&) = delete;
    ~FallScreen() override;

    // The fall's index 0..4: the level's place in the campaign order, clamped (a level outside
    // the order falls as the first).
    static std::int32_t IndexOf(std::int32_t level);
    // "FALL3D/FALL3D_n.MTI" for fall index i, n = i + 1.
    static std::string TexturesFile(std::int32_t index);

    Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    // "fall", " intro" while it runs, the time, Vuzo's height, the health and the catches.
    std::vector<std::string> Status() const override;
    void Dispose() override;

    // The frame while the pause menu is open: the scene stands still under the menu.
    Event Paused(float seconds, const std::optional<std::filesystem::path>& shot);
    // The end of the fall once the simulation says so.
    Event Next();
    // x from the turn and strafe keys, y from Forward and Back; each -1, 0 or 1.
    static Engine::Vector2 Steering(const Engine::Input& input);
    // Holds Forward for the walk option while the fall proper runs inside its window.
    void HoldTestKeys(Engine::Input& input);
    // One "Fall" report a second with the profile option.
    void Profile();
    // Writes the lead and the fall's state as one console line.
    void Report(const std::string& lead) const;
    // The wind follows the simulation; the grind starts after the intro.
    void UpdateSounds();
    // A one-shot sound on the effects bus; dropped while MaxVoices play, silent when absent.
    void Play(const std::string& name);

    Menu::Ui& Ui;
    Flow::GameState& GameState;
    Play::ViewerOptions ViewerOptions;
    std::int32_t Index = 0;

private:
    // The archives and the mod images outlive the view built over them.
    Formats::Bni archive_;
    Formats::TextureArchive textures_;
    std::shared_ptr<Mods::ModImages> mods_;
    std::unique_ptr<Engine::RandomSource> random_;

public:
    FallView View;
    Audio::SoundBank Sounds;
    Menu::PauseMenu Pause;
    FallSim Sim;
    // The voices of the one-shot sounds started here.
    std::vector<int> Voices;
    // 0 when none is playing.
    int WindVoice = 0;
    // 0 until a voice took the grind.
    int GrindVoice = 0;
    // The fall time of the next profile line.
    float NextProfile = 0;

private:
    // The scene, the HUD after the intro and the fades; the view to present.
    Engine::Render::View DrawScene();
    void Present(const Engine::Render::View& view, const std::optional<std::filesystem::path>& shot);
    int Start(const std::string& name, float volume);
    // The mouse follows the pause menu only in a shown window.
    void CaptureMouse(bool captured);
    bool disposed_ = false;
};

} // namespace Qel::Game::Flow
