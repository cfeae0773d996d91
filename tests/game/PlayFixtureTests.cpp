// The play layout of the synthetic game loaded through PlayFixture: what level play will find in
// it, headless and over a renderer.
#include "tests/fixtures/PlayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/Bin.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Font.h"
#include "formats/Fti.h"
#include "formats/SniperScreen.h"
#include "formats/scripts/ScriptDecoder.h"
#include "game/world/collision/Bsp.h"
#include "tests/fixtures/NullRenderer.h"

using namespace Qel;
using Engine::Vector3;
using Space = Game::Collision::ArenaSpace;
using Tests::PlayFixture;
using Tests::SyntheticGame;

namespace {

// Returns the name of the first BSP the space finds at p, or an empty string when p lies in no
// arena.
std::string ArenaAt(const Space& space, Vector3 p) {
    const auto* bsp = space.First(p);
    return bsp ? bsp->Arena().Name : "";
}

// Walks the Ground box from the feet by delta in steps of at most 0.5 units.
Vector3 Walk(Space& space, Vector3 feet, Vector3 delta) {
    // Splits delta into ceil(length / 0.5) equal steps; for example, {26, 0, 0} becomes 52 steps
    // of 0.5. A zero delta gives no steps and returns the feet unchanged. Each step starts where
    // the last one ended, so a blocked step shortens the walk instead of ending it.
    const int steps = static_cast<int>(std::ceil(delta.Length() / 0.5f));
    for (int i = 0; i < steps; ++i)
        feet = space.Move(feet, delta * (1.0f / static_cast<float>(steps)), Space::Motion::Ground, 0.75f)
                   .End;
    return feet;
}

// Listed in the order of the level's arena list, which is also the order of Found's sample points,
// so both vectors compare element by element.
const std::vector<std::string> PlayArenas{"ROOM1", "HALL1", "ROOM2", "XROOM1"};

// The arena the space finds in the middle of each of the play arenas.
std::vector<std::string> Found(const Space& space) {
    std::vector<std::string> names;
    // The points sit one unit above the floor, and their x values follow PlayArenas' order, so a
    // correct space yields exactly that list.
    for (Vector3 p : {Vector3{20, 20, 1}, Vector3{48, 20, 1}, Vector3{76, 20, 1}, Vector3{-8, 20, 1}})
        names.push_back(ArenaAt(space, p));
    return names;
}

} // namespace

TEST(PlayFixture, LoadsTheLevelWithEveryArenaReachableHeadlessAndOverARenderer) {
    SyntheticGame game(Tests::SyntheticGameSize::Play());
    PlayFixture play(game);
    EXPECT_EQ(play.Level.Level, 7);
    std::vector<std::string> names;
    for (const auto& arena : play.Level.Arenas)
        names.push_back(arena->Name);
    EXPECT_EQ(names, PlayArenas);
    for (const std::string& name : PlayArenas)
        EXPECT_TRUE(play.Level.IsReachable(name)) << name;
    EXPECT_EQ(Found(play.Space), PlayArenas);
    EXPECT_TRUE(play.Bank.Get("DOOR").has_value());
    // The test takes a nonzero result from Launch as a started sound.
    EXPECT_NE(play.Mixer.Launch("DOOR", Game::Audio::SoundMixer::Start::New,
                                Game::Audio::SoundMixer::Place::None, {}, nullptr, nullptr,
                                Game::Audio::SoundMixer::Repeat::Once, 0),
              0);
    play.Keys.Press(Engine::Key::Jump);
    // A key pressed through the fixture's Keys must show up in the Input it built.
    EXPECT_TRUE(play.Input.Pressed.contains(Engine::Key::Jump));

    Tests::NullRenderer headless;
    // The renderer overload also builds a World. The address checks below show the World refers to
    // the fixture's own Level, Mixer and Program rather than to separate copies.
    PlayFixture drawn(game, *headless.Renderer);
    ASSERT_TRUE(drawn.World);
    EXPECT_EQ(&drawn.Level, drawn.World->Level.get());
    EXPECT_EQ(&drawn.Mixer, drawn.World->Mixer.get());
    EXPECT_EQ(&drawn.Program, &drawn.World->Program);
    EXPECT_EQ(Found(drawn.Space), PlayArenas);
    // The World holds one thing for each object of the synthetic game.
    EXPECT_EQ(drawn.World->Things.size(), game.Objects().size());
}

