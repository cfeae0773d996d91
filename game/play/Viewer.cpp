// The level play screen: loading, the frame and the fixed steps.
#include "game/play/Viewer.h"

#include <cmath>
#include <iostream>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Clock.h"
#include "engine/core/Errors.h"
#include "engine/core/FileErrors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/diagnostics/Profiler.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "formats/BetaDemo.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/SaveGames.h"
#include "game/flow/Settings.h"
#include "game/menu/Fonts.h"
#include "game/menu/Ui.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/Messages.h"
#include "game/play/hud/SniperView.h"
#include "game/play/player/FollowCamera.h"
#include "game/play/player/Vuzo.h"
#include "game/play/player/VuzoSprite.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/tools/LevelCommands.h"
#include "game/tools/OverlayText.h"
#include "game/tools/mods/ModCatalog.h"
#include "game/tools/mods/ModImages.h"
#include "game/world/audio/LevelMusic.h"
#include "game/world/audio/SoundBank.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/ArenaStops.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/LevelView.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/level/TriangleGroups.h"
#include "game/world/objects/EffectsView.h"
#include "game/world/objects/ObjectView.h"
#include "game/world/objects/QelObject.h"
#include "game/world/objects/RopeView.h"

namespace Qel::Game::Play {

using Engine::Cat;
using Engine::InvalidOperationError;
using Engine::IoError;
using Engine::Key;
using Engine::Diagnostics::Section;
using Engine::Render::Shading;

namespace {

// Level numbers above this one come from the 1996 beta demo, which numbers its own levels from 1:
// level 961 loads the demo's program 1.
constexpr int BetaLevels = 960;

// Only the Enhanced setting counts; every other setting gets the original shading, no mod images,
// nearest sky sampling and no level light.
bool Enhanced(const Menu::Ui& ui) {
    return ui.Settings.graphics == Flow::Graphics::Enhanced;
}

// The separator goes only between names: {"a","b"} with "," gives "a,b", and an empty list gives
// an empty string.
std::string Joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += separator;
        text += names[i];
    }
    return text;
}

} // namespace

Viewer::Viewer(Menu::Ui& ui, ViewerOptions options, Flow::GameState& state, Flow::LoadProgress& progress)
    : Ui(ui), Options(std::move(options)), State(state), CheatBox(ui.Settings, state, ""),
      SniperHarness(Options), RideHarness(Options) {
    // A throwing constructor never runs the destructor, so Dispose runs here before rethrowing.
    // The members built so far are freed by their own destructors.
    try {
        Load(progress);
    } catch (...) {
        Dispose();
        throw;
    }
}

// Dispose keeps a flag, so this call is harmless after an explicit Dispose.
Viewer::~Viewer() {
    Dispose();
}

