/*
 * Tests how TouchLayout places touch controls in a 1280x720 window. It covers the default area of
 * each part, the round trip between a rectangle and its anchored TouchPlace, the text form of
 * TouchPlace and its refusals, fitting a dragged rectangle back into shape and into the safe area,
 * overlap checks, and the fixed slot table. A unit u of 0 stands for the default unit: window
 * height times 0.15, divided by 11.
 */
#include "engine/platform/TouchLayout.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>

using namespace Qel::Engine;

namespace {

const Vector2 WindowSize{1280, 720};
const RectF Whole{0, 0, 1280, 720};

// Each edge is compared within 1e-3 because areas come from float arithmetic. The message names
// the failing case.
void ExpectRect(RectF actual, RectF expected, const std::string& what) {
    EXPECT_NEAR(actual.X, expected.X, 1e-3) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-3) << what;
    EXPECT_NEAR(actual.Width, expected.Width, 1e-3) << what;
    EXPECT_NEAR(actual.Height, expected.Height, 1e-3) << what;
}

} // namespace

TEST(TouchLayout, DefaultAreasAtTwoUnitSizes) {
    struct Case {
        TouchPart Part;
        float U;
        RectF Area;
    };
    // In both rows Fire sits one gap from the right edge with its bottom at 576. At u = 0 that is
    // 1154 + 108 + 18 = 1280 and 468 + 108 = 576; at u = 4 it is 1224 + 44 + 12 = 1280 and 532 +
    // 44 = 576. Jump is one size and one gap to the left: 1154 − 108 − 18 = 1028. The Stick area
    // is the same at both units.
    const Case cases[] = {
        // u = 0: s = 108, g = 18.
        {TouchPart::Fire, 0, {1154, 468, 108, 108}},
        {TouchPart::Jump, 0, {1028, 468, 108, 108}},
        {TouchPart::Use, 0, {1154, 342, 108, 108}},
        {TouchPart::ZoomOut, 0, {902, 216, 108, 108}},
        {TouchPart::Pause, 0, {1154, 18, 108, 108}},
        {TouchPart::Stick, 0, {0, 0, 512, 720}},
        // u = 4: s = 44, g = 12.
        {TouchPart::Fire, 4, {1224, 532, 44, 44}},
        {TouchPart::Sniper, 4, {1168, 476, 44, 44}},
        {TouchPart::Pause, 4, {1224, 12, 44, 44}},
        {TouchPart::Stick, 4, {0, 0, 512, 720}},
    };
    for (const Case& c : cases)
        ExpectRect(TouchLayout::DefaultArea(c.Part, WindowSize, Whole, c.U), c.Area,
                   std::string(ToString(c.Part)) + " u=" + std::to_string(c.U));
}

TEST(TouchLayout, DefaultAreasKeepToTheSafeAreasRightAndTopEdges) {
    RectF safe{40, 30, 1180, 690}; // right edge 1220
    // Fire follows the safe area's right edge: 1220 − 18 − 108 = 1094. Pause moves down with the
    // safe area's top: 30 + 18 = 48.
    ExpectRect(TouchLayout::DefaultArea(TouchPart::Fire, WindowSize, safe, 0), {1094, 468, 108, 108}, "Fire");
    ExpectRect(TouchLayout::DefaultArea(TouchPart::Pause, WindowSize, safe, 0), {1094, 48, 108, 108}, "Pause");
    // A safe area beyond the window is cut at the window's edge; an empty one is the window.
    ExpectRect(TouchLayout::DefaultArea(TouchPart::Fire, WindowSize, {0, -5, 1400, 800}, 0),
               {1154, 468, 108, 108}, "wide safe");
    ExpectRect(TouchLayout::DefaultArea(TouchPart::Pause, WindowSize, {100, 100, 0, 0}, 0), {1154, 18, 108, 108},
               "empty safe");
    ExpectRect(TouchLayout::SafeOf(WindowSize, {10, 10, 0, 50}), Whole, "SafeOf");
}

