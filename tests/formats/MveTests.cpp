/*
 * Tests the MVE reader Mve against streams built with MveWriter. Load checks a 26-byte header, and
 * each NextFrame call decodes chunks and opcodes until a frame is shown or the data ends. Video is
 * drawn in 8 × 8 blocks chosen by a decoding map of 4-bit codes. The tests cover the pattern
 * codes, the form chosen when two colours tie, and motion copies from the previous frame or from
 * the frame being built, where frame 3 is built over the buffer of frame 1. Audio tests cover
 * silence, PCM and DPCM decoding into float pairs, with Samples holding only what the last call
 * decoded. Short or oversized data must raise std::out_of_range.
 */
#include "formats/Mve.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures/MveFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Tests::MveMap;
using Qel::Tests::MveWriter;
using ByteList = std::vector<std::uint8_t>;

namespace {

// "01 0a ff" -> {1, 10, 255}.
ByteList Hex(const std::string& text) {
    ByteList out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    // Digits are paired two by two, and a lone final digit is ignored.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// An 8 x 8 block drawn as eight rows of eight hexadecimal digits, one digit a pixel.
ByteList Drawn(const std::vector<std::string>& rows) {
    ByteList out;
    for (const std::string& row : rows)
        for (char c : row) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
    return out;
}

// Reads the 8 × 8 block whose top-left pixel is (x, y), using Width as the row stride.
ByteList BlockOf(const Mve& movie, int x, int y) {
    ByteList out;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out.push_back(movie.Pixels[static_cast<std::size_t>((y + r) * movie.Width + x + c)]);
    return out;
}

std::unique_ptr<Mve> Open(const MveWriter& writer) {
    auto movie = Mve::Load(writer.Bytes());
    EXPECT_NE(movie, nullptr);
    return movie;
}

// A movie of one frame of `widthBlocks` x 1 blocks with the given codes and block bytes.
std::unique_ptr<Mve> OneFrame(const std::vector<int>& codes, const ByteList& blocks) {
    MveWriter w;
    // InitVideo takes its size in 8-pixel blocks, so the frame is codes.size() blocks across and
    // one block down.
    w.BeginChunk(2).InitVideo(static_cast<std::uint16_t>(codes.size()), 1).EndChunk();
    w.BeginChunk().DecodingMap(MveMap(codes)).VideoData(blocks).ShowFrame().EndChunk();
    auto movie = Open(w);
    EXPECT_TRUE(movie->NextFrame());
    return movie;
}

} // namespace

TEST(Mve, Load) {
    const ByteList good = MveWriter().Bytes();
    // An empty writer gives only the header, and Load leaves Position just past it.
    ASSERT_EQ(good.size(), 26u);
    auto movie = Mve::Load(good);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Position, 26);
    EXPECT_EQ(movie->Channels, 1);
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_EQ(movie->FrameNumber, 0);

    // A header even one byte short is refused.
    EXPECT_EQ(Mve::Load(ByteList(good.begin(), good.end() - 1)), nullptr);
    ByteList wrong = good;
    wrong[1] = 'N';
    EXPECT_EQ(Mve::Load(wrong), nullptr);
    ByteList noEscape = good;
    noEscape[18] = 0; // the text stops at the NUL, one byte short
    EXPECT_EQ(Mve::Load(noEscape), nullptr);
    ByteList high = good;
    // Setting byte 18 to 0x9A is refused as well.
    high[18] = 0x9A;
    EXPECT_EQ(Mve::Load(high), nullptr);
    // Bytes 19 to 25 are not looked at.
    ByteList other = good;
    for (int i = 19; i < 26; ++i) other[static_cast<std::size_t>(i)] = 0xEE;
    EXPECT_NE(Mve::Load(other), nullptr);

    Qel::Tests::TempDir dir;
    // Load also reads a file from disk, applying the same header check to its bytes.
    EXPECT_NE(Mve::Load(dir.Write("MOVIE.MVE", good.data(), good.size())), nullptr);
    EXPECT_EQ(Mve::Load(dir.Write("NOT.MVE", "GIF89a and more than twenty-six bytes")), nullptr);
}