void Viewer::Load(Flow::LoadProgress& progress) {
    const Engine::Stopwatch started(State.Clock());
    Engine::Render::Renderer& renderer = Ui.Renderer;
    const bool enhanced = Enhanced(Ui);
    const Shading look = enhanced ? Shading::Lit : Shading::Original;
    const Shading spriteLook = enhanced ? Shading::Sprite : Shading::Original;
    const std::int32_t number = Options.Level;

    // 1.
    ModUse = Mods::ModReport::None();
    // Discards mouse motion gathered before play.
    Ui.Input.ClearMouse();

    // 2. The level.
    if (number > BetaLevels) {
        if (!Ui.Beta) throw InvalidOperationError("The 1996 demo wasn't found");
        // Points into the Ui's demo, which must outlive this screen.
        Beta = &*Ui.Beta;
    }
    Level = Beta ? std::make_unique<Level::LevelData>(*Beta, number)
                 : std::make_unique<Level::LevelData>(Ui.Data, number);

    // 3.
    Groups = std::make_unique<Level::TriangleGroups>();
    // Every arena gets triangle groups, while only reachable arenas get collision further down.
    for (const auto& arena : Level->Arenas) Groups->Add(*arena);
    Objects::QelObject::ForgetPoses();
    Ui.ScanMods();

    // 4.
    if (enhanced) ModImages = Mods::ModImages::Open(Ui.Mods.Files(Ui.Settings), number);

    // 5.
    Resolver = std::make_unique<Level::MaterialResolver>(renderer, Level->Dti, look, ModImages.get());
    progress.Report(0.06f);

    // 6.
    Preload(*Resolver, *Level);
    LevelView = std::make_unique<Level::LevelView>(renderer, *Level, *Groups, look, *Resolver);
    progress.Report(0.46f);

    // 7. Sounds.
    Bank = std::make_unique<Audio::SoundBank>(Beta ? Audio::SoundBank::ForBeta(*Beta, number)
                                                   : Audio::SoundBank::ForLevel(Ui.Data, number, Level->Arenas));
    Bank->Preload();
    // The lookup keeps a raw pointer to the bank. Bank is declared before Mixer, so it is
    // destroyed after the mixer that uses it.
    Mixer = std::make_unique<Audio::SoundMixer>(
        Ui.Audio, [bank = Bank.get()](const std::string& name) { return bank->Get(name); });

    // 8. The level program and its music.
    if (Beta) {
        // The demo's program index is the level number less 960.
        Program = std::make_unique<Formats::Cmi>(Beta->LoadCmi(number - BetaLevels));
    } else {
        // A regular level's program is "TRAVERSE/LEVEL<n>/LEVEL<n>.CMI" under the data root,
        // resolved without regard to case: level 3 reads "TRAVERSE/LEVEL3/LEVEL3.CMI".
        const std::string n = std::to_string(number);
        const std::string file = "TRAVERSE/LEVEL" + n + "/LEVEL" + n + ".CMI";
        Program = Engine::NamingFile(file, [&] {
            return std::make_unique<Formats::Cmi>(
                Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(Ui.Data.Root, file)), 0);
        });
    }
    Music = std::make_unique<Audio::LevelMusic>(*Mixer, Program->ArenaMusic);
    Music->Ambience = Program->ArenaAmbience;

    // 9. Sky and light.
    std::optional<Engine::Render::Panorama> panorama = CreatePanorama(renderer, Level->Dti);
    if (panorama)
        panorama->Sampling = enhanced ? Engine::Render::Sampling::Linear : Engine::Render::Sampling::Nearest;
    // Assigned even when no panorama was made, so a previous level's sky does not stay on the
    // renderer. The lighting is likewise reset and then set again only in the enhanced look.
    renderer.Panorama = panorama;
    renderer.Lighting.reset();
    if (enhanced) Light.emplace(LevelLightState{&renderer, Level::LevelLight(Level::LevelLight::Light(*Level))});
    progress.Report(0.55f);

    // 10. Collision.
    Space = std::make_unique<Collision::ArenaSpace>();
    // Unreachable arenas are drawn but take no part in collision.
    for (const auto& arena : Level->Arenas)
        if (Level->IsReachable(arena->Name)) Space->Add(*arena);

    // 11. The player's sprites.
    const std::string sprites = "TRAVERSE/TRAVSPRT.BNI";
    Sprites = Engine::NamingFile(sprites, [&] {
        return std::make_unique<Formats::Bni>(
            Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(Ui.Data.Root, sprites)));
    });
    if (Beta) Beta->AddSprites(*Sprites);
    Sprite = std::make_unique<Player::VuzoSprite>(renderer, *Sprites, Level->Dti.Palette, spriteLook,
                                                  ModImages.get());
    progress.Report(0.86f);
    for (std::string_view name : Player::VuzoSprite::SniList) Sprite->Add(Bank->Animation(std::string(name)));

    // 12. The player character.
    Vuzo = std::make_unique<Player::Vuzo>(
        *Space, *Mixer, [sprite = Sprite.get()](Player::Vuzo::State s) { return sprite->FrameCount(s); });
    // Without a start option the player begins 3 units above the descriptor's start position.
    Vuzo->Position = Options.Position ? *Options.Position : Level->Dti.StartPosition + Engine::Vector3{0, 0, 3};
    Vuzo->Yaw = Options.Yaw ? *Options.Yaw : Level->Dti.StartAngle;
    Vuzo->BetaMoves = Beta != nullptr;

    // 13. The music of the start arena.
    std::string startArena;
    // A start arena index past the descriptor's list leaves the name empty. A given start position
    // overrides the name with the arena whose collision first contains that point.
    if (Level->Dti.StartArena < Level->Dti.Arenas.size()) startArena = Level->Dti.Arenas[Level->Dti.StartArena].Name;
    if (Options.Position)
        if (const Collision::Bsp* bsp = Space->First(*Options.Position)) startArena = bsp->Arena().Name;
    Music->Enter(startArena);

    // 14.
    Vuzo->Inventory.Difficulty = Ui.Settings.difficulty;

    // 15. The script runtime.
    Runtime = std::make_unique<Scripts::ScriptRuntime>(*Level, *Program, *Sprites, *Space, *Groups, *Mixer, *Vuzo,
                                                       Options.Soak);
    // The runtime takes the gore setting as 1 or 0.
    Runtime->GoreOption = Ui.Settings.gore ? 1 : 0;
    Runtime->Strike.Used = State.StrikeUsed;

    // 16.
    FollowCam = std::make_unique<Player::FollowCamera>(Space.get());
    // The follow camera clips its view through the runtime, so script objects can block it as well
    // as level geometry.
    FollowCam->ClipView = [runtime = Runtime.get()](Engine::Vector3 from, Engine::Vector3 to) {
        return runtime->ClipView(from, to);
    };
    FollowCam->LookOffset = Options.Look;

    // 17. What ends the level.
    Runtime->ShakeRaised.Connect([camera = FollowCam.get()](float amount) { camera->RaiseShake(amount); });
    Vuzo->Died.Connect([this] { OnDied(); });
    // The runtime's end is held back in display seconds: 5 s before a game over, 0.5 s before the
    // level counts as ended. Frame counts the delay down.
    Runtime->LevelEnded.Connect([this](Scripts::ScriptRuntime::GameOver over) {
        Pending = over == Scripts::ScriptRuntime::GameOver::Yes ? PendingEvent{Flow::Event::GameOver, 5.0f}
                                                                : PendingEvent{Flow::Event::LevelEnded, 0.5f};
    });
    // The end of the game takes effect at once, with no delay.
    Runtime->GameFinished.Connect([this] { Result = Flow::Event::EndMovie; });

    // 18. The head-up display.
    Hud = std::make_unique<Hud::HudView>(renderer, *Sprites, Level->Dti.Palette, Ui.Texts, ModImages.get());
    progress.Report(0.89f);
    Runtime->Messages = &Hud->Messages;

    // 19.
    CarryFromFall();
    // The fall's carry is applied first, then the saved state. Both collect their pickups before
    // the PickedUp handler is connected below, so they push no pickup text through it. The Give
    // items are collected after it is connected.
    RestoreSnapshot(State);
    // The notice is moved out and cleared, so it is shown once.
    if (State.Notice) {
        const std::string notice = std::move(*State.Notice);
        State.Notice.reset();
        Notify(notice);
    }

    // 20. Pickup texts.
    Vuzo->Inventory.PickedUp.Connect([hud = Hud.get()](const std::string& name) { hud->Messages.Push(name, 1, 2.0f); });

    // 21.
    for (const std::string& name : Options.Give) Vuzo->Inventory.Collect(name, Vuzo->Health);

    // 22.
    Runtime->ArenaEntered.Connect([view = LevelView.get()](const std::string& arena) { view->Enter(arena); });

    // 23. Object drawing, with the mods' models.
    if (ModImages) {
        // Mod models are matched against the runtime's level models and every arena's models,
        // skipping empty entries.
        std::vector<const Formats::Model*> models;
        for (const auto& model : Runtime->LevelModels())
            if (model) models.push_back(model.get());
        for (const auto& arena : Level->Arenas)
            for (const auto& [name, model] : arena->Models)
                if (model) models.push_back(model.get());
        ModModels = Mods::ModModels::Load(Ui.Mods.Files(Ui.Settings), number, models);
    }
    Objects = std::make_unique<Objects::ObjectView>(renderer, *Resolver);
    Objects->ModModels = ModModels ? &*ModModels : nullptr;

    // 24.
    Runtime->PreparePoses();
    // Runs after the runtime has prepared its object poses.
    PreloadModels(*Level);

    // 25.
    Effects = std::make_unique<Objects::EffectsView>(renderer, *Resolver, *Level, spriteLook);
    // A texture stamped by a script is handed back to the resolver so the new pixels are drawn.
    Runtime->TextureStamped.Connect(
        [resolver = Resolver.get()](const Formats::Texture& texture) { resolver->Refresh(texture); });

    // 26.
    Ropes = std::make_unique<Objects::RopeView>(renderer, *Level);
    Sniper = std::make_unique<Hud::SniperView>(renderer, *Objects, *Level, *Hud);
    // A soak run follows the route and wait from the options.
    if (Options.Soak) Soak.emplace(*Level, *Space, Options.Route, Options.Wait);

    // 27.
    FreeCam.Pitch = Options.Pitch;
    // Flying may start at once from the options; the free camera's pitch comes from the options
    // too.
    Flying = Options.Fly;

    // 28.
    Pause = std::make_unique<Menu::PauseMenu>(
        Ui, Menu::PauseMenu::Quick{[this] { OpenSnapshot(); }, [this] { QuickLoad(); },
                                   [this] { return CanQuickLoad(); }});

    // 29. The load line.
    const auto elapsed = static_cast<std::int64_t>(started.Milliseconds());
    std::cout << "Level " << number << ": " << Level->Arenas.size() << " arenas, " << LevelView->TriangleCount
              << " triangles, " << LevelView->OutlineCount << " outlines, loaded in " << elapsed << " ms\n";

    // 30. What the mods replaced.
    if (ModImages) {
        // The mod report and its line are made only when at least one mod is enabled. The colour
        // texture size is printed in whole MB, by integer division by 1048576.
        const auto enabled = Ui.Mods.Enabled(Ui.Settings);
        if (!enabled.empty()) {
            ModUse = Mods::ModReport{static_cast<std::int32_t>(enabled.size()), ModImages->Used(),
                                     ModModels ? ModModels->Names : std::vector<std::string>{}};
            std::cout << "Mods: " << ModUse.Summary() << "; textures " << Resolver->Replaced << " of "
                      << Resolver->TextureIds.size() << ", colour textures " << renderer.ColourBytes() / 1048576
                      << " MB\n";
        }
        // Decoded mod images are dropped once loading has used them.
        ModImages->DropDecoded();
    }

    // 31.
    CaptureRun = Options.Screenshot.has_value() || Options.Frames.has_value();
    // Blending stays on for normal play. A screenshot or frame-dump run gets it only with an
    // explicit frame rate.
    Blending = !CaptureRun || Options.FrameRate.has_value();
    Blend = FrameBlend(Blending);
    // A capture run releases the mouse rather than capturing it.
    CaptureMouse();

    // 32. The console's level side and the developer switches.
    Commands = std::make_unique<Tools::LevelCommands>(
        *Level, *Vuzo, *Runtime, *Space, [this](const std::string& name) { return SaveSlot(name); }, ModUse);
    // The developer switches count only when On.
    Vuzo->God = Ui.Dev.God == Tools::Switch::On ? 1 : 0;
    Vuzo->Noclip = Ui.Dev.Noclip == Tools::Switch::On ? 1 : 0;
    Runtime->OneHitKills = Ui.Dev.OneHit == Tools::Switch::On ? 1 : 0;

    // 33.
    EnterStartArena();

    // 34.
    progress.Report(1.0f);
}

