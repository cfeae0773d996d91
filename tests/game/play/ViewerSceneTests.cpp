// The play screen's drawing of a frame on the synthetic game's play layout, headless on
// NullGpu: the order of the queued draws, the blended transforms, the camera priority, the
// sound listener, the clear colour and the preloading at load.
#include "game/play/Viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Cmi.h"
#include "formats/Dti.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "game/play/hud/HudView.h"
#include "game/play/player/CameraMath.h"
#include "game/play/player/FollowCamera.h"
#include "game/play/player/Scope.h"
#include "game/play/player/Vuzo.h"
#include "game/play/player/VuzoSprite.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/objects/EffectsView.h"
#include "game/world/objects/FloorPull.h"
#include "game/world/objects/ObjectView.h"
#include "game/world/objects/QelObject.h"
#include "game/world/objects/RopeView.h"
#include "tests/fixtures/InputDriver.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/game/play/PlayScreen.h"

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Vector4;
using Engine::Render::Backdrop;
using Engine::Render::DepthBand;
using Engine::Render::DrawCommand;
using Engine::Render::Renderer;
using Game::Objects::QelObject;
using Game::Play::FrameBlend;
using Game::Play::Viewer;
using Game::Play::ViewerOptions;
using Game::Player::Scope;
using Tests::SyntheticGame;

namespace {

// One fixed tick of 1/60 s. Tests pass two of them to get the first tick run, and half of one as
// the step remainder to get a step fraction of 0.5.
constexpr float SceneStep = 1.0f / 60.0f;
// Bands as plain ints, because the renderer's current band and Placed::Band are compared as ints
// with these.
constexpr int Front = static_cast<int>(DepthBand::Front);
constexpr int Back = static_cast<int>(DepthBand::Back);

// The play layout's level on a headless play screen.
struct SceneScreen : Tests::PlayScreen {
    // Member initialisers run after the PlayScreen base is constructed, so Make() sees its engine
    // and game and every test starts from a loaded viewer.
    std::unique_ptr<Viewer> Screen = Make();

    Engine::Render::Renderer& Gpu() { return *Engine.Renderer; }
    // Returned by reference, so a test can clear it right before DrawScene and then read only that
    // call's commands.
    std::vector<DrawCommand>& Queue() { return Engine.Renderer->Queue(); }
    // One frame without input.
    void Frame(float dt) { Tests::PlayScreen::Frame(*Screen, dt); }
};

// The runtime's object list replaced by the test's objects while it lives.
class ObjectsIn {
public:
    // objects_ is declared before saved_, so it is bound first and saved_ copies the live list
    // before it is overwritten. Only pointers are stored, so the given objects must outlive this
    // guard.
    ObjectsIn(Viewer& viewer, std::vector<QelObject*> objects)
        : objects_(viewer.Runtime->Objects), saved_(objects_) {
        objects_ = objects;
    }
    // Puts the runtime's own list back, so it holds no pointers to the test's stack objects once
    // they are gone.
    ~ObjectsIn() { objects_ = saved_; }
    // A copy would restore the saved list a second time, over whatever the first restore left.
    ObjectsIn(const ObjectsIn&) = delete;
    ObjectsIn& operator=(const ObjectsIn&) = delete;

private:
    Engine::FrontList<QelObject*>& objects_;
    Engine::FrontList<QelObject*> saved_;
};

// A visible object of the play layout's three-part "TOTEM" model.
QelObject TotemAt(Viewer& viewer, const std::string& arena, Vector3 position) {
    QelObject o;
    // The object takes the model the loaded program holds under that name. Its other fields keep
    // their defaults, so it is drawn unless a test hides it.
    o.Model = viewer.Program->GetModel("TOTEM");
    o.Arena = arena;
    o.Position = position;
    return o;
}

// Where and in which band each run of the frame's object draws lies: the stream draws with
// consecutive draws of one object (the same world matrix) taken once.
struct Placed {
    Vector3 Position;
    int Band = 0;
    bool operator==(const Placed&) const = default;
};
// A run ends when a stream draw's world matrix differs from the previous stream draw's. Draws of
// other meshes in between do not split a run. For example, three parts at A then three at B give
// two entries. Two adjacent objects with the same matrix would merge into one.
std::vector<Placed> ObjectDraws(const std::vector<DrawCommand>& queue) {
    std::vector<Placed> placed;
    const Matrix4x4* last = nullptr;
    for (const DrawCommand& c : queue) {
        if (c.Mesh != Renderer::StreamMesh) continue;
        // last points into the queue, which is not changed during the loop, so the comparison
        // stays valid.
        if (last == nullptr || !(*last == c.World)) placed.push_back({c.World.Translation(), c.Band});
        last = &c.World;
    }
    return placed;
}

// The tolerance is 1e-4 per axis, because blended positions come out of float interpolation and
// are not exact.
void ViewerSceneExpectNear(Vector3 actual, Vector3 expected, const std::string& what = {}) {
    EXPECT_NEAR(actual.X, expected.X, 1e-4f) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4f) << what;
    EXPECT_NEAR(actual.Z, expected.Z, 1e-4f) << what;
}

