// The whole world of one level, headless: the synthetic data folder found through the
// environment, the world built in level play's order on the null GPU and the muted audio
// device, a box walked through the level with collision, objects posed and drawn, frames
// presented, a positional sound and the music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Random.h"
#include "engine/render/DepthBands.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/QelData.h"
#include "game/scripts/Effects.h"
#include "game/world/level/LightSources.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/SyntheticWorld.h"
#include "tests/game/world/audio/MixCapture.h"

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Render::DrawCommand;
using Engine::Render::Pass;
using Engine::Render::Primitive;
using Engine::Render::Shading;
using Space = Game::Collision::ArenaSpace;
using Game::Objects::QelObject;
using Tests::SyntheticGame;
using Tests::CameraAt;
using Tests::SyntheticWorld;

namespace {

// Sets an environment variable for its lifetime and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class WorldIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        ScopedVariable dataDir("QEL_DATA_DIR", game_.Root().string());
        auto found = Formats::QelData::Find();
        ASSERT_TRUE(found);
        data_ = *found;
    }

    SyntheticWorld& Build(Shading look = Shading::Original) {
        world_ = std::make_unique<SyntheticWorld>(*renderer_, device_, data_, SyntheticGame::Level, look,
                                                  game_.Objects(), true,
                                                  [this](std::string_view step) { steps_.push_back(step); });
        return *world_;
    }

    QelObject& Thing(const std::string& type) {
        for (auto& o : world_->Things)
            if (o->TypeName == type) return *o;
        throw std::logic_error("no " + type);
    }

    // Walks the Ground box from the feet by delta in steps of at most 0.5 units; the result of
    // the first stopped step, or of the last step when none stopped.
    Space::Result Walk(Vector3& feet, Vector3 delta) {
        const int steps = static_cast<int>(std::ceil(delta.Length() / 0.5f));
        Space::Result result;
        for (int i = 0; i < steps; ++i) {
            result = world_->Space.Move(feet, delta * (1.0f / static_cast<float>(steps)), Space::Motion::Ground,
                                        0.75f);
            feet = result.End;
            if (result.Bsp) break;
        }
        return result;
    }

    SyntheticGame game_;
    Formats::QelData data_;
    Tests::NullRenderer headless_;
    Engine::Render::NullGpu* gpu_ = headless_.Gpu;
    Engine::Render::Renderer* renderer_ = headless_.Renderer.get();
    Engine::AudioDevice device_{true};
    std::vector<std::string_view> steps_;
    std::unique_ptr<SyntheticWorld> world_;
};

TEST_F(WorldIntegration, FindsTheDataAndBuildsEveryPartOfTheWorldInLevelPlaysOrder) {
    EXPECT_EQ(data_.Root, game_.Root().string());
    SyntheticWorld& w = Build();
    EXPECT_EQ(steps_, SyntheticWorld::Steps());

    // The arena file's three arenas, then the one extra world that has materials.
    std::vector<std::string> names;
    for (const auto& a : w.Level->Arenas) names.push_back(a->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"ROOM1", "HALL1", "ROOM2", "XROOM1"}));

    // Triangle groups: ROOM1's south wall is group 1, the corridor's barrier group 2.
    ASSERT_TRUE(w.Groups.Groups.at("ROOM1").find(1));
    ASSERT_TRUE(w.Groups.Groups.at("HALL1").find(2));
    EXPECT_EQ(w.Groups.Groups.at("HALL1").find(2)->Triangles.size(), 4u);

    // The level view: every kind of surface of a room in group 0's batches.
    const auto& room = w.View->Views.at("ROOM1");
    const auto& main = room.Meshes.at(0);
    ASSERT_TRUE(main);
    bool animated = false, mirror = false, flat = false, textured = false, outline = false;
    for (const auto& b : main->Batches) {
        animated |= b.Animated == std::optional<std::string>("LAVA");
        mirror |= b.Material.Pass == Pass::Mirror;
        outline |= b.Primitive == Primitive::Lines;
        flat |= b.Primitive == Primitive::Triangles && b.Material.Texture < 0 && b.Material.Pass != Pass::Mirror;
        textured |= b.Material.Texture >= 0 && !b.Animated;
    }
    EXPECT_TRUE(animated && mirror && flat && textured && outline)
        << animated << mirror << flat << textured << outline;
    // One outlined edge on each ceiling triangle of each room.
    EXPECT_EQ(w.View->OutlineCount, 2 * game_.Size().Rooms * game_.Size().Tiles * game_.Size().Tiles);
    EXPECT_TRUE(room.Entered);
    EXPECT_TRUE(w.View->Views.at("HALL1").Entered) << "reachable through its kind-6 record";
    EXPECT_FALSE(w.View->Views.at("ROOM2").Entered);

    // Sounds of all three tables and the arena's embedded one.
    for (const char* sound : {"CORRIDOR", "STEP", "HUM", "THEME1", "DOOR", "DRIP"})
        EXPECT_TRUE(w.Bank->Get(sound)) << sound;
    EXPECT_EQ(w.Music->TrackOf("ROOM2"), "THEME2");
    EXPECT_EQ(w.Music->TrackOf("HALL1"), "CORRIDOR");

    // The enhanced light of every arena: the rooms and corridors are covered.
    ASSERT_TRUE(w.Light);
    EXPECT_EQ(w.Light->ByArena.size(), 4u);
    EXPECT_EQ(w.Light->ByArena.at("ROOM1").Shadows, Engine::Render::Shadows::Off);

    // The objects with the program's models.
    ASSERT_EQ(w.Things.size(), 2u);
    EXPECT_EQ(Thing("CRATE").Model->Parts.size(), 2u);
    EXPECT_EQ(Thing("LAMP").Model->Parts.size(), 1u);
}

