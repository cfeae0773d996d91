/*
 * Checks that Wav::Parse walks the chunk list of a WAV byte buffer and takes the format and data
 * chunks wherever they lie, and that Wav::Load does the same from a file. Inputs are built either
 * byte by byte or through WavBytes, which can set each chunk's declared size and drop its pad
 * byte. The tests then compare the parsed channel count, sample rate, bit depth and sample bytes.
 * A missing chunk and a read past the end are kept apart: the first gives an empty result, the
 * second throws std::out_of_range.
 */
#include "formats/Wav.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/audio/Sound.h"
#include "engine/core/Errors.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/Truncation.h"
#include "tests/fixtures/WavFiles.h"

namespace Qel::Formats {
namespace {

using ByteList = std::vector<std::uint8_t>;
using Tests::FormatChunk;
using Tests::WavBytes;
using Tests::WavChunk;

// A minimal 16-bit stereo file laid out by hand so it does not depend on WavBytes: a 16-byte
// format chunk followed by a 4-byte data chunk that holds one sample per channel.
ByteList HandLaidWav() {
    return {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',
            'f', 'm', 't', ' ', 16, 0, 0, 0,
            1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0,
            'd', 'a', 't', 'a', 4, 0, 0, 0, 0x01, 0x80, 0xFF, 0x7F};
}

TEST(Wav, HandLaidFileGivesItsFormatAndSamples) {
    const auto wav = Wav::Parse(HandLaidWav());
    ASSERT_TRUE(wav);
    EXPECT_EQ(*wav, (Wav{2, 22050, 16, {0x01, 0x80, 0xFF, 0x7F}}));
    EXPECT_EQ(wav->ToString(), "Wav { Channels = 2, SampleRate = 22050, BitsPerSample = 16, Data = byte[4] }");
    const auto sound = Engine::Sound::FromPcm(wav->Data, wav->Channels, wav->SampleRate, wav->BitsPerSample, false);
    // Four data bytes, with 2 channels of 2 bytes each, make exactly one frame.
    EXPECT_EQ(sound->Frames(), 1);
    // Read little-endian, 0x01,0x80 is -32767 and 0xFF,0x7F is 32767, and each is divided by
    // 32768.
    EXPECT_EQ(sound->Samples, (std::vector<float>{-32767.0f / 32768, 32767.0f / 32768}));
}

TEST(Wav, ChunksOfOddSizeAreFollowedByAPadByte) {
    const ByteList samples{1, 2, 3, 4, 5, 6};
    // An odd chunk before the data, and an odd data chunk at the end without its pad byte.
    const ByteList bytes = WavBytes({FormatChunk(1, 11025, 8), WavChunk{"LIST", {'a', 'b', 'c'}},
                                     WavChunk{"data", {9, 8, 7}, std::nullopt, false}});
    EXPECT_EQ(Wav::Parse(bytes)->Data, (ByteList{9, 8, 7}));
    // The one-byte junk chunk ahead of the format chunk needs its pad byte skipped, or the next
    // chunk id would be read one byte early.
    const ByteList before = WavBytes({WavChunk{"junk", {1}}, FormatChunk(1, 8000, 8), WavChunk{"data", samples}});
    const auto wav = Wav::Parse(before);
    ASSERT_TRUE(wav);
    EXPECT_EQ(*wav, (Wav{1, 8000, 8, samples}));
}

TEST(Wav, ChunkSizesPastTheEndAreClampedToTheBytesLeft) {
    const ByteList samples{1, 2, 3, 4};
    // Each size is more than the bytes left: one a little past the end, the largest positive and
    // smallest negative value as a signed 32-bit number, and the unsigned maximum. Each must give
    // exactly the four bytes present.
    for (std::uint32_t declared : {100u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        const ByteList bytes = WavBytes({FormatChunk(1, 22050, 16), WavChunk{"data", samples, declared}});
        const auto wav = Wav::Parse(bytes);
        ASSERT_TRUE(wav) << declared;
        EXPECT_EQ(wav->Data, samples) << declared;
    }
    // A format chunk that claims the rest of the file swallows the data chunk.
    WavChunk greedy = FormatChunk(1, 22050, 16);
    greedy.DeclaredSize = 0xFFFFFFF0u;
    // The data chunk is never seen as a chunk of its own, so the result is empty rather than an
    // exception.
    EXPECT_FALSE(Wav::Parse(WavBytes({greedy, WavChunk{"data", samples}})));
}

TEST(Wav, EmptyChunksStillAdvanceAndLaterChunksReplaceEarlierOnes) {
    // Empty chunks still move on by their 8-byte header. The second format chunk and the second
    // data chunk win, which gives 1 channel at 11025 with {2,2,2}.
    const ByteList bytes = WavBytes({WavChunk{"data", {1, 1}}, WavChunk{"none", {}}, FormatChunk(2, 44100, 8),
                                     WavChunk{"zero", {}}, FormatChunk(1, 11025, 16, 3), WavChunk{"data", {2, 2, 2}}});
    const auto wav = Wav::Parse(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(*wav, (Wav{1, 11025, 16, {2, 2, 2}})) << "format tag 3 is read as integer PCM all the same";
}

TEST(Wav, MissingChunksGiveNullAndAShortFormatChunkIsOutOfRange) {
    // An empty buffer, a file with only a format chunk and a file with only a data chunk each give
    // no value instead of throwing.
    EXPECT_FALSE(Wav::Parse(ByteList{}));
    EXPECT_FALSE(Wav::Parse(WavBytes({FormatChunk(1, 22050, 16)})));
    EXPECT_FALSE(Wav::Parse(WavBytes({WavChunk{"data", {1, 2}}})));
    ByteList noRiff = HandLaidWav();
    std::fill(noRiff.begin(), noRiff.begin() + 12, 0); // the RIFF header is not looked at
    EXPECT_TRUE(Wav::Parse(noRiff));

    WavChunk shortFormat = FormatChunk(1, 22050, 16);
    // Fourteen bytes are fewer than the sixteen that the format fields fill, so parsing throws
    // rather than returning empty.
    shortFormat.Data.resize(14);
    EXPECT_THROW(Wav::Parse(WavBytes({shortFormat, WavChunk{"data", {1, 2}}})), std::out_of_range);
}

TEST(Wav, EveryPrefixReadsOrIsOutOfRange) {
    const ByteList bytes =
        WavBytes({WavChunk{"LIST", {1, 2, 3}}, FormatChunk(2, 22050, 16), WavChunk{"data", ByteList(37, 5)}});
    // The lambda throws the result away, so only whether a prefix throws matters to the sweep.
    const int read = Tests::SweepPrefixes(bytes, [](const ByteList& b) { Wav::Parse(b); });
    EXPECT_GT(read, 0);
}

TEST(Wav, LoadReadsTheFile) {
    Tests::TempDir dir;
    const ByteList bytes = HandLaidWav();
    const auto path = dir.Write("SOUND.WAV", bytes.data(), bytes.size());
    // Loading the written file must equal parsing the same bytes. A missing file throws
    // Engine::IoError, not out_of_range.
    EXPECT_EQ(Wav::Load(path), Wav::Parse(bytes));
    EXPECT_THROW(Wav::Load(dir.Path() / "missing.wav"), Engine::IoError);
}

} // namespace
} // namespace Qel::Formats