// Declared in the same namespace as Placed so gtest finds it and prints the vectors when the
// EXPECT_EQ on ObjectDraws fails.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << "(" << p.Position.X << ", " << p.Position.Y << ", " << p.Position.Z << " band " << p.Band << ")";
}

} // namespace

TEST(ViewerScene, QueuesTheLevelThenTheObjectsInListOrderWithOtherArenasBehind) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    play.Frame(2 * SceneStep); // the first tick enters the start arena
    ASSERT_EQ(viewer.Runtime->CurrentArena, "ROOM1");
    QelObject first = TotemAt(viewer, "ROOM1", {10, 10, 0});
    QelObject beyond = TotemAt(viewer, "ROOM2", {70, 20, 0});
    QelObject hidden = TotemAt(viewer, "ROOM1", {12, 12, 0});
    // Neither the hidden object nor the model-less one may appear in the expected draws below.
    hidden.Visible = false;
    QelObject bare; // no model: nothing to draw
    bare.Arena = "ROOM1";
    QelObject last = TotemAt(viewer, "ROOM1", {20, 30, 0});
    ObjectsIn objects(viewer, {&first, &beyond, &hidden, &bare, &last});

    // Drops whatever the frames queued, so the copy below holds just this DrawScene.
    play.Queue().clear();
    viewer.DrawScene(SceneStep);
    const std::vector<DrawCommand> queue = play.Queue();
    // The band is left at Front after the call, even though one object was drawn in the back band.
    EXPECT_EQ(play.Gpu().Band, Front);

    // The arenas come first, the objects right after them, in list order, the one of the
    // other arena in the back band.
    std::size_t firstObject = 0;
    while (firstObject < queue.size() && queue[firstObject].Mesh != Renderer::StreamMesh) ++firstObject;
    // Both asserts stop the test before the loop below relies on there being level draws and at
    // least one object draw.
    ASSERT_GT(firstObject, 0u) << "the level";
    ASSERT_LT(firstObject, queue.size()) << "the objects";
    // Every command before the first stream draw belongs to the level, so effect and rope meshes
    // may not be among them.
    for (std::size_t i = 0; i < firstObject; ++i) {
        EXPECT_NE(queue[i].Mesh, viewer.Effects->Mesh) << i;
        EXPECT_NE(queue[i].Mesh, viewer.Ropes->Mesh) << i;
    }
    // ROOM2 is not the current arena, so beyond goes to the back band. Hidden and bare leave no
    // entries.
    EXPECT_EQ(ObjectDraws(queue), (std::vector<Placed>{{first.Position, Front},
                                                       {beyond.Position, Back},
                                                       {last.Position, Front}}));
    // The player's sprite comes after them.
    std::size_t lastObject = 0, sprite = 0;
    // The loop finishes with the index of the last stream draw and of the last body-mesh draw.
    // Without a sprite draw, sprite stays 0 and the check fails.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (queue[i].Mesh == Renderer::StreamMesh) lastObject = i;
        if (queue[i].Mesh == viewer.Sprite->BodyMesh) sprite = i;
    }
    EXPECT_GT(sprite, lastObject);
}