TEST(TouchLayout, PlaceAndPlaceOfRoundTripInsideTheSafeArea) {
    const RectF safe{40, 30, 1180, 660};
    const RectF rects[] = {
        {1100, 500, 60, 60}, {50, 40, 100, 80}, {600, 300, 80, 80}, {40, 600, 90, 90}, {1000, 30, 44, 44},
    };
    for (float u : {0.0f, 4.0f}) {
        for (const RectF& r : rects) {
            // Each rectangle must come back unchanged from its place, at the default unit and at u
            // = 4, and the place must survive its text form.
            TouchPlace p = TouchLayout::PlaceOf(r, WindowSize, safe, u);
            ExpectRect(TouchLayout::Place(p, WindowSize, safe, u), r, p.ToString());
            auto parsed = TouchPlace::TryParse(p.ToString());
            ASSERT_TRUE(parsed) << p.ToString();
            EXPECT_EQ(*parsed, p);
        }
    }
    // Ties of the centres go right and to the bottom.
    TouchPlace centred = TouchLayout::PlaceOf({590, 320, 100, 80}, WindowSize, Whole, 4);
    EXPECT_EQ(centred.Across, Across::Right);
    EXPECT_EQ(centred.Along, Along::Bottom);
    EXPECT_FLOAT_EQ(centred.Width, 25);
    // A default u of height x 0.15 / 11.
    RectF eleven = TouchLayout::Place({Across::Left, 0, Along::Top, 0, 11, 11}, WindowSize, Whole, 0);
    ExpectRect(eleven, {0, 0, 108, 108}, "default unit");
}

TEST(TouchPlace, TextFormAndItsRefusals) {
    TouchPlace p{Across::Right, 0.05f, Along::Bottom, 0.1f, 11, 11};
    EXPECT_EQ(p.ToString(), "Right,0.05,Bottom,0.1,11,11");
    EXPECT_EQ(TouchPlace::TryParse("Right,0.05,Bottom,0.1,11,11"), p);
    // Across and Along are also accepted by number; here 1 names Right and Bottom.
    EXPECT_EQ(TouchPlace::TryParse("1,0.05,1,0.1,11,11"), p); // members by number
    // Spaces around parts, a leading plus and exponent notation are all accepted.
    EXPECT_EQ(TouchPlace::TryParse(" Right , 5e-2 ,Bottom, 0.1 ,+11, 11.0"), p);
    // Fractions run from 0 to 1 inclusive, and sizes may be any value above 0 up to 1000.
    EXPECT_EQ(TouchPlace::TryParse("Left,0,Top,1,1000,0.5"),
              (TouchPlace{Across::Left, 0, Along::Top, 1, 1000, 0.5f}));
    for (const char* bad : {
             "Right,0.05,Bottom,0.1,11",          // five parts
             "Right,0.05,Bottom,0.1,11,11,11",    // seven parts
             "Right,1.5,Bottom,0.1,11,11",        // outside 0 to 1
             "Right,-0.01,Bottom,0.1,11,11",      //
             "Right,0.05,Bottom,0.1,0,11",        // a size of 0
             "Right,0.05,Bottom,0.1,11,1001",     // above 1000
             "2,0.05,Bottom,0.1,11,11",           // no such member
             "Right,0.05,-1,0.1,11,11",           //
             "right,0.05,Bottom,0.1,11,11",       // member names are exact
             "Right,NaN,Bottom,0.1,11,11",        // NaN and infinities
             "Right,0.05,Bottom,0.1,NaN,11",      //
             "Right,0.05,Bottom,0.1,11,Infinity", //
             "Right,0.05,Bottom,-Infinity,11,11", //
             "Right,0.05,Bottom,0.1,11,",         // an empty part
             "",
         })
        EXPECT_FALSE(TouchPlace::TryParse(bad)) << bad;
    // Size on its own applies the same limit, refusing 1e9 and taking 1000.
    EXPECT_FALSE(TouchPlace::Size("1e9"));
    EXPECT_EQ(TouchPlace::Size("1000"), 1000.0f);
    const float nan = std::nanf("");
    // Equality must hold for places that carry a NaN fraction, which plain float comparison would
    // not give.
    EXPECT_EQ((TouchPlace{Across::Left, nan, Along::Top, 0, 1, 1}),
              (TouchPlace{Across::Left, nan, Along::Top, 0, 1, 1}));
}

