/*
 * Decodes a palette movie made of chunks of opcodes. NextFrame runs whole chunks until one shows a
 * frame; Run dispatches each opcode to set the frame time, audio format, video size, palette or
 * block decoding map, or to decode sound and pictures. Video is rebuilt in Current block by block,
 * each block's 4-bit code taken from the decoding map, by copying from Current or from Pixels, or
 * by filling from the stream; the show opcode swaps the buffers, so Pixels holds the newest
 * picture. Sound is appended to Samples as stereo float pairs, cleared at each NextFrame.
 */
#include "formats/Mve.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"
#include "formats/Bin.h"

namespace Qel::Formats {

using Engine::Cat;

namespace {

// The format's signature: 18 ASCII bytes and 0x1A.
constexpr char MveMagic[] = "\x49\x6E\x74\x65\x72\x70\x6C\x61\x79\x20\x4D\x56\x45\x20\x46\x69\x6C\x65\x1A";
// The signature's length without the literal's terminating NUL.
constexpr std::size_t MveMagicLength = sizeof MveMagic - 1;

// The published DPCM deltas, indexed by the compressed byte.
constexpr std::array<std::int16_t, 256> Deltas = {
    0, 1, 2, 3, 4, 5, 6, 7,
    8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31,
    32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 47, 51, 56, 61,
    66, 72, 79, 86, 94, 102, 112, 122,
    133, 145, 158, 173, 189, 206, 225, 245,
    267, 292, 318, 348, 379, 414, 452, 493,
    538, 587, 640, 699, 763, 832, 908, 991,
    1081, 1180, 1288, 1405, 1534, 1673, 1826, 1993,
    2175, 2373, 2590, 2826, 3084, 3365, 3672, 4008,
    4373, 4772, 5208, 5683, 6202, 6767, 7385, 8059,
    8794, 9597, 10472, 11428, 12471, 13609, 14851, 16206,
    17685, 19298, 21060, 22981, 25078, 27367, 29864, 32589,
    -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1,
    1, 1, 5481, 10503, 15105, 19322, 23186, 26728,
    29973, -32589, -29864, -27367, -25078, -22981, -21060, -19298,
    -17685, -16206, -14851, -13609, -12471, -11428, -10472, -9597,
    -8794, -8059, -7385, -6767, -6202, -5683, -5208, -4772,
    -4373, -4008, -3672, -3365, -3084, -2826, -2590, -2373,
    -2175, -1993, -1826, -1673, -1534, -1405, -1288, -1180,
    -1081, -991, -908, -832, -763, -699, -640, -587,
    -538, -493, -452, -414, -379, -348, -318, -292,
    -267, -245, -225, -206, -189, -173, -158, -145,
    -133, -122, -112, -102, -94, -86, -79, -72,
    -66, -61, -56, -51, -47, -43, -42, -41,
    -40, -39, -38, -37, -36, -35, -34, -33,
    -32, -31, -30, -29, -28, -27, -26, -25,
    -24, -23, -22, -21, -20, -19, -18, -17,
    -16, -15, -14, -13, -12, -11, -10, -9,
    -8, -7, -6, -5, -4, -3, -2, -1,
};

[[noreturn]] void RunsOut(const char* what) {
    throw std::out_of_range(Cat("MVE ", what, " ends inside a block"));
}

// The block's bytes: `count` of them from `at`, or the end of the video data.
const std::uint8_t* Take(std::span<const std::uint8_t> video, std::size_t& at, std::size_t count) {
    // Written as count > size - at so the sum cannot overflow; at never passes the size because
    // only checked counts advance it.
    if (count > video.size() - at) RunsOut("video data");
    const std::uint8_t* p = video.data() + at;
    at += count;
    return p;
}

std::uint32_t U16At(const std::uint8_t* p) {
    // Little-endian: the bytes are promoted to int before shifting.
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}
std::uint32_t U32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t U64At(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(U32At(p)) | static_cast<std::uint64_t>(U32At(p + 4)) << 32;
}

// One 8 x 8 block of the frame being built, addressed by row and column.
struct Block {
    // The block's top-left pixel in Current; stride is the frame width, so row r starts r * stride
    // bytes on.
    std::uint8_t* origin;
    std::size_t stride;