TEST(ViewerScene, TheRiddenObjectGoesWithThePlayerAndOthersAreDrawnBetweenTheirTicks) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    QelObject walker = TotemAt(viewer, "ROOM1", {10, 10, 0});
    QelObject ridden = TotemAt(viewer, "ROOM1", {20, 10, 0});
    // Both moved 4 units along x in the last tick.
    for (QelObject* o : {&walker, &ridden}) {
        // After this, walker's previous position is 10 and its position is 14. Ridden goes from 20
        // to 24.
        o->Remember();
        o->Position += {4, 0, 0};
    }
    ObjectsIn objects(viewer, {&walker, &ridden});
    auto spark = std::make_unique<Game::Scripts::Effects::Effect>();
    spark->Arena = "ROOM1";
    spark->Name = "SPARK";
    spark->HasPrevious = true;
    spark->PreviousPosition = {15, 20, 4};
    spark->Position = {23, 20, 4};
    viewer.Runtime->Effects.Live.push_back(std::move(spark));
    auto sparkCentre = [&] {
        const auto& vertices = viewer.Effects->Vertices;
        Vector3 sum;
        for (const auto& v : vertices) sum += v.Position;
        return vertices.empty() ? Vector3() : sum / static_cast<float>(vertices.size());
    };

    // Half a step into the frame and nothing gathered toward the next tick: step fraction
    // 0.5, object fraction 0.25. The player moved 2 units along x in the last step and is
    // drawn 1 unit short of where he is.
    const Vector3 at = viewer.Vuzo->Position;
    FrameBlend::Pose before;
    before.Position = at - Vector3{2, 0, 0};
    FrameBlend::Pose now;
    now.Position = at;
    // before lies 2 units behind now. At step fraction 0.5 the blended pose is 1 unit behind,
    // which gives the offset (-1, 0, 0) checked below.
    viewer.Blend.Previous = before;
    viewer.Blend.Current = now;
    // The ridden object is drawn at its live position plus the player's offset, not blended
    // between ticks: 24 - 1 = 23.
    viewer.Blend.Ridden = &ridden;
    viewer.StepRemainder = SceneStep / 2;
    viewer.Runtime->TickTime = 0;

    play.Queue().clear();
    viewer.DrawScene(0);
    ViewerSceneExpectNear(viewer.Blend.VuzoOffset, {-1, 0, 0});
    EXPECT_FLOAT_EQ(viewer.Blend.ObjectFraction, 0.25f);
    auto draws = ObjectDraws(play.Queue());
    ASSERT_EQ(draws.size(), 2u);
    // 10 + 4 × 0.25 = 11.
    ViewerSceneExpectNear(draws[0].Position, {11, 10, 0}, "a quarter of the tick's move");
    ViewerSceneExpectNear(draws[1].Position, {23, 10, 0}, "the ride with the player's offset");
    // The spark is blended at the object fraction as well: 15 + (23 - 15) × 0.25 = 17.
    ViewerSceneExpectNear(sparkCentre(), {17, 20, 4}, "the effect at the object fraction");

    // With blending off everything is drawn where it is, the effects with factor 1.
    viewer.Blending = false;
    // Both switches are cleared, so nothing is blended: objects sit exactly at Position, which
    // allows an exact EXPECT_EQ, and the spark sits at its current 23.
    viewer.Blend.Enabled = false;
    play.Queue().clear();
    viewer.DrawScene(0);
    draws = ObjectDraws(play.Queue());
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].Position, walker.Position);
    EXPECT_EQ(draws[1].Position, ridden.Position);
    ViewerSceneExpectNear(sparkCentre(), {23, 20, 4});
}

