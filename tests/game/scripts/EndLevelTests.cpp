/*
 * Tests the end-of-level set piece on a play runtime. Starting it takes the current arena's drawn
 * triangles without flag 0x10, highest first, as a tear queue, freezes the player character and
 * raises the shake. Each update tears as many queued triangles as the generator draws into rising,
 * turning pieces, lifts and turns the character, tilts the camera to a limit set by the arena's
 * descriptor pitch, then flashes white and signals Finished once. A twelve-triangle fixture arena
 * with known tops, and a search for seeds that fix the draws, make the outcomes exact.
 */
#include "game/scripts/EndLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "formats/Arena.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"

using namespace Qel;
using Engine::Vector3;
using Game::Scripts::EndLevel;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;

namespace {

// The tops of the tearable triangles of the test arena, by index; a flag-0x10 triangle and
// one of a material the level does not draw lie between them, higher than all.
constexpr float Tops[] = {5, 9, 9, 1, 100, 7, 3, 100, 9, 2, 8, 4};
// Triangle 4 carries flag 0x10 and is left out despite its top of 100.
constexpr std::int32_t Flagged = 4;
// Triangle 7 uses material 1, GHOST, the one the level does not draw, and is left out despite its
// top of 100.
constexpr std::int32_t Undrawn = 7;
// Highest first, equal tops in index order.
const std::vector<std::int32_t> Order{1, 2, 8, 10, 5, 0, 11, 6, 9, 3};

// An arena "TORN" of one small triangle per entry of Tops, at x = 10 x index, its corners at
// heights top - 2, top - 1 and top.
std::shared_ptr<Formats::Arena> TornArena() {
    auto arena = std::make_shared<Formats::Arena>();
    arena->Name = "TORN";
    arena->MaterialNames = {"PAINT", "GHOST"};
    arena->Textures.Colours["PAINT"] = 5;
    arena->Textures.Colours["GHOST"] = 500;
    for (std::int32_t t = 0; t < static_cast<std::int32_t>(std::size(Tops)); ++t) {
        const float x = 10.0f * static_cast<float>(t);
        const float top = Tops[t];
        // The centre is the mean of these corners; for triangle 1 (x 10, top 9) that is ((10 + 13
        // + 10) / 3, 1, (7 + 9 + 8) / 3) = (11, 1, 8).
        for (const Vector3& v : {Vector3{x, 0, top - 2}, Vector3{x + 3, 0, top}, Vector3{x, 3, top - 1}}) {
            // Vertices and indices are appended together, so triangle t uses indices 3t to 3t + 2.
            arena->Indices.push_back(static_cast<std::int32_t>(arena->Vertices.size()));
            arena->Vertices.push_back(v);
        }
        // One material and one flag word per triangle, in step with the index triples.
        arena->Materials.push_back(t == Undrawn ? 1 : 0);
        arena->TriangleFlags.push_back(t == Flagged ? 0x10u : 0u);
    }
    return arena;
}

// The play runtime with the test arena added to its level, the player character standing in
// it (at the origin), optionally with a descriptor entry of that pitch.
struct Ending {
    std::unique_ptr<PlayRuntime> level = std::make_unique<PlayRuntime>();
    std::shared_ptr<Formats::Arena> arena = TornArena();
    // Counts Finished signals; a full run must end with exactly 1.
    int finished = 0;

    // The current name may name no arena in the level, which the last set-piece case relies on.
    explicit Ending(std::optional<float> pitch = std::nullopt, std::string current = "TORN") {
        ScriptRuntime& r = level->Start();
        level->Play.Level.Arenas.push_back(arena);
        if (pitch) level->Play.Level.Dti.Arenas.push_back({"TORN", *pitch, {}});
        r.CurrentArena = std::move(current);
        vuzo().Position = {};
    }
    ScriptRuntime& runtime() { return *level->Runtime; }
    Game::Player::Vuzo& vuzo() { return level->Player; }
    // A set piece started on the runtime.
    std::unique_ptr<EndLevel> Start(std::int32_t takeoff = 0) {
        // Finished is connected before Start, so a signal raised during Start would still be
        // counted.
        auto end = std::make_unique<EndLevel>(takeoff);
        end->Finished.Connect([this] { ++finished; });
        end->Start(runtime());
        return end;
    }
};

// A seed whose generator draws a then b from 0 to 7.
std::int32_t SeedDrawing(std::int32_t a, std::int32_t b) {
    // Seeds are tried from 1 upward until the first two Next(8) draws are a then b; the call does
    // not return until such a seed is found.
    for (std::int32_t seed = 1;; ++seed) {
        Engine::Random random(seed);
        if (random.Next(8) != a) continue;
        if (random.Next(8) == b) return seed;
    }
}

} // namespace

