/*
 * Runs the fall as a screen. Index is declared before archive_, so TexturesFile(Index) sees it
 * set, and Sim is built last because SetupOf reads animations through View.Models. Each Frame
 * either runs the pause menu over a still scene, or reads input, steps Sim, updates the voices and
 * HUD, and draws. Next then turns Sim.Ended into the screen's event. Dispose releases the mouse
 * and the test key; repeat calls do nothing.
 */
#include "game/flow/FallScreen.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Numbers.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fall3d.h"
#include "formats/Sni.h"
#include "game/flow/GameState.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Flow {

namespace {

constexpr int EffectsBus = 0;

std::vector<std::uint8_t> ReadData(const Menu::Ui& ui, const std::string& name) {
    // Names are resolved case-insensitively under the data root.
    return Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(ui.Data.Root, name));
}

std::string Joined(const std::vector<std::string>& names) {
    return Engine::Join(names, ",");
}

FallSim::Animation ClipOf(FallModels& models, const std::string& name) {
    const Formats::ModelAnimation& animation = models.Animation(name);
    // Only the speed and the frame count are passed to the simulation.
    return {animation.Speed, animation.FrameCount};
}

struct FallSim::Setup SetupOf(const Menu::Ui& ui, const Formats::Bni& archive, FallModels& models,
                              std::int32_t index) {
    // Fall index 0 reads FALLPU_1.
    const std::string pickups = "FALLPU_" + std::to_string(index + 1);
    // The result is discarded. The call exists so that Get fails here when the entry is absent.
    archive.Index.Get(pickups); // the list must be there, even when it is empty
    struct FallSim::Setup setup;
    setup.Index = index;
    setup.Difficulty = ui.Settings.difficulty;
    setup.Pickups = Formats::Fall3d(archive.Index).Pickups(pickups);
    setup.Vuzo = ClipOf(models, "KURTANIM");
    setup.VuzoHit = ClipOf(models, "VUZO_HIT");
    setup.Bones = ClipOf(models, "BONESANM");
    return setup;
}

std::unique_ptr<Engine::RandomSource> OrUnseeded(std::unique_ptr<Engine::RandomSource> random) {
    if (random) return random;
    return std::make_unique<Engine::Random>();
}

} // namespace

std::int32_t FallScreen::IndexOf(std::int32_t level) {
    // Whatever PlaceOf returns is clamped into 0..4.
    return std::clamp(LevelFlow::PlaceOf(level), 0, 4);
}

std::string FallScreen::TexturesFile(std::int32_t index) {
    return "FALL3D/FALL3D_" + std::to_string(index + 1) + ".MTI";
}

FallScreen::FallScreen(Menu::Ui& ui, Flow::GameState& state, const Play::ViewerOptions& options,
                       std::unique_ptr<Engine::RandomSource> random)
    : Ui(ui), GameState(state), ViewerOptions(options), Index(IndexOf(state.Level)),
      archive_(ReadData(ui, PicturesFile)),
      textures_(Formats::TextureArchive::Parse(ReadData(ui, TexturesFile(Index)), 4, 16, false, false)),
      mods_(ui.CanvasMods(state.Level)), random_(OrUnseeded(std::move(random))),
      View(ui.Renderer, archive_, textures_, Index, ui.Texts, mods_.get()),
      Sounds(std::vector<Formats::Sni>{Formats::Sni(ReadData(ui, SoundsFile), SoundTable)}), Pause(ui),
      Sim(SetupOf(ui, archive_, View.Models, Index), *random_) {
    // Captured once everything has loaded, so a fall that fails to load leaves the mouse free.
    CaptureMouse(true);
    // The lambdas capture this; the screen cannot be copied, so the pointer stays right for the
    // screen's life.
    Sim.Sound.Connect([this](const std::string& name) { Play(name); });
    Sim.Message.Connect([this](const std::string& name) {
        View.Hud.Messages.PushText(Ui.Texts.GetTextBytes(name), 1, 3);
    });
    // Starts silent, because UpdateSounds sets the wind volume from the first frame on.
    WindVoice = Start("WINDLOOP", 0);
    std::cout << "Fall: index " << Index << " difficulty " << static_cast<int>(Sim.Setup.Difficulty) << " beam "
              << Engine::FormatFixed(Sim.BeamSpeed, 2) << " missiles " << Sim.MissilesPerSighting << " spread "
              << Engine::FormatFixed(Sim.MissileSpread, 2) << " missile gap " << Sim.LaunchGap << " radar gap "
              << Sim.RadarGap << " pickups " << Joined(Sim.Setup.Pickups) << '\n';
}