TEST(ViewerScene, TheBoardOfASnowboardRideIsDrawnOnceAfterTheObjectsAboveTheFloor) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    QelObject crate = TotemAt(viewer, "ROOM1", {10, 10, 0});
    QelObject board = TotemAt(viewer, "ROOM1", {20, 10, 0});
    // board comes first in the list, yet the expected draws start with crate. Once it is the
    // snowboard, the board is taken out of the list order and drawn last.
    ObjectsIn objects(viewer, {&board, &crate});
    auto& rides = viewer.Runtime->Rides;
    // Mounting as a walker alone makes it ridden but not a board.
    rides.MountWalker(board);
    // A walker ride draws the ridden object among the others.
    EXPECT_FALSE(viewer.IsBoard(board));
    // Setting Rides.Board is what makes IsBoard true, and only for that object.
    rides.Board = std::make_unique<Game::Scripts::Snowboard>(board, *viewer.Runtime, viewer.Runtime->Vuzo);
    EXPECT_TRUE(viewer.IsBoard(board));
    EXPECT_FALSE(viewer.IsBoard(crate));

    play.Queue().clear();
    const auto view = viewer.DrawScene(0);
    const auto draws = ObjectDraws(play.Queue());
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].Position, crate.Position);
    // The expected matrix is computed from the same inputs DrawScene had: the board's transform,
    // the returned view's eye, the follow camera's forward and the level space.
    const Matrix4x4 pulled = Game::Objects::FloorPull::Of(board, board.Transform(), view.Position,
                                                           viewer.FollowCam->CameraForward, *viewer.Space);
    const auto& queue = play.Queue();
    // Searches from the back for the last stream draw, which should be the board's floor-pulled
    // draw.
    const auto last = std::find_if(queue.rbegin(), queue.rend(),
                                   [](const DrawCommand& c) { return c.Mesh == Renderer::StreamMesh; });
    ASSERT_NE(last, queue.rend());
    EXPECT_EQ(last->World, pulled);

    // Not drawn while it is hidden.
    board.Visible = false;
    play.Queue().clear();
    viewer.DrawScene(0);
    EXPECT_EQ(ObjectDraws(play.Queue()).size(), 1u);
    // The ride, built from board and the runtime, is dropped before board and crate leave scope
    // while the runtime lives on.
    rides.Board.reset();
}

TEST(ViewerScene, AnObjectInAnArenaTheLevelLacksTakesTheLevelsPaletteAndArchive) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    Game::Level::LevelData& level = *viewer.Level;
    const Formats::Arena& room = *level.ArenaNamed("ROOM1");

    // A known arena's look uses that arena's palette and texture archives.
    const Game::Objects::Look& own = viewer.ObjectLook("ROOM1");
    EXPECT_EQ(own.Palette, &level.PaletteOf(room));
    EXPECT_EQ(own.Archives, level.ArchivesOf(room));
    // An unknown name and an empty one both fall back to the Dti palette and the level's single
    // texture archive.
    for (const std::string name : {"NOWHERE", ""}) {
        const Game::Objects::Look& look = viewer.ObjectLook(name);
        EXPECT_EQ(look.Palette, &level.Dti.Palette) << name;
        EXPECT_EQ(look.Archives, (std::vector<const Formats::TextureArchive*>{&level.Textures})) << name;
    }
    // The first ask stores the look in Looks, and later asks return that same entry.
    EXPECT_EQ(&viewer.ObjectLook("NOWHERE"), &viewer.Looks.at("NOWHERE")) << "cached";

    QelObject lost = TotemAt(viewer, "NOWHERE", {10, 10, 0});
    QelObject home = TotemAt(viewer, "ROOM1", {20, 10, 0});
    ObjectsIn objects(viewer, {&lost, &home});
    play.Queue().clear();
    viewer.DrawScene(0);
    // at() throws if the resolver never registered the palette, so both palettes must have ids.
    const int dti = viewer.Resolver->PaletteIds.at(&level.Dti.Palette);
    const int roomPalette = viewer.Resolver->PaletteIds.at(&level.PaletteOf(room));
    // The ids must differ, or the checks below could not tell the fallback palette from the
    // room's.
    ASSERT_NE(dti, roomPalette);
    int lostDraws = 0, homeDraws = 0;
    for (const DrawCommand& c : play.Queue()) {
        if (c.Mesh != Renderer::StreamMesh) continue;
        // Draws are told apart by translation: lost is at (10, 10, 0) and home at (20, 10, 0).
        if (c.World.Translation() == lost.Position) {
            ++lostDraws;
            EXPECT_EQ(c.Material.Palette, dti);
            // NOWHERE is never the current arena, so lost's draws go to the back band.
            EXPECT_EQ(c.Band, Back);
        } else {
            ++homeDraws;
            EXPECT_EQ(c.Material.Palette, roomPalette);
        }
    }
    EXPECT_GT(lostDraws, 0);
    EXPECT_GT(homeDraws, 0);
}