// The carry is consumed once. Health is set after its pickups are collected, so the carried value
// wins, and a negative one becomes 0 (for example -5 gives 0).
void Viewer::CarryFromFall() {
    if (!State.Carry) return;
    const Flow::FallCarry carry = std::move(*State.Carry);
    State.Carry.reset();
    for (const std::string& name : carry.Pickups) Vuzo->Inventory.Collect(name, Vuzo->Health);
    Vuzo->Health = std::max(carry.Health, 0);
    std::cout << "Level starts with the fall's health " << Vuzo->Health << " and pickups " << Joined(carry.Pickups, ",")
              << "\n";
}

// The requested arena is consumed once. When no stop is found the name is printed and the player
// keeps the normal start. Otherwise he is teleported through the runtime with his current yaw.
void Viewer::EnterStartArena() {
    if (!State.StartArena) return;
    const std::string name = std::move(*State.StartArena);
    State.StartArena.reset();
    const auto place = Level::ArenaStops::Find(*Level, *Space, name);
    if (!place) {
        std::cout << "No arena " << name << "\n";
        return;
    }
    Runtime->TeleportVuzo(name, *place, Vuzo->Yaw);
}

Flow::Event Viewer::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    Engine::Input& input = Ui.Input;
    // A bad frame time counts as none: it would poison the step clock for good.
    const float dt = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;

    // 1.-3. An open prompt or pause menu.
    if (Prompt || Pause->Open) input.ClearMouse();
    // While the save prompt is open it handles the whole frame: no steps, no cheats, no pending
    // countdown.
    if (Prompt) return AskSnapshot(dt, shot);
    // With the pause menu open the scene is drawn but no steps run and the pending end does not
    // count down. The mouse is captured again once the menu closes. A nonzero choice is returned
    // as the event.
    if (Pause->Open) {
        DrawScene(dt);
        const int chosen = Pause->Update(dt);
        PresentFrame(SceneView(), shot);
        if (!Pause->Open) CaptureMouse();
        if (chosen != 0) return static_cast<Flow::Event>(chosen);
        return Result;
    }

    // 4. Back opens the pause menu, unless a strike scene plays.
    const Scripts::StrikeScene* scene = Runtime->CurrentStrikeScene.get();
    // Back is ignored while a strike scene plays, so the scene cannot be paused.
    if (input.MenuPressed.contains(Engine::MenuKey::Back) && !(scene && scene->Playing)) {
        Pause->Open = true;
        Pause->ShowMain();
        Ui.Window.CaptureMouse(false);
        return Flow::Event::None;
    }

    // 5. The strike scene replaces everything else while it plays.
    const auto skip = input.Pressed.contains(Key::Escape) ? Hud::SniperView::StrikeSkip::Skip
                                                          : Hud::SniperView::StrikeSkip::Play;
    // Play time stands still during a strike scene, so its display time is added when judging a
    // screenshot wait. A capture run quits on the first strike frame it saves a path for.
    if (const auto strike = Sniper->DrawStrike(*Runtime, skip, dt)) {
        StrikeTime += dt;
        auto path = SavePath(Options, input, PlayTime + StrikeTime);
        if (!path) path = shot;
        const bool saved = PresentFrame(*strike, path);
        if (path && CaptureRun) {
            if (saved) std::cout << "Saved " << path->string() << " (strike)\n";
            return Flow::Event::Quit;
        }
        return Flow::Event::None;
    }

    // 6.-11. The play actions.
    if (input.Pressed.contains(Key::AlwaysRun)) input.AlwaysRun = !input.AlwaysRun;
    // The free camera starts where the follow camera is, facing the player's yaw. It keeps the
    // pitch it last had.
    if (input.Pressed.contains(Key::Fly)) {
        Flying = !Flying;
        FreeCam.Position = FollowCam->CameraPosition;
        FreeCam.Yaw = Vuzo->Yaw;
    }
    // A capture run ignores the mouse, so pictures do not depend on it.
    if (CaptureRun) input.ClearMouse();
    TypeCheats(input.Typed);
    // A digit teleports only while the Teleport key is held.
    if (input.Digit >= 0 && input.IsDown(Key::Teleport)) BetaTeleport(input.Digit);
    if (input.Pressed.contains(Key::QuickSave)) OpenSnapshot();
    if (input.Pressed.contains(Key::QuickLoad)) QuickLoad();

    // 12.-13. The steps, and the delayed end of the level.
    MouseLook(input);
    // Mouse look runs before the steps and is handed to the blend, so the turn shows in this very
    // frame.
    RunSteps(input, dt);
    // The countdown runs only in frames that reach the steps. For example, a game over is returned
    // about 5 s of such frames after the runtime ended the level.
    if (Pending) {
        Pending->Delay -= dt;
        if (Pending->Delay <= 0) Result = Pending->Event;
    }

    // 14.-16. Drawing.
    const Engine::Render::View view = DrawScene(dt);
    if (Options.Trace) Trace(view.Position);
    auto path = SavePath(Options, input, PlayTime);
    // Path precedence: the screenshot option or key, then the frame dump, then the caller's shot.
    // FramePath counts a dump frame only when it is asked.
    if (!path) path = FramePath();
    if (!path) path = shot;
    const bool saved = PresentFrame(view, path);

    // 17. A capture run ends with its last picture.
    if (!path) return Result;
    if (saved) std::cout << "Saved " << path->string() << "\n";
    if (!CaptureRun) return Result;
    // DumpFrame was already advanced by FramePath, so the frame just saved is DumpFrame - 1. The
    // run quits only after the last listed frame.
    if (Options.Frames && !Options.Frames->IsLast(DumpFrame - 1)) return Result;
    if (Options.Snapshot) SaveSnapshot(*Options.Snapshot);
    Report(*Vuzo, *Space);
    if (Soak) Soak->Report(*Runtime, *Vuzo, PlayTime);
    return Flow::Event::Quit;
}

