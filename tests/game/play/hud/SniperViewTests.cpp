/*
 * Checks SniperView against a renderer on NullGpu, where queue sizes, insets and the overlay's
 * state can be read back. Each frame the view draws rounds in flight into the main scene. In
 * sniper mode it also gives the overlay a state that points at its own cameras and the inventory's
 * ammo, opens a scene inset under the canvas for a watching round's camera, and draws the clip's
 * remaining rounds into their own inset over the canvas. The view also works out the air strike
 * aim and plays the strike scene's view until it is skipped. Tests call NextFrame between draws so
 * that each draw starts with an empty queue and no insets. The last two tests run the whole play
 * screen.
 */
#include "game/play/hud/SniperView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "game/play/FrameBlend.h"
#include "game/play/hud/HudView.h"
#include "game/play/player/CameraMath.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/StrikeScene.h"
#include "game/world/objects/ObjectView.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/game/play/PlayScreen.h"

namespace {

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Engine::Diagnostics::AllocationCounter;
using Qel::Engine::Render::CanvasRect;
using Qel::Engine::Render::Renderer;
using Qel::Engine::Render::View;
using Qel::Game::Hud::HudView;
using Qel::Game::Hud::SniperHud;
using Qel::Game::Hud::SniperOverlay;
using Qel::Game::Hud::SniperView;
using Qel::Game::Hud::StrikeAim;
using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::SniperRounds;
using Qel::Game::Scripts::StrikeScene;
using Qel::Tests::NullRenderer;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using RoundShot = SniperRounds::Shot;
using Camera = SniperRounds::RoundCamera;
using Skip = SniperView::StrikeSkip;

// All 16 elements must be finite. The degenerate forward vectors below use this to show that no
// NaN or infinity reaches the matrices.
bool SniperViewFinite(const Matrix4x4& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// Only the two matrices, the up vector and Forward.X are checked here.
bool SniperViewFinite(const View& v) {
    return SniperViewFinite(v.ViewProjection) && SniperViewFinite(v.Camera.Projection) && std::isfinite(v.Camera.Up.X) &&
           std::isfinite(v.Camera.Up.Y) && std::isfinite(v.Camera.Up.Z) && std::isfinite(v.Camera.Forward.X);
}

// Compares component by component, with a default tolerance of 1e-4.
void SniperViewExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// Failures are tagged with the element's index, so the log shows which matrix entry differs.
void SniperViewExpectNear(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

// The play layout's level over a renderer on NullGpu, with the player, the runtime, the
// head-up display and the sniper view.
class SniperViewTest : public ::testing::Test {
protected:
    // The synthetic game and its font file are built once and shared by every test in the suite.
    // The members reach them through *game_ and *fonts_, which stay valid until TearDownTestSuite.
    static void SetUpTestSuite() {
        game_ = new SyntheticGame(Qel::Tests::SyntheticGameSize::Play());
        fonts_ = new Qel::Formats::Fti(Qel::Engine::ReadAllBytes(
            Qel::Formats::CaseInsensitivePath::Resolve(game_->Root().string(), "MISC/QELFONT.FTI")));
    }
    static void TearDownTestSuite() {
        // Deletes fonts_ before game_, in the reverse order of creation.
        delete fonts_;
        delete game_;
    }

    // Members are built in declaration order, and each one uses those above it. The play fixture
    // needs r's renderer, vuzo and runtime need the fixture's parts, and view needs objects and
    // hud, so reordering these lines breaks construction.
    NullRenderer r;
    PlayFixture play{*game_, *r.Renderer};
    Qel::Game::Player::Vuzo vuzo{play.Space, play.Mixer};
    Qel::Game::Scripts::ScriptRuntime runtime{play.Level,  play.Program, play.Sprites, play.Space,
                                              play.Groups, play.Mixer,   vuzo,         1};
    HudView hud{*r.Renderer, play.Sprites, play.Level.Dti.Palette, *fonts_, nullptr};
    Qel::Game::Objects::ObjectView& objects = *play.World->ObjectDrawer;
    SniperView view{*r.Renderer, objects, play.Level, hud};
    Qel::Game::Play::FrameBlend blend;

    // The clip's plain rounds drawn with a program model.
    void GiveClipModel() { play.Program.Models.set("SW_SHOT", play.Program.GetModel("LAMP")); }
    // The draws one object of that model queues.
    std::size_t DrawsOfLamp() {
        // A default object of the lamp model, drawn through the same ObjectView with the look of
        // the runtime's current arena. The growth of the queue gives the per-object draw count,
        // which later tests use to predict queue sizes and inset command counts.
        QelObject lamp;
        lamp.Model = play.Program.GetModel("LAMP");
        const std::size_t before = r.Renderer->Queue().size();
        objects.Draw(lamp, view.LookOf(runtime.CurrentArena), lamp.Transform(), *lamp.PoseParts());
        const std::size_t n = r.Renderer->Queue().size() - before;
        // Presents so the measured draws leave the queue before the test queues its own.
        r.Renderer->Present({}, {0, 0, 0, 1});
        return n;
    }
    // The insets opened since the last Present.
    const std::vector<Renderer::Inset*>& Insets() const { return r.Renderer->FrameInsets(); }
    // Ends the frame, so the next draw starts with an empty queue and no insets.
    void NextFrame() { r.Renderer->Present({}, {0, 0, 0, 1}); }

    static SyntheticGame* game_;
    static Qel::Formats::Fti* fonts_;
};
SyntheticGame* SniperViewTest::game_ = nullptr;
Qel::Formats::Fti* SniperViewTest::fonts_ = nullptr;

// Stale state is planted first: a state, an iris of 0.5, and a loaded clip with a model. Out of
// sniper mode the draw clears the state and resets the iris to 1, and it opens no inset even with
// rounds in the clip.
TEST_F(SniperViewTest, OutOfSniperModeTheOverlayGetsNoState) {
    hud.SniperOverlay.Hud = SniperHud{};
    hud.SniperOverlay.Iris = 0.5f;
    vuzo.SniperMode = false;
    vuzo.Scope.Rounds = 3;
    GiveClipModel();
    view.Draw(vuzo, runtime, blend, 0.1f);
    EXPECT_FALSE(hud.SniperOverlay.Hud);
    EXPECT_EQ(hud.SniperOverlay.Iris, 1.0f);
    EXPECT_TRUE(Insets().empty());
}

// The data() comparisons show that the state refers to the view's own camera array and the
// inventory's ammo storage. The zoom comes from the blend, and the selection comes from the
// inventory.
TEST_F(SniperViewTest, InSniperModeTheOverlayGetsTheFramesState) {
    vuzo.SniperMode = true;
    vuzo.Inventory.SelectedAmmo = 2;
    blend.ScopeZoom = 0.5f;
    view.Draw(vuzo, runtime, blend, 0.1f);
    const auto& state = hud.SniperOverlay.Hud;
    ASSERT_TRUE(state);
    ASSERT_EQ(state->Cameras.size(), 3u);
    EXPECT_EQ(state->Cameras.data(), view.Cameras.data());
    EXPECT_EQ(state->Ammo.data(), vuzo.Inventory.Ammo().data());
    EXPECT_EQ(state->Ammo.size(), 5u);
    EXPECT_EQ(state->Zoom, 0.5f);
    EXPECT_EQ(state->Selected, 2);
    EXPECT_EQ(state->Strike, StrikeAim::Off);
    // No round is watching and the clip is empty: no inset.
    EXPECT_TRUE(Insets().empty());
}

TEST_F(SniperViewTest, RoundsInFlightAreDrawnInAndOutOfSniperMode) {
    GiveClipModel();
    const std::size_t perRound = DrawsOfLamp();
    // One round is fired 5 units above the centre of room 1. The other arguments are passed as
    // they stand.
    ASSERT_TRUE(runtime.Rounds.Fire(0, SyntheticGame::RoomCentre(1) + Vector3{0, 0, 5}, 0, 0, nullptr));
    ASSERT_EQ(runtime.Rounds.Visuals().size(), 1u);

    // Out of sniper mode: the round's model in the main scene, and nothing else.
    vuzo.SniperMode = false;
    // Out of sniper mode the queue grows by exactly one object's draws.
    view.Draw(vuzo, runtime, blend, 1 / 60.0f);
    EXPECT_EQ(r.Renderer->Queue().size(), perRound);
    EXPECT_TRUE(Insets().empty());
    EXPECT_FALSE(hud.SniperOverlay.Hud);

    // In sniper mode the round's camera watches from window 0 as well.
    NextFrame();
    vuzo.SniperMode = true;
    view.Draw(vuzo, runtime, blend, 1 / 60.0f);
    EXPECT_EQ(r.Renderer->Queue().size(), perRound);
    ASSERT_EQ(Insets().size(), 1u);
    EXPECT_EQ(Insets()[0]->Layer, Renderer::InsetLayer::Under);
    // The placement depends on the canvas width, which is the aspect ratio times the canvas
    // height.
    const auto [scale, offset] = SniperOverlay::Placement(r.Renderer->AspectRatio() * Renderer::CanvasHeight);
    EXPECT_EQ(Insets()[0]->Rect, SniperView::OnCanvas(SniperOverlay::RoundWindows[0], scale, offset));
    // The inset watches from the position that runtime.Rounds.Camera(0, 1) gives.
    SniperViewExpectNear(Insets()[0]->View.Position, runtime.Rounds.Camera(0, 1).Position);
    ASSERT_TRUE(hud.SniperOverlay.Hud);
    EXPECT_EQ(hud.SniperOverlay.Hud->Cameras[0].Shot, RoundShot::Watching);
    EXPECT_EQ(hud.SniperOverlay.Hud->Cameras[1].Shot, RoundShot::Empty);
}

TEST_F(SniperViewTest, OnlyAWatchingRoundCameraOpensAnInsetOfTheScene) {
    // OnCanvas adds (20, 60) to the window's origin, multiplies everything by the scale and then
    // adds the offset to x. For example, (72 + 20) × 0.75 + 80 = 149, (10 + 60) × 0.75 = 52.5, and
    // the size 140 by 70 becomes 105 by 52.5.
    EXPECT_EQ(SniperView::OnCanvas({72, 10, 140, 70}, 0.75f, 80),
              (CanvasRect{92 * 0.75f + 80, 52.5f, 105, 52.5f}));
    EXPECT_EQ(SniperView::OnCanvas({0, 0, 600, 360}, 0.75f, 0), (CanvasRect{15, 45, 450, 270}));

    // A window twice as wide as it is high, which the projection check below relies on.
    const CanvasRect rect{84, 52.5f, 105, 52.5f};
    // Every shot state except Watching leaves the frame without an inset.
    for (RoundShot shot : {RoundShot::Empty, RoundShot::Hit, RoundShot::Kill, RoundShot::Miss}) {
        Camera c;
        c.Shot = shot;
        c.Forward = {1, 0, 0};
        view.DrawRoundCamera(c, rect);
        EXPECT_TRUE(Insets().empty()) << static_cast<int>(shot);
    }
    Camera c;
    c.Shot = RoundShot::Watching;
    c.Position = {10, 20, 5};
    // The forward vector is not of unit length. The expected view uses {0, 1, 0}, so the direction
    // is normalised first.
    c.Forward = {0, 2, 0};
    view.DrawRoundCamera(c, rect);
    ASSERT_EQ(Insets().size(), 1u);
    const Renderer::Inset& inset = *Insets()[0];
    EXPECT_EQ(inset.Content, Renderer::InsetContent::Scene);
    EXPECT_EQ(inset.Layer, Renderer::InsetLayer::Under);
    EXPECT_EQ(inset.Rect, rect);
    // The inset is closed again once the call returns.
    EXPECT_EQ(r.Renderer->CurrentInset(), nullptr);
    // A horizontal field of view of 90 degrees in a window twice as wide as high.
    const View expected = Qel::Game::Player::CameraMath::View(
        c.Position, {0, 1, 0}, {0, 0, 1}, 2 * std::atan(0.5f) * 180 / Qel::Engine::Pi, 2, 0.5f, 20000);
    SniperViewExpectNear(inset.View.Camera.Projection, expected.Camera.Projection);
    EXPECT_NEAR(inset.View.Camera.Projection.M11, 1, 1e-5f);
    SniperViewExpectNear(inset.View.ViewProjection, expected.ViewProjection);

    // A homing round diving straight down, or one without a direction: still a sound view.
    for (Vector3 forward : {Vector3{0, 0, -1}, Vector3{0, 0, 3}, Vector3{0, 0, 0}}) {
        NextFrame();
        c.Forward = forward;
        view.DrawRoundCamera(c, rect);
        ASSERT_EQ(Insets().size(), 1u);
        EXPECT_TRUE(SniperViewFinite(Insets()[0]->View)) << forward.Z;
    }
    // UpOf gives +y for a camera looking straight down. For a forward tilted down it gives the
    // vector at right angles to it in the same vertical plane, so (1, 0, -1) gives (1, 0, 1).
    EXPECT_EQ(SniperView::UpOf({0, 0, -1}), (Vector3{0, 1, 0}));
    SniperViewExpectNear(SniperView::UpOf(Vector3::Normalize({1, 0, -1})), Vector3::Normalize({1, 0, 1}));
}

// At each whole number k, the pose is key k exactly. The rotation is built from the key's angles
// in the order A3, A2, A1.
TEST_F(SniperViewTest, ClipPlaceFollowsTheKeysAndHoldsTheEnds) {
    const auto& keys = SniperView::ClipKeys;
    for (int k = 0; k < 4; ++k) {
        const auto pose = SniperView::ClipPlace(static_cast<float>(k));
        const auto& key = keys[static_cast<std::size_t>(k)];
        EXPECT_EQ(pose.Scale, key.Scale) << k;
        SniperViewExpectNear(pose.Position, key.Position);
        SniperViewExpectNear(pose.Rotation, QelObject::RotationOf(key.A3, key.A2, key.A1));
    }
    // Halfway between keys 0 and 1, and a quarter of the way from 2 to 3.
    auto pose = SniperView::ClipPlace(0.5f);
    // Between keys the scale, position and angles are blended linearly. ClipPlace(0.5f) lands at
    // scale 6.5 and angles (45, 180, -15).
    EXPECT_EQ(pose.Scale, 6.5f);
    SniperViewExpectNear(pose.Position, {-214, -242, 86});
    SniperViewExpectNear(pose.Rotation, QelObject::RotationOf(45, 180, -15));
    pose = SniperView::ClipPlace(2.25f);
    SniperViewExpectNear(pose.Position, {-170.5f, -242, 152.25f});
    // Beyond the table, or no number: the nearest end.
    for (float t : {3.5f, 100.0f, INFINITY})
        SniperViewExpectNear(SniperView::ClipPlace(t).Position, keys[3].Position);
    // Negative times and NaN go to key 0, while 3.5, 100 and infinity go to key 3.
    for (float t : {-1.0f, NAN})
        SniperViewExpectNear(SniperView::ClipPlace(t).Position, keys[0].Position);
}

TEST_F(SniperViewTest, TheClipShowsTheRoundsLeftInItsOwnInsetOverTheCanvas) {
    // Each clip object must queue the same number of draws as one lamp, so the count must not be
    // zero for the command counts below to mean anything.
    const std::size_t perRound = DrawsOfLamp();
    ASSERT_GT(perRound, 0u);
    const CanvasRect rect = SniperView::OnCanvas({0, 0, 600, 360}, 0.75f, 0);
    // Without a model for the kind nothing is drawn.
    vuzo.Scope.Rounds = 3;
    // Rounds are loaded but SW_SHOT has no model yet.
    view.DrawClip(vuzo, runtime, 0, rect);
    EXPECT_TRUE(Insets().empty());

    GiveClipModel();
    struct Case {
        std::int32_t Rounds;
        float Offset;
        std::vector<std::size_t> Slots; // the clip objects drawn
    };
    // In these cases, slot s is drawn exactly when s is below Rounds and s + Offset lies strictly
    // between key 0 and key 3. For example, with 3 rounds at offset 2.5 only slot 0 (time 2.5) is
    // drawn, since slot 1 would sit at 3.5.
    const Case cases[] = {
        {1, 0, {}},                           // the chambered round alone is not shown
        {3, 0, {1, 2}},                       // keys 1 and 2
        {3, 0.5f, {0, 1, 2}}, {2, 1, {0, 1}}, // just after a shot: keys 1 and 2
        {3, 3, {}},                           // a new clip, all beyond the last key
        {3, 2.5f, {0}},       {0, 0.5f, {}},
    };
    for (const Case& c : cases) {
        NextFrame();
        vuzo.Scope.Rounds = c.Rounds;
        view.DrawClip(vuzo, runtime, c.Offset, rect);
        const std::string name = std::to_string(c.Rounds) + " rounds at " + std::to_string(c.Offset);
        if (c.Slots.empty()) {
            EXPECT_TRUE(Insets().empty()) << name;
            continue;
        }
        ASSERT_EQ(Insets().size(), 1u) << name;
        const Renderer::Inset& inset = *Insets()[0];
        EXPECT_EQ(inset.Content, Renderer::InsetContent::Own);
        // Unlike the round camera's scene inset under the canvas, the clip draws its own commands
        // over the canvas.
        EXPECT_EQ(inset.Layer, Renderer::InsetLayer::Over);
        EXPECT_EQ(inset.Rect, rect);
        // Every drawn slot contributes one lamp's worth of commands.
        EXPECT_EQ(inset.Commands.size(), perRound * c.Slots.size()) << name;
        EXPECT_EQ(r.Renderer->CurrentInset(), nullptr);
        for (std::size_t slot : c.Slots) {
            const QelObject& round = view.ClipRounds[slot];
            const auto pose = SniperView::ClipPlace(static_cast<float>(slot) + c.Offset);
            // Clip rounds are posed by a rolling basis taken straight from ClipPlace's rotation.
            EXPECT_EQ(round.Flags, QelObject::FlagRolling);
            SniperViewExpectNear(round.Position, pose.Position);
            EXPECT_EQ(round.Scale, pose.Scale);
            EXPECT_EQ(round.RollingBasis, pose.Rotation);
        }
    }
    // The clip camera looks along -y with z down, 2 atan(0.72) high.
    NextFrame();
    vuzo.Scope.Rounds = 3;
    view.DrawClip(vuzo, runtime, 0, rect);
    ASSERT_EQ(Insets().size(), 1u);
    SniperViewExpectNear(Insets()[0]->View.Camera.Forward, {0, -1, 0});
    SniperViewExpectNear(Insets()[0]->View.Camera.Up, {0, 0, -1});
    // M22 = 1 / 0.72 means the vertical half-angle has a tangent of 0.72. Together with up = -z,
    // the clip is seen with z pointing down the screen.
    EXPECT_NEAR(Insets()[0]->View.Camera.Projection.M22, 1 / 0.72f, 1e-4f);
    // Keys 1 and 2 of the table.
    SniperViewExpectNear(view.ClipRounds[1].Position, SniperView::ClipKeys[1].Position);
    SniperViewExpectNear(view.ClipRounds[2].Position, SniperView::ClipKeys[2].Position);
}

// The aim is worked out only with ammo 5 selected and the clip time at 0. Ammo 0 or 4, or a clip
// time of 0.5 or 3, gives Off. Otherwise the result depends on what lies above the point looked
// at.
TEST_F(SniperViewTest, TheAirStrikeAimIsOffUnlessSelectedWithTheClipAtRest) {
    struct Case {
        std::int32_t Selected;
        float ClipTime;
        StrikeAim Aim;
    };
    // Inside a room, looking down at its floor: under the room's ceiling.
    vuzo.Position = SyntheticGame::RoomCentre(1);
    // The pitch that looks down at the room's floor, so the point hit lies under the room's
    // ceiling.
    vuzo.Scope.Pitch = 45;
    for (const Case c :
         {Case{0, 0, StrikeAim::Off}, Case{4, 0, StrikeAim::Off}, Case{5, 0.5f, StrikeAim::Off},
          Case{5, 3, StrikeAim::Off}, Case{5, 0, StrikeAim::Blocked}}) {
        vuzo.Inventory.SelectedAmmo = c.Selected;
        vuzo.Scope.ClipTime = c.ClipTime;
        EXPECT_EQ(SniperView::Aim(vuzo, runtime), c.Aim) << c.Selected << " " << c.ClipTime;
    }
    // The frame's state carries it.
    vuzo.SniperMode = true;
    // Draw copies Aim's result into the overlay's state.
    view.Draw(vuzo, runtime, blend, 0.1f);
    ASSERT_TRUE(hud.SniperOverlay.Hud);
    EXPECT_EQ(hud.SniperOverlay.Hud->Strike, StrikeAim::Blocked);

    // At the origin, outside the rooms, the view meets a wall with open sky above the point
    // hit: clear, but only while the clip is at rest.
    vuzo.Position = {};
    vuzo.Scope.Pitch = 0;
    vuzo.Scope.ClipTime = 0;
    EXPECT_EQ(SniperView::Aim(vuzo, runtime), StrikeAim::Clear);
    vuzo.Scope.ClipTime = 1;
    EXPECT_EQ(SniperView::Aim(vuzo, runtime), StrikeAim::Off);
}

TEST_F(SniperViewTest, TheStrikeSceneGivesItsViewUntilSkipped) {
    // With no strike scene, DrawStrike gives no view.
    EXPECT_FALSE(view.DrawStrike(runtime, Skip::Play, 0.1f));
    runtime.CurrentStrikeScene = std::make_unique<StrikeScene>();
    StrikeScene& scene = *runtime.CurrentStrikeScene;
    EXPECT_FALSE(view.DrawStrike(runtime, Skip::Play, 0.1f)); // not playing

    // A scene needs an object in the current arena and Playing set before it gives a view.
    scene.SceneObject = std::make_unique<QelObject>();
    scene.SceneObject->Model = play.Program.GetModel("LAMP");
    scene.SceneObject->Arena = runtime.CurrentArena;
    scene.Playing = true;
    int finished = 0;
    scene.Finished.Connect([&] { ++finished; });
    // Its camera's eye and target coincide: the view looks along +x, and nothing is NaN.
    const auto strike = view.DrawStrike(runtime, Skip::Play, 0.1f);
    ASSERT_TRUE(strike);
    EXPECT_TRUE(SniperViewFinite(*strike));
    SniperViewExpectNear(strike->Camera.Forward, {1, 0, 0});
    SniperViewExpectNear(strike->Camera.Up, {0, 0, 1});
    const float aspect = r.Renderer->AspectRatio();
    // The field of view is KeepWidth applied to the scene's own field for this aspect ratio, with
    // the same 0.5 to 20000 depth range as a round's camera.
    const View expected = Qel::Game::Player::CameraMath::View(
        {}, {1, 0, 0}, {0, 0, 1},
        Qel::Game::Player::CameraMath::KeepWidth(StrikeScene::FieldOfView(), aspect), aspect, 0.5f, 20000);
    SniperViewExpectNear(strike->ViewProjection, expected.ViewProjection);
    // The plane is drawn into the frame.
    EXPECT_FALSE(r.Renderer->Queue().empty());
    EXPECT_TRUE(scene.Playing);

    // Skipping ends it at once and gives no view.
    NextFrame();
    // Skipping stops the scene, fires Finished once and queues nothing. Later Play calls still
    // give nothing, because the scene is no longer playing.
    EXPECT_FALSE(view.DrawStrike(runtime, Skip::Skip, 0.1f));
    EXPECT_FALSE(scene.Playing);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(r.Renderer->Queue().empty());
    EXPECT_FALSE(view.DrawStrike(runtime, Skip::Play, 0.1f));
}

// A known arena's look takes that arena's palette and archives. The second call returns the same
// object, which is what the cache means. An unknown name falls back to the level's Dti palette and
// its single texture archive.
TEST_F(SniperViewTest, LookOfCachesTheArenasLookAndFallsBackToTheLevels) {
    const std::string arena = SyntheticGame::RoomName(1);
    const auto& look = view.LookOf(arena);
    const auto* found = play.Level.ArenaNamed(arena);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(look.Palette, &play.Level.PaletteOf(*found));
    EXPECT_EQ(look.Archives, play.Level.ArchivesOf(*found));
    EXPECT_EQ(&view.LookOf(arena), &look);
    const auto& none = view.LookOf("NOWHERE");
    EXPECT_EQ(none.Palette, &play.Level.Dti.Palette);
    ASSERT_EQ(none.Archives.size(), 1u);
    EXPECT_EQ(none.Archives[0], &play.Level.Textures);
}

TEST_F(SniperViewTest, ASniperModeFrameAllocatesNothingOnceTheLooksExist) {
    GiveClipModel();
    vuzo.SniperMode = true;
    vuzo.Scope.Rounds = 3;
    vuzo.Inventory.SelectedAmmo = 5;
    // A clip time of 0.5 in the blend puts slot 0 mid-flight, so the clip inset has commands to
    // draw.
    blend.ScopeClipTime = 0.5f;
    ASSERT_TRUE(runtime.Rounds.Fire(0, SyntheticGame::RoomCentre(1) + Vector3{0, 0, 5}, 0, 0, nullptr));
    // The warm-up frames run with both ammo 0 and ammo 5 selected, so both paths have run once
    // before anything is counted.
    for (int i = 0; i < 2; ++i) {
        vuzo.Inventory.SelectedAmmo = i == 0 ? 0 : 5;
        view.Draw(vuzo, runtime, blend, 1 / 60.0f);
        NextFrame();
    }
    vuzo.Inventory.SelectedAmmo = 0;
    view.Draw(vuzo, runtime, blend, 1 / 60.0f);
    NextFrame();
    long count = 0;
    {
        // Counts the allocations made while the counter is alive, which here covers one Draw only.
        AllocationCounter counter;
        view.Draw(vuzo, runtime, blend, 1 / 60.0f);
        count = counter.Count();
    }
    EXPECT_EQ(count, 0);
    // The round's camera and the clip.
    ASSERT_EQ(Insets().size(), 2u);
    EXPECT_FALSE(Insets()[1]->Commands.empty());

    // Nor does the air strike's aim, which looks for its target every frame.
    NextFrame();
    // With ammo 5 selected and the clip at rest in both the blend and the scope, the aim search
    // runs. One frame is drawn first, before this path is counted.
    vuzo.Inventory.SelectedAmmo = 5;
    blend.ScopeClipTime = 0;
    vuzo.Scope.ClipTime = 0;
    view.Draw(vuzo, runtime, blend, 1 / 60.0f);
    NextFrame();
    {
        AllocationCounter counter;
        view.Draw(vuzo, runtime, blend, 1 / 60.0f);
        count = counter.Count();
    }
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(hud.SniperOverlay.Hud);
    EXPECT_NE(hud.SniperOverlay.Hud->Strike, StrikeAim::Off);
}

// While the strike scene plays, the frame advances StrikeTime and leaves PlayTime at 0. Pressing
// Escape stops the scene within the very next frame: StrikeTime freezes and play time starts
// again.
TEST(SniperViewScreen, EscapeEndsTheStrikeSceneInThatFrameAndTheNormalViewReturns) {
    Qel::Tests::PlayScreen play;
    auto viewer = play.Make();
    viewer->Runtime->CurrentStrikeScene = std::make_unique<StrikeScene>();
    StrikeScene& scene = *viewer->Runtime->CurrentStrikeScene;
    scene.Playing = true;
    const float step = 1 / 60.0f;
    play.Frame(*viewer, step);
    EXPECT_GT(viewer->StrikeTime, 0);
    EXPECT_EQ(viewer->PlayTime, 0); // no step runs under the scene
    const float shown = viewer->StrikeTime;

    play.Keys.Press(Qel::Engine::Key::Escape);
    viewer->Frame(step, std::nullopt);
    EXPECT_FALSE(scene.Playing);
    EXPECT_EQ(viewer->StrikeTime, shown);
    EXPECT_GT(viewer->PlayTime, 0);
}

// The screen gives the overlay a three-camera state in a sniper-mode frame and clears it in the
// first frame out of sniper mode.
TEST(SniperViewScreen, ThePlayScreenHandsTheOverlayItsStateOnlyInSniperMode) {
    Qel::Tests::PlayScreen play;
    auto viewer = play.Make();
    viewer->Vuzo->SniperMode = true;
    play.Frame(*viewer, 1 / 60.0f);
    ASSERT_TRUE(viewer->Vuzo->SniperMode);
    const SniperOverlay& overlay = viewer->Hud->SniperOverlay;
    ASSERT_TRUE(overlay.Hud);
    EXPECT_EQ(overlay.Hud->Cameras.size(), 3u);
    viewer->Vuzo->SniperMode = false;
    play.Frame(*viewer, 1 / 60.0f);
    EXPECT_FALSE(viewer->Hud->SniperOverlay.Hud);
}

} // namespace
