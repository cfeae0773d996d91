// Screenshot files: the exact bytes of a small image, and the file written whole.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/Bmp.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

TEST(Bmp, TwoByOneImageByteForByte) {
    const std::vector<std::uint8_t> rgba{10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<std::uint8_t> want{
        'B', 'M', 62, 0, 0, 0,          // file size 54 + 8
        0, 0, 0, 0,                     // reserved
        54, 0, 0, 0,                    // pixel offset
        40, 0, 0, 0,                    // information header
        2, 0, 0, 0,                     // width
        0xFF, 0xFF, 0xFF, 0xFF,         // -1: rows top first
        1, 0, 32, 0,                    // planes, bits per pixel
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        30, 20, 10, 40, 70, 60, 50, 80, // B, G, R, A
    };
    EXPECT_EQ(Bmp::Encode(2, 1, rgba), want);

    Qel::Tests::TempDir dir;
    std::filesystem::path path = dir.Path() / "shot.bmp";
    Bmp::Write(path, 2, 1, rgba);
    EXPECT_EQ(ReadAllBytes(path), want);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "shot.bmp.tmp"));
}

TEST(Bmp, RefusesWrongSizesAndReportsUnwritablePaths) {
    const std::vector<std::uint8_t> seven(7, 0);
    EXPECT_THROW(Bmp::Encode(2, 1, seven), std::invalid_argument);
    EXPECT_THROW(Bmp::Encode(-1, 1, {}), std::invalid_argument);
    EXPECT_EQ(Bmp::Encode(0, 0, {}).size(), 54u);
    Qel::Tests::TempDir dir;
    const std::vector<std::uint8_t> pixel(4, 1);
    EXPECT_THROW(Bmp::Write(dir.Path() / "no" / "such" / "folder" / "x.bmp", 1, 1, pixel), IoError);
}

} // namespace
