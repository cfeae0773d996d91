/*
 * Checks FrameDump, which maps a frame number to an optional image path in a folder for every
 * Every-th frame until Count images exist, tells from which frame the last image has been reached,
 * and is parsed from "folder,count[,every]" text. The last test also covers how TeleportTarget
 * prints and compares. Parsed dumps are fed back through PathOf and IsLast, so the two stay
 * consistent for a real run.
 */
#include "game/tools/FrameDump.h"
#include "game/tools/TeleportTarget.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Qel::Game::Tools {
namespace {

// A frame gets a file only when it is a multiple of Every and its image index, Frame / Every, is
// below Count. For example, Count 3 and Every 4 give frame 8 index 2, so "frame002.bmp", while
// frame 12 gives index 3, past Count. The number is padded to three digits but never cut, as 1234
// shows. A negative frame gets no file.
TEST(FrameDump, PathOfNamesEveryEveryThFrameUpToCount) {
    struct Case {
        std::int32_t Count, Every;
        int Frame;
        const char* File; // none: no file
    };
    const Case cases[] = {
        {3, 4, 0, "frame000.bmp"},  {3, 4, 1, nullptr},  {3, 4, 4, "frame001.bmp"},
        {3, 4, 5, nullptr},         {3, 4, 8, "frame002.bmp"}, {3, 4, 12, nullptr},
        {3, 1, 2, "frame002.bmp"},  {3, 1, 3, nullptr},  {0, 4, 0, nullptr},
        {1000, 1, 999, "frame999.bmp"}, {2000, 1, 1234, "frame1234.bmp"},
        {3, 4, -4, nullptr},
        // Every below 1 counts as 1 (it would divide by zero).
        {3, 0, 1, "frame001.bmp"},  {3, -2, 2, "frame002.bmp"},
    };
    for (const auto& c : cases) {
        // A fresh dump for each case; ToString in the messages names the failing one.
        const FrameDump dump{"out", c.Count, c.Every};
        auto path = dump.PathOf(c.Frame);
        if (!c.File) {
            EXPECT_FALSE(path) << dump.ToString() << " frame " << c.Frame;
            continue;
        }
        ASSERT_TRUE(path) << dump.ToString() << " frame " << c.Frame;
        // The expected path joins folder and file with the platform's separator.
        EXPECT_EQ(*path, std::filesystem::path("out") / c.File);
    }
}

// IsLast holds from the frame of the last image, (Count - 1) * Every, onward: with 3 and 4 that is
// frame 8. Every 0 acts as 1, so frame 2 is last. Count 0 has no images and is last from frame 0.
TEST(FrameDump, IsLastFromTheFrameOfTheLastImageOn) {
    const FrameDump dump{"out", 3, 4};
    EXPECT_FALSE(dump.IsLast(0));
    EXPECT_FALSE(dump.IsLast(7));
    EXPECT_TRUE(dump.IsLast(8));
    EXPECT_TRUE(dump.IsLast(9));
    EXPECT_TRUE((FrameDump{"out", 3, 0}).IsLast(2));
    EXPECT_FALSE((FrameDump{"out", 3, 0}).IsLast(1));
    EXPECT_TRUE((FrameDump{"out", 0, 4}).IsLast(0));
}

// A missing Every defaults to 4. Spaces around the numbers and a plus sign are accepted, and the
// folder is kept as written, with its spaces and slashes, even when empty.
TEST(FrameDump, ParseReadsFolderCountAndEvery) {
    struct Case {
        const char* Text;
        FrameDump Dump;
    };
    const std::vector<Case> cases = {
        {"out,3", {"out", 3, 4}},
        {"out,3,1", {"out", 3, 1}},
        {"out, +3 ,2 ", {"out", 3, 2}},
        {"out,3,4,extra,,", {"out", 3, 4}}, // further parts are ignored
        {",1", {"", 1, 4}},
        {"a b/c,10,100", {"a b/c", 10, 100}},
    };
    // Compared with FrameDump's equality, which the last test shows depends on all three fields.
    for (const auto& c : cases)
        EXPECT_EQ(FrameDump::Parse(c.Text), c.Dump) << c.Text;
}

// Each refused text raises std::invalid_argument whose message contains the whole input.
// "out,99999999999" is a Count too large for 32 bits.
TEST(FrameDump, ParseRefusesMissingNonNumericAndNonPositiveParts) {
    // Every 0 would divide by zero, a negative Every give negative frame numbers and Count 0
    // never write the last frame that ends the run.
    for (const char* text : {"out", "", "out,", "out,x", "out,3,y", "out,3,", "out,3.5", "out,99999999999", "out,3,0",
                             "out,0", "out,-2,4", "out,3,-1"}) {
        try {
            FrameDump::Parse(text);
            // Reached only when Parse returned instead of throwing.
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

// Over 20 frames, the written frames are the multiples of Every below Count * Every. The first
// frame where IsLast holds is the final written one, so a run can stop right after writing its
// last image.
TEST(FrameDump, ParsedDumpsNameTheFramesOfTheirCount) {
    const FrameDump every4 = FrameDump::Parse("out,3");
    const FrameDump every1 = FrameDump::Parse("out,3,1");
    std::vector<int> written4, written1;
    int last4 = -1, last1 = -1;
    for (int n = 0; n < 20; ++n) {
        if (every4.PathOf(n)) written4.push_back(n);
        if (every1.PathOf(n)) written1.push_back(n);
        if (last4 < 0 && every4.IsLast(n)) last4 = n;
        if (last1 < 0 && every1.IsLast(n)) last1 = n;
    }
    EXPECT_EQ(written4, (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(written1, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(last4, 8);
    EXPECT_EQ(last1, 2);
    EXPECT_EQ(*every4.PathOf(8), std::filesystem::path("out") / "frame002.bmp");
}

// ToString lists the fields in declaration order, and TeleportTarget's position prints as <x, y,
// z>.
TEST(FrameDump, RecordsPrintAndCompareByTheirFields) {
    EXPECT_EQ((FrameDump{"out", 3, 4}).ToString(), "FrameDump { Folder = out, Count = 3, Every = 4 }");
    EXPECT_EQ((FrameDump{"out", 3, 4}), (FrameDump{"out", 3, 4}));
    EXPECT_NE((FrameDump{"out", 3, 4}), (FrameDump{"out", 3, 1}));
    EXPECT_EQ((TeleportTarget{"CITY1", {1, 2, 3}}).ToString(), "TeleportTarget { Arena = CITY1, Position = <1, 2, 3> }");
    EXPECT_NE((TeleportTarget{"CITY1", {1, 2, 3}}), (TeleportTarget{"CITY1", {1, 2, 4}}));
}

} // namespace
} // namespace Qel::Game::Tools
