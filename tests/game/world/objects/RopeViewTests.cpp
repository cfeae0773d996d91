/*
 * Tests RopeView, which turns an object's rope mask and four rope points into line vertices, picks
 * line colours from palettes and queues line draws. The fixture writes a small level tree to a
 * temporary folder, loads LevelData from it and keeps a headless renderer whose queue records each
 * draw. AddLines is static and appends one pair of points for each line; Colour looks a palette
 * entry up by arena; Draw gathers the lines of several objects into Vertices and queues the draws
 * on the renderer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/QelData.h"
#include "game/world/level/LevelData.h"
#include "game/world/objects/QelObject.h"
#include "game/world/objects/RopeView.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Vector3;
using Engine::Vector4;
using Engine::Render::DepthBand;
using Engine::Render::Primitive;
using Game::Objects::QelObject;
using Game::Objects::RopeView;

namespace {

// The small written level and a renderer on the headless device.
class RopeViewTest : public ::testing::Test {
protected:
    RopeViewTest() {
        // The tree is written in the body, after every member exists, so LevelData reads files
        // that are already on disk.
        Tests::WriteLevelTree(dir_.Path(), Tests::SmallLevelTree());
        data_.Root = dir_.Path().string();
        level_ = std::make_unique<Game::Level::LevelData>(data_, 3);
    }

    // Builds an object at (100, 200, 300) with no model, carrying the given arena, mask and rope
    // points.
    static QelObject Roped(std::string arena, int mask, QelObject::Vectors4 points) {
        QelObject o;
        o.Arena = std::move(arena);
        o.Position = {100, 200, 300};
        o.RopeMask = mask;
        o.RopePoints = points;
        return o;
    }

    Tests::TempDir dir_;
    Formats::QelData data_;
    std::unique_ptr<Game::Level::LevelData> level_;
    Tests::NullRenderer headless_;
    // It binds to headless_, which is declared before it, so that object already exists when the
    // reference is set.
    Engine::Render::Renderer& renderer_ = *headless_.Renderer;
};

TEST_F(RopeViewTest, AddLinesFollowsTheMask) {
    std::vector<Vector3> points;
    // Mask 255: reference point 2 has a zero fixed point and draws nothing.
    QelObject all = Roped("ROOM", 255, {Vector3{1, 2, 3}, Vector3{0, 0, 0}, Vector3{4, 5, 6}, Vector3{0, 0, 0}});
    RopeView::AddLines(all, RopeView::Unblended, points);
    // Without a model every reference point is the object's position.
    EXPECT_EQ(points, (std::vector<Vector3>{{100, 200, 300}, {1, 2, 3}, {100, 200, 300}, {4, 5, 6}}));

    points.clear();
    QelObject second = Roped("ROOM", 2, {Vector3{1, 1, 1}, Vector3{2, 2, 2}, Vector3{3, 3, 3}, Vector3{4, 4, 4}});
    RopeView::AddLines(second, RopeView::Unblended, points);
    // Mask 2 alone gives one line, from the third point raised by 5 in z to the fourth point.
    EXPECT_EQ(points, (std::vector<Vector3>{{3, 3, 8}, {4, 4, 4}}));

    points.clear();
    second.RopeMask = 3;
    RopeView::AddLines(second, RopeView::Unblended, points);
    // Mask 3 puts the line for bit 1 before the line for bit 2, so lines come out in bit order.
    EXPECT_EQ(points, (std::vector<Vector3>{{1, 1, 6}, {2, 2, 2}, {3, 3, 8}, {4, 4, 4}}));
}

TEST_F(RopeViewTest, ColourComesFromTheArenaPaletteOrTheLevelPalette) {
    RopeView view(renderer_, *level_);
    // ROOM's colour 64 + i is (10, i, 250); the level colour i is (i, 255 - i, 7).
    EXPECT_EQ(view.Colour("ROOM", 70), (Vector4{10 / 255.0f, 6 / 255.0f, 250 / 255.0f, 1}));
    // An arena with no palette of its own falls back to the level palette, and channels are
    // divided by 255 with alpha 1.
    EXPECT_EQ(view.Colour("NOWHERE", 100), (Vector4{100 / 255.0f, 155 / 255.0f, 7 / 255.0f, 1}));
    // By the level formula, 300 matches entry 255 and -4 matches entry 0, so the index is held
    // within 0 to 255.
    EXPECT_EQ(view.Colour("NOWHERE", 300), (Vector4{1, 0, 7 / 255.0f, 1}));
    EXPECT_EQ(view.Colour("NOWHERE", -4), view.Colour("NOWHERE", 0));
}

TEST_F(RopeViewTest, DrawQueuesOneLineDrawPerObjectAndRestoresTheBand) {
    RopeView view(renderer_, *level_);
    QelObject here = Roped("ROOM", 1, {Vector3{1, 1, 1}, Vector3{2, 2, 2}, Vector3{}, Vector3{}});
    QelObject there = Roped("HALL", 255, {Vector3{7, 7, 7}, Vector3{}, Vector3{}, Vector3{}});
    QelObject hidden = Roped("ROOM", 1, {Vector3{1, 1, 1}, Vector3{2, 2, 2}, Vector3{}, Vector3{}});
    hidden.Visible = false;
    QelObject dead = hidden;
    dead.Visible = true;
    dead.Dead = true;
    QelObject none = Roped("ROOM", 0, {Vector3{1, 1, 1}, Vector3{2, 2, 2}, Vector3{}, Vector3{}});
    here.RopeColor = 70;
    renderer_.Queue().clear();
    // Hidden, dead and zero-mask objects add no lines, leaving one line from "here" and one from
    // "there".
    view.Draw(std::vector<QelObject*>{&here, &hidden, &dead, &none, &there}, RopeView::Unblended, "ROOM");

    ASSERT_EQ(view.Vertices.size(), 4u);
    EXPECT_EQ(view.Vertices[0].Position, (Vector3{1, 1, 6}));
    EXPECT_EQ(view.Vertices[3].Position, (Vector3{7, 7, 7}));
    // The vertex of the "HALL" object carries full white, while "here" takes its colour from the
    // material instead.
    EXPECT_EQ(view.Vertices[3].Colour, 0xFFFFFFFFu);
    const auto& queue = renderer_.Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].Mesh, view.Mesh);
    EXPECT_EQ(queue[0].First, 0);
    EXPECT_EQ(queue[0].Count, 2);
    EXPECT_EQ(queue[0].Primitive, Primitive::Lines);
    EXPECT_EQ(queue[0].Band, static_cast<int>(DepthBand::Front));
    EXPECT_EQ(queue[0].Material.Colour, view.Colour("ROOM", 70));
    EXPECT_EQ(queue[0].Material.Texture, -1);
    EXPECT_EQ(queue[1].First, 2);
    // The object outside the current arena "ROOM" is queued in the Back band; objects in it go in
    // Front.
    EXPECT_EQ(queue[1].Band, static_cast<int>(DepthBand::Back));
    // After Draw the renderer's band is Front again.
    EXPECT_EQ(renderer_.Band, static_cast<int>(DepthBand::Front));

    // Nothing to draw queues nothing.
    renderer_.Queue().clear();
    // Vertices start empty on each call, so an object with no lines leaves nothing queued.
    view.Draw(std::vector<QelObject*>{&none}, RopeView::Unblended, "ROOM");
    EXPECT_TRUE(view.Vertices.empty());
    EXPECT_TRUE(renderer_.Queue().empty());
}

} // namespace