TEST(TouchLayout, FitSquaresButtonsAndMovesThemInside) {
    struct Case {
        TouchPart Part;
        RectF In;
        float U;
        RectF Out;
    };
    // 720 × 0.15 / 11 ≈ 9.82, so 25 default units come to about 245.5.
    const float du = 720 * 0.15f / 11; // the default unit
    // A button becomes a square of its longer side, kept between 7 and 25 units, then moved
    // inside. Here 500 is capped to 25 × 4 = 100 and placed at 1280 − 100 = 1180, 720 − 100 = 620.
    // At u = 20 the cap of 500 gives way to half the safe area's smaller side, 720 / 2 = 360. The
    // Stick keeps its own shape, is capped at 0.6 × 1280 = 768 wide and is cut to the window.
    const Case cases[] = {
        {TouchPart::Fire, {1200, 700, 500, 300}, 4, {1180, 620, 100, 100}}, // 25 u, pushed back in
        {TouchPart::Fire, {1200, 700, 500, 300}, 0, {1280 - 25 * du, 720 - 25 * du, 25 * du, 25 * du}},
        {TouchPart::Fire, {-50, -50, 5, 2}, 4, {0, 0, 28, 28}},            // at least 7 u
        {TouchPart::Pause, {300, 200, 40, 60}, 4, {300, 200, 60, 60}},     // the longer side
        {TouchPart::Jump, {100, 100, 900, 900}, 20, {100, 100, 360, 360}}, // half the safe height
        {TouchPart::Stick, {-10, 100, 2000, 50}, 4, {0, 100, 768, 112}},   // 0.6 of the width, 2 m high
        {TouchPart::Stick, {100, 100, 300, 2000}, 0, {100, 0, 300, 720}},
    };
    for (const Case& c : cases)
        ExpectRect(TouchLayout::Fit(c.Part, c.In, WindowSize, Whole, c.U), c.Out, std::string(ToString(c.Part)));
    // In a small safe area a button is at most half its smaller side, and stays inside.
    ExpectRect(TouchLayout::Fit(TouchPart::Fire, {500, 500, 50, 50}, WindowSize, {100, 100, 40, 30}, 4),
               {125, 115, 15, 15}, "small safe area");
}

TEST(TouchLayout, OverlapIsStrictAndIgnoresTheStick) {
    std::map<TouchPart, RectF> rects = {
        {TouchPart::Fire, {100, 100, 50, 50}},
        {TouchPart::Jump, {150, 100, 50, 50}}, // shares Fire's right edge
        {TouchPart::Use, {100, 150, 50, 50}},  // shares Fire's bottom edge
        {TouchPart::Stick, {0, 0, 640, 720}},  // covers everything
    };
    // Shared edges do not count, and the Stick is left out of the check both ways. A part missing
    // from the map overlaps nothing.
    EXPECT_FALSE(TouchLayout::Overlaps(TouchPart::Fire, rects));
    EXPECT_FALSE(TouchLayout::Overlaps(TouchPart::Stick, rects));
    EXPECT_FALSE(TouchLayout::Overlaps(TouchPart::Pause, rects)); // not in the map
    // Item covers 149 to 159 on both axes, so it reaches one unit into Fire, which ends at 150.
    rects[TouchPart::Item] = {149, 149, 10, 10};
    EXPECT_TRUE(TouchLayout::Overlaps(TouchPart::Fire, rects));
    EXPECT_TRUE(TouchLayout::Overlaps(TouchPart::Item, rects));
    EXPECT_FALSE(TouchLayout::Overlaps(TouchPart::ZoomIn, rects));
}

TEST(TouchLayout, SlotsPartsAndLabels) {
    // There are eight slots for nine parts because the Stick has none, which is why SlotOf throws
    // for it.
    ASSERT_EQ(TouchLayout::Slots().size(), 8u);
    EXPECT_EQ(TouchLayout::Slots()[0].ToString(),
              "Slot { Part = Pause, Key = Escape, Label = ||, Column = 0, Row = 0 }");
    EXPECT_EQ(TouchLayout::Parts(),
              (std::vector<TouchPart>{TouchPart::Pause, TouchPart::Fire, TouchPart::Jump, TouchPart::Use,
                                      TouchPart::Sniper, TouchPart::Item, TouchPart::ZoomIn,
                                      TouchPart::ZoomOut, TouchPart::Stick}));
    EXPECT_EQ(TouchLayout::LabelOf(TouchPart::Stick), "MOVE");
    EXPECT_EQ(TouchLayout::LabelOf(TouchPart::Sniper), "SNIPE");
    EXPECT_EQ(TouchLayout::SlotOf(TouchPart::ZoomOut).Column, 2);
    EXPECT_EQ(TouchLayout::SlotOf(TouchPart::Item).Key, Key::ItemNext);
    EXPECT_THROW(TouchLayout::SlotOf(TouchPart::Stick), std::invalid_argument);
}