TEST_F(WorldIntegration, AGroundBoxWalksFromOneRoomThroughTheDoorwayIntoTheOther) {
    SyntheticWorld& w = Build();
    const Vector3 start = SyntheticGame::RoomCentre(1), goal = SyntheticGame::RoomCentre(2);

    // Beside the doorway the room's east wall stops the box, half its width from the wall.
    Vector3 feet = start + Vector3{0, -12, 0};
    Space::Result wall = Walk(feet, {30, 0, 0});
    ASSERT_TRUE(wall.Bsp);
    EXPECT_NEAR(feet.X, SyntheticGame::RoomSize - 0.6f, 0.05f);
    EXPECT_EQ(wall.Normal(), (Vector3{-1, 0, 0}));

    // Through the doorway the corridor's barrier (group 2, solid) stops it.
    feet = start;
    Space::Result barrier = Walk(feet, goal - start);
    ASSERT_TRUE(barrier.Bsp);
    EXPECT_NEAR(feet.X, SyntheticGame::BarrierX(1) - 0.6f, 0.05f);
    EXPECT_GT(feet.X, SyntheticGame::RoomSize) << "inside the corridor";

    // Once the group is hidden and passable, the walk goes on into the other room, and the
    // level view no longer draws the barrier.
    auto drawnMeshes = [&] {
        renderer_->Queue().clear();
        w.View->Draw({"HALL1"}, w.Animated, "HALL1");
        std::vector<int> meshes;
        for (const DrawCommand& c : renderer_->Queue()) meshes.push_back(c.Mesh);
        return meshes;
    };
    const int barrierMesh = w.View->Views.at("HALL1").Meshes.at(2)->Mesh;
    auto drawsBarrier = [&] { return std::ranges::count(drawnMeshes(), barrierMesh) > 0; };
    EXPECT_TRUE(drawsBarrier());
    w.Groups.SetState("HALL1", 2, 0);
    EXPECT_FALSE(drawsBarrier());

    Space::Result free = Walk(feet, goal - feet);
    EXPECT_FALSE(free.Bsp);
    EXPECT_NEAR(feet.X, goal.X, 1e-3f);
    EXPECT_NEAR(feet.Y, goal.Y, 1e-3f);
    EXPECT_EQ(feet.Z, 0);
    const auto* arena = w.Space.First(feet + Vector3{0, 0, 3});
    ASSERT_TRUE(arena);
    const auto floor = w.Space.Floor(feet + Vector3{0, 0, 3}, feet - Vector3{0, 0, 3});
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->Z, 0, 1e-4f);
}