FallScreen::~FallScreen() = default;

void FallScreen::CaptureMouse(bool captured) {
    // A hidden window never captures the mouse.
    if (Ui.Window.Visibility() != Engine::Visibility::Hidden) Ui.Window.CaptureMouse(captured);
}

int FallScreen::Start(const std::string& name, float volume) {
    const auto entry = Sounds.Get(name);
    // A missing sound gives voice 0.
    if (!entry) return 0;
    return Ui.Audio.Play(entry->Sound, volume, 1, 0, EffectsBus);
}

Engine::Render::View FallScreen::DrawScene() {
    Engine::Render::View view = View.Draw(Sim);
    if (Sim.IntroTicks <= 0)
        View.Hud.Draw(Sim.Health, Sim.Inventory, Sim.Dead ? FallHud::Life::Dead : FallHud::Life::Alive, Sim.Red);
    View.DrawEffects(Sim);
    return view;
}

void FallScreen::Present(const Engine::Render::View& view, const std::optional<std::filesystem::path>& shot) {
    // Palette entry 0 is the clear colour, so the screen background follows the fade when entry 0
    // is whitened.
    Ui.Renderer.Present(view, View.Palette.Colour(0), shot);
}

Event FallScreen::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    // While paused, Sim is not stepped and the sounds are not updated.
    if (Pause.Open) return Paused(seconds, shot);
    Engine::Input& input = Ui.Input;
    // Back opens the pause menu and returns before the simulation steps in that frame.
    if (input.MenuPressed.contains(Engine::MenuKey::Back)) {
        Pause.Open = true;
        Pause.ShowMain();
        CaptureMouse(false);
        return Event::None;
    }
    HoldTestKeys(input);
    Sim.Update(seconds, Steering(input));
    UpdateSounds();
    if (Sim.IntroTicks <= 0) {
        // Message time is capped at 0.1 s, so one long frame cannot skip messages.
        View.Hud.Messages.Update(std::min(seconds, 0.1f));
        // & 31 keeps Blink in 0..31. For example, 30 plus 5 ticks gives 3.
        View.Hud.Blink = (View.Hud.Blink + Sim.Ticks) & 31;
        Profile();
    }
    Present(DrawScene(), shot);
    return Next();
}

Event FallScreen::Paused(float seconds, const std::optional<std::filesystem::path>& shot) {
    const Engine::Render::View view = DrawScene();
    const int result = Pause.Update(seconds);
    Present(view, shot);
    if (!Pause.Open) CaptureMouse(true);
    // Pause.Update's number is taken as the Event value as is.
    return static_cast<Event>(result);
}

Event FallScreen::Next() {
    // 1 means Vuzo landed and 2 means he died. Carry is written only on landing.
    if (Sim.Ended == 1) {
        Report("Fall ended");
        GameState.Carry = FallCarry{Sim.Health, Sim.Collected};
        return Event::Play;
    }
    if (Sim.Ended == 2) {
        Report("Fall: Vuzo died");
        return Event::Menu;
    }
    return Event::None;
}