    std::uint8_t& At(int row, int column) const {
        return origin[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column)];
    }
    void Fill(int row, int column, int rows, int columns, std::uint8_t colour) const {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) At(row + r, column + c) = colour;
    }
};

// Origins of the quadrants of codes 8 and 10, in their order: top-left, bottom-left,
// top-right, bottom-right (row, column).
constexpr int QuadrantRow[4] = {0, 4, 0, 4};
constexpr int QuadrantColumn[4] = {0, 0, 4, 4};

// A 4 x 4 region of 1-bit (bits = 1) or 2-bit (bits = 2) selectors, least significant first,
// row by row.
void Region4x4(const Block& b, int row, int column, std::uint64_t selectors, int bits, const std::uint8_t* colours) {
    // 1 for one-bit selectors, 3 for two-bit ones; selector i sits at row i / 4, column i % 4, so
    // i = 5 is row 1, column 1.
    const std::uint64_t mask = (1u << bits) - 1;
    for (int i = 0; i < 16; ++i) b.At(row + i / 4, column + i % 4) = colours[(selectors >> (bits * i)) & mask];
}

// Half a block: top or bottom 8 x 4 (rows of 8), or left or right 4 x 8 (rows of 4), with 32
// selectors.
void Half(const Block& b, int half, bool topBottom, std::uint64_t selectors, int bits, const std::uint8_t* colours) {
    const std::uint64_t mask = (1u << bits) - 1;
    for (int i = 0; i < 32; ++i) {
        const std::uint8_t colour = colours[(selectors >> (bits * i)) & mask];
        // Top/bottom halves are four rows of eight pixels; left/right halves are eight rows of
        // four.
        if (topBottom) b.At(4 * half + i / 8, i % 8) = colour;
        else b.At(i / 4, 4 * half + i % 4) = colour;
    }
}

// Code 7: two colours.
void TwoColours(const Block& b, std::span<const std::uint8_t> video, std::size_t& at) {
    const std::uint8_t* p = Take(video, at, 2);
    // The order of the first two colours picks the layout: p0 <= p1 reads eight row bytes, bit c
    // giving column c; otherwise 16 bits each colour a 2 x 2 cell, so bit 5 fills rows 2-3,
    // columns 2-3.
    if (p[0] <= p[1]) {
        const std::uint8_t* rows = Take(video, at, 8);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) b.At(r, c) = p[(rows[r] >> c) & 1];
    } else {
        const std::uint32_t bits = U16At(Take(video, at, 2));
        for (int i = 0; i < 16; ++i) b.Fill(2 * (i / 4), 2 * (i % 4), 2, 2, p[(bits >> i) & 1]);
    }
}

// Code 8: two colours per quadrant or half.
void TwoColourQuadrants(const Block& b, std::span<const std::uint8_t> video, std::size_t& at) {
    // Peeks at the first two colours without consuming them, since both layouts begin with them.
    if (at + 2 > video.size()) RunsOut("video data");
    if (video[at] <= video[at + 1]) {
        const std::uint8_t* p = Take(video, at, 16);
        // Each quadrant is four bytes: its two colours, then 16 one-bit selectors.
        for (int q = 0; q < 4; ++q) Region4x4(b, QuadrantRow[q], QuadrantColumn[q], U16At(p + 4 * q + 2), 1, p + 4 * q);
    } else {
        // Two halves of six bytes: two colours and 32 one-bit selectors each. The second half's
        // colour order picks a top/bottom split over a left/right one.
        const std::uint8_t* p = Take(video, at, 12);
        const bool topBottom = p[6] > p[7];
        Half(b, 0, topBottom, U32At(p + 2), 1, p);
        Half(b, 1, topBottom, U32At(p + 8), 1, p + 6);
    }
}