TEST_F(WorldIntegration, PosesAndDrawsTheObjectsAndPresentsAFrameInTheOriginalLook) {
    SyntheticWorld& w = Build();
    QelObject& crate = Thing("CRATE");
    QelObject& lamp = Thing("LAMP");
    // Two ticks of "OPEN": the lid rises by 2 at each frame, the body stays.
    w.Animate(1.0f / 30);
    w.Animate(1.0f / 30);
    ASSERT_EQ(crate.AnimationFrame, 2);
    const auto pose = crate.Pose();
    ASSERT_EQ(pose->size(), 2u);
    EXPECT_NEAR(pose->at(1)->at(0).Z, 3.1f + 4, 1e-4f);
    EXPECT_EQ(pose->at(0), crate.Model->Parts[0].Vertices);
    // A hung lamp: a rope from above it down to its top.
    lamp.RopeMask = 1;
    lamp.RopePoints[0] = lamp.Position + Vector3{0, 0, 9};
    lamp.RopePoints[1] = lamp.Position + Vector3{0, 0, 3};
    // An effect, and the lava's second frame.
    Engine::Random random(5);
    Game::Scripts::Effects effects(random);
    auto spark = std::make_unique<Game::Scripts::Effects::Effect>();
    spark->Arena = "ROOM1";
    spark->Name = "SPARK";
    spark->Position = SyntheticGame::RoomCentre(1) + Vector3{5, 0, 4};
    effects.Live.push_back(std::move(spark));
    w.Animated.Frames.set({"ROOM1", "LAVA"}, 1.5f);

    const Vector3 eye = SyntheticGame::RoomCentre(1) + Vector3{-15, 0, 6};
    const auto view = CameraAt(eye, {1, 0, 0});
    renderer_->Queue().clear();
    Game::Objects::EffectsView::Scene scene;
    scene.Effects = &effects;
    w.Queue(view, {"ROOM1", "HALL1"}, "ROOM1", scene);
    const std::vector<DrawCommand> queued = renderer_->Queue();

    auto count = [&](auto pred) { return std::ranges::count_if(queued, pred); };
    // Both objects drew through the frame's stream: the crate's two materials and the lamp's colour.
    EXPECT_EQ(count([](const DrawCommand& c) { return c.Mesh == Engine::Render::Renderer::StreamMesh; }), 3);
    EXPECT_EQ(count([&](const DrawCommand& c) { return c.Mesh == w.Ropes->Mesh && c.Primitive == Primitive::Lines; }),
              1);
    EXPECT_EQ(count([&](const DrawCommand& c) { return c.Mesh == w.Effects->Mesh; }), 1);
    EXPECT_GE(count([](const DrawCommand& c) { return c.Frame == 1; }), 1) << "the lava at frame 1";
    EXPECT_GE(count([](const DrawCommand& c) { return c.Band == static_cast<int>(Engine::Render::DepthBand::Back); }),
              1)
        << "the corridor behind";
    for (const DrawCommand& c : queued) EXPECT_EQ(c.Material.Shading, Shading::Original);

    const int before = gpu_->Draws;
    renderer_->Present(view, {0, 0, 0, 1});
    EXPECT_GT(gpu_->Draws - before, static_cast<int>(queued.size()) / 2);
    EXPECT_GT(renderer_->Triangles(), 2 * game_.Size().Tiles * game_.Size().Tiles);
    EXPECT_TRUE(renderer_->Queue().empty()) << "Present empties the queue";

    // The enhanced look's light of the frame: the room's lighting, the muzzle flash and the
    // crate counting down.
    crate.EffectFrames = 30;
    crate.EffectTime = 15;
    Engine::Render::PointLights lights;
    std::optional<Engine::Render::Lighting> lighting;
    Game::Level::LightSources::Scene lightScene;
    lightScene.PlayerPosition = eye;
    lightScene.MuzzleFlash = true;
    lightScene.Objects = w.ThingPointers;
    w.Light->Update(lights, lighting, "ROOM1", lightScene);
    ASSERT_TRUE(lighting);
    EXPECT_EQ(*lighting, w.Light->ByArena.at("ROOM1"));
    ASSERT_EQ(lights.Count, 2);
    EXPECT_EQ(lights.Items[1].Position, crate.Position);
}