// Background runs first because it also sets the renderer's backdrop. The result is true only when
// a path was given and the write did not throw.
bool Viewer::PresentFrame(const Engine::Render::View& view, const std::optional<std::filesystem::path>& path) {
    const Engine::Vector4 clear = Background();
    auto timed = Ui.Dev.Profiler.Measure(Section::Render);
    try {
        Ui.Renderer.Present(view, clear, path);
    } catch (const IoError& error) {
        // A write error without a path is not a screenshot failure and propagates.
        if (!path) throw;
        std::cout << "Screenshot not saved " << path->string() << ": " << error.what() << "\n";
        return false;
    }
    return path.has_value();
}

void Viewer::MouseLook(Engine::Input& input) {
    if (Flying || CaptureRun) return;
    const float yaw = Vuzo->MouseLook(input);
    Blend.Turn(yaw);
    FollowCam->MouseLook(*Vuzo, input);
}

void Viewer::RunSteps(Engine::Input& input, float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    // The remainder is capped at ten steps. Example: 0.01 left plus a frame of 0.0166 gives
    // 0.0266, so one step runs and about 0.01 remains. A half-second stall gives only 1/6 s, ten
    // steps, and the rest is dropped.
    StepRemainder = std::min(StepRemainder + dt, MaxCatchUp);
    auto& profiler = Ui.Dev.Profiler;
    // A tenth of a step guards against the rounding of ten added steps: from a full 1/6 s
    // exactly ten run.
    while (StepRemainder >= Step * 0.9999f) {
        // The 0.9999 tolerance may run a step with slightly less than a full step in hand;
        // clamping keeps the remainder from going negative.
        StepRemainder = std::max(StepRemainder - Step, 0.0f);
        const float before = PlayTime;
        PlayTime += Step;

        // 2. Test hooks.
        if (!Soak) HoldTestKeys(input);
        // The test hooks run at the start of each step, before the player moves. Held test keys
        // are skipped in a soak run.
        RunTests();
        SniperHarness.Step(*Vuzo, *Runtime, input, PlayTime);
        RideHarness.Step(*Vuzo, *Runtime, input, PlayTime);

        // 3.-5. Player, scripts, camera.
        {
            auto timed = profiler.Measure(Section::Physics);
            // While flying, the free camera moves instead of the player and the follow camera
            // stands still. The runtime keeps running either way.
            if (Flying) FreeCam.Update(input, Step);
            else Vuzo->Update(input, Step);
        }
        {
            auto timed = profiler.Measure(Section::Scripts);
            Runtime->Update(Step);
        }
        if (!Flying) {
            auto timed = profiler.Measure(Section::Physics);
            FollowCam->Update(*Vuzo, PitchGoal(), input, Step);
        }

        // 6.-7.
        input.ClearMouse();
        // A flown bomber is not passed as ridden: Record treats a carrier equal to the ridden
        // object as none, and the bomber must stay the carrier.
        const Objects::QelObject* ridden = Runtime->Rides.Bomber ? nullptr : Runtime->Rides.Ridden();
        // Recorded after the player, runtime and follow camera have moved, and after the mouse was
        // cleared, so later catch-up steps in the same frame see no mouse motion.
        Blend.Record(*Vuzo, Carrier(), ridden, Runtime->TickCount);

        // 8.-11.
        {
            auto timed = profiler.Measure(Section::Audio);
            Music->Enter(Runtime->CurrentArena);
            Music->Update(Step);
        }
        // The HUD switches to the palette of the runtime's current arena when the level knows that
        // arena.
        if (const Formats::Arena* arena = Level->ArenaNamed(Runtime->CurrentArena))
            Hud->Enter(Level->PaletteOf(*arena));
        if (CutsceneCamera::Active(*Runtime)) CutsceneCam.Update(*Runtime);
        Space->SetSolid(Runtime->SolidArenas());

        // 12. The soak run.
        if (Soak) {
            Soak->Travel(*Runtime, *Space, PlayTime);
            Soak->Visited.insert(Runtime->CurrentArena);
            // A soak run heals a living player below 50 health back to 100 and counts each heal.
            if (Vuzo->Health < 50 && Vuzo->CurrentState != Player::Vuzo::State::Dead) {
                Vuzo->Health = 100;
                ++Soak->Heals;
            }
            Soak->Check(*Vuzo, *Runtime, *Space, PlayTime);
        }

        // 13. The HUD's 30 Hz clock.
        if (std::floor(PlayTime * 30.0f) > std::floor(before * 30.0f)) Hud->Tick();

        // 14. Once a second of play.
        if (Options.Profile && std::floor(PlayTime) > std::floor(before)) {
            // Each floor test fires when a step crosses a boundary. At 30 Hz the HUD ticks every
            // second step (2/60 s gives floor 1 after floor 0). The profile prints once per whole
            // second of play.
            Profile(*Runtime, PlayTime);
            ProfileLines();
        }
    }
}