TEST(EndLevel, HighestFirstKeepsTheDrawnTrianglesWithoutFlag10InStableOrder) {
    Ending e;
    EXPECT_EQ(EndLevel::HighestFirst(e.level->Play.Level, *e.arena), Order);
    // The top is the highest corner, so triangle 3 with corners 1 - 2, 1 and 1 - 1 gives 1.
    EXPECT_EQ(EndLevel::Top(*e.arena, 3), 1.0f);
    EXPECT_EQ(EndLevel::Centre(*e.arena, 1), (Vector3{11, 1, 8}));
}

// Start raises the shake from 2 to 5 and reports the new level once through ShakeRaised.
TEST(EndLevel, StartTakesTheCurrentArenaFreezesTheCharacterAndShakes) {
    Ending e;
    std::vector<float> shakes;
    e.runtime().ShakeRaised.Connect([&](float s) { shakes.push_back(s); });
    e.runtime().ShakeLevel = 2;
    auto end = e.Start();
    EXPECT_EQ(end->Runtime, &e.runtime());
    EXPECT_EQ(end->Arena(), "TORN");
    EXPECT_EQ(std::vector<std::int32_t>(end->TearQueue.begin(), end->TearQueue.end()), Order);
    EXPECT_TRUE(e.vuzo().Frozen);
    EXPECT_TRUE(e.vuzo().NoLookDown);
    EXPECT_EQ(e.runtime().ShakeLevel, 5);
    EXPECT_EQ(shakes, (std::vector<float>{5}));
}

TEST(EndLevel, UpdatesTearWhatTheDrawsSayInOrder) {
    Ending e;
    auto end = e.Start();
    // Draws 7 then 5: the first update tears 7 triangles, the second the 3 left, the count being
    // limited by the queue.
    e.runtime().Random = Engine::Random(SeedDrawing(7, 5));
    end->Update(1);
    EXPECT_EQ(end->Torn, std::vector<std::int32_t>(Order.begin(), Order.begin() + 7));
    ASSERT_EQ(end->Pieces.size(), 7u);
    EXPECT_EQ(end->Pieces[0].Triangle, 1);
    end->Update(1);
    EXPECT_EQ(end->Torn, Order);
    ASSERT_EQ(end->Pieces.size(), 10u);
    // The first pieces have risen for two ticks, the later ones for one.
    EXPECT_FLOAT_EQ(end->Pieces[0].Rise, 0.05f);
    EXPECT_FLOAT_EQ(end->Pieces[9].Rise, 0.025f);
    EXPECT_FLOAT_EQ(end->Pieces[9].Turn, 0.15f);
    EXPECT_TRUE(end->TearQueue.empty());
}

TEST(EndLevel, TearOffMakesPiecesAtTheCentres) {
    Ending e;
    auto end = e.Start();
    // The argument is a count taken from the queue's front: 2 tears triangles 1 and 2, 0 tears
    // none, and 100 is limited to the 8 left.
    end->TearOff(2);
    end->TearOff(0);
    ASSERT_EQ(end->Pieces.size(), 2u);
    EXPECT_EQ(end->Pieces[1].Triangle, 2);
    EXPECT_EQ(end->Pieces[1].Position, EndLevel::Centre(*e.arena, 2));
    EXPECT_EQ(end->Pieces[1].Angle, 0);
    EXPECT_EQ(end->Pieces[1].Rise, 0);
    EXPECT_EQ(end->Pieces[1].Turn, 0);
    end->TearOff(100);
    EXPECT_EQ(end->Torn, Order);
}