TEST(ViewerScene, TheCameraGoesByItsPriority) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    Game::Player::Vuzo& vuzo = *viewer.Vuzo;
    const float aspect = play.Gpu().AspectRatio();
    viewer.FreeCam.Position = {1, 2, 3};
    viewer.CutsceneCam.Position = {4, 5, 6};
    // The drawn pose lies apart from the live one, so the blended scope shows from elsewhere.
    viewer.Blend.VuzoPosition = vuzo.Position + Vector3{0, 0, 5};
    viewer.Blend.VuzoYaw = vuzo.Yaw + 10;
    viewer.Blend.ScopePitch = 12;
    viewer.Blend.ScopeZoom = 0.5f;
    // The eye is built from the blended position, the level direction at the blended yaw, and the
    // scope pitch 12 set above.
    const Vector3 level = Scope::Direction(viewer.Blend.VuzoYaw, 0);
    const Vector3 scopeEye = Scope::Eye(viewer.Blend.VuzoPosition, level, 12);

    struct Case {
        const char* Name;
        bool Flying, Sniper, Blending, Cutscene;
        Vector3 Eye;
        Vector3 Forward;
    };
    // Rows run from highest priority to lowest, each clearing the flag that won the row before.
    // The cutscene row expects CutsceneCam's position (4, 5, 6), not the runtime's CutsceneEye (7,
    // 7, 7).
    const Case cases[] = {
        {"flying beats everything", true, true, true, true, {1, 2, 3}, viewer.FreeCam.Forward()},
        {"the blended scope", false, true, true, true, scopeEye, Scope::Direction(viewer.Blend.VuzoYaw, 12)},
        {"the live scope", false, true, false, true,
         Game::Player::FollowCamera::SniperView(vuzo, aspect).Position,
         Game::Player::FollowCamera::SniperView(vuzo, aspect).Camera.Forward},
        {"the cutscene", false, false, true, true, {4, 5, 6}, viewer.CutsceneCam.Forward},
        {"the follow camera", false, false, true, false, viewer.FollowCam->View(aspect).Position,
         viewer.FollowCam->View(aspect).Camera.Forward},
    };
    for (const Case& c : cases) {
        viewer.Flying = c.Flying;
        vuzo.SniperMode = c.Sniper;
        viewer.Blending = c.Blending;
        // Kind and eye are set together for the cutscene, and both are zero otherwise.
        viewer.Runtime->CutsceneKind = c.Cutscene ? 1 : 0;
        viewer.Runtime->CutsceneEye = c.Cutscene ? Vector3{7, 7, 7} : Vector3{};
        const auto view = viewer.SceneView();
        ViewerSceneExpectNear(view.Position, c.Eye, c.Name);
        ViewerSceneExpectNear(view.Camera.Forward, c.Forward, c.Name);
    }
    // Clears the runtime's cutscene state, so nothing after the loop sees a cutscene.
    viewer.Runtime->CutsceneKind = 0;
    viewer.Runtime->CutsceneEye = {};
}