TEST(PlayFixture, EveryDoorwayNumberJoinsTwoArenasOnOnePlaneInOppositeDirections) {
    SyntheticGame game(Tests::SyntheticGameSize::Play());
    PlayFixture play(game);
    struct Side {
        std::string Arena;
        std::uint32_t Code;
        float X;
    };
    // Doorway records (type 6) are grouped by their Id. The angle's bits are read as an integer
    // code, and X is the plane the two sides must share.
    std::map<std::int32_t, std::vector<Side>> doorways;
    for (const auto& entry : play.Level.Dti.Arenas)
        for (const auto& r : entry.Records)
            if (r.Type == 6)
                doorways[r.Id].push_back({entry.Name, std::bit_cast<std::uint32_t>(r.Angle), r.Position.X});
    const std::map<std::int32_t, std::set<std::string>> expected{
        {SyntheticGame::EastDoor(1), {"ROOM1", "HALL1"}},
        {SyntheticGame::WestDoor(2), {"HALL1", "ROOM2"}},
        {SyntheticGame::SideDoor, {"ROOM1", "XROOM1"}},
    };
    // Exactly three doorway numbers exist, each with the two arenas listed in expected.
    ASSERT_EQ(doorways.size(), expected.size());
    for (const auto& [number, sides] : doorways) {
        ASSERT_EQ(sides.size(), 2u) << number;
        EXPECT_EQ((std::set<std::string>{sides[0].Arena, sides[1].Arena}), expected.at(number)) << number;
        // For two unsigned codes, a sum of 1 allows only the pair {0, 1}.
        EXPECT_EQ(sides[0].Code + sides[1].Code, 1u) << number; // one toward -x, one toward +x
        EXPECT_EQ(sides[0].X, sides[1].X) << number;
    }
}

TEST(PlayFixture, AGroundBoxWalksThroughRoom1sDoorwaysIntoTheNextArenas) {
    SyntheticGame game(Tests::SyntheticGameSize::Play());
    PlayFixture play(game);
    const Vector3 start = SyntheticGame::RoomCentre(1);
    // The probe sits one unit above the feet so that it lies inside the arena rather than on its
    // floor.
    ASSERT_EQ(ArenaAt(play.Space, start + Vector3{0, 0, 1}), "ROOM1");
    // Up to the corridor's barrier.
    const Vector3 east = Walk(play.Space, start, {26, 0, 0});
    EXPECT_NEAR(east.X, 46, 0.01f);
    EXPECT_EQ(ArenaAt(play.Space, east + Vector3{0, 0, 1}), "HALL1");
    const Vector3 west = Walk(play.Space, start, {-28, 0, 0});
    EXPECT_NEAR(west.X, -8, 0.01f);
    EXPECT_EQ(ArenaAt(play.Space, west + Vector3{0, 0, 1}), "XROOM1");
    // The corridor ends in a wall.
    EXPECT_GT(Walk(play.Space, west, {-20, 0, 0}).X, -SyntheticGame::SideLength);
    // The step stops a walk into it.
    EXPECT_GT(Walk(play.Space, {20, 5, 0}, {-15, 0, 0}).X, SyntheticGame::StepSize);
}

