#pragma once
// MVE movies: a stream of chunks of opcodes that set up a timer, audio and video buffers, a
// palette and a block coding map, and carry 8-bit block-coded video and PCM or DPCM audio.
// Decoded frame by frame for the movie player, which shows Pixels with Palette, feeds Samples
// to a stream voice at SampleRate and paces frames by FrameTime.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace Qel::Formats {

class Mve {
public:
    // Reads the file; null when it is shorter than 26 bytes or does not start with the
    // format's signature. A file that cannot be read throws Engine::IoError.
    static std::unique_ptr<Mve> Load(const std::filesystem::path& path);
    // The same on bytes already in memory.
    static std::unique_ptr<Mve> Load(std::vector<std::uint8_t> data);

    // Clears Samples, then runs chunks until an opcode shows a frame or the stream ends. True
    // when a frame was shown (FrameNumber grew by one and Pixels holds it), false at the end of
    // the movie. Data that runs out inside an opcode, a palette, the decoding map or a block
    // throws std::out_of_range; the end of the data between chunks ends the movie.
    bool NextFrame();

    std::vector<std::uint8_t> Data;
    std::int64_t Position = 26; // the next chunk

    // Video: Width x Height palette indices (multiples of 8), rows top to bottom.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Current; // being decoded
    std::vector<std::uint8_t> Pixels;  // the last completed frame
    std::vector<std::uint8_t> DecodingMap;
    std::array<std::uint8_t, 768> Palette{}; // 8-bit RGB

    // Audio: bit 0 stereo, bit 1 16-bit samples, bit 2 compressed.
    std::uint16_t AudioFlags = 0;
    std::int32_t Channels = 1;
    std::int32_t SampleRate = 0;
    std::array<std::int32_t, 2> Predictors{};
    // Stereo pairs (left, right) from -1 to 1, decoded since the last NextFrame began.
    std::vector<std::array<float, 2>> Samples;

    std::int64_t FrameTime = 0; // microseconds per frame
    std::int32_t FrameNumber = 0;

    // The largest frame side accepted from the video buffer opcode.
    static constexpr std::int32_t MaxSide = 4096;
    // The most sample pairs one NextFrame gathers (about 24 s at 44.1 kHz); more silence than
    // that throws std::out_of_range.
    static constexpr std::size_t MaxSamples = std::size_t{1} << 20;

private:
    explicit Mve(std::vector<std::uint8_t> data) : Data(std::move(data)) {}

    void Run(std::uint8_t type, std::uint8_t version, std::int64_t d, std::int64_t n);
    void InitVideo(std::int64_t d);
    void SetPalette(std::int64_t d);
    void DecodeAudio(std::span<const std::uint8_t> data, std::uint16_t decodedLength);
    void DecodePcm(std::span<const std::uint8_t> data);
    void PushSamples(std::span<const std::int32_t> samples);
    void DecodeVideo(std::span<const std::uint8_t> video);
    void DecodeBlock(int code, std::span<const std::uint8_t> video, std::size_t& at, int x, int y);
    void Copy(const std::vector<std::uint8_t>& source, int x, int y, int dx, int dy);
    std::span<const std::uint8_t> Slice(std::int64_t from, std::int64_t to) const;

    bool shown_ = false;
    bool ended_ = false;
};

} // namespace Qel::Formats