TEST(ViewerScene, TheListenerTakesTheViewTheEyesRightAndTheScope) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    Game::Player::Vuzo& vuzo = *viewer.Vuzo;
    Game::Audio::SoundMixer& mixer = *viewer.Mixer;
    vuzo.Scope.Pitch = 20;
    vuzo.Scope.Zoom = 0.5f;

    // Outside sniper mode the mixer's zoom is 0, but it still gets the scope's forward from the
    // yaw and the pitch of 20.
    auto view = viewer.DrawScene(0);
    EXPECT_EQ(mixer.ListenerPosition, view.Position);
    EXPECT_EQ(viewer.Runtime->CameraPosition, view.Position);
    EXPECT_EQ(mixer.ListenerRight, viewer.FollowCam->CameraRight);
    EXPECT_EQ(mixer.ScopeZoom, 0.0f) << "not sniping";
    ViewerSceneExpectNear(mixer.ScopeForward, Scope::Direction(vuzo.Yaw, 20));

    // In sniper mode the scope's zoom, direction and its up axis, square to the direction.
    vuzo.SniperMode = true;
    view = viewer.DrawScene(0);
    EXPECT_EQ(mixer.ListenerPosition, view.Position);
    EXPECT_EQ(mixer.ScopeZoom, 0.5f);
    const Vector3 forward = Scope::Direction(vuzo.Yaw, 20);
    ViewerSceneExpectNear(mixer.ScopeForward, forward);
    // The up axis must be a unit vector square to the forward and point mostly upward, with Z
    // above 0.5.
    EXPECT_NEAR(Vector3::Dot(mixer.ScopeUp, forward), 0.0f, 1e-5f);
    EXPECT_NEAR(mixer.ScopeUp.Length(), 1.0f, 1e-5f);
    EXPECT_GT(mixer.ScopeUp.Z, 0.5f);

    // Flying: no scope, and the right axis stays level while the free camera looks up.
    viewer.Flying = true;
    viewer.FreeCam.Yaw = 30;
    viewer.FreeCam.Pitch = 60;
    view = viewer.DrawScene(0);
    EXPECT_EQ(view.Position, viewer.FreeCam.Position);
    EXPECT_EQ(mixer.ScopeZoom, 0.0f);
    EXPECT_NEAR(mixer.ListenerRight.Z, 0.0f, 1e-6f);
    EXPECT_NEAR(mixer.ListenerRight.Length(), 1.0f, 1e-5f);
    // With yaw 30 the right axis is (sin 30°, -cos 30°, 0) = (0.5, -0.866, 0). The pitch of 60
    // does not change it.
    ViewerSceneExpectNear(mixer.ListenerRight, {std::sin(30 * Engine::Pi / 180), -std::cos(30 * Engine::Pi / 180), 0});
    // Looking almost straight down as well.
    viewer.FreeCam.Pitch = -89;
    view = viewer.DrawScene(0);
    EXPECT_NEAR(mixer.ListenerRight.Z, 0.0f, 1e-6f);
    ViewerSceneExpectNear(mixer.ListenerRight, {std::sin(30 * Engine::Pi / 180), -std::cos(30 * Engine::Pi / 180), 0});
    const Viewer::FrameEye eye = viewer.Eye();
    // The flying eye has a field of view of 60, and the walking one 71.5.
    EXPECT_EQ(eye.FieldOfView, 60.0f);
    viewer.Flying = false;
    EXPECT_EQ(viewer.Eye().FieldOfView, 71.5f);
}

TEST(ViewerScene, TheClearColourAndBackdropFollowTheSkyMode) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    Formats::Dti& dti = viewer.Level->Dti;
    dti.TopColour = 10; // level colour 10 is (10, 245, 70)
    const auto& rgba = dti.Palette.Rgba;
    // The palette has four bytes per colour, so colour 10 starts at byte 40. Alpha is fixed at 1.
    const Vector4 top{rgba[40] / 255.0f, rgba[41] / 255.0f, rgba[42] / 255.0f, 1};
    // The top colour must not be black, or mode 1's black clear could not be told from it.
    ASSERT_NE(top, (Vector4{0, 0, 0, 1}));
    struct Case {
        int Mode;
        Vector4 Clear;
        Backdrop Behind;
    };
    // Mode 0 gives the sky backdrop, mode 1 a black clear, and 2 or any negative mode the top
    // colour with the backdrop kept.
    for (const Case& c : {Case{0, top, Backdrop::Sky}, Case{1, {0, 0, 0, 1}, Backdrop::Clear},
                          Case{2, top, Backdrop::Keep}, Case{-3, top, Backdrop::Keep}}) {
        viewer.Runtime->SkyMode = c.Mode;
        // Background() both returns the clear colour and sets the renderer's backdrop, which the
        // next line reads.
        EXPECT_EQ(viewer.Background(), c.Clear) << c.Mode;
        EXPECT_EQ(play.Gpu().Backdrop, c.Behind) << c.Mode;
    }
}