TEST(PlayFixture, Room1HasItsStepSlopeAndAGroupOneSouthWall) {
    SyntheticGame game(Tests::SyntheticGameSize::Play());
    PlayFixture play(game);
    // Floors: the room's, the step's top and the slope halfway up.
    struct Case {
        float X, Y, Z;
    } floors[] = {{20, 20, 0}, {5, 5, SyntheticGame::StepHeight}, {20, 35, 3}, {20, 39, 5.4f}};
    for (const Case& c : floors) {
        // Floor is searched along a vertical segment from z = 12 down to z = -4, which spans every
        // expected height.
        auto floor = play.Space.Floor({c.X, c.Y, 12}, {c.X, c.Y, -4});
        ASSERT_TRUE(floor) << c.X << " " << c.Y;
        EXPECT_NEAR(floor->Z, c.Z, 1e-4f) << c.X << " " << c.Y;
    }
    const auto& room = *play.Level.ArenaNamed("ROOM1");
    // The room's own BSP is cast at height 4 from the centre toward -y and must hit the south wall
    // at y = 0.
    Game::Collision::Bsp bsp(room);
    const auto hit = bsp.Segment({20, 20, 4}, {20, -5, 4});
    ASSERT_GE(hit.Triangle, 0);
    EXPECT_NEAR(hit.Point.Y, 0, 1e-4f);
    // The top byte of the hit triangle's 32-bit flags must be 1, the wall's triangle group.
    EXPECT_EQ(room.TriangleFlags.at(static_cast<std::size_t>(hit.Triangle)) >> 24, 1u);
}

TEST(PlayFixture, Room1HoldsARecordOfEveryKindAndTheProgramItsScripts) {
    SyntheticGame game(Tests::SyntheticGameSize::Play());
    PlayFixture play(game);
    const auto* room = play.Level.EntryNamed("ROOM1");
    ASSERT_NE(room, nullptr);
    std::map<std::uint32_t, int> kinds;
    for (const auto& r : room->Records) {
        // Types 1 through 9 each occur once, except type 6, which occurs twice because ROOM1 has
        // both the east doorway and the side doorway.
        ++kinds[r.Type];
        if (r.Type == 1) {
            // The Id of types 1 and 3 is an index into Dti.Arenas.
            EXPECT_EQ(play.Level.Dti.Arenas.at(static_cast<std::size_t>(r.Id)).Name, "HALL1");
        } else if (r.Type == 3) {
            EXPECT_EQ(play.Level.Dti.Arenas.at(static_cast<std::size_t>(r.Id)).Name, "ROOM2");
        } else if (r.Type == 2) {
            EXPECT_EQ(r.Name, "TOTEM");
        } else if (r.Type == 4) {
            EXPECT_EQ(r.Name, "SW_H25");
        }
    }
    EXPECT_EQ(kinds, (std::map<std::uint32_t, int>{
                         {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}}));

    auto& program = play.Program;
    // The program's tables return a pointer to the entry or null. Keys are formed as ARENA$NAME,
    // with a number suffix on some.
    const std::int32_t* placed = program.FirstEntries.find("ROOM1$TOTEM_1");
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(program.FirstEntries.find("ROOM1$SW_H25"), nullptr);
    EXPECT_NE(program.FirstEntries.find("ROOM2$LAMP_2"), nullptr);
    EXPECT_NE(program.SecondEntries.find("ROOM1$TOTEM"), nullptr);
    EXPECT_NE(program.ArenaScripts.find("ROOM1"), nullptr);
    const auto totem = program.GetModel("TOTEM");
    ASSERT_TRUE(totem);
    EXPECT_EQ(totem->Parts.size(), 3u);
    EXPECT_EQ(totem->ExtraPoints.size(), 2u);
    ASSERT_TRUE(program.GetModel("SW_H25"));

    // Every script decodes, branches included; the placed object follows a path of three keys.
    auto decoder = Formats::ScriptDecoder::For(program);
    std::vector<int> entries(program.EntryPoints.begin(), program.EntryPoints.end());
    // Preload must decode more scripts than there are entry points, so the branch targets are
    // decoded as well.
    EXPECT_GT(decoder.Preload(entries), static_cast<int>(entries.size()));
    const auto* follow = decoder.Decode(*placed);
    ASSERT_NE(follow, nullptr);
    ASSERT_EQ(follow->Opcode, 2);
    // The first operand is a byte offset into the program data. At that offset sits a u32 count of
    // 3. Keys follow at path + 4 + 40 * key, with times 0, 30 and 60; for example, key 2 sits at
    // path + 84. The float at path + 8 is the first object's X.
    const auto path = follow->Operands.at(0).As<std::int32_t>();
    const Formats::Bytes bytes(*program.Data);
    EXPECT_EQ(Formats::Bin::TryU32(bytes, path), 3u);
    for (int key = 0; key < 3; ++key)
        EXPECT_EQ(Formats::Bin::TryS32(bytes, path + 4 + 40 * key), 30 * key);
    EXPECT_EQ(Formats::Bin::TryF32(bytes, path + 8), game.Objects().at(0).Position.X);
}