TEST(EndLevel, MovePiecesTurnsExactlyAtQuarterTurns) {
    struct Case {
        float ticks, turn;
        Vector3 at;
    };
    // Turn becomes min(2.5, turn + 0.15 x ticks); the piece turns by Turn x ticks about the
    // centre's vertical, counter-clockwise.
    const Case cases[] = {
        {36, 0, {0, 10, 36 * 0.9f}},       // 2.5 x 36 = 90
        {72, 0, {-10, 0, 72 * 1.8f}},      // 180
        {36, -7.9f, {0, -10, 36 * 0.9f}},  // -2.5 x 36 = -90
        {1, -0.15f, {10, 0, 0.025f}},      // 0
    };
    // X and Y are compared exactly, so quarter turns must give exact 0 and 10 rather than rounded
    // cosines. Rise grows 0.025 x ticks and z moves by Rise x ticks, e.g. 36 ticks give Rise 0.9
    // and z 32.4.
    for (const Case& c : cases) {
        // An unstarted set piece is enough here, the centre being passed in directly.
        EndLevel end(0);
        EndLevel::Piece piece;
        piece.Position = {10, 0, 0};
        piece.Turn = c.turn;
        end.Pieces.push_back(piece);
        end.MovePieces({0, 0, 0}, c.ticks);
        ASSERT_EQ(end.Pieces.size(), 1u);
        EXPECT_EQ(end.Pieces[0].Position.X, c.at.X) << c.ticks << " " << c.turn;
        EXPECT_EQ(end.Pieces[0].Position.Y, c.at.Y) << c.ticks << " " << c.turn;
        EXPECT_NEAR(end.Pieces[0].Position.Z, c.at.Z, 1e-3f) << c.ticks << " " << c.turn;
    }
}

TEST(EndLevel, PiecesLeaveOnce500AboveTheCentreAndNeverReturn) {
    EndLevel end(0);
    for (float z : {100.0f, 499.99f, 300.0f, 501.0f}) {
        EndLevel::Piece piece;
        piece.Position = {1, 0, z};
        piece.Triangle = static_cast<std::int32_t>(z);
        end.Pieces.push_back(piece);
    }
    // 499.99 rises by 0.025 to just over 500 and goes with 501; then a centre at -1000 puts the
    // other two over 1000 above it, and raising the centre afterwards brings nothing back.
    end.MovePieces({0, 0, 0}, 1);
    ASSERT_EQ(end.Pieces.size(), 2u);
    EXPECT_EQ(end.Pieces[0].Triangle, 100);
    EXPECT_EQ(end.Pieces[1].Triangle, 300);
    end.MovePieces({0, 0, -1000}, 1);
    EXPECT_TRUE(end.Pieces.empty());
    end.MovePieces({0, 0, 10000}, 1);
    EXPECT_TRUE(end.Pieces.empty());
}

TEST(EndLevel, RiseSpeedGrowsThreeTimesAsFastAbove3) {
    // 2.99 gains the full 0.075 of the faster rate (3.065) rather than splitting the step at 3,
    // while 2.97 + 0.025 = 2.995 stays under.
    EXPECT_FLOAT_EQ(EndLevel::RiseSpeed(2.97f, 1), 2.995f);
    EXPECT_FLOAT_EQ(EndLevel::RiseSpeed(2.99f, 1), 3.065f);
    EXPECT_FLOAT_EQ(EndLevel::RiseSpeed(0, 2), 0.05f);
}

TEST(EndLevel, ThePoseSwitchesToTheFloatAfterTheTakeoffFrames) {
    Ending e;
    auto end = e.Start(3);
    std::vector<Game::Player::Vuzo::Pose> poses;
    // With takeoff 3 the first two updates show K_TAKEOF and the third switches to K_FLOATC, the
    // frame number counting the updates.
    for (int i = 0; i < 4; ++i) {
        end->Update(1);
        poses.push_back(*e.vuzo().PoseOverride);
    }
    EXPECT_EQ(poses, (std::vector<Game::Player::Vuzo::Pose>{
                         {"K_TAKEOF", 1}, {"K_TAKEOF", 2}, {"K_FLOATC", 3}, {"K_FLOATC", 4}}));
}

