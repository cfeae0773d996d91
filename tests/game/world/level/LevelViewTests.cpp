/*
 * Drives LevelView through a headless renderer on a written level whose ROOM arena is rebuilt as
 * five hand-made triangles. ViewScene creates the level, then the MaterialResolver, then the view,
 * because the view resolves every triangle through the resolver while it builds meshes. DrawOnly
 * clears the renderer queue so that each check sees one Draw's commands, and Of keeps the commands
 * of one mesh handle. The tests cover one mesh per triangle group with texture, mirror and outline
 * batches, animated frames and front and back bands, hiding and retexturing groups without new
 * meshes, and tearing at the level's end happening once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/QelData.h"
#include "game/scripts/AnimatedTextures.h"
#include "game/scripts/EndLevel.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/LevelView.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/level/TriangleGroups.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Vector3;
using Engine::Render::DrawCommand;
using Engine::Render::Pass;
using Engine::Render::Primitive;
using Engine::Render::Shading;
using Game::Level::LevelView;
using Game::Level::MaterialResolver;
using Game::Level::TriangleGroups;
namespace T = Qel::Tests;

namespace {

// Bands that the renderer stamps on each draw command: the current arena draws in front and the
// others draw behind.
constexpr int LevelViewFront = 0, LevelViewBack = 1;

// The small written level with ROOM's world replaced by five triangles, each on its own three
// vertices at its own height (so no two are layered):
// 0 group 0 "ROCK"; 1 group 3 "GRASS" (two frames); 2 group 5 flat colour 5 with its edge 0-1
// outlined; 3 group 5 a mirror with outline bits; 4 group 3 never drawn (flag 0x02).
struct ViewScene : T::NullRenderer {
    T::TempDir Dir;
    Formats::QelData Data;
    std::unique_ptr<Game::Level::LevelData> Level;
    std::unique_ptr<MaterialResolver> Resolver;
    TriangleGroups Groups;
    std::unique_ptr<LevelView> View;
    Game::Scripts::AnimatedTextures Animated;

    explicit ViewScene(Shading look = Shading::Original) {
        T::WriteLevelTree(Dir.Path(), T::SmallLevelTree());
        Data.Root = Dir.Path().string();
        Level = std::make_unique<Game::Level::LevelData>(Data, 3);
        Formats::Arena& room = *Level->Arenas.at(0);
        room.MaterialNames = {"ROCK", "GRASS"};
        // A material index of 0 or more names a MaterialNames entry, and a negative one is a
        // colour number; the top byte of a flag is the group, so 0x03000000 is group 3 and
        // 0x05000000 is group 5.
        const std::vector<std::int32_t> materials = {0, 1, -5, -1000, 0};
        const std::vector<std::uint32_t> flags = {0, 0x03000000u, 0x05000000u | 0x900000u,
                                                  0x05000000u | 0xF00000u, 0x03000002u};
        room.Vertices.clear();
        room.Indices.clear();
        room.Uvs.clear();
        // Triangle t gets vertices 3t to 3t+2 at height t, with UVs (0,0), (2,0), (0,2) repeated
        // for every triangle.
        for (std::size_t t = 0; t < materials.size(); ++t) {
            const auto z = static_cast<float>(t);
            for (Vector3 p : {Vector3{0, 0, z}, Vector3{2, 0, z}, Vector3{0, 2, z}}) {
                room.Indices.push_back(static_cast<std::int32_t>(room.Vertices.size()));
                room.Vertices.push_back(p);
            }
            room.Uvs.insert(room.Uvs.end(), {{0, 0}, {2, 0}, {0, 2}});
        }
        room.Materials = materials;
        room.TriangleFlags = flags;
        Resolver = std::make_unique<MaterialResolver>(*Renderer, Level->Dti, look, nullptr);
        View = std::make_unique<LevelView>(*Renderer, *Level, Groups, look, *Resolver);
    }
    std::vector<DrawCommand> DrawOnly(const std::vector<std::string>& visible, const std::string& current) {
        // The queue is cleared first so the returned commands come from this Draw alone.
        Renderer->Queue().clear();
        View->Draw(visible, Animated, current);
        return Renderer->Queue();
    }
    std::vector<DrawCommand> Of(const std::vector<DrawCommand>& commands, int mesh) {
        std::vector<DrawCommand> out;
        for (const auto& c : commands)
            if (c.Mesh == mesh) out.push_back(c);
        return out;
    }
};

} // namespace

TEST(LevelView, BuildsOneMeshPerGroupWithBatchesAndOutlines) {
    ViewScene s;
    auto& room = s.View->Views.at("ROOM");
    // Triangle 4 shares group 3 and adds no mesh, so only groups 0, 3 and 5 have one.
    ASSERT_EQ(room.Meshes.size(), 3u);
    const auto& g0 = room.Meshes.at(0);
    const auto& g3 = room.Meshes.at(3);
    const auto& g5 = room.Meshes.at(5);
    ASSERT_TRUE(g0 && g3 && g5);
    ASSERT_EQ(g0->Batches.size(), 1u);
    EXPECT_FALSE(g0->Batches[0].Animated);
    // ROCK is 2 x 2 texels: uv (2, 0) becomes (1, 0).
    EXPECT_EQ(g0->Vertices.at(1).TexCoord, (Engine::Vector2{1, 0}));
    EXPECT_EQ(g0->Vertices.at(1).Colour, 0xFFFFFFFFu);
    ASSERT_EQ(g3->Batches.size(), 1u); // triangle 4 never drawn
    EXPECT_EQ(g3->Batches[0].Animated, std::optional<std::string>("GRASS"));
    EXPECT_EQ(g3->Batches[0].Count, 3);
    // In group 5, triangle 2's colour batch takes vertices 0 to 2, triangle 3's mirror batch takes
    // 3 to 5, and the outline's line pair takes 6 and 7; vertex 7 is triangle 2's corner (2,0) at
    // height 2.
    ASSERT_EQ(g5->Batches.size(), 3u);
    EXPECT_EQ(g5->Batches[0].Material.Texture, -1);
    EXPECT_EQ(g5->Batches[1].Material.Pass, Pass::Mirror);
    EXPECT_EQ(g5->Batches[2].Primitive, Primitive::Lines); // the colour's edge only, not the mirror's
    EXPECT_EQ(g5->Batches[2].First, 6);
    EXPECT_EQ(g5->Batches[2].Count, 2);
    EXPECT_EQ(g5->Batches[2].Material, g5->Batches[0].Material);
    EXPECT_EQ(g5->Vertices.at(7).Position, (Vector3{2, 0, 2}));
    // Placements find each drawn triangle inside its group mesh: triangle 3 follows triangle 2 in
    // group 5, so it starts at vertex 3.
    EXPECT_FALSE(room.Placements.contains(4));
    EXPECT_EQ(room.Placements.at(3).First, 3);
    EXPECT_EQ(s.View->OutlineCount, 1);
}

TEST(LevelView, DrawsAnimatedFramesAndBands) {
    ViewScene s;
    const auto& room = s.View->Views.at("ROOM");
    const int g3 = room.Meshes.at(3)->Mesh;
    // A frame value of 2.9 draws frame 2, so the animation time is rounded down to a whole frame.
    s.Animated.Frames.set({"ROOM", "GRASS"}, 2.9f);
    auto cmds = s.DrawOnly({"ROOM"}, "ROOM");
    // One command per batch: one each for groups 0 and 3, and three for group 5.
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(s.Of(cmds, g3).at(0).Frame, 2);
    for (const auto& c : cmds) {
        EXPECT_EQ(c.Band, LevelViewFront);
        EXPECT_TRUE(c.World.IsIdentity());
    }
    s.Animated.Frames.clear();
    EXPECT_EQ(s.Of(s.DrawOnly({"ROOM"}, "ROOM"), g3).at(0).Frame, 0);

    // Two visible arenas: the current one in front, the other behind; the band goes back after.
    s.Renderer->Band = LevelViewBack;
    // NOPE is no arena and is skipped; HALL is current and draws in front, while ROOM goes to the
    // back band.
    cmds = s.DrawOnly({"ROOM", "NOPE", "HALL"}, "HALL");
    const int hall = s.View->Views.at("HALL").Meshes.at(0)->Mesh;
    ASSERT_FALSE(s.Of(cmds, hall).empty());
    for (const auto& c : cmds) EXPECT_EQ(c.Band, c.Mesh == hall ? LevelViewFront : LevelViewBack);
    EXPECT_EQ(s.Renderer->Band, LevelViewFront);

    // None given: every entered arena in the current band.
    const auto entered = s.DrawOnly({}, "ROOM");
    // Entering VAULT marks it for the draw with no list; entering an unknown name must not fail.
    s.View->Enter("VAULT");
    s.View->Enter("UNKNOWN");
    EXPECT_TRUE(s.View->Views.at("VAULT").Entered);
    s.Renderer->Band = LevelViewBack;
    // With an empty list, every entered arena draws in whatever band the renderer holds, and
    // entering VAULT can only add commands.
    for (const auto& c : s.DrawOnly({}, "ROOM")) EXPECT_EQ(c.Band, LevelViewBack);
    EXPECT_GE(s.DrawOnly({}, "ROOM").size(), entered.size());
    s.Renderer->Band = LevelViewFront;
}

TEST(LevelView, HidingNeedsNoRebuildAndARetexturedGroupKeepsItsMesh) {
    ViewScene s;
    const int meshes = s.Renderer->MeshCount();
    const int g3 = s.View->Views.at("ROOM").Meshes.at(3)->Mesh;
    // State 2 hides group 3, dropping its command so five become four; state 3 shows it again, and
    // neither change creates a mesh.
    s.Groups.SetState("ROOM", 3, 2);
    auto cmds = s.DrawOnly({"ROOM"}, "ROOM");
    EXPECT_EQ(cmds.size(), 4u);
    EXPECT_TRUE(s.Of(cmds, g3).empty());
    s.Groups.SetState("ROOM", 3, 3);
    EXPECT_EQ(s.Of(s.DrawOnly({"ROOM"}, "ROOM"), g3).size(), 1u);
    EXPECT_EQ(s.Renderer->MeshCount(), meshes);

    // Group 5 retextured with ROCK: one batch of two triangles, no outline.
    s.Groups.SetMaterial("ROOM", 5, 0);
    const auto& g5 = s.View->Views.at("ROOM").Meshes.at(5);
    ASSERT_TRUE(g5);
    ASSERT_EQ(g5->Batches.size(), 1u);
    // Two ROCK triangles of three vertices each make one batch of 6, and the mirror and outline
    // batches are gone.
    EXPECT_EQ(g5->Batches[0].Count, 6);
    const int after = s.Renderer->MeshCount();
    const int handle = g5->Mesh;
    // A thousand hide and show toggles of the retextured group must keep its mesh handle and
    // create no mesh.
    for (int i = 0; i < 1000; ++i) s.Groups.SetState("ROOM", 5, i % 2 == 0 ? 2 : 3);
    EXPECT_EQ(s.Renderer->MeshCount(), after);
    EXPECT_EQ(s.View->Views.at("ROOM").Meshes.at(5)->Mesh, handle);
    EXPECT_EQ(s.Of(s.DrawOnly({"ROOM"}, "ROOM"), handle).size(), 1u);
}

TEST(LevelView, TearingTwiceIsTearingOnce) {
    ViewScene s;
    Game::Scripts::EndLevel end(10);
    end.TornArena = s.Level->Arenas.at(0).get();
    // Triangles 1 and 4 both lie in group 3, so tearing them makes that group's mesh dynamic.
    end.Torn = {1, 4};
    Game::Scripts::EndLevel::Piece piece;
    piece.Triangle = 1;
    piece.Angle = 90;
    piece.Position = {10, 10, 10};
    end.Pieces = {piece};
    const int meshes = s.Renderer->MeshCount();
    s.Renderer->Queue().clear();
    // The current arena is HALL, not the torn ROOM, so the pieces draw in the back band while the
    // renderer is left in front.
    s.View->DrawEnd(&end, "HALL");
    const auto& g3 = s.View->Views.at("ROOM").Meshes.at(3);
    EXPECT_TRUE(g3->Dynamic);
    // Torn triangle 1 has its corners moved onto its first corner, leaving a zero-area triangle in
    // the group mesh.
    EXPECT_EQ(g3->Vertices[1], g3->Vertices[0]);
    EXPECT_EQ(g3->Vertices[2], g3->Vertices[0]);
    // The count includes triangle 4, which is never drawn.
    EXPECT_EQ(s.View->TornCount, 2);
    EXPECT_EQ(s.Renderer->MeshCount(), meshes + 2); // the group's dynamic mesh and the pieces'
    ASSERT_EQ(s.Renderer->Queue().size(), 1u);
    const DrawCommand piecesCmd = s.Renderer->Queue()[0];
    EXPECT_EQ(piecesCmd.Mesh, s.View->PieceMesh);
    EXPECT_EQ(piecesCmd.Count, 3);
    EXPECT_EQ(piecesCmd.Band, LevelViewBack);
    EXPECT_EQ(s.Renderer->Band, LevelViewFront);
    // The piece's first corner (0, 0, 1) lies (-2/3, -2/3, 0) off the centre; turned by 90
    // degrees that is (2/3, -2/3, 0) off the piece's position.
    EXPECT_NEAR(s.View->PieceVertices[0].Position.X, 10 + 2.0f / 3, 1e-4f);
    EXPECT_NEAR(s.View->PieceVertices[0].Position.Y, 10 - 2.0f / 3, 1e-4f);
    EXPECT_NEAR(s.View->PieceVertices[0].Position.Z, 10, 1e-4f);

    // A second DrawEnd, now with ROOM current, must leave the vertices and mesh count as they were
    // and redraw only the pieces, this time in front.
    const auto vertices = g3->Vertices;
    s.Renderer->Queue().clear();
    s.View->DrawEnd(&end, "ROOM");
    EXPECT_EQ(s.Renderer->MeshCount(), meshes + 2);
    EXPECT_EQ(g3->Vertices, vertices);
    ASSERT_EQ(s.Renderer->Queue().size(), 1u);
    EXPECT_EQ(s.Renderer->Queue()[0].Band, LevelViewFront);
    // A null end must be accepted.
    s.View->DrawEnd(nullptr, "ROOM");
}
