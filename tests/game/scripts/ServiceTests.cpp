/*
 * Checks three script services on their own. These are the frame an Effect shows from its frame
 * count, rate and remaining time, the pooling and reset of Debris pieces, and the arena name an
 * EndLevel reports.
 */
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "formats/Arena.h"
#include "game/scripts/Debris.h"
#include "game/scripts/Effects.h"
#include "game/scripts/EndLevel.h"

using Qel::Game::Scripts::Debris;
using Qel::Game::Scripts::Effects;

TEST(Effects, FrameAdvancesAsTheTimeRunsOut) {
    struct Case {
        std::int32_t frameCount;
        float frameRate;
        float time;
        std::int32_t frame;
    };
    const Case cases[] = {
        {4, 0.25f, 15.0f, 0}, // 3.75 -> 3 -> frame 0
        {4, 0.25f, 1.0f, 3},  // 0.25 -> 0 -> the last frame
        {4, 0.5f, 5.0f, 1},   // 2.5 -> 2 -> 4 - 1 - 2
        {4, 0.5f, 9.0f, 3},   // 4.5 -> 4 mod 4 = 0
        {4, 0.5f, -3.0f, 3},  // a time below 0 clamps to the last frame
        {1, 0.5f, 5.0f, 0},
        {0, 0.5f, 5.0f, 0},   // no frames: frame 0, no remainder by zero
    };
    // Frame is count - 1 - (floor(time / rate) mod count). For 4 frames at rate 0.25 and time 15,
    // 3 mod 4 = 3 gives frame 0.
    for (const Case& c : cases) {
        Effects::Effect e;
        e.FrameCount = c.frameCount;
        e.FrameRate = c.frameRate;
        e.Time = c.time;
        EXPECT_EQ(e.Frame(), c.frame) << c.frameCount << " frames, rate " << c.frameRate << ", time " << c.time;
    }
}

TEST(Debris, PiecesStartPooledAndResetToTheirDefaults) {
    Qel::Engine::Random random(1);
    Debris debris(random);
    EXPECT_TRUE(debris.Pieces.empty());
    // Every piece starts in the pool, and none is live.
    ASSERT_EQ(debris.Pool.size(), Debris::Capacity);

    Debris::Piece& p = *debris.Pool.back();
    p.Arena = "A";
    p.Names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"WALL"});
    p.Materials = {0};
    p.Vertices = {{1, 2, 3}};
    p.Uvs = {{4, 5}};
    p.ColourBase = p.ColourRange = p.TrailInterval = p.TrailCounter = p.Life = 9;
    p.Position = p.Velocity = {1, 1, 1};
    p.Rotation = p.Spin = {0, 0, 1, 0};
    // Remember copies the current position and rotation into the Previous fields and marks them
    // set.
    p.Remember();
    EXPECT_TRUE(p.HasPrevious);
    EXPECT_EQ(p.PreviousPosition, Qel::Engine::Vector3(1, 1, 1));
    EXPECT_EQ(p.PreviousRotation, Qel::Engine::Quaternion(0, 0, 1, 0));

    // Reset returns every field to the values of a default-built piece, with both rotations back
    // to identity.
    p.Reset();
    Debris::Piece fresh;
    EXPECT_EQ(p.Arena, fresh.Arena);
    EXPECT_EQ(p.Names, nullptr);
    EXPECT_TRUE(p.Materials.empty() && p.Vertices.empty() && p.Uvs.empty());
    EXPECT_EQ(p.ColourBase + p.ColourRange + p.TrailInterval + p.TrailCounter + p.Life, 0);
    EXPECT_EQ(p.Position, fresh.Position);
    EXPECT_EQ(p.Velocity, fresh.Velocity);
    EXPECT_EQ(p.Rotation, Qel::Engine::Quaternion::Identity());
    EXPECT_EQ(p.Spin, Qel::Engine::Quaternion::Identity());
    EXPECT_FALSE(p.HasPrevious);
    EXPECT_EQ(p.PreviousPosition, fresh.PreviousPosition);
    EXPECT_EQ(p.PreviousRotation, Qel::Engine::Quaternion::Identity());
}

TEST(EndLevel, ArenaIsTheTornArenasNameOrEmpty) {
    // Without a torn arena, the name is empty.
    Qel::Game::Scripts::EndLevel ending(12);
    EXPECT_EQ(ending.Arena(), "");
    Qel::Formats::Arena arena;
    arena.Name = "DANT_5";
    ending.TornArena = &arena;
    EXPECT_EQ(ending.Arena(), "DANT_5");
}
