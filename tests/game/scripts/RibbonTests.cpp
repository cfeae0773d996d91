/*
 * Checks how Ribbon turns its trail of points into a triangle band. Points are added oldest first,
 * and the trail keeps only the five newest. Triangles replaces the list it is given with six
 * vertices for each segment between neighbouring points. ScaleOf sets how far the band reaches
 * above and below each point.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/scripts/Ribbon.h"

using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Scripts::Ribbon;

namespace {

// Points lie 10 apart along x at height 100, so point k sits at x = 10k; with more than five, only
// the last five stay.
Ribbon RibbonOf(int count) {
    Ribbon ribbon;
    for (int k = 0; k < count; ++k) ribbon.Add({10.0f * static_cast<float>(k), 0, 100});
    return ribbon;
}

} // namespace

TEST(Ribbon, FivePointsMakeFourSegmentsThinAtTheOldEnd) {
    const Ribbon ribbon = RibbonOf(5);
    // The list starts with one junk vertex, so 24 (four segments times six) shows that Triangles
    // clears the list rather than appending to it.
    std::vector<Ribbon::Point> out{{{9, 9, 9}, {9, 9}}};
    ribbon.Triangles(out);
    ASSERT_EQ(out.size(), 24u);

    // The band reaches 0, 0, 0, 1, 1 above and below points 0 to 4 (x = 0, 10, ..., 40).
    const float reach[] = {0, 0, 0, 1, 1};
    // Rows from the old end: the first segment, two middle ones, the last one.
    const Ribbon::Rows rows[] = {{0.5f, 16}, {16, 32}, {16, 32}, {32, 47.5f}};
    for (int i = 1; i <= 4; ++i) {
        // Segment i's vertices start at 6 * (i - 1): segment 1 at 0, segment 4 at 18.
        const auto* v = &out[static_cast<std::size_t>(6 * (i - 1))];
        const float x0 = 10.0f * static_cast<float>(i - 1), x1 = 10.0f * static_cast<float>(i);
        // For example, segment 4 runs from x 30 to x 40 with reach 1 at both ends, so its vertices
        // sit at z 99 and z 101.
        const float r0 = reach[i - 1], r1 = reach[i];
        const Ribbon::Rows& r = rows[i - 1];
        // bottom0, top0, top1, bottom0, bottom1, top1
        const Ribbon::Point expected[] = {
            {{x0, 0, 100 - r0}, {0.5f, r.Start}}, {{x0, 0, 100 + r0}, {15.5f, r.Start}},
            {{x1, 0, 100 + r1}, {15.5f, r.End}},  {{x0, 0, 100 - r0}, {0.5f, r.Start}},
            {{x1, 0, 100 - r1}, {0.5f, r.End}},   {{x1, 0, 100 + r1}, {15.5f, r.End}},
        };
        for (int j = 0; j < 6; ++j) {
            // Position and texture coordinate are checked apart, so a failure shows which half is
            // wrong.
            EXPECT_EQ(v[j].first, expected[j].first) << "segment " << i << " vertex " << j;
            EXPECT_EQ(v[j].second, expected[j].second) << "segment " << i << " vertex " << j;
        }
    }
}

TEST(Ribbon, ScaleFactorsAndShortTrails) {
    struct Case {
        int count;
        std::vector<float> scales;
    } cases[] = {
        {5, {0, 0, 0, 1, 1}},
        {4, {0, 0, 1, 1}},
        {3, {0, 1, 1}},
        {2, {1, 1}},
        // Beyond five the integer quotient rounds toward zero, not down: -1 only from -4.
        {10, {-1, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
    };
    // Every index of every trail length is checked against its expected factor.
    for (const Case& c : cases)
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(Ribbon::ScaleOf(i, c.count), c.scales[static_cast<std::size_t>(i)]) << i << " of " << c.count;

    std::vector<Ribbon::Point> out{{{9, 9, 9}, {9, 9}}};
    // A single point gives no segment, and the junk vertex from the line above must be gone.
    RibbonOf(1).Triangles(out);
    EXPECT_TRUE(out.empty()) << "one point shows nothing and the list is emptied";

    // Two points: one segment, which takes the first segment's rows.
    RibbonOf(2).Triangles(out);
    ASSERT_EQ(out.size(), 6u);
    // The bottom of the old end maps to u 0.5, row 0.5; the top of the new end maps to u 15.5, row
    // 16.
    EXPECT_EQ(out[0].second, (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(out[5].second, (Vector2{15.5f, 16}));
}

TEST(Ribbon, TheTrailKeepsTheFiveNewestPoints) {
    Ribbon ribbon = RibbonOf(7);
    // Of seven points at x 0 to 60, the two oldest (0 and 10) are dropped.
    ASSERT_EQ(ribbon.Points.size(), 5u);
    EXPECT_EQ(ribbon.Points.front(), (Vector3{20, 0, 100}));
    EXPECT_EQ(ribbon.Points.back(), (Vector3{60, 0, 100}));
    std::vector<Ribbon::Point> out;
    ribbon.Triangles(out);
    ASSERT_EQ(out.size(), 24u);
    // Reach is 0 at the oldest point, so the first vertex lies exactly on it.
    EXPECT_EQ(out[0].first, (Vector3{20, 0, 100})) << "the band starts at the oldest point kept";
}