// The fading side prints "-" while no track fades out.
void Viewer::ProfileLines() {
    const Engine::Render::Backdrop backdrop = Ui.Renderer.Backdrop;
    std::cout << "  sky " << Runtime->SkyMode << " (" << Engine::Render::ToString(backdrop) << ")\n";
    const auto& incoming = Music->Incoming();
    const auto& outgoing = Music->Outgoing();
    std::cout << "  music " << incoming.Name << " " << Decibels(incoming.Volume) << "dB, fading "
              << (outgoing.Name.empty() ? std::string("-") : outgoing.Name) << "\n";
}

// The bomber wins over the ground. A standing object counts only while the player is on the
// ground.
Objects::QelObject* Viewer::Carrier() const {
    if (Runtime->Rides.Bomber) return Runtime->Rides.Ridden();
    if (Vuzo->OnGround && Vuzo->StandingOn) return Vuzo->StandingOn;
    return nullptr;
}

float Viewer::PitchGoal() {
    if (Runtime->CameraTrackTicks > 0) return Runtime->CameraTrackPitch;
    return ArenaPitch(Runtime->CurrentArena);
}

// Both found and default pitches are cached, so the descriptor is searched once per arena name. An
// unlisted arena gives 4.
float Viewer::ArenaPitch(const std::string& arena) {
    if (auto it = ArenaPitches.find(arena); it != ArenaPitches.end()) return it->second;
    const Formats::Dti::ArenaEntry* entry = Level->EntryNamed(arena);
    const float pitch = entry ? entry->Pitch : DefaultPitch;
    ArenaPitches.emplace(arena, pitch);
    return pitch;
}

