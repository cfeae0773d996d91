// What the play screen draws each frame and prepares for drawing while it loads.
#include <algorithm>
#include <tuple>

#include "engine/core/Numbers.h"
#include "engine/diagnostics/Profiler.h"
#include "engine/render/Renderer.h"
#include "formats/Dti.h"
#include "formats/Texture.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/Messages.h"
#include "game/play/hud/SniperView.h"
#include "game/play/player/CameraMath.h"
#include "game/play/player/FollowCamera.h"
#include "game/play/player/Scope.h"
#include "game/play/player/Vuzo.h"
#include "game/play/player/VuzoSprite.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/LevelView.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/level/SkyModes.h"
#include "game/world/objects/EffectsView.h"
#include "game/world/objects/FloorPull.h"
#include "game/world/objects/ObjectView.h"
#include "game/world/objects/QelObject.h"
#include "game/world/objects/RopeView.h"

namespace Qel::Game::Play {

using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Diagnostics::Section;
using Engine::Render::DepthBand;
using Player::Scope;

namespace {

// The script tick length in seconds, used in BlendFrame to turn the step remainder into the
// objects' blend fraction.
constexpr float Tick = 1.0f / 30.0f;
// These fields of view reach the sprite draw through FrameEye. The follow value also serves the
// cutscene camera, and the free value serves flight.
constexpr float FollowFieldOfView = 71.5f;
constexpr float FreeFieldOfView = 60.0f;

// The unit vector of v; v itself when it has no length.
Vector3 Unit(Vector3 v) {
    const float length = v.Length();
    // A zero vector is returned unchanged rather than divided by zero.
    return length > 0 ? v / length : v;
}

// An object's world matrix as drawn this frame: as it is with blending off; the ridden object
// moved with the player's drawn offset, so that the ride is drawn where he is; every other
// object between its last two ticks.
Matrix4x4 DrawnTransform(const Objects::QelObject& object, const FrameBlend& blend) {
    if (!blend.Enabled) return object.Transform();
    if (&object == blend.Ridden) {
        const Vector3 d = blend.VuzoOffset;
        return object.Transform() * Matrix4x4::CreateTranslation(d.X, d.Y, d.Z);
    }
    return object.TransformAt(blend.ObjectFraction);
}

} // namespace

void Viewer::BlendFrame() {
    // t is how far into the current step the frame is, so half a Step of remainder gives 0.5. u
    // adds the runtime's TickTime and counts in ticks, clamped to 0..1. For example, a remainder
    // of 0.01 plus a TickTime of 0.02, divided by 1/30, gives 0.9.
    const float t = StepRemainder / Step;
    const float u = Engine::Clamp((StepRemainder + Runtime->TickTime) / Tick, 0.0f, 1.0f);
    // Blend is updated even with blending off or while flying, because DrawScene reads
    // Blend.VuzoPosition for the sprite in every case.
    Blend.Update(*Vuzo, t, u);
    if (!Blending || Flying) return;
    if (CutsceneCamera::Active(*Runtime)) CutsceneCam.Blend(u);
    FollowCam->Blend(*Vuzo, Blend.VuzoPosition, Blend.VuzoYaw, t);
}

Engine::Render::View Viewer::SceneView() {
    const float aspect = Ui.Renderer.AspectRatio();
    // The camera is chosen in this order: free flight, then the scope, then a cutscene, then the
    // follow camera. The scope uses the blended yaw and pitch only when blending is on.
    if (Flying) return FreeCam.View(aspect);
    if (Vuzo->SniperMode) return Blending ? ScopeView(aspect) : Player::FollowCamera::SniperView(*Vuzo, aspect);
    if (CutsceneCamera::Active(*Runtime)) return CutsceneCam.View(aspect);
    return FollowCam->View(aspect);
}

Engine::Render::View Viewer::ScopeView(float aspect) const {
    const float yaw = Blend.VuzoYaw;
    const Vector3 level = Scope::Direction(yaw, 0);
    // The eye is placed from the blended position, using the level direction (pitch 0) and the
    // scope pitch, and looks along the pitched direction.
    const Vector3 eye = Scope::Eye(Blend.VuzoPosition, level, Blend.ScopePitch);
    const Vector3 direction = Scope::Direction(yaw, Blend.ScopePitch);
    return Player::CameraMath::ScopeView(eye, direction, Blend.ScopeZoom, aspect, 0.5f, 20000.0f);
}

Viewer::FrameEye Viewer::Eye() const {
    if (Flying) {
        const Vector3 forward = FreeCam.Forward();
        const Vector3 up{0, 0, 1};
        // Right is the unit cross of forward and world Z. A forward pointing straight up or down
        // gives a zero vector, which Unit leaves as it is.
        return {forward, up, Unit(Vector3::Cross(forward, up)), FreeFieldOfView};
    }
    if (CutsceneCamera::Active(*Runtime))
        return {CutsceneCam.Forward, CutsceneCam.Up, CutsceneCam.Right, FollowFieldOfView};
    return {FollowCam->CameraForward, FollowCam->CameraUp, FollowCam->CameraRight, FollowFieldOfView};
}

Engine::Render::View Viewer::DrawScene(float seconds) {
    auto& profiler = Ui.Dev.Profiler;

    // 1.-2. The frame's camera and the sound listener.
    BlendFrame();
    const Engine::Render::View view = SceneView();
    const FrameEye eye = Eye();
    // The listener takes the drawn camera's position and right vector, so panning follows what is
    // on screen.
    Mixer->ListenerPosition = view.Position;
    Mixer->ListenerRight = eye.Right;
    // Scope zoom is 0 outside the scope and while flying.
    Mixer->ScopeZoom = Vuzo->SniperMode && !Flying ? Vuzo->Scope.Zoom : 0.0f;
    const Vector3 scope = Scope::Direction(Vuzo->Yaw, Vuzo->Scope.Pitch);
    Mixer->ScopeForward = scope;
    // The scope direction uses the player's current yaw and pitch, not the blended ones. For a
    // scope along (1,0,0), crossing it with Z gives (0,-1,0), and crossing that with the scope
    // gives (0,0,1), the up vector square to the scope.
    Mixer->ScopeUp = Unit(Vector3::Cross(Vector3::Cross(scope, {0, 0, 1}), scope));

    // 3.-5.
    {
        auto timed = profiler.Measure(Section::Audio);
        Mixer->Update(seconds);
    }
    // The runtime gets the camera position before lighting and drawing read it.
    Runtime->CameraPosition = view.Position;
    // Without Light, no light update is made this frame.
    if (Light) {
        Level::LightSources::Scene lights;
        lights.PlayerPosition = Vuzo->Position;
        lights.MuzzleFlash = Vuzo->Muzzle.Shown;
        lights.SniperVisuals = Runtime->Rounds.Visuals();
        lights.Objects = Runtime->Objects;
        lights.BoxObjects = Runtime->SpawnedBoxes;
        lights.Tick = Runtime->TickCount;
        Light->Light.Update(Light->Renderer->Lights, Light->Renderer->Lighting, Runtime->CurrentArena, lights);
    }

    // 6.-15.
    auto timed = profiler.Measure(Section::Scene);
    // Draws in this and later calls compare each thing's arena against this name.
    const std::string cameraArena = Runtime->CameraArena(view.Position);
    LevelView->Draw(Runtime->LiveArenas, Runtime->Textures, cameraArena);
    LevelView->DrawEnd(Runtime->SetPiece.get(), cameraArena);
    DrawObjects(cameraArena);
    // The ridden board is skipped in DrawObjects and drawn here on its own.
    DrawBoard(view.Position, eye.Forward);
    Ropes->Draw(Runtime->Objects, Blend, cameraArena);
    Sniper->Draw(*Vuzo, *Runtime, Blend, seconds);
    Objects::EffectsView::Scene effects;
    effects.Effects = &Runtime->Effects;
    effects.Debris = &Runtime->Debris;
    effects.BoxObjects = Runtime->SpawnedBoxes;
    effects.Tick = Runtime->TickCount;
    effects.Items = &Runtime->Items;
    // With blending off, effects draw at fraction 1, which is their latest state.
    Effects->Draw(effects, view, Blending ? Blend.ObjectFraction : 1.0f, cameraArena);
    Sprite->Draw(*Vuzo, Blend.VuzoPosition, view.Position, eye.Forward, eye.Up, eye.FieldOfView, *Space);
    // Messages age by the frame time before the HUD draws them.
    Hud->Messages.Update(seconds);
    Hud->Draw(HudStateOf(*Vuzo, *Runtime, HudSlots));
    return view;
}

void Viewer::DrawObjects(const std::string& cameraArena) {
    Engine::Render::Renderer& renderer = Ui.Renderer;
    for (const Objects::QelObject* object : Runtime->Objects) {
        if (!object->Visible || IsBoard(*object)) continue;
        // Objects outside the camera's arena go to the back band. The band is reset to Front after
        // the loop so that later draws are not left in Back.
        renderer.Band = static_cast<int>(object->Arena != cameraArena ? DepthBand::Back : DepthBand::Front);
        const Objects::Look& look = ObjectLook(object->Arena);
        Objects->Draw(*object, look, DrawnTransform(*object, Blend), Blend.PoseOf(*object));
    }
    renderer.Band = static_cast<int>(DepthBand::Front);
}

bool Viewer::IsBoard(const Objects::QelObject& object) const {
    // An object is the board only while Rides.Board is set and only if it is the ridden object.
    return Runtime->Rides.Board && &object == Runtime->Rides.Ridden();
}

void Viewer::DrawBoard(Vector3 viewPosition, Vector3 forward) {
    const Objects::QelObject* board = Runtime->Rides.Ridden();
    if (!board || !board->Visible || !IsBoard(*board)) return;
    // FloorPull builds the board's drawn matrix from its blended transform, the view position and
    // direction, and the collision space.
    const Matrix4x4 transform = Objects::FloorPull::Of(*board, DrawnTransform(*board, Blend), viewPosition, forward,
                                                       *Space);
    Objects->Draw(*board, ObjectLook(board->Arena), transform, Blend.PoseOf(*board));
}

const Objects::Look& Viewer::ObjectLook(const std::string& arena) {
    // Looks are cached by arena name. The first request for an arena builds its look from the
    // level, and later requests return the stored entry.
    if (auto it = Looks.find(arena); it != Looks.end()) return it->second;
    return Looks.emplace(arena, Level->LookOf(arena)).first->second;
}

Hud::HudState Viewer::HudStateOf(const Player::Vuzo& vuzo, const Scripts::ScriptRuntime& runtime,
                                 std::vector<Player::Inventory::Slot>& slots) {
    const Player::Inventory& inventory = vuzo.Inventory;
    // The slots are copied into the caller's vector, and the HudState's Slots is then assigned
    // from that vector.
    slots.assign(inventory.Slots().begin(), inventory.Slots().end());
    Hud::HudState state;
    state.Slots = slots;
    state.Health = vuzo.Health;
    state.HurtFlash = vuzo.HurtFlash;
    state.WhiteFlash = vuzo.WhiteFlash;
    state.Selected = inventory.Selected;
    state.SuperChainGun = inventory.SuperChainGun;
    std::tie(state.BarValue, state.BarMax) = runtime.GetBar();
    state.TownTimeLeft = runtime.TownTimeLeft();
    state.Dead = vuzo.CurrentState == Player::Vuzo::State::Dead;
    // Bomber is only filled in while a bomber ride exists.
    if (runtime.Rides.Bomber) state.Bomber = runtime.Rides.Bomber->Shown();
    return state;
}

Engine::Vector4 Viewer::Background() {
    Ui.Renderer.Backdrop = Level::SkyModes::BackdropOf(Runtime->SkyMode);
    // Sky mode 1 gives opaque black. Any other mode uses palette entry TopColour.
    if (Runtime->SkyMode == 1) return {0, 0, 0, 1};
    const auto& rgba = Level->Dti.Palette.Rgba;
    // The index is clamped to 255 and then multiplied by 4 RGBA bytes. Entry 10 reads bytes 40 to
    // 42, each scaled from 0..255 to 0..1.
    const std::size_t i = 4 * std::min<std::size_t>(Level->Dti.TopColour, 255);
    return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1.0f};
}