TEST(PlayFixture, EverySpriteAndFontReadsBackAtItsSize) {
    SyntheticGame game(Tests::SyntheticGameSize::Play());
    PlayFixture play(game);
    for (const auto& sprite : SyntheticGame::PlaySprites()) {
        // The two sniper screens are read through SniperScreen as frame and mask, not through
        // FindImage.
        if (sprite.Name == "SNIPERS1" || sprite.Name == "SNIPERS2") {
            const auto picture = sprite.Name == "SNIPERS1" ? Formats::SniperScreen::Frame(play.Sprites)
                                                           : Formats::SniperScreen::Mask(play.Sprites);
            EXPECT_EQ(picture.Width, sprite.Width) << sprite.Name;
            EXPECT_EQ(picture.Height, sprite.Height) << sprite.Name;
        } else if (sprite.Frames == 0) {
            const auto image = play.Sprites.FindImage(sprite.Name);
            ASSERT_TRUE(image) << sprite.Name;
            EXPECT_EQ(image->Width, sprite.Width) << sprite.Name;
            EXPECT_EQ(image->Height, sprite.Height) << sprite.Name;
        } else {
            const auto animation = play.Sprites.FindAnimation(sprite.Name);
            ASSERT_TRUE(animation) << sprite.Name;
            ASSERT_EQ(animation->FrameCount, sprite.Frames) << sprite.Name;
            const auto& last = animation->GetFrame(sprite.Frames - 1);
            EXPECT_EQ(last.Image->Width, sprite.Width) << sprite.Name;
            EXPECT_EQ(last.Image->Height, sprite.Height) << sprite.Name;
        }
    }
    EXPECT_EQ(play.Sprites.FindAnimation("PICKUPS")->FrameCount, 9);

    // The fonts and texts are in every layout.
    SyntheticGame plain;
    for (const SyntheticGame* g : {&game, &plain}) {
        const Formats::Fti fonts(Engine::ReadAllBytes(
            Formats::CaseInsensitivePath::Resolve(g->Root().string(), "MISC/QELFONT.FTI")));
        for (const auto& font : SyntheticGame::Fonts()) {
            const auto parsed = Formats::Font::Parse(fonts.Index.GetBytes(font.Name), 3);
            for (unsigned char c : {'A', '0', 'z', '~'}) {
                ASSERT_TRUE(parsed.Glyphs[c]) << font.Name << " " << c;
                EXPECT_EQ(parsed.Glyphs[c]->Ascent, font.Ascent);
                EXPECT_EQ(parsed.Glyphs[c]->Descent, font.Descent);
                EXPECT_EQ(parsed.Glyphs[c]->Width, font.Width);
            }
            EXPECT_EQ(parsed.Width("AB C"), 3 * font.Width + 3) << font.Name; // the blank has no glyph
        }
        for (const std::string& pickup : SyntheticGame::Pickups()) {
            const auto text = fonts.GetTextBytes(pickup);
            EXPECT_EQ(std::string(text.begin(), text.end()), SyntheticGame::PickupText(pickup));
        }
        // The font file also carries a non-empty SYS_PAL entry.
        EXPECT_FALSE(fonts.Index.GetBytes("SYS_PAL").empty());
    }
}