TEST(Mve, PatternBlocks) {
    struct Case {
        const char* name;
        int code;
        std::string bytes;
        std::vector<std::string> drawn;
    };
    // In 7 rows, P0 = 1 < P1 = 2 selects one byte per row, lowest bit leftmost, a set bit drawing
    // P1, so 0x01 draws 21111111. In 7 squares, P0 > P1 selects two bytes with one bit per 2 × 2
    // square. Code 8 quadrants run top-left, bottom-left, top-right, bottom-right, each with two
    // colours and 16 bits, so bit 4 (0x10) of the second group draws 4 at row 5, column 0.
    const Case cases[] = {
        {"7 rows", 7, "01 02  01 80 ff 00 0f f0 55 aa",
         {"21111111", "11111112", "22222222", "11111111", "22221111", "11112222", "21212121", "12121212"}},
        {"7 squares", 7, "03 01  17 80",
         {"11111133", "11111133", "11333333", "11333333", "33333333", "33333333", "33333311", "33333311"}},
        {"8 quadrants", 8, "01 02 03 00  03 04 10 00  05 06 00 80  07 08 00 01",
         {"22115555", "11115555", "11115555", "11115556", "33337777", "43337777", "33338777", "33337777"}},
        {"8 left and right", 8, "09 01 01 00 00 80  02 03 10 00 00 00",
         {"19992222", "99993222", "99992222", "99992222", "99992222", "99992222", "99992222", "99912222"}},
        {"8 top and bottom", 8, "09 01 01 02 00 00  05 04 00 00 00 80",
         {"19999999", "91999999", "99999999", "99999999", "55555555", "55555555", "55555555", "55555554"}},
        {"9 rows", 9, "01 02 03 04  e4 00 00 c0 00 00 00 00 00 00 00 00 00 00 55 55",
         {"12341111", "11111114", "11111111", "11111111", "11111111", "11111111", "11111111", "22222222"}},
        {"9 squares", 9, "01 02 04 03  e4 00 00 80",
         {"11224433", "11224433", "11111111", "11111111", "11111111", "11111111", "11111144", "11111144"}},
        {"9 horizontal pairs", 9, "02 01 03 04  e4 00 00 00 03 00 00 40",
         {"22113344", "22222222", "22222222", "22222222", "44222222", "22222222", "22222222", "22222211"}},
        {"9 vertical pairs", 9, "02 01 04 03  e4 00 01 00 00 00 00 80",
         {"21432222", "21432222", "12222222", "12222222", "22222222", "22222222", "22222224", "22222224"}},
        {"10 quadrants", 10,
         "01 02 03 04 e4 00 00 00  05 06 07 08 00 03 00 00  09 0a 0b 0c 00 00 00 40  0d 0e 0f 00 ff ff ff ff",
         {"12349999", "11119999", "11119999", "1111999A", "55550000", "85550000", "55550000", "55550000"}},
        {"10 left and right", 10, "02 01 03 04 e4 00 00 00 00 00 00 c0  05 06 07 08 00 02 00 00 00 00 00 00",
         {"21345555", "22227555", "22225555", "22225555", "22225555", "22225555", "22225555", "22245555"}},
        {"10 top and bottom", 10, "02 01 03 04 e4 00 04 00 00 00 00 00  06 05 07 08 00 00 00 00 00 00 00 c0",
         {"21342222", "21222222", "22222222", "22222222", "66666666", "66666666", "66666666", "66666668"}},
        {"11 raw", 11,
         "00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  0f 0e 0d 0c 0b 0a 09 08  07 06 05 04 03 02 01 00 "
         "00 00 00 00 00 00 00 00  01 01 01 01 01 01 01 01  00 0f 00 0f 00 0f 00 0f  0f 00 0f 00 0f 00 0f 00",
         {"01234567", "89ABCDEF", "FEDCBA98", "76543210", "00000000", "11111111", "0F0F0F0F", "F0F0F0F0"}},
        {"12 squares", 12, "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 00",
         {"11223344", "11223344", "55667788", "55667788", "99AABBCC", "99AABBCC", "DDEEFF00", "DDEEFF00"}},
        {"13 quadrants", 13, "01 02 03 04",
         {"11112222", "11112222", "11112222", "11112222", "33334444", "33334444", "33334444", "33334444"}},
        {"14 fill", 14, "07",
         {"77777777", "77777777", "77777777", "77777777", "77777777", "77777777", "77777777", "77777777"}},
        {"15 checkerboard", 15, "01 02",
         {"12121212", "21212121", "12121212", "21212121", "12121212", "21212121", "12121212", "21212121"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fill block after the one under test shows that it took exactly its bytes.
        ByteList bytes = Hex(c.bytes);
        bytes.push_back(0x0B);
        auto movie = OneFrame({c.code, 14}, bytes);
        EXPECT_EQ(BlockOf(*movie, 0, 0), Drawn(c.drawn));
        EXPECT_EQ(BlockOf(*movie, 8, 0), ByteList(64, 0x0B));
    }
}

TEST(Mve, VariantTestsTakeTheLowerFormOnTies) {
    const std::vector<std::string> five(8, "55555555");
    struct Case {
        const char* name;
        int code;
        std::string bytes;
        std::vector<std::string> drawn;
    };
    // Each tie takes the form chosen when the first value is the smaller one. With P0 = P1 code 7
    // still reads eight row bytes, code 8 reads four quadrant groups, and P2 = P3 draws left and
    // right halves.
    const Case cases[] = {
        {"7, P0 = P1", 7, "05 05 ff 00 ff 00 ff 00 ff 00", five},
        {"8, P0 = P1", 8, "05 05 ff ff  01 02 00 00  01 02 ff ff  01 02 00 00",
         {"55552222", "55552222", "55552222", "55552222", "11111111", "11111111", "11111111", "11111111"}},
        {"8, P2 = P3", 8, "09 01 01 00 00 80  03 03 10 00 00 00",
         {"19993333", "99993333", "99993333", "99993333", "99993333", "99993333", "99993333", "99913333"}},
        {"9, P0 = P1 and P2 = P3", 9, "03 03 05 05  aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa", five},
        {"9, P0 > P1, P2 = P3", 9, "02 01 04 04  e4 00 00 00 00 00 00 00",
         {"22114444", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222"}},
        {"10, P0 = P1", 10,
         "05 05 05 05 00 00 00 00  05 05 05 05 00 00 00 00  05 05 05 05 00 00 00 00  05 05 05 05 00 00 00 00", five},
        {"10, Q0 = Q1", 10, "02 01 03 04 e4 00 00 00 00 00 00 c0  05 05 07 08 00 02 00 00 00 00 00 00",
         {"21345555", "22227555", "22225555", "22225555", "22225555", "22225555", "22225555", "22245555"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteList bytes = Hex(c.bytes);
        bytes.push_back(0x0B);
        auto movie = OneFrame({c.code, 14}, bytes);
        EXPECT_EQ(BlockOf(*movie, 0, 0), Drawn(c.drawn));
        EXPECT_EQ(BlockOf(*movie, 8, 0), ByteList(64, 0x0B));
    }
}

TEST(Mve, DecodingMapNibbles) {
    // E0: block 0 takes the low nibble (0, a copy of the black previous frame), block 1 the
    // high one (14, a fill).
    MveWriter w;
    w.BeginChunk(2).InitVideo(2, 1).EndChunk();
    // One map byte covers two blocks; the single video byte belongs to the fill block, since code
    // 0 reads none.
    w.BeginChunk().DecodingMap({0xE0}).VideoData({0x2A}).ShowFrame().EndChunk();
    auto movie = Open(w);
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_EQ(BlockOf(*movie, 0, 0), ByteList(64, 0));
    EXPECT_EQ(BlockOf(*movie, 8, 0), ByteList(64, 0x2A));
}

namespace {

// A 16 x 16 picture as the four code-11 blocks that draw it, in block order.
ByteList RawBlocks(const ByteList& picture) {
    ByteList out;
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) out.push_back(picture[static_cast<std::size_t>((8 * (k / 2) + r) * 16 + 8 * (k % 2) + c)]);
    return out;
}

struct ThreeFrames {
    ByteList first, second; // the pictures of frames 1 and 2
    ByteList file;
};

// Frames 1 and 2 draw whole pictures; frame 3 decodes `block` with `code` and `bytes`, every
// other block keeping what the buffer being built holds (code 1).
ThreeFrames CopyMovie(int block, int code, const ByteList& bytes) {
    ThreeFrames m;
    // Frame 1 holds each pixel's linear index i and frame 2 holds 255 - i, so every copied pixel
    // shows where it came from.
    for (int i = 0; i < 256; ++i) {
        m.first.push_back(static_cast<std::uint8_t>(i));
        m.second.push_back(static_cast<std::uint8_t>(255 - i));
    }
    std::vector<int> codes(4, 1);
    codes[static_cast<std::size_t>(block)] = code;
    MveWriter w;
    // Timer(16666, 2) gives a FrameTime of 16666 × 2 = 33332, and InitVideo(2, 2) makes the
    // picture 16 × 16.
    w.BeginChunk(2).Timer(16666, 2).InitVideo(2, 2).EndChunk();
    w.BeginChunk().DecodingMap(MveMap({11, 11, 11, 11})).VideoData(RawBlocks(m.first)).ShowFrame().EndChunk();
    // This chunk has no decoding map, so frame 1's map is used again and all four blocks stay raw.
    w.BeginChunk().VideoData(RawBlocks(m.second)).ShowFrame().EndChunk();
    w.BeginChunk().DecodingMap(MveMap(codes)).VideoData(bytes).ShowFrame().EndChunk();
    w.BeginChunk(5).EndOfStream().EndChunk();
    m.file = w.Bytes();
    return m;
}

} // namespace

TEST(Mve, ThreeFramesThroughNextFrame) {
    ThreeFrames m = CopyMovie(0, 14, {0x77});
    auto movie = Mve::Load(m.file);
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_EQ(movie->Width, 16);
    EXPECT_EQ(movie->Height, 16);
    EXPECT_EQ(movie->FrameTime, 33332);
    EXPECT_EQ(movie->FrameNumber, 1);
    EXPECT_EQ(movie->Pixels, m.first);
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_EQ(movie->FrameNumber, 2);
    EXPECT_EQ(movie->Pixels, m.second);
    // Frame 3 is built in the buffer that held frame 1: the blocks of code 1 keep frame 1.
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_EQ(movie->FrameNumber, 3);
    ByteList expected = m.first;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) expected[static_cast<std::size_t>(r * 16 + c)] = 0x77;
    EXPECT_EQ(movie->Pixels, expected);
    // After the end-of-stream chunk NextFrame keeps returning false, and FrameNumber stays at 3.
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_EQ(movie->FrameNumber, 3);
    EXPECT_FALSE(movie->NextFrame());
}

TEST(Mve, MotionCopies) {
    // Frame 3 starts as frame 1 (picture value = linear index i) in the buffer being built,
    // with frame 2 (255 - i) as the previous frame. `from` names the linear start of the
    // source, -1 for a copy that is refused (the block keeps frame 1).
    enum Source { Previous, Building };
    struct Case {
        const char* name;
        int block; // 0 (0,0), 1 (8,0), 2 (0,8), 3 (8,8)
        int code;
        ByteList bytes;
        Source source;
        int from;
    };
    // Sources are linear offsets into a buffer 16 wide, so a run past the right edge continues on
    // the next row. A source starting above the top or ending past the last pixel is refused. Code
    // 4's byte gives dx = low nibble - 8 and dy = high nibble - 8, so 0x79 is (+1, -1). Code 5
    // takes dx and dy as two signed bytes, so (3, 0xFB) from (0, 8) starts at (3, 3).
    const Case cases[] = {
        {"0 same place", 3, 0, {}, Previous, 8 * 16 + 8},
        {"1 keeps", 2, 1, {}, Building, 8 * 16},
        {"6 keeps", 1, 6, {}, Building, 8},
        // B = 0: 8 to the right. From (0,0) that is block (8,0) of the frame being built.
        {"2, B = 0", 0, 2, {0}, Building, 8},
        // From (8,0) the source starts at x 16, past the right edge: the run of the buffer
        // continues on row 1 at column 0.
        {"2, B = 0 across the edge", 1, 2, {0}, Building, 16},
        {"2, B = 20", 0, 2, {20}, Building, 2 * 16 + 14},
        // B = 56: 14 to the left and 8 down.
        {"2, B = 56", 1, 2, {56}, Building, 8 * 16 - 6},
        {"2, B = 56 from the left edge", 0, 2, {56}, Building, 8 * 16 - 14},
        {"3, B = 0", 1, 3, {0}, Building, 0},
        {"3, B = 7", 3, 3, {7}, Building, 7 * 16},
        {"3, B = 56 above the top", 0, 3, {56}, Building, -1},
        {"4, dx -8 dy -8", 3, 4, {0x00}, Previous, 0},
        {"4, dx +1 dy -1", 3, 4, {0x79}, Previous, 7 * 16 + 9},
        {"4 above the top", 1, 4, {98}, Previous, -1},
        {"5, dx 3 dy -5", 2, 5, {3, 0xFB}, Previous, 3 * 16 + 3},
        {"5, dx -8 dy 0", 1, 5, {0xF8, 0}, Previous, 0},
        {"5 below the bottom", 2, 5, {0, 1}, Previous, -1},
        {"5 past the last pixel", 3, 5, {1, 0}, Previous, -1},
        {"5 far away", 0, 5, {0x80, 0x80}, Previous, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeFrames m = CopyMovie(c.block, c.code, c.bytes);
        auto movie = Mve::Load(m.file);
        ASSERT_NE(movie, nullptr);
        ASSERT_TRUE(movie->NextFrame() && movie->NextFrame() && movie->NextFrame());
        // Pixel position of the block under test.
        const int x = 8 * (c.block % 2), y = 8 * (c.block / 2);
        ByteList expected = m.first;
        // Codes 0, 4 and 5 read the previous frame (frame 2); codes 1, 2, 3 and 6 read the buffer
        // being built, which still holds frame 1.
        const ByteList& source = c.source == Previous ? m.second : m.first;
        // A refused copy leaves the block as frame 1 drew it, so expected changes only for
        // accepted copies.
        if (c.from >= 0) {
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col)
                    expected[static_cast<std::size_t>((y + r) * 16 + x + col)] =
                        source[static_cast<std::size_t>(c.from + r * 16 + col)];
        }
        EXPECT_EQ(movie->Pixels, expected);
    }
}

TEST(Mve, EndOfStreamInTheChunkOfAShownFrame) {
    MveWriter w;
    w.BeginChunk(2).InitVideo(1, 1).EndChunk();
    // The end-of-stream opcode follows the show-frame opcode in the same chunk. That frame is
    // still delivered, but the later chunk's fill of 4 is never decoded.
    w.BeginChunk().DecodingMap({14}).VideoData({3}).ShowFrame().EndOfStream().EndChunk();
    w.BeginChunk().VideoData({4}).ShowFrame().EndChunk();
    auto movie = Open(w);
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_EQ(movie->Pixels, ByteList(64, 3));
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_EQ(movie->FrameNumber, 1);
    EXPECT_EQ(movie->Pixels, ByteList(64, 3));
}

TEST(Mve, EndOfDataBetweenChunks) {
    MveWriter w;
    w.BeginChunk(2).InitVideo(1, 1).EndChunk();
    w.BeginChunk().DecodingMap({14}).VideoData({3}).ShowFrame().EndChunk();
    ByteList file = w.Bytes();
    file.insert(file.end(), {1, 2, 3}); // fewer than 4 bytes: no chunk
    auto movie = Mve::Load(file);
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_FALSE(movie->NextFrame());
    // Opcode headers must lie wholly inside their chunk; the rest of the chunk is passed over.
    MveWriter x;
    // A palette opcode with start 0, count 1 and one colour (10, 20, 30); the three appended bytes
    // begin a further opcode header.
    x.BeginChunk().Opcode(12, 0, Qel::Tests::ByteWriter().U16(0).U16(1).U8(10).U8(20).U8(30).Bytes());
    ByteList odd = x.Bytes();
    odd.insert(odd.end(), {0, 0, 7});
    odd[26] = static_cast<std::uint8_t>(odd.size() - 30); // the chunk ends one byte into the last header
    auto y = Mve::Load(odd);
    EXPECT_FALSE(y->NextFrame());
    // The palette opcode before the cut header was still applied: 10 scales to 40.
    EXPECT_EQ(y->Palette[0], 40);
}

TEST(Mve, Palette) {
    MveWriter w;
    // Colours are set from the start index, three bytes each, and scaled from 0–63 to 0–255 with
    // rounding. So 32 × 255 / 63 ≈ 129.5 becomes 130, 62 becomes 251, and 0x7F comes out as 255.
    w.BeginChunk().Palette(0, {63, 32, 0, 1, 62, 0x7F}).Palette(255, {63, 63, 63, 16, 16, 16}).EndChunk();
    auto movie = Open(w);
    EXPECT_FALSE(movie->NextFrame());
    const auto& p = movie->Palette;
    EXPECT_EQ((ByteList{p[0], p[1], p[2], p[3], p[4], p[5]}), (ByteList{255, 130, 0, 4, 251, 255}));
    EXPECT_EQ((ByteList{p[765], p[766], p[767]}), (ByteList{255, 255, 255}));
    // Entries after the two colours set keep their zero start.
    EXPECT_EQ(p[6], 0);
}

TEST(Mve, Timer) {
    MveWriter w;
    w.BeginChunk().Timer(0xFFFFFFFFu, 0xFFFF).EndChunk();
    auto movie = Open(w);
    movie->NextFrame();
    // FrameTime is the product of the timer's two fields, held wide enough that the largest of
    // both does not overflow.
    EXPECT_EQ(movie->FrameTime, 0xFFFFFFFFll * 0xFFFF);
}

TEST(Mve, SilencePairs) {
    struct Case {
        const char* name;
        std::uint8_t version;
        std::uint16_t flags, mask, length;
        std::size_t pairs;
    };
    // Flag bit 0 means stereo and bit 1 16-bit samples, and lengths count bytes. So 4000 bytes of
    // 16-bit stereo make 1000 pairs, and 1001 bytes of 8-bit mono make 1001. Mask 2 names another
    // stream and adds nothing.
    const Case cases[] = {
        {"stereo 16-bit", 1, 3, 1, 4000, 1000},
        {"mono 16-bit", 1, 2, 1, 4000, 2000},
        {"stereo compressed", 1, 7, 1, 4000, 1000},
        {"stereo 8-bit", 1, 1, 1, 1000, 500},
        {"mono 8-bit", 1, 0, 1, 1001, 1001},
        {"another stream", 1, 3, 2, 4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MveWriter w;
        w.BeginChunk(0).InitAudio(c.version, c.flags, 22050).EndChunk().BeginChunk(1).Silence(c.mask, c.length).EndChunk();
        auto movie = Open(w);
        EXPECT_FALSE(movie->NextFrame());
        EXPECT_EQ(movie->SampleRate, 22050);
        EXPECT_EQ(movie->Samples.size(), c.pairs);
        for (const auto& pair : movie->Samples) ASSERT_EQ(pair, (std::array<float, 2>{0, 0}));
    }
}

TEST(Mve, PcmAudio) {
    using Pairs = std::vector<std::array<float, 2>>;
    // Samples are scaled by 1/32768, so 1000 becomes 1000 / 32768 and -32768 becomes exactly -1.
    // Mono samples fill both sides of a pair.
    auto decode = [](std::uint8_t version, std::uint16_t flags, const ByteList& payload) {
        MveWriter w;
        w.BeginChunk(0).InitAudio(version, flags, 11025).EndChunk();
        w.BeginChunk(1).AudioData(1, static_cast<std::uint16_t>(payload.size()), payload).EndChunk();
        auto movie = Mve::Load(w.Bytes());
        movie->NextFrame();
        return movie->Samples;
    };
    // Signed 16-bit stereo; a lone left sample at the end is dropped.
    EXPECT_EQ(decode(1, 3, Hex("e8 03 18 fc  ff 7f 00 80  01 00")),
              (Pairs{{1000 / 32768.0f, -1000 / 32768.0f}, {32767 / 32768.0f, -1.0f}}));
    // Unsigned 8-bit mono: (b - 128) x 256 on both sides.
    EXPECT_EQ(decode(1, 0, {0, 128, 255}), (Pairs{{-1, -1}, {0, 0}, {0.9921875f, 0.9921875f}}));
    // 8-bit stereo.
    EXPECT_EQ(decode(1, 1, {192, 64}), (Pairs{{0.5f, -0.5f}}));
    // Version 0 ignores the compressed flag: the bytes are 16-bit samples.
    EXPECT_EQ(decode(0, 6, Hex("00 40 00 c0")), (Pairs{{0.5f, 0.5f}, {-0.5f, -0.5f}}));
    // An audio frame of another stream is not decoded.
    MveWriter w;
    w.BeginChunk(0).InitAudio(1, 2, 11025).EndChunk().BeginChunk(1).AudioData(2, 2, {0, 64}).EndChunk();
    auto movie = Mve::Load(w.Bytes());
    movie->NextFrame();
    EXPECT_TRUE(movie->Samples.empty());
}

TEST(Mve, DpcmAudio) {
    using Pairs = std::vector<std::array<float, 2>>;
    struct Decoded {
        Pairs samples;
        std::array<std::int32_t, 2> predictors;
    };
    // length is the decoded size in bytes, two per 16-bit sample, so 6 on mono means three samples
    // with the start value included.
    auto decode = [](std::uint16_t flags, std::uint16_t length, const ByteList& payload) {
        MveWriter w;
        w.BeginChunk(0).InitAudio(1, flags, 22050).EndChunk();
        w.BeginChunk(1).AudioData(1, length, payload).EndChunk();
        auto movie = Mve::Load(w.Bytes());
        movie->NextFrame();
        // Predictors keeps each channel's last value after the frame.
        return Decoded{movie->Samples, movie->Predictors};
    };
    constexpr float s = 1 / 32768.0f;
    // Mono, 3 samples: the start value 4096, then deltas +5 (byte 5) and -5 (byte 251).
    Decoded mono = decode(6, 6, Hex("00 10 05 fb"));
    EXPECT_EQ(mono.samples, (Pairs{{4096 * s, 4096 * s}, {4101 * s, 4101 * s}, {4096 * s, 4096 * s}}));
    // Stereo, 4 samples: start values 100 and -100, then +1 (byte 1) left, -1 (byte 255)
    // right.
    Decoded stereo = decode(7, 8, Hex("64 00 9c ff 01 ff"));
    EXPECT_EQ(stereo.samples, (Pairs{{100 * s, -100 * s}, {101 * s, -101 * s}}));
    EXPECT_EQ(stereo.predictors, (std::array<std::int32_t, 2>{101, -101}));
    // Sums past the 16-bit range are clamped: 32767 + 1, and 30000 + 16206 (byte 111), and
    // -32768 - 32589 (byte 137).
    EXPECT_EQ(decode(6, 6, Hex("ff 7f 01 6f")).samples,
              (Pairs{{32767 * s, 32767 * s}, {32767 * s, 32767 * s}, {32767 * s, 32767 * s}}));
    EXPECT_EQ(decode(6, 4, Hex("00 80 89")).samples, (Pairs{{-1, -1}, {-1, -1}}));
    // The table's odd-looking entries: byte 127 is -1, 128 and 129 are +1.
    EXPECT_EQ(decode(6, 8, Hex("0a 00 7f 80 81")).samples,
              (Pairs{{10 * s, 10 * s}, {9 * s, 9 * s}, {10 * s, 10 * s}, {11 * s, 11 * s}}));
    // Decoding stops at the end of the data, or after the decoded length's samples.
    EXPECT_EQ(decode(6, 100, Hex("0a 00 01")).samples.size(), 2u);
    EXPECT_EQ(decode(6, 4, Hex("0a 00 01 01 01 01")).samples.size(), 2u);
    // Start values are read again in every audio frame.
    MveWriter w;
    w.BeginChunk(0).InitAudio(1, 6, 22050).EndChunk();
    // Two audio frames in one chunk, each restarting from its own start value (4096, then 8192).
    w.BeginChunk(1).AudioData(1, 4, Hex("00 10 05")).AudioData(1, 4, Hex("00 20 05")).EndChunk();
    auto movie = Mve::Load(w.Bytes());
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_EQ(movie->Samples, (Pairs{{4096 * s, 4096 * s}, {4101 * s, 4101 * s}, {8192 * s, 8192 * s}, {8197 * s, 8197 * s}}));
}

TEST(Mve, SamplesOfOneCallOnly) {
    MveWriter w;
    w.BeginChunk(0).InitAudio(1, 2, 22050).InitVideo(1, 1).EndChunk();
    // The first chunk decodes one mono 16-bit sample (length 2) before its frame is shown. The
    // next chunk's two samples belong to the call that then finds no frame.
    w.BeginChunk().AudioData(1, 2, {0, 64}).DecodingMap({1}).VideoData({}).ShowFrame().EndChunk();
    w.BeginChunk().AudioData(1, 4, {0, 32, 0, 32}).EndChunk();
    auto movie = Open(w);
    ASSERT_TRUE(movie->NextFrame());
    EXPECT_EQ(movie->Samples.size(), 1u);
    // The samples decoded on the way to the end are there even though no frame came.
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_EQ(movie->Samples.size(), 2u);
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_TRUE(movie->Samples.empty());
}

TEST(Mve, DataThatRunsOut) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        ByteList blocks;
        ByteList map;
    };
    // Each case stops short. A raw block gets 63 of its 64 bytes, the fill after a full raw block
    // has no byte, code 10 gets only one quadrant, and one map byte must cover four blocks.
    const Case cases[] = {
        {"raw block", {11, 14}, ByteList(63, 1), {}},
        {"fill after a raw block", {11, 14}, ByteList(64, 1), {}},
        {"code 10 quadrants", {10, 1}, Hex("01 02 03 04 e4 00 00 00"), {}},
        {"code 8 halves", {8, 1}, Hex("09 01 01 00 00 80 02"), {}},
        {"code 9 head", {9, 1}, Hex("01 02 03"), {}},
        {"copy byte", {2, 1}, {}, {}},
        {"map of one block", {}, {14, 14}, {0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MveWriter w;
        w.BeginChunk(2).InitVideo(2, 2).EndChunk();
        std::vector<int> codes = c.codes;
        // Blocks the case does not name use code 1, which reads no data.
        codes.resize(4, 1);
        w.BeginChunk().DecodingMap(c.map.empty() ? MveMap(codes) : c.map).VideoData(c.blocks).ShowFrame().EndChunk();
        auto movie = Open(w);
        EXPECT_THROW(movie->NextFrame(), std::out_of_range);
    }

    // An opcode whose fields pass the end of the file, a video opcode shorter than its header,
    // audio without its start values, a frame over the size limit, an opcode cut by the end.
    auto fails = [](MveWriter& w) {
        auto movie = Mve::Load(w.Bytes());
        EXPECT_THROW(movie->NextFrame(), std::out_of_range);
    };
    MveWriter cut;
    cut.BeginChunk().Opcode(2, 0, {1, 2, 3}).EndChunk();
    fails(cut);
    MveWriter shortVideo;
    shortVideo.BeginChunk().InitVideo(1, 1).Opcode(17, 0, ByteList(13, 0)).EndChunk();
    fails(shortVideo);
    MveWriter noStart;
    noStart.BeginChunk().InitAudio(1, 7, 22050).AudioData(1, 8, {1, 2, 3}).EndChunk();
    fails(noStart);
    MveWriter huge;
    // 513 blocks would make 4104 pixels across, over the size limit; 512 blocks (4096) is accepted
    // below.
    huge.BeginChunk().InitVideo(513, 1).EndChunk();
    fails(huge);
    // Silence that the file does not pay for: 17 opcodes of 65,535 mono 8-bit pairs each.
    MveWriter loud;
    loud.BeginChunk().InitAudio(1, 0, 22050);
    // Seventeen silences of 65,535 mono 8-bit pairs pass the cap on samples per call. Sixteen
    // (1,048,560 pairs) stay within it.
    for (int i = 0; i < 17; ++i) loud.Silence(1, 65535);
    loud.EndChunk();
    fails(loud);
    MveWriter quiet;
    quiet.BeginChunk().InitAudio(1, 0, 22050);
    for (int i = 0; i < 16; ++i) quiet.Silence(1, 65535);
    quiet.EndChunk();
    auto quietMovie = Mve::Load(quiet.Bytes());
    EXPECT_FALSE(quietMovie->NextFrame());
    EXPECT_EQ(quietMovie->Samples.size(), 16u * 65535u);
    // A show-frame opcode whose data (never read) the file cuts short: no frame, an error.
    MveWriter cutShow;
    cutShow.BeginChunk().InitVideo(1, 1).Opcode(7, 0, {1, 2, 3, 4}).EndChunk();
    ByteList cutShowBytes = cutShow.Bytes();
    // Dropping the last byte cuts the show-frame opcode's data, so the call throws without
    // counting a frame.
    cutShowBytes.pop_back();
    auto cutShowMovie = Mve::Load(cutShowBytes);
    EXPECT_THROW(cutShowMovie->NextFrame(), std::out_of_range);
    EXPECT_EQ(cutShowMovie->FrameNumber, 0);
    MveWriter largest;
    largest.BeginChunk().InitVideo(512, 1).EndChunk();
    auto movie = Mve::Load(largest.Bytes());
    EXPECT_FALSE(movie->NextFrame());
    EXPECT_EQ(movie->Width, 4096);
    // Pixels holds width × height, 4096 × 8.
    EXPECT_EQ(movie->Pixels.size(), 4096u * 8);
}

TEST(Mve, TruncationSweep) {
    MveWriter w;
    w.BeginChunk(0).Timer(33333, 1).InitAudio(1, 7, 22050).EndChunk();
    w.BeginChunk(2).InitVideo(2, 2).Palette(0, {63, 0, 0, 0, 63, 0}).EndChunk();
    w.BeginChunk()
        .AudioData(1, 8, Hex("64 00 9c ff 01 ff"))
        .DecodingMap(MveMap({7, 9, 10, 14}))
        .VideoData(Hex("01 02 01 80 ff 00 0f f0 55 aa  01 02 04 03 e4 00 00 80 "
                       "02 01 03 04 e4 00 04 00 00 00 00 00 06 05 07 08 00 00 00 00 00 00 00 c0  05"))
        .ShowFrame()
        .EndChunk();
    // The second frame mixes silence with copy codes 2, 4, 0 and 3. Their bytes 0, 0x79 and 1 go,
    // in order, to the codes that take one.
    w.BeginChunk().Silence(1, 400).DecodingMap(MveMap({2, 4, 0, 3})).VideoData({0, 0x79, 1}).ShowFrame().EndChunk();
    w.BeginChunk(5).EndOfStream().EndChunk();
    // Every prefix goes through Load and up to ten frames; a null result from Load (a short
    // header) ends that prefix.
    const int read = Qel::Tests::SweepPrefixes(w.Bytes(), [](const ByteList& prefix) {
        auto movie = Mve::Load(prefix);
        if (!movie) return;
        for (int i = 0; i < 10 && movie->NextFrame(); ++i) {
        }
    });
    EXPECT_GT(read, 26);
    auto whole = Mve::Load(w.Bytes());
    // The full stream shows two frames, then stops at the end-of-stream chunk.
    EXPECT_TRUE(whole->NextFrame());
    EXPECT_TRUE(whole->NextFrame());
    EXPECT_FALSE(whole->NextFrame());
}
