#pragma once
// The level play screen. The constructor loads one level and wires every part of level play;
// Frame reads the play actions, runs fixed game steps of 1/60 s (the player character, the
// script runtime with its 30 Hz tick inside, the cameras, the music), draws the scene between
// steps, presents the frame and says whether the level ended, the player died or the menu is
// wanted. Everything runs on the game loop's thread; the runtime raises its events inside its
// Update, so their handlers run inside a step.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Panorama.h"
#include "engine/render/RenderTypes.h"
#include "formats/Bni.h"
#include "formats/Cmi.h"
#include "game/flow/Cheats.h"
#include "game/flow/Event.h"
#include "game/flow/IScreen.h"
#include "game/menu/PauseMenu.h"
#include "game/menu/SavePrompt.h"
#include "game/play/CutsceneCamera.h"
#include "game/play/FrameBlend.h"
#include "game/play/FreeCamera.h"
#include "game/play/ViewerOptions.h"
#include "game/play/player/Inventory.h"
#include "game/tools/RideTest.h"
#include "game/tools/SniperTest.h"
#include "game/tools/SoakTest.h"
#include "game/tools/mods/ModModels.h"
#include "game/tools/mods/ModReport.h"
#include "game/world/level/LevelLight.h"
#include "game/world/objects/Look.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class BetaDemo;
class Dti;
} // namespace Qel::Formats
namespace Qel::Game::Flow {
class GameState;
class LoadProgress;
} // namespace Qel::Game::Flow
namespace Qel::Game::Menu {
class Ui;
}
namespace Qel::Game::Level {
class LevelData;
class LevelView;
class MaterialResolver;
class TriangleGroups;
} // namespace Qel::Game::Level
namespace Qel::Game::Audio {
class LevelMusic;
class SoundBank;
class SoundMixer;
} // namespace Qel::Game::Audio
namespace Qel::Game::Collision {
class ArenaSpace;
}
namespace Qel::Game::Player {
class FollowCamera;
class Vuzo;
class VuzoSprite;
} // namespace Qel::Game::Player
namespace Qel::Game::Scripts {
class ScriptRuntime;
}
namespace Qel::Game::Hud {
class HudView;
struct HudState;
class SniperView;
} // namespace Qel::Game::Hud
namespace Qel::Game::Objects {
class EffectsView;
class ObjectView;
class RopeView;
} // namespace Qel::Game::Objects
namespace Qel::Game::Mods {
class ModImages;
}
namespace Qel::Game::Tools {
class LevelCommands;
}

namespace Qel::Game::Play {

class Viewer : public Flow::IScreen {
public:
    // One fixed game step.
    static constexpr float Step = 1.0f / 60.0f;
    // The display time one frame may hand to the steps: ten steps.
    static constexpr float MaxCatchUp = 1.0f / 6.0f;
    // The follow camera's pitch goal in an arena the level descriptor does not list.
    static constexpr float DefaultPitch = 4.0f;

    // An event that becomes the result once its delay (display seconds) has run out.
    struct PendingEvent {
        Flow::Event Event = Flow::Event::None;
        float Delay = 0;
    };

    // The enhanced look's light of the level: the renderer it lights and every arena's light.
    struct LevelLightState {
        Engine::Render::Renderer* Renderer = nullptr;
        Level::LevelLight Light;
    };

    // Loads and wires the level, reporting its progress. Throws InvalidOperationError "The 1996
    // demo wasn't found" for a level above 960 without the beta demo, and the readers' errors
    // for missing or damaged level files; nothing is left half built.
    Viewer(Menu::Ui& ui, ViewerOptions options, Flow::GameState& state, Flow::LoadProgress& progress);
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    ~Viewer() override;

    Flow::Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    std::vector<std::string> Status() const override;
    Flow::Typing Typing() const override;
    // Stops every voice, gives the backdrop back to the sky and releases the mouse. Once.
    void Dispose() override;