TEST(ViewerScene, LoadingPreparesEveryTextureAndLayoutSoThatFramesCreateNone) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    Engine::Render::NullGpu& gpu = *play.Engine.Gpu;
    // The textures that are drawn from, leaving out the render targets of the frame itself.
    auto images = [&] {
        int n = 0;
        for (const auto& [id, texture] : gpu.Textures)
            if ((texture.Info.usage & (Engine::Sdl::SDL_GPU_TEXTUREUSAGE_COLOR_TARGET |
                                       Engine::Sdl::SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET)) == 0)
                ++n;
        return n;
    };
    // The count right after loading, before any frame is drawn.
    const int loaded = images();
    EXPECT_GT(loaded, 0);
    // The frames that spawn the start arena's objects and draw them.
    for (int i = 0; i < 3; ++i) play.Frame(SceneStep);
    // Without spawned objects the frames would not exercise object drawing, and the equal counts
    // would prove nothing.
    ASSERT_FALSE(viewer.Runtime->Objects.empty());
    EXPECT_EQ(images(), loaded);
    // These counts are taken after the spawning frames, so the four further frames may create no
    // texture and no buffer.
    const int textures = gpu.CountOf("CreateTexture");
    const int buffers = gpu.CountOf("CreateBuffer");
    for (int i = 0; i < 4; ++i) play.Frame(SceneStep);
    EXPECT_EQ(gpu.CountOf("CreateTexture"), textures);
    EXPECT_EQ(gpu.CountOf("CreateBuffer"), buffers);

    // Every model of the arenas and of the script objects gets its layout in its arena's look
    // ahead of drawing.
    QelObject lost = TotemAt(viewer, "NOWHERE", {10, 10, 0});
    QelObject home = TotemAt(viewer, "ROOM1", {20, 10, 0});
    ObjectsIn objects(viewer, {&lost, &home});
    // With the layouts cleared, PreloadModels alone has to rebuild every key, each a model paired
    // with its arena look's palette.
    viewer.Objects->Layouts.clear();
    viewer.PreloadModels(*viewer.Level);
    for (const auto& arena : viewer.Level->Arenas) {
        for (const auto& [name, model] : arena->Models) {
            if (!model) continue;
            EXPECT_TRUE(viewer.Objects->Layouts.contains({model.get(), viewer.ObjectLook(arena->Name).Palette}))
                << arena->Name << " " << name;
        }
    }
    // lost is keyed by the fallback Dti palette and home by ROOM1's, so they need separate
    // layouts.
    for (const QelObject* o : {&lost, &home})
        EXPECT_TRUE(viewer.Objects->Layouts.contains({o->Model.get(), viewer.ObjectLook(o->Arena).Palette}))
            << o->Arena;
    const std::size_t layouts = viewer.Objects->Layouts.size();
    // lost and home have different palettes, so there are at least two keys.
    EXPECT_GE(layouts, 2u);
    const int before = gpu.CountOf("CreateTexture");
    // Drawing adds no layout and no texture beyond what preloading made.
    viewer.DrawScene(SceneStep);
    EXPECT_EQ(viewer.Objects->Layouts.size(), layouts);
    EXPECT_EQ(gpu.CountOf("CreateTexture"), before);
}