// Code 9: four colours.
void FourColours(const Block& b, std::span<const std::uint8_t> video, std::size_t& at) {
    const std::uint8_t* p = Take(video, at, 4);
    // Three layouts chosen by the order of the colour pairs: 16 bytes of two-bit selectors per
    // pixel, 4 bytes for 2 x 2 cells, or 8 bytes for 1 x 2 or 2 x 1 cells.
    if (p[0] <= p[1] && p[2] <= p[3]) {
        const std::uint8_t* rows = Take(video, at, 16);
        for (int r = 0; r < 8; ++r) {
            const std::uint32_t bits = U16At(rows + 2 * r);
            for (int c = 0; c < 8; ++c) b.At(r, c) = p[(bits >> (2 * c)) & 3];
        }
    } else if (p[0] <= p[1]) {
        const std::uint32_t bits = U32At(Take(video, at, 4));
        for (int i = 0; i < 16; ++i) b.Fill(2 * (i / 4), 2 * (i % 4), 2, 2, p[(bits >> (2 * i)) & 3]);
    } else {
        const std::uint64_t bits = U64At(Take(video, at, 8));
        // Horizontal cells are one row by two columns, four to a row; otherwise two rows by one
        // column, eight to a pair of rows.
        const bool horizontal = p[2] <= p[3];
        for (int i = 0; i < 32; ++i) {
            const std::uint8_t colour = p[(bits >> (2 * i)) & 3];
            if (horizontal) b.Fill(i / 4, 2 * (i % 4), 1, 2, colour);
            else b.Fill(2 * (i / 8), i % 8, 2, 1, colour);
        }
    }
}

// Code 10: four colours per quadrant or half.
void FourColourQuadrants(const Block& b, std::span<const std::uint8_t> video, std::size_t& at) {
    if (at + 2 > video.size()) RunsOut("video data");
    if (video[at] <= video[at + 1]) {
        // Each quadrant is eight bytes: four colours and 16 two-bit selectors.
        const std::uint8_t* p = Take(video, at, 32);
        for (int q = 0; q < 4; ++q) Region4x4(b, QuadrantRow[q], QuadrantColumn[q], U32At(p + 8 * q + 4), 2, p + 8 * q);
    } else {
        // Two halves of twelve bytes: four colours and 32 two-bit selectors each; the second
        // half's first two colours pick the split.
        const std::uint8_t* p = Take(video, at, 24);
        const bool topBottom = p[12] > p[13];
        Half(b, 0, topBottom, U64At(p + 4), 2, p);
        Half(b, 1, topBottom, U64At(p + 16), 2, p + 12);
    }
}

} // namespace

std::unique_ptr<Mve> Mve::Load(const std::filesystem::path& path) {
    return Load(Engine::ReadAllBytes(path));
}

std::unique_ptr<Mve> Mve::Load(std::vector<std::uint8_t> data) {
    // A file shorter than 26 bytes or without the signature gives null rather than an exception.
    if (data.size() < 26 || Bin::Ascii(data, 0, static_cast<std::int64_t>(MveMagicLength)) != MveMagic) return nullptr;
    return std::unique_ptr<Mve>(new Mve(std::move(data)));
}

bool Mve::NextFrame() {
    // Samples holds only the sound met since the previous call.
    Samples.clear();
    shown_ = false;
    const auto size = static_cast<std::int64_t>(Data.size());
    // Each chunk header is a u16 length and two bytes not read here; chunks run until a frame is
    // shown, the end opcode is met or fewer than four bytes remain.
    while (!shown_ && !ended_ && size - Position >= 4) {
        const std::int64_t length = Bin::U16(Data, Position);
        const std::int64_t end = Position + 4 + length;
        std::int64_t at = Position + 4;
        // Each opcode header is a u16 length, a type and a version byte.
        while (at + 4 <= end) {
            const std::int64_t n = Bin::U16(Data, at);
            const std::uint8_t type = Bin::U8(Data, at + 2);
            const std::uint8_t version = Bin::U8(Data, at + 3);
            // The whole opcode must be there, whether or not its bytes are read.
            if (n > size - (at + 4)) throw std::out_of_range(Cat("MVE opcode ", int{type}, " runs past the end of the data"));
            Run(type, version, at + 4, n);
            // The end opcode only stops later chunks; the rest of the current chunk still runs.
            if (type == 0) ended_ = true;
            at += 4 + n;
        }
        // The next chunk starts where this chunk's stated length ends, however far its opcodes
        // reached.
        Position = end;
    }
    // False when the data ends or the end opcode is met without a frame being shown.
    if (shown_) ++FrameNumber;
    return shown_;
}