    // What the screen owns.
    Menu::Ui& Ui;
    const ViewerOptions Options;
    Flow::GameState& State;
    std::unique_ptr<Level::LevelData> Level;
    std::unique_ptr<Level::TriangleGroups> Groups;
    std::shared_ptr<Mods::ModImages> ModImages; // the level's mod images, none without mods
    std::unique_ptr<Level::MaterialResolver> Resolver;
    std::unique_ptr<Level::LevelView> LevelView;
    std::unique_ptr<Audio::SoundBank> Bank;
    std::unique_ptr<Audio::SoundMixer> Mixer;
    std::unique_ptr<Formats::Cmi> Program;
    std::unique_ptr<Audio::LevelMusic> Music;
    std::unique_ptr<Collision::ArenaSpace> Space;
    std::unique_ptr<Formats::Bni> Sprites; // "TRAVERSE/TRAVSPRT.BNI"
    std::unique_ptr<Player::VuzoSprite> Sprite;
    std::unique_ptr<Player::Vuzo> Vuzo;
    std::unique_ptr<Scripts::ScriptRuntime> Runtime;
    std::unique_ptr<Player::FollowCamera> FollowCam;
    std::unique_ptr<Hud::HudView> Hud;
    std::optional<Mods::ModModels> ModModels;
    std::unique_ptr<Objects::ObjectView> Objects;
    std::unique_ptr<Objects::EffectsView> Effects;
    std::unique_ptr<Objects::RopeView> Ropes;
    std::unique_ptr<Hud::SniperView> Sniper;
    Play::CutsceneCamera CutsceneCam;
    Play::FreeCamera FreeCam;
    FrameBlend Blend;
    std::unique_ptr<Menu::PauseMenu> Pause;
    std::unique_ptr<Menu::Fonts> PromptFonts;       // the prompt's fonts and store, while it is open
    std::unique_ptr<Flow::SaveGames> PromptSaves;
    std::unique_ptr<Menu::SavePrompt> Prompt; // the quick-save prompt while it is open
    const Formats::BetaDemo* Beta = nullptr;  // only for levels above 960
    std::optional<LevelLightState> Light;     // only in the enhanced look
    Flow::Cheats CheatBox;
    std::unique_ptr<Tools::LevelCommands> Commands;
    Mods::ModReport ModUse;
    std::unordered_map<std::string, Objects::Look> Looks;
    std::vector<Player::Inventory::Slot> HudSlots;
    std::unordered_map<std::string, float> ArenaPitches;
    Tools::SniperTest SniperHarness;
    Tools::RideTest RideHarness;
    std::optional<Tools::SoakTest> Soak;

    // The state of play.
    float PlayTime = 0;      // game time played: exactly 1/60 per step
    float StepRemainder = 0; // display time not yet used by steps, 0 to 1/60 after a frame
    float StrikeTime = 0;    // display time spent in air-strike scenes
    std::int32_t DumpFrame = 0;
    Flow::Event Result = Flow::Event::None;
    std::optional<PendingEvent> Pending;
    bool CaptureRun = false;
    bool Blending = true;
    bool Flying = false;

    // Mouse look, once per displayed frame: nothing while flying or in a capture run.
    void MouseLook(Engine::Input& input);
    // Runs the fixed steps that the frame's display time makes due (at most ten).
    void RunSteps(Engine::Input& input, float dt);
    // The object the player character moves with: the flown bomber, else the script object he
    // stands on; none otherwise.
    Objects::QelObject* Carrier() const;
    // The follow camera's pitch goal: the camera track's while it runs, else the arena's.
    float PitchGoal();
    // The descriptor's pitch of the arena, 4 for an arena it does not list; cached.
    float ArenaPitch(const std::string& arena);
    // Feeds the letters of typed text to the cheat words and reports what they switched.
    void TypeCheats(const std::string& text);
    // Captures the mouse for play (releases it in a capture run); nothing while a menu is open.
    void CaptureMouse();
    // The screenshot path of this frame at play time t, or none.
    std::optional<std::filesystem::path> SavePath(const ViewerOptions& options, const Engine::Input& input,
                                                  float t) const;
    // The frame dump's path of this frame, or none; counts the frame.
    std::optional<std::filesystem::path> FramePath();
    // Prints where the player character ended a capture run.
    static void Report(const Player::Vuzo& vuzo, const Collision::ArenaSpace& space);

    // Construction steps with names of their own.
    void CarryFromFall();
    void EnterStartArena();