void Viewer::TypeCheats(const std::string& text) {
    for (char c : text) {
        // Lower-case letters fold to upper case and every other character is skipped: "a1B" feeds
        // A and B.
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'Z') continue;
        switch (CheatBox.Type(upper)) {
        case Flow::Cheats::Cheat::Gore:
            // The runtime's gore option is read back from the settings after the cheat word.
            Runtime->GoreOption = Ui.Settings.gore ? 1 : 0;
            std::cout << "Gore " << (Ui.Settings.gore ? "on" : "off") << "\n";
            break;
        case Flow::Cheats::Cheat::DebugKeys:
            std::cout << "Debug keys " << (State.DebugKeys ? "on" : "off") << "\n";
            break;
        case Flow::Cheats::Cheat::None: break;
        }
    }
}

// Does nothing while the pause menu or prompt holds the mouse.
void Viewer::CaptureMouse() {
    if ((Pause && Pause->Open) || Prompt) return;
    Ui.Window.CaptureMouse(!CaptureRun);
}

std::optional<std::filesystem::path> Viewer::SavePath(const ViewerOptions& options, const Engine::Input& input,
                                                      float t) const {
    // With the screenshot option the key is ignored. Every frame from the wait onwards returns the
    // same path.
    if (options.Screenshot) {
        if (t >= options.Wait) return std::filesystem::path(*options.Screenshot);
        return std::nullopt;
    }
    if (!input.Pressed.contains(Key::Screenshot)) return std::nullopt;
    const Engine::LocalDateTime now = State.Clock().LocalNow();
    const std::string stem = Cat("qel-", Engine::FormatPadded(now.Year, 4), Engine::FormatPadded(now.Month, 2),
                                 Engine::FormatPadded(now.Day, 2), "-", Engine::FormatPadded(now.Hour, 2),
                                 Engine::FormatPadded(now.Minute, 2), Engine::FormatPadded(now.Second, 2));
    // A second picture within the same second gets a number rather than overwrite the first.
    std::filesystem::path path = stem + ".bmp";
    std::error_code error;
    // The name is built from local time as qel- plus date, a dash and time. Numbered names from -2
    // to -999 are tried in turn, and the last one tried is returned. A failing existence check
    // counts as free.
    for (int n = 2; std::filesystem::exists(path, error) && n < 1000; ++n) path = Cat(stem, "-", n, ".bmp");
    return path;
}