std::span<const std::uint8_t> Mve::Slice(std::int64_t from, std::int64_t to) const {
    // An opcode shorter than its fixed fields, such as a video opcode under 14 bytes, gives to <
    // from and throws here.
    if (to < from) throw std::out_of_range("MVE opcode data ends before its fields");
    Bin::Check(Data, from, to - from);
    return std::span(Data).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void Mve::Run(std::uint8_t type, std::uint8_t version, std::int64_t d, std::int64_t n) {
    switch (type) {
    // FrameTime is the product of the opcode's u32 and u16 fields.
    case 2: FrameTime = static_cast<std::int64_t>(Bin::U32(Data, d)) * Bin::U16(Data, d + 4); break;
    case 3:
        AudioFlags = Bin::U16(Data, d + 2);
        // Version 0 clears bit 2, which DecodeAudio reads as DPCM, so that version's sound is
        // always taken as PCM.
        if (version == 0) AudioFlags = static_cast<std::uint16_t>(AudioFlags & ~4u);
        SampleRate = Bin::U16(Data, d + 4);
        // Bit 0 of the flags selects two channels.
        Channels = (AudioFlags & 1) + 1;
        break;
    case 5: InitVideo(d); break;
    case 7:
        std::swap(Current, Pixels);
        shown_ = true;
        break;
    case 8:
        // Only data whose stream mask has bit 0 set is decoded; any other stream is ignored.
        if (Bin::U16(Data, d + 2) & 1) {
            const std::uint16_t decoded = Bin::U16(Data, d + 4);
            DecodeAudio(Slice(d + 6, d + n), decoded);
        }
        break;
    case 9:
        if (Bin::U16(Data, d + 2) & 1) {
            // Bytes of decoded sound per pair: DPCM always decodes to 16-bit samples.
            const int bytesPerSample = (AudioFlags & 6) != 0 ? 2 : 1;
            // Silence costs the file 10 bytes an opcode whatever its length: bounded per call.
            const std::size_t pairs = Bin::U16(Data, d + 4) / static_cast<std::size_t>(Channels * bytesPerSample);
            // Throws before growing, so one frame's sound stays within MaxSamples pairs.
            if (Samples.size() + pairs > MaxSamples)
                throw std::out_of_range(Cat("MVE audio of over ", MaxSamples, " sample pairs before a frame"));
            // Silence is appended as zero pairs, the count taken from the opcode's byte length.
            Samples.resize(Samples.size() + pairs, {0.0f, 0.0f});
        }
        break;
    case 12: SetPalette(d); break;
    case 15: {
        auto map = Slice(d, d + n);
        // Each map replaces the previous one; DecodeVideo reads the latest.
        DecodingMap.assign(map.begin(), map.end());
        break;
    }
    // The video data starts 14 bytes into the opcode.
    case 17: DecodeVideo(Slice(d + 14, d + n)); break;
    default: break;
    }
}

void Mve::InitVideo(std::int64_t d) {
    // Sizes are stored in 8-pixel blocks: 40 by 25 blocks give 320 by 200 pixels.
    const std::int32_t width = 8 * Bin::U16(Data, d);
    const std::int32_t height = 8 * Bin::U16(Data, d + 2);
    if (width > MaxSide || height > MaxSide)
        throw std::out_of_range(Cat("MVE video of ", width, "x", height, ", over ", MaxSide, "x", MaxSide));
    Width = width;
    Height = height;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Both buffers are cleared to palette entry 0 at every size change.
    Current.assign(size, 0);
    Pixels.assign(size, 0);
}

void Mve::SetPalette(std::int64_t d) {
    const std::int64_t first = Bin::U16(Data, d);
    const std::int64_t count = Bin::U16(Data, d + 2);
    // All 3 * count bytes are checked first; entries past the palette's end are then dropped.
    Bin::Check(Data, d + 4, 3 * count);
    for (std::int64_t i = 0; i < 3 * count; ++i) {
        const std::int64_t to = 3 * first + i;
        if (to >= static_cast<std::int64_t>(Palette.size())) break;
        const std::uint8_t v = Data[static_cast<std::size_t>(d + 4 + i)];
        // Widens 6-bit values to 8 bits by repeating the top bits: 63 gives 255, 32 gives 130.
        Palette[static_cast<std::size_t>(to)] = static_cast<std::uint8_t>(v << 2 | v >> 4);
    }
}

void Mve::DecodeAudio(std::span<const std::uint8_t> data, std::uint16_t decodedLength) {
    if ((AudioFlags & 4) == 0) {
        DecodePcm(data);
        return;
    }
    // DPCM: one start value per channel, then one delta byte per sample, channels taking
    // turns; decodedLength / 2 samples in all, the start values among them.
    const std::size_t total = decodedLength / 2u;
    const std::size_t channels = static_cast<std::size_t>(Channels);
    if (data.size() < 2 * channels) throw std::out_of_range("MVE audio data ends inside its start values");
    std::vector<std::int32_t> samples;
    samples.reserve(total);
    for (std::size_t ch = 0; ch < channels; ++ch) {
        // Each call restarts the predictors from its own start values.
        Predictors[ch] = static_cast<std::int16_t>(data[2 * ch] | data[2 * ch + 1] << 8);
        if (samples.size() < total) samples.push_back(Predictors[ch]);
    }
    // Stops at the decoded length or the end of the data, whichever comes first.
    for (std::size_t at = 2 * channels; samples.size() < total && at < data.size(); ++at) {
        // Channels take turns by sample index: with two channels, even indices are left.
        std::int32_t& predictor = Predictors[samples.size() % channels];
        // Clamped to 16 bits: a predictor of 32000 with a delta of 1000 stays at 32767.
        predictor = std::clamp<std::int32_t>(predictor + Deltas[data[at]], -32768, 32767);
        samples.push_back(predictor);
    }
    PushSamples(samples);
}

void Mve::DecodePcm(std::span<const std::uint8_t> data) {
    std::vector<std::int32_t> samples;
    // Flag bit 1 selects signed 16-bit little-endian samples (an odd last byte dropped); otherwise
    // bytes are unsigned around 128, so 0 gives -32768 and 255 gives 32512.
    if (AudioFlags & 2) {
        samples.reserve(data.size() / 2);
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            samples.push_back(static_cast<std::int16_t>(data[i] | data[i + 1] << 8));
    } else {
        samples.reserve(data.size());
        for (std::uint8_t b : data) samples.push_back((b - 128) * 256);
    }
    PushSamples(samples);
}

void Mve::PushSamples(std::span<const std::int32_t> samples) {
    constexpr float scale = 1.0f / 32768.0f;
    // A mono sample is given to both sides; values are scaled into [-1, 1).
    if (Channels == 1) {
        for (std::int32_t s : samples) Samples.push_back({s * scale, s * scale});
    } else {
        // A left sample without its right one is dropped.
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
            Samples.push_back({samples[i] * scale, samples[i + 1] * scale});
    }
}

void Mve::DecodeVideo(std::span<const std::uint8_t> video) {
    const int columns = Width / 8;
    const int blocks = columns * (Height / 8);
    std::size_t at = 0;
    for (int k = 0; k < blocks; ++k) {
        const std::size_t byte = static_cast<std::size_t>(k) / 2;
        if (byte >= DecodingMap.size()) RunsOut("decoding map");
        // Two codes per map byte, low nibble first: block 3 takes byte 1's high nibble. Blocks run
        // left to right, then top to bottom.
        const int code = k % 2 == 0 ? DecodingMap[byte] & 15 : DecodingMap[byte] >> 4;
        DecodeBlock(code, video, at, 8 * (k % columns), 8 * (k / columns));
    }
}

void Mve::DecodeBlock(int code, std::span<const std::uint8_t> video, std::size_t& at, int x, int y) {
    // Every block writes into Current, the frame being built.
    const Block b{Current.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x),
                  static_cast<std::size_t>(Width)};
    switch (code) {
    // Code 0 keeps the same block of the last shown frame.
    case 0: Copy(Pixels, x, y, 0, 0); break;
    case 1:
    // Codes 1 and 6 leave what Current already holds, the frame shown two frames earlier.
    case 6: break;
    case 2:
    case 3: {
        const int v = *Take(video, at, 1);
        int dx, dy;
        // v = 10 gives dx 11, dy 1; v = 56 gives dx -14, dy 8; v = 255 gives dx 11, dy 14.
        if (v < 56) {
            dx = 8 + v % 7;
            dy = v / 7;
        } else {
            dx = -14 + (v - 56) % 29;
            dy = 8 + (v - 56) / 29;
        }
        // Code 3 mirrors the offset; both codes copy from the frame being built.
        if (code == 3) {
            dx = -dx;
            dy = -dy;
        }
        Copy(Current, x, y, dx, dy);
        break;
    }
    case 4: {
        const int v = *Take(video, at, 1);
        // Two nibbles, each -8 to 7: v = 0x3C gives dx 4, dy -5.
        Copy(Pixels, x, y, (v & 15) - 8, (v >> 4) - 8);
        break;
    }
    case 5: {
        const std::uint8_t* p = Take(video, at, 2);
        // Two signed bytes, -128 to 127 each.
        Copy(Pixels, x, y, static_cast<std::int8_t>(p[0]), static_cast<std::int8_t>(p[1]));
        break;
    }
    case 7: TwoColours(b, video, at); break;
    case 8: TwoColourQuadrants(b, video, at); break;
    case 9: FourColours(b, video, at); break;
    case 10: FourColourQuadrants(b, video, at); break;
    case 11: {
        const std::uint8_t* p = Take(video, at, 64);
        // 64 raw pixels, row by row.
        for (int r = 0; r < 8; ++r) std::memcpy(&b.At(r, 0), p + 8 * r, 8);
        break;
    }
    case 12: {
        const std::uint8_t* p = Take(video, at, 16);
        // Sixteen colours, each a 2 x 2 cell, row by row.
        for (int i = 0; i < 16; ++i) b.Fill(2 * (i / 4), 2 * (i % 4), 2, 2, p[i]);
        break;
    }
    case 13: {
        // Quadrants top-left, top-right, bottom-left, bottom-right.
        const std::uint8_t* p = Take(video, at, 4);
        for (int q = 0; q < 4; ++q) b.Fill(4 * (q / 2), 4 * (q % 2), 4, 4, p[q]);
        break;
    }
    // One colour for the whole block.
    case 14: b.Fill(0, 0, 8, 8, *Take(video, at, 1)); break;
    case 15: {
        const std::uint8_t* p = Take(video, at, 2);
        // A checkerboard: p[0] where row + column is even, p[1] where it is odd.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) b.At(r, c) = p[(r + c) % 2];
        break;
    }
    default: break;
    }
}

// Copies the 8 x 8 source that starts dy rows and dx columns from the block into the block.
// The source is taken as a run of the buffer: one crossing the left or right edge continues
// on the neighbouring row; one that starts before the buffer or ends past it is not copied.
void Mve::Copy(const std::vector<std::uint8_t>& source, int x, int y, int dx, int dy) {
    const std::int64_t w = Width;
    const std::int64_t start = (static_cast<std::int64_t>(y) + dy) * w + x + dx;
    // The whole run, from start to 7 rows and 8 pixels on, must lie inside the buffer.
    if (start < 0 || start + 7 * w + 8 > static_cast<std::int64_t>(source.size())) return;
    std::uint8_t* to = Current.data() + static_cast<std::int64_t>(y) * w + x;
    const std::uint8_t* from = source.data() + start;
    // memmove because the source may be Current itself, overlapping the block being written.
    for (int r = 0; r < 8; ++r) std::memmove(to + r * w, from + r * w, 8);
}

} // namespace Qel::Formats