    // Scene drawing.
    // The eye of a frame for the sound listener and the player's sprite.
    struct FrameEye {
        Engine::Vector3 Forward;
        Engine::Vector3 Up;
        Engine::Vector3 Right;
        float FieldOfView = 0; // vertical, degrees
    };
    // The whole scene of the frame, drawn between the last two steps; the view it was drawn
    // with. Changes no game state but the sound listener, the runtime's camera position, the
    // looks, the HUD's slot list and the renderer's backdrop.
    Engine::Render::View DrawScene(float seconds);
    // Updates the frame blending and the cameras' blends for the time into the current step.
    void BlendFrame();
    // The camera of the frame: the free camera, the sniper scope, the cutscene camera, else
    // the follow camera.
    Engine::Render::View SceneView();
    // The sniper view of the blended scope.
    Engine::Render::View ScopeView(float aspect) const;
    FrameEye Eye() const;
    // The script objects but the ridden board, those of other arenas than the camera's in the
    // Back band; Front again afterwards.
    void DrawObjects(const std::string& cameraArena);
    // The board of a snowboard ride, kept above the floor.
    void DrawBoard(Engine::Vector3 viewPosition, Engine::Vector3 forward);
    bool IsBoard(const Objects::QelObject& object) const;
    // The look of an arena's objects: its palette and archives; the level's palette and
    // archive for a name no arena has. Cached.
    const Objects::Look& ObjectLook(const std::string& arena);
    // The head-up display's state of the frame; slots is refilled with the inventory's slots.
    static Hud::HudState HudStateOf(const Player::Vuzo& vuzo, const Scripts::ScriptRuntime& runtime,
                                    std::vector<Player::Inventory::Slot>& slots);
    // Sets the renderer's backdrop for the runtime's sky mode and gives the frame's clear colour.
    Engine::Vector4 Background();
    void Preload(Level::MaterialResolver& resolver, Level::LevelData& level);
    void PreloadModels(Level::LevelData& level);
    // The level's sky and mirror backdrop; none when either picture has no rows or no columns.
    static std::optional<Engine::Render::Panorama> CreatePanorama(Engine::Render::Renderer& renderer,
                                                                  const Formats::Dti& dti);

    // Quick save, quick load and death.
    // The quick save's suggested name: the level's 1-based place in the campaign order, "0"
    // for a level outside it.
    static std::string QuickSaveName(std::int32_t level);
    Flow::SaveGame SnapshotSave(const std::string& snapshot);
    void OnDied();
    void RestoreSnapshot(Flow::GameState& state);
    void Notify(const std::string& text);
    Flow::Event AskSnapshot(float seconds, const std::optional<std::filesystem::path>& shot);
    void OpenSnapshot();
    void QuickLoad();
    bool CanQuickLoad();
    void SaveSnapshot(const std::string& name);
    bool SaveSlot(const std::string& name);

    // Test harnesses and diagnostics.
    void HoldTestKeys(Engine::Input& input);
    void RunTests();
    void BetaTeleport(int digit);
    // The once-a-second profile block of the runtime at play time t: counts, the current
    // arena's objects, the cutscene camera, twisters, ropes, animated textures, the ride
    // harness, the end of the level and the unimplemented opcodes met.
    static void Profile(const Scripts::ScriptRuntime& runtime, float t);
    // A game volume (0 to 32767) in whole decibels, -25 to 0, halves to even.
    static int Decibels(float volume);
    // x rounded to a whole number, halves away from zero, as "0.0" ("-0.0" never).
    static std::string Rounded(float x);
    // The per-frame trace lines: the player character, the camera and the object he is on,
    // then the blended poses, debris pieces, effects and the sniper scope.
    void Trace(Engine::Vector3 viewPosition);
    void TracePoses();
    void TraceEffects();
    void TraceScope();

private:
    void Load(Flow::LoadProgress& progress);
    // Presents the view and says whether the frame was saved to the path: a picture that
    // cannot be written is reported and play goes on.
    bool PresentFrame(const Engine::Render::View& view, const std::optional<std::filesystem::path>& path);
    void ProfileLines();

    bool disposed_ = false;
};

} // namespace Qel::Game::Play