TEST(ViewerScene, TheHudStateComesFromThePlayerAndTheRuntime) {
    SceneScreen play;
    Viewer& viewer = *play.Screen;
    Game::Player::Vuzo& vuzo = *viewer.Vuzo;
    vuzo.Inventory.Collect("SW_TWIST", vuzo.Health);
    vuzo.Inventory.Collect("SW_DUMMY", vuzo.Health);
    vuzo.Inventory.Collect("SW_DUMMY", vuzo.Health);
    vuzo.Health = 42;
    vuzo.HurtFlash = 100;
    vuzo.WhiteFlash = 20;
    // The buffer starts at five entries. HudStateOf resizes it to the inventory's slot count, and
    // state.Slots views its storage, so slots must outlive state.
    std::vector<Game::Player::Inventory::Slot> slots(5);
    const Game::Hud::HudState state = Viewer::HudStateOf(vuzo, *viewer.Runtime, slots);
    ASSERT_EQ(slots.size(), vuzo.Inventory.Slots().size());
    // Same data pointer: the HUD state refers to the buffer rather than holding its own.
    EXPECT_EQ(state.Slots.data(), slots.data());
    ASSERT_EQ(state.Slots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state.Slots[i], vuzo.Inventory.Slots()[i]) << i;
    EXPECT_EQ(state.Health, 42);
    EXPECT_EQ(state.HurtFlash, 100.0f);
    EXPECT_EQ(state.WhiteFlash, 20.0f);
    EXPECT_EQ(state.Selected, vuzo.Inventory.Selected);
    EXPECT_FALSE(state.Dead);
    EXPECT_FALSE(state.Bomber);
    EXPECT_EQ(state.TownTimeLeft, viewer.Runtime->TownTimeLeft());
    // With no bar time set, the boss bar's maximum is 0.
    EXPECT_EQ(state.BarMax, 0);

    // The boss bar while it shows a part.
    viewer.Runtime->BarTime = 1;
    viewer.Runtime->BarValue = 30;
    viewer.Runtime->BarMax = 60;
    const Game::Hud::HudState boss = Viewer::HudStateOf(vuzo, *viewer.Runtime, slots);
    EXPECT_EQ(boss.BarValue, 30);
    EXPECT_EQ(boss.BarMax, 60);
}

TEST(ViewerScene, ASkyWithoutRowsOrColumnsMakesNoPanorama) {
    // A bare renderer with no play screen, since CreatePanorama is static.
    Tests::NullRenderer engine;
    Formats::Dti dti;
    dti.WrapWidth = 4;
    dti.Sky->Width = 8;
    dti.Sky->Height = 2;
    dti.Sky->Pixels.assign(16, 3);
    // The mirror shares the sky's picture, and the panorama then gives both the same handle.
    dti.MirrorSky = dti.Sky;
    const std::optional<Engine::Render::Panorama> sky = Viewer::CreatePanorama(*engine.Renderer, dti);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->Height, 2);
    EXPECT_EQ(sky->MirrorSky, sky->Sky);

    struct Case {
        int Width, Height;
        bool Mirror; // the empty picture is the mirror's own, beside a good sky
    };
    // Cases are zero height, zero width, both zero, and a zero-height mirror beside a good sky.
    for (const Case& c : {Case{8, 0, false}, Case{0, 2, false}, Case{0, 0, false}, Case{8, 0, true}}) {
        Formats::Dti none = dti;
        auto empty = std::make_shared<Formats::Texture>();
        empty->Width = c.Width;
        empty->Height = c.Height;
        (c.Mirror ? none.MirrorSky : none.Sky) = empty;
        // When the sky itself is emptied, the mirror gets the same empty picture.
        if (!c.Mirror) none.MirrorSky = empty;
        const int textures = engine.Gpu->CountOf("CreateTexture");
        EXPECT_FALSE(Viewer::CreatePanorama(*engine.Renderer, none)) << c.Width << " x " << c.Height;
        // No texture is created before the empty picture is refused.
        EXPECT_EQ(engine.Gpu->CountOf("CreateTexture"), textures) << c.Width << " x " << c.Height;
    }
}