TEST_F(WorldIntegration, PresentsAFrameInTheEnhancedLookWithTheLevelsLighting) {
    SyntheticWorld& w = Build(Shading::Lit);
    w.Animate(1.0f / 30);
    const Vector3 eye = SyntheticGame::RoomCentre(1) + Vector3{-15, 0, 6};
    const auto view = CameraAt(eye, {1, 0, 0});
    renderer_->Queue().clear();
    w.Queue(view, {"ROOM1", "HALL1"}, "ROOM1", {});
    const std::vector<DrawCommand> queued = renderer_->Queue();
    EXPECT_GE(std::ranges::count_if(queued, [](const DrawCommand& c) { return c.Material.Shading == Shading::Lit; }),
              1);

    // Level play's frame: the current arena's lighting and the frame's point lights go to the
    // renderer before Present.
    Game::Level::LightSources::Scene lightScene;
    lightScene.PlayerPosition = eye;
    lightScene.MuzzleFlash = true;
    w.Light->Update(renderer_->Lights, renderer_->Lighting, "ROOM1", lightScene);
    ASSERT_TRUE(renderer_->Lighting);
    EXPECT_EQ(*renderer_->Lighting, w.Light->ByArena.at("ROOM1"));
    EXPECT_EQ(renderer_->Lights.Count, 1);

    const std::size_t passesBefore = gpu_->RenderPasses.size();
    const int drawsBefore = gpu_->Draws;
    renderer_->Present(view, {0, 0, 0, 1});
    ASSERT_NE(renderer_->LitColour(), nullptr) << "drawn in the enhanced look";
    bool lit = false;
    for (std::size_t i = passesBefore; i < gpu_->RenderPasses.size(); ++i)
        for (const auto& target : gpu_->RenderPasses[i].ColourTargets) lit |= target.texture == renderer_->LitColour();
    EXPECT_TRUE(lit) << "a pass into the lit colour";
    EXPECT_GT(gpu_->Draws - drawsBefore, static_cast<int>(queued.size()) / 2);
    EXPECT_GT(renderer_->Triangles(), 2 * game_.Size().Tiles * game_.Size().Tiles);
}

TEST_F(WorldIntegration, APositionalSoundPansToItsSideAndTheMusicFollowsTheArenas) {
    SyntheticWorld& w = Build();
    Tests::MixCapture capture;
    // The listener looks along +x; the door sounds ten units to its right.
    const Vector3 eye = SyntheticGame::RoomCentre(1) + Vector3{0, 0, 6};
    w.Mixer->ListenerPosition = eye;
    w.Mixer->ListenerRight = {0, -1, 0};
    const std::int32_t door = w.Mixer->Launch("DOOR", Game::Audio::SoundMixer::Start::New,
                                              Game::Audio::SoundMixer::Place::Fixed, eye + Vector3{0, -10, 0}, nullptr,
                                              nullptr, Game::Audio::SoundMixer::Repeat::Once, 0);
    ASSERT_NE(door, 0);
    w.Mixer->Update(1.0f / 60);
    const auto mixed = capture.Mix(device_, 400);
    double left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < mixed.size(); i += 2) {
        left += std::fabs(mixed[i]);
        right += std::fabs(mixed[i + 1]);
    }
    EXPECT_GT(right, 0);
    EXPECT_GT(right, 1.2 * left);

    // The room's track fades in; in the corridor the default track takes over and the room's
    // fades out twice as fast until it stops.
    w.Music->Enter("ROOM1");
    ASSERT_EQ(w.Music->Incoming().Name, "THEME1");
    const std::int32_t theme = w.Music->Incoming().Voice;
    EXPECT_NE(theme, 0);
    for (int i = 0; i < 30; ++i) w.Music->Update(1.0f / 60);
    const float risen = w.Music->Incoming().Volume;
    EXPECT_GT(risen, 0);
    w.Music->Enter("HALL1");
    EXPECT_EQ(w.Music->Incoming().Name, "CORRIDOR");
    EXPECT_EQ(w.Music->Outgoing().Name, "THEME1");
    for (int i = 0; i < 60 && !w.Music->Outgoing().Name.empty(); ++i) w.Music->Update(1.0f / 60);
    EXPECT_TRUE(w.Music->Outgoing().Name.empty());
    EXPECT_FALSE(device_.IsActive(theme));
    EXPECT_TRUE(device_.IsActive(w.Music->Incoming().Voice));
}

} // namespace