void Viewer::Preload(Level::MaterialResolver& resolver, Level::LevelData& level) {
    // The level's own archive is preloaded with the level palette, then each arena's archives with
    // that arena's palette.
    const Formats::TextureArchive* own[] = {&level.Textures};
    resolver.Preload(level.Dti.Palette, own);
    for (const auto& arena : level.Arenas) resolver.Preload(level.PaletteOf(*arena), level.ArchivesOf(*arena));
}

void Viewer::PreloadModels(Level::LevelData& level) {
    // Builds layouts ahead of time, first for each arena model and then for each object model,
    // each with its arena's look. Null models are skipped.
    for (const auto& arena : level.Arenas) {
        const Objects::Look& look = ObjectLook(arena->Name);
        for (const auto& [name, model] : arena->Models)
            if (model) Objects->LayoutOf(*model, look);
    }
    for (const Objects::QelObject* object : Runtime->Objects)
        if (object->Model) Objects->LayoutOf(*object->Model, ObjectLook(object->Arena));
}

std::optional<Engine::Render::Panorama> Viewer::CreatePanorama(Engine::Render::Renderer& renderer,
                                                              const Formats::Dti& dti) {
    // A sky picture without rows or columns is no sky: the level shows its clear colour alone.
    const auto empty = [](const Formats::Texture& image) { return image.Width <= 0 || image.Height <= 0; };
    // If either picture is empty, both are dropped.
    if (empty(*dti.Sky) || empty(*dti.MirrorSky)) return std::nullopt;
    Engine::Render::Panorama panorama;
    const Formats::Texture& sky = *dti.Sky;
    panorama.Sky = renderer.CreateIndexTexture(sky.Width, sky.Height, sky.Pixels);
    // When both pointers name the same image, one texture serves both.
    panorama.MirrorSky = dti.MirrorSky == dti.Sky ? panorama.Sky
                                                  : renderer.CreateIndexTexture(dti.MirrorSky->Width,
                                                                                dti.MirrorSky->Height,
                                                                                dti.MirrorSky->Pixels);
    panorama.Palette = renderer.CreatePaletteTexture(std::span<const std::uint8_t>(dti.Palette.Rgba));
    panorama.WrapWidth = static_cast<float>(dti.WrapWidth);
    panorama.HorizonRow = static_cast<float>(dti.HorizonRow);
    panorama.Offset = static_cast<float>(dti.SkyOffset);
    panorama.Height = static_cast<float>(sky.Height);
    panorama.TopColour = static_cast<std::int32_t>(dti.TopColour);
    panorama.BottomColour = static_cast<std::int32_t>(dti.BottomColour);
    panorama.Sampling = Engine::Render::Sampling::Nearest;
    return panorama;
}

} // namespace Qel::Game::Play