std::optional<std::filesystem::path> Viewer::FramePath() {
    // No dump before the wait.
    if (!Options.Frames || PlayTime < Options.Wait) return std::nullopt;
    auto path = Options.Frames->PathOf(DumpFrame);
    ++DumpFrame;
    return path;
}

void Viewer::Report(const Player::Vuzo& vuzo, const Collision::ArenaSpace& space) {
    using Engine::FormatFixed;
    // The arena printed is the first whose collision holds the player, empty when none does.
    const Collision::Bsp* bsp = space.First(vuzo.Position);
    std::cout << "Vuzo at " << FormatFixed(vuzo.Position.X, 2) << " " << FormatFixed(vuzo.Position.Y, 2) << " "
              << FormatFixed(vuzo.Position.Z, 2) << " yaw " << FormatFixed(vuzo.Yaw, 0) << " "
              << Player::Vuzo::StateName(vuzo.CurrentState) << " floor " << (vuzo.OnGround ? "True" : "False") << " arena "
              << (bsp ? bsp->Arena().Name : std::string()) << " health " << vuzo.Health << "\n";
}

std::vector<std::string> Viewer::Status() const {
    std::vector<std::string> lines;
    if (Pause && Pause->Open) lines.emplace_back("pause menu");
    else if (Prompt) lines.emplace_back("save prompt");
    // Level lines need the commands, runtime and player, which Status may be asked for before or
    // without them.
    if (Commands && Runtime && Vuzo) {
        for (std::string& line : Tools::OverlayText::Level(Commands->Where(), static_cast<int>(Runtime->Objects.size()),
                                                           Player::Vuzo::StateName(Vuzo->CurrentState)))
            lines.push_back(std::move(line));
    }
    if (ModUse.Mods > 0) lines.push_back(ModUse.Summary());
    return lines;
}

Flow::Typing Viewer::Typing() const {
    // Typing goes to the save prompt only while it is open.
    return Prompt ? Prompt->Typing() : Flow::Typing::None;
}

// The flag makes this safe to reach from both a failed construction and the destructor.
void Viewer::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    Ui.Audio.StopAll();
    Ui.Renderer.Backdrop = Engine::Render::Backdrop::Sky;
    Ui.Window.CaptureMouse(false);
}

} // namespace Qel::Game::Play