Engine::Vector2 FallScreen::Steering(const Engine::Input& input) {
    const auto held = [&](Engine::Key key) { return input.IsDown(key) ? 1 : 0; };
    // Opposite keys cancel and sign folds 2 to 1. For example, TurnRight and StrafeRight held
    // together give 1.
    const int x = held(Engine::Key::TurnRight) + held(Engine::Key::StrafeRight) - held(Engine::Key::TurnLeft) -
                  held(Engine::Key::StrafeLeft);
    const int y = held(Engine::Key::Forward) - held(Engine::Key::Back);
    const auto sign = [](int v) { return static_cast<float>((v > 0) - (v < 0)); };
    return {sign(x), sign(y)};
}

void FallScreen::HoldTestKeys(Engine::Input& input) {
    // With Walk at 0 or less, Forward is never touched here.
    if (ViewerOptions.Walk <= 0) return;
    // The window is [Delay, Delay + Walk) in fall time after the intro; outside it Forward is
    // released again.
    const bool walking = Sim.IntroTicks <= 0 && ViewerOptions.Delay <= Sim.Time &&
                         Sim.Time < ViewerOptions.Delay + ViewerOptions.Walk;
    if (walking)
        input.TestHeld.insert(Engine::Key::Forward);
    else
        input.TestHeld.erase(Engine::Key::Forward);
}

void FallScreen::Profile() {
    // NextProfile steps by 1 rather than jumping to Time, so after a stall the next frames each
    // report until it catches up.
    if (!ViewerOptions.Profile || Sim.Time < NextProfile) return;
    NextProfile += 1;
    Report("Fall");
}

void FallScreen::Report(const std::string& lead) const {
    std::cout << lead << " t " << Engine::FormatFixed(Sim.Time, 1) << " vuzo "
              << Engine::FormatFixed(Sim.VuzoPosition.X, 2) << ' ' << Engine::FormatFixed(Sim.VuzoPosition.Y, 2)
              << ' ' << Engine::FormatFixed(Sim.VuzoPosition.Z, 1) << " camera " << Engine::FormatFixed(Sim.Camera.Z, 1)
              << " wind " << Sim.Wind / 256 << " health " << Sim.Health << " pickups " << Joined(Sim.Collected)
              << '\n';
}

std::vector<std::string> FallScreen::Status() const {
    std::string line = "fall";
    if (Sim.IntroTicks > 0) line += " intro";
    line += " t " + Engine::FormatFixed(Sim.Time, 1) + " vuzo z " + Engine::FormatFixed(Sim.VuzoPosition.Z, 1) +
            " health " + std::to_string(Sim.Health) + " pickups " + std::to_string(Sim.Collected.size());
    return {line};
}

void FallScreen::UpdateSounds() {
    // The wind volume is set every frame, the intro included.
    Ui.Audio.Set(WindVoice, Sim.WindVolume(), 1, 0);
    if (Sim.IntroTicks > 0) return;
    // The grind starts on the first frame after the intro. If its sound is missing, Start returns
    // 0 and is tried again every frame.
    if (GrindVoice == 0) GrindVoice = Start("C_GRIND", 0);
    Ui.Audio.Set(GrindVoice, Sim.GrindVolume(), 1, 0);
}

void FallScreen::Play(const std::string& name) {
    // Finished voices are pruned first so that only sounding ones count toward MaxVoices.
    std::erase_if(Voices, [&](int voice) { return !Ui.Audio.IsActive(voice); });
    if (Voices.size() >= MaxVoices) return;
    const int voice = Start(name, 1);
    if (voice != 0) Voices.push_back(voice);
}

void FallScreen::Dispose() {
    if (disposed_) return;
    // Set before the work, so a second call returns at once.
    disposed_ = true;
    CaptureMouse(false);
    // The key is erased only with the walk option on, the same case in which HoldTestKeys could
    // have held it.
    if (ViewerOptions.Walk > 0) Ui.Input.TestHeld.erase(Engine::Key::Forward);
}

} // namespace Qel::Game::Flow
