// VideoPlayer.Update showing one movie frame on NullGpu: decoding, the index texture upload and
// the palette upload, for a 600 x 360 FLIC and a 640 x 480 MVE.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/menu/VideoPlayer.h"
#include "tests/fixtures/FlcFiles.h"
#include "tests/fixtures/MveFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;
using Qel::Game::Menu::VideoPlayer;
// Both generated movies have this many frames.
constexpr int VideoPlayerFrames = 48;

void VideoPlayerWrite(const std::filesystem::path& path, const ByteVector& bytes) {
    // The movie goes under the game root, in a folder that may not exist yet.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every frame a new picture of diagonal stripes, run-length coded row by row.
ByteVector Flic() {
    Qel::Tests::FlcFile file;
    file.Width = 600;
    file.Height = 360;
    ByteVector colours;
    for (int i = 0; i < 256; ++i)
        colours.insert(colours.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 60});
    for (int k = 0; k < VideoPlayerFrames; ++k) {
        ByteVector pixels(600 * 360);
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 600; ++x)
                pixels[static_cast<std::size_t>(y * 600 + x)] = static_cast<std::uint8_t>((x + y + k) / 4);
        std::vector<Qel::Tests::FlcSubChunk> chunks;
        // The palette is sent only with frame 0, while every frame carries a full byte-run
        // picture.
        if (k == 0) chunks.push_back(Qel::Tests::ColourChunk({{0, colours}}));
        chunks.push_back(Qel::Tests::ByteRunChunk(600, 360, pixels));
        file.Frames.push_back(std::move(chunks));
    }
    return Qel::Tests::FlcBytes(file);
}

// 80 x 60 blocks, each filled with one colour that changes every frame.
ByteVector Movie() {
    Qel::Tests::MveWriter w;
    w.BeginChunk(0).Timer(33333, 1).InitVideo(80, 60).EndChunk();
    // 80 x 60 blocks of 8 x 8 pixels make the 640 x 480 frame, and every block gets the same code.
    const std::vector<int> codes(80 * 60, 14);
    for (int k = 0; k < VideoPlayerFrames; ++k) {
        ByteVector blocks(80 * 60);
        // Each block's byte is its index plus the frame number, wrapping at 256, so every block
        // changes every frame.
        for (std::size_t b = 0; b < blocks.size(); ++b) blocks[b] = static_cast<std::uint8_t>(b + k);
        w.BeginChunk().Palette(static_cast<std::uint16_t>(k), {1, 2, 3}).DecodingMap(Qel::Tests::MveMap(codes));
        w.VideoData(blocks).ShowFrame().EndChunk();
    }
    w.BeginChunk().EndOfStream().EndChunk();
    return w.Bytes();
}

template <bool IsFlic> void UpdateOneFrame(benchmark::State& state) {
    Qel::Tests::HeadlessUi run;
    const std::string path = IsFlic ? "MISC/FLIC/BENCH.FLC" : "MISC/FLIC/BENCH.MVE";
    // The file is written before the player exists, so start can find it.
    VideoPlayerWrite(run.Game.Root() / path, IsFlic ? Flic() : Movie());
    VideoPlayer player(run.Ui);
    auto start = [&] { return IsFlic ? player.Play(path) : player.PlayMovie(path); };
    if (!start()) {
        state.SkipWithError("the movie did not start");
        return;
    }
    // Each Update advances one frame's time; for the MVE that is just over a 30th of a second.
    const float step = IsFlic ? VideoPlayer::FlicFrameTime : 0.033334f;
    for (auto _ : state) {
        player.Update(step);
        // At the end of the movie it restarts with timing paused, so every iteration still
        // measures the Update of one frame and not the restart.
        if (!player.Playing()) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
    }
}

void FlicFrame600x360(benchmark::State& state) {
    UpdateOneFrame<true>(state);
}
void MveFrame640x480(benchmark::State& state) {
    UpdateOneFrame<false>(state);
}

} // namespace

BENCHMARK(FlicFrame600x360)->Unit(benchmark::kMillisecond);
BENCHMARK(MveFrame640x480)->Unit(benchmark::kMillisecond);
