// What the level's scripts set off on the play screen, headless: a controller that ends the
// level when the player walks into its box, and a bullet hole that reaches the GPU.
#include "game/play/Viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "formats/Arena.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Cmi.h"
#include "formats/Model.h"
#include "formats/Texture.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/EndLevel.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/game/play/PlayScreen.h"

using namespace Qel;
using Engine::Vector3;
using Game::Flow::Event;
using Game::Scripts::ScriptRuntime;
using Tests::PlayScreen;
using Tests::ScriptAssembler;
using Tests::SyntheticGame;

namespace {

constexpr float EventsStep = 1.0f / 60.0f;

// Rewrites the level program on disk so that ROOM1's controller, at its first run, jumps to
// code appended to the file: raise special event 50 once the player stands in the box.
void TriggerOnEntry(const SyntheticGame& game, Vector3 low, Vector3 high) {
    const std::string path = Formats::CaseInsensitivePath::Resolve(game.Root().string(), "TRAVERSE/LEVEL7/LEVEL7.CMI");
    std::vector<std::uint8_t> bytes = Engine::ReadAllBytes(path);
    const Formats::Cmi program(bytes);
    const std::int32_t entry = program.ArenaScripts.at("ROOM1");
    ASSERT_GT(entry, 0) << "ROOM1 has a controller";

    ScriptAssembler trigger(static_cast<int>(bytes.size()));
    const auto watch = trigger.Here();
    const auto fire = trigger.NewLabel();
    trigger.Op(103).Floats({low.X, low.Y, low.Z, high.X, high.Y, high.Z}).Goto(fire); // if_vuzo_in_box
    trigger.Op(255);                                                                  // end of this run
    trigger.Bind(fire).Op(131).U8(50);                                                // special_event
    trigger.Op(9);                                                                    // stop_script
    const std::vector<std::uint8_t> code = trigger.Finish();

    ScriptAssembler jump(entry);
    jump.Op(12).U8(1).Stored32(static_cast<std::uint32_t>(trigger.Offset(watch) - 4)); // goto
    const std::vector<std::uint8_t> patch = jump.Finish();
    ASSERT_LE(static_cast<std::size_t>(entry) + patch.size(), bytes.size());
    std::copy(patch.begin(), patch.end(), bytes.begin() + entry);
    bytes.insert(bytes.end(), code.begin(), code.end());
    Engine::WriteFileAtomic(path, bytes);
}

} // namespace

TEST(Viewer, AControllersSpecialEventFiftyEndsTheLevelHalfASecondAfterTheSetPiece) {
    PlayScreen play;
    const Vector3 spot = SyntheticGame::RoomCentre(1) + Vector3{10, -10, 0};
    TriggerOnEntry(play.Game, spot - Vector3{3, 3, 1}, spot + Vector3{3, 3, 8});
    auto viewer = play.Make();
    ScriptRuntime& r = *viewer->Runtime;

    // Away from the box nothing happens.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(play.Frame(*viewer, EventsStep), Event::None);
    EXPECT_FALSE(r.Ending);
    EXPECT_EQ(r.SetPiece, nullptr);

    // In the box the controller raises the event on its next run.
    viewer->Vuzo->Position = spot;
    int frames = 0;
    while (r.SetPiece == nullptr && frames < 10) {
        ASSERT_EQ(play.Frame(*viewer, EventsStep), Event::None);
        ++frames;
    }
    ASSERT_NE(r.SetPiece, nullptr) << "the end of the level started";
    EXPECT_TRUE(r.Ending);
    EXPECT_TRUE(viewer->Vuzo->Frozen);

    // The set piece plays (about 200 ticks) in frames of ten steps until its white flash is
    // near its end (8 a tick up to 300), then step by step; then the screen waits half a second.
    int steps = 0;
    while (r.SetPiece->Flash < 250 && steps < 60 * 20) {
        ASSERT_EQ(play.Frame(*viewer, 10 * EventsStep), Event::None) << "while the set piece plays";
        steps += 10;
    }
    ASSERT_FALSE(r.SetPiece->Done);
    while (!r.SetPiece->Done && steps < 60 * 20) {
        ASSERT_EQ(play.Frame(*viewer, EventsStep), Event::None) << "while the set piece plays";
        ++steps;
    }
    ASSERT_TRUE(r.SetPiece->Done);
    EXPECT_GT(steps, 60 * 5);
    EXPECT_EQ(r.SetPiece->Arena(), "ROOM1");
    EXPECT_GT(r.SetPiece->Torn.size(), 0u);
    int after = 1; // the frame that finished it counts
    Event result = Event::None;
    while (after < 60 && (result = play.Frame(*viewer, EventsStep)) == Event::None) ++after;
    EXPECT_EQ(result, Event::LevelEnded);
    EXPECT_NEAR(static_cast<float>(after) * EventsStep, 0.5f, EventsStep + 1e-4f);
    EXPECT_EQ(play.Frame(*viewer, EventsStep), Event::LevelEnded);
}

TEST(Viewer, AStampedBulletHoleIsUploadedAgain) {
    PlayScreen play;
    auto viewer = play.Make();
    ScriptRuntime& r = *viewer->Runtime;
    // ROOM1's first own texture, which the level view has on the GPU.
    const auto& [name, texture] = viewer->Level->ArenaNamed("ROOM1")->Textures.Textures.at_index(0);
    const auto id = viewer->Resolver->TextureIds.find(texture.get());
    ASSERT_NE(id, viewer->Resolver->TextureIds.end());
    const std::vector<std::uint8_t> before = texture->Pixels;

    // A square of that texture in the plane x = 0, shot in its middle.
    auto model = std::make_shared<Formats::Model>();
    model->Materials = {name};
    Formats::Model::Part part;
    part.Vertices = Formats::ShareVertices({{0, -4, 0}, {0, 4, 0}, {0, 4, 8}});
    part.Indices = {0, 1, 2};
    part.Materials = {0};
    part.Uvs = {{0, 0}, {16, 0}, {16, 16}};
    model->Parts.push_back(std::move(part));
    auto made = std::make_unique<Game::Objects::QelObject>();
    made->Arena = "ROOM1";
    made->Model = model;
    made->Position = SyntheticGame::RoomCentre(1);
    Game::Objects::QelObject& obj = r.Adopt(std::move(made));
    obj.ShotPart = 1;
    obj.ShotPoint = obj.Position + Vector3{0, 1, 2};
    r.StampBulletHole(obj);

    EXPECT_NE(texture->Pixels, before) << "the hole went into the level's own pixels";
    const auto& uploaded = play.Engine.Renderer->Colours().IndexPixels.at(id->second.second);
    EXPECT_EQ(*uploaded.Data, texture->Pixels);
}