TEST(EndLevel, TheSetPieceTurnsRisesTiltsToItsLimitAndFlashesToItsEnd) {
    struct Case {
        const char* name;
        std::optional<float> pitch;
        std::string current;
        float limit;
        std::size_t torn;
    };
    // Pitch 10 gives a tilt limit of -35 and no descriptor entry -32; a current name with no arena
    // tears nothing but still finishes.
    const Case cases[] = {
        {"an arena of pitch 10", 10.0f, "TORN", -35, Order.size()},
        {"an arena without an entry", std::nullopt, "TORN", -32, Order.size()},
        {"no arena of the current name", std::nullopt, "NOWHERE", -32, 0},
    };
    for (const Case& c : cases) {
        Ending e(c.pitch, c.current);
        e.vuzo().Yaw = 40;
        auto end = e.Start();
        EXPECT_EQ(end->Arena(), c.current == "TORN" ? "TORN" : "") << c.name;
        int ticks = 0;
        int tiltStart = -1;
        int flashStart = -1;
        // The 1000-tick cap only keeps a failing run from looping forever.
        while (!end->Done && ticks < 1000) {
            end->Update(1);
            ++ticks;
            if (tiltStart < 0 && end->Tilt < 0) tiltStart = ticks;
            if (flashStart < 0 && end->Flash > 0) flashStart = ticks;
            // No tilt until the rise passes 3.
            if (end->Rise <= 3) {
                EXPECT_EQ(end->Tilt, 0) << c.name;
            }
        }
        ASSERT_TRUE(end->Done) << c.name;
        EXPECT_EQ(e.finished, 1) << c.name;
        EXPECT_EQ(end->Torn.size(), c.torn) << c.name;
        EXPECT_EQ(end->Tilt, c.limit) << c.name;
        EXPECT_EQ(e.vuzo().CameraPitch, c.limit) << c.name;
        EXPECT_EQ(e.vuzo().WhiteFlash, 255) << c.name;
        EXPECT_GT(end->Flash, 300) << c.name;
        EXPECT_GT(e.vuzo().Position.Z, 500) << c.name;
        // The turn reaches 2.5 degrees a tick, clockwise.
        EXPECT_EQ(end->Spin, 2.5f) << c.name;
        EXPECT_LT(e.vuzo().Yaw, 40 - 2.5f * static_cast<float>(ticks - 20)) << c.name;
        // About 4 s to pass the rise of 3, then 0.75 degrees a tick, then 8 a tick of flash.
        EXPECT_GT(tiltStart, 100) << c.name;
        EXPECT_LT(tiltStart, 130) << c.name;
        // The tilt moves 0.75 a tick to its limit: 35 / 0.75 = 46.7 rounds up to 47 ticks, 32 /
        // 0.75 to 43.
        EXPECT_EQ(flashStart - tiltStart, static_cast<int>(std::ceil(-c.limit / 0.75f))) << c.name;
        EXPECT_EQ(ticks - flashStart, 37) << c.name;

        // Later updates change nothing.
        const std::string described = end->Describe();
        const Vector3 at = e.vuzo().Position;
        end->Update(1);
        EXPECT_EQ(end->Describe(), described) << c.name;
        EXPECT_EQ(e.vuzo().Position, at) << c.name;
        EXPECT_EQ(e.finished, 1) << c.name;
    }
}

TEST(EndLevel, DescribeAndAnUnstartedSetPiece) {
    EndLevel end(4);
    // Rise is shown to two places, tilt to one and flash whole, after the counts of torn triangles
    // and pieces.
    EXPECT_EQ(end.Describe(), "end of level: torn 0, pieces 0, rise 0.00, tilt 0.0, flash 0");
    EXPECT_EQ(end.Arena(), "");
    // Without a runtime, Update does nothing, and Time stays 0.
    end.Update(1);
    EXPECT_EQ(end.Time, 0);
    EXPECT_EQ(end.Describe(), "end of level: torn 0, pieces 0, rise 0.00, tilt 0.0, flash 0");

    end.Torn = {1, 2, 3};
    end.Pieces.resize(2);
    end.Rise = 3.125f;
    end.Tilt = -12.25f;
    end.Flash = 96.5f;
    // 3.125 shows as 3.13, -12.25 as -12.3 and 96.5 as 97.
    EXPECT_EQ(end.Describe(), "end of level: torn 3, pieces 2, rise 3.13, tilt -12.3, flash 97");
}
