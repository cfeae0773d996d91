/*
 * Exercises VideoPlayer on the headless menu context. It covers starting FLIC and MVE files, how
 * Update advances frames, the FrameShown and Finished signals, how cut or foreign files end
 * playback, and how Draw lays out a frame and then restores the Ui's view. It also covers still
 * images and brightness. PlayerRun extends HeadlessUi with a player on its Ui. It records every
 * frame number the player reports and counts Finished calls, and its helpers write files into the
 * game folder and read back what the renderer holds. The timings assume one FLIC frame per 34 ms.
 */
#include "game/menu/VideoPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/render/Renderer.h"
#include "formats/Palette.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Engine::Vector2;
using Tests::SyntheticGame;

constexpr const char* Flic = "MISC/FLIC/QELEND.FLC";
// The synthetic movie has sound and a 640 x 480 frame size.
constexpr const char* Movie = "MISC/FLIC/QELBZK.MVE";

// A player on the headless menu context that records the frames it reports.
struct PlayerRun : Tests::HeadlessUi {
    // Connecting in the constructor, before any Play, means the frame that Play shows at once is
    // recorded too.
    PlayerRun() {
        player.FrameShown.Connect([this](int n) { shown.push_back(n); });
        player.Finished.Connect([this] { ++finished; });
    }
    // Writes under the game root, creating missing folders, so a test can play files made for it
    // alone.
    void Write(const std::string& relative, const Bytes& bytes) const {
        const fs::path path = Game.Root() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The RGB bytes of the picture's palette texture as the renderer holds them, from colour 1
    // (colour 0 is always black).
    Bytes PictureRgb() const {
        const auto& rgba = *Engine.Renderer->Colours().PaletteBytes.at(player.Picture->Palette);
        Bytes rgb;
        // Skips colour 0's four bytes and copies the RGB of each later colour, dropping alpha; the
        // bound stops at the last whole four-byte group.
        for (std::size_t i = 4; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return rgb;
    }
    // The canvas rectangle of the last quad drawn.
    Engine::Render::CanvasRect LastQuad() const {
        const auto& v = Engine.Renderer->CanvasVertices();
        // The last quad's six vertices start six from the end; its first vertex is taken as the
        // top-left and the vertex two later as the opposite corner.
        const auto& a = v[v.size() - 6].Position;
        const auto& c = v[v.size() - 4].Position;
        return {a.X, a.Y, c.X - a.X, c.Y - a.Y};
    }

    // Declared after the base class, so the base's Ui already exists when the player is built on
    // it.
    VideoPlayer player{Ui};
    std::vector<int> shown;
    int finished = 0;
};

TEST(VideoPlayer, StartsEmpty) {
    PlayerRun run;
    EXPECT_FALSE(run.player.Picture);
    // Until something plays, the palette is all zero and the frame size is the 600 x 360 default
    // picture.
    EXPECT_EQ(run.player.Palette, (std::array<std::uint8_t, 768>{}));
    EXPECT_EQ(run.player.FrameSize, Vector2(600, 360));
    EXPECT_FALSE(run.player.Playing());
    run.player.Update(1);
    run.player.Draw(); // nothing to draw
    EXPECT_TRUE(run.Engine.Renderer->CanvasVertices().empty());
}

TEST(VideoPlayer, FlicRunsAtOneFrameEvery34Milliseconds) {
    PlayerRun run;
    ASSERT_TRUE(run.player.Play(Flic));
    EXPECT_TRUE(run.player.Playing());
    EXPECT_EQ(run.shown, (std::vector<int>{1})) << "the first frame shows at once";
    ASSERT_TRUE(run.player.Picture);
    EXPECT_EQ(run.player.Picture->Size(), Vector2(SyntheticGame::FlicWidth, SyntheticGame::FlicHeight));
    EXPECT_EQ(run.player.Palette[3 * 7], 7);
    EXPECT_EQ(run.player.Palette[3 * 7 + 1], 248);

    // 0.1 s covers two 34 ms frames (0.068 s) and keeps the 0.032 s remainder for the next update.
    run.player.Update(0.1f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2, 3})) << "a 0.1 s update shows two frames";
    run.player.Update(0.0019f);
    EXPECT_EQ(run.shown.size(), 3u) << "0.032 s were kept: 0.0339 s are not yet a frame";
    // 0.0341 s now reaches 0.034, so frame 4 shows.
    run.player.Update(0.0002f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(run.player.LastFrame);
    EXPECT_EQ(run.player.LastFrame->Indices[0], 4) << "the last frame is frame 4";
    EXPECT_EQ(run.player.LastFrame->Width, SyntheticGame::FlicWidth);
    // The renderer's palette texture must match the player's palette from colour 1 on.
    EXPECT_EQ(run.PictureRgb(), Bytes(run.player.Palette.begin() + 3, run.player.Palette.end()));
}

TEST(VideoPlayer, HoldFromFrameShownStopsTheCatchingUp) {
    PlayerRun run;
    ASSERT_TRUE(run.player.Play(Flic));
    // Connected after Play, so it sees only frames from Update; setting Hold inside the signal
    // must stop the loop within that same Update.
    run.player.FrameShown.Connect([&](int n) {
        if (n == 2) run.player.Hold = 0.05f;
    });
    run.player.Update(0.2f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2})) << "the hold stops the catching up at once";
    run.player.Update(0.03f);
    run.player.Update(0.03f); // runs the hold out
    EXPECT_EQ(run.shown.size(), 2u);
    EXPECT_LT(run.player.Hold, 0);
    // Of the 0.2 s update, 0.034 s went to frame 2 and 0.166 s were kept. That makes four more
    // frames, 3 to 6, which matches a clock that gained nothing while the hold ran out.
    run.player.Update(0.0f);
    EXPECT_EQ(run.shown.size(), 6u) << "then the kept clock catches up";
}

TEST(VideoPlayer, FlicEndDropsTheMovieAndFinishesOnce) {
    PlayerRun run;
    run.Write("MISC/FLIC/SHORT.FLC", SyntheticGame::EndFlic(3));
    ASSERT_TRUE(run.player.Play("misc/flic/short.flc")) << "the path resolves ignoring case";
    // The three frames come within 0.1 s; the next 0.034 s reaches the end, fires Finished and
    // stops, and a later Update fires nothing.
    run.player.Update(0.1f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(run.finished, 0);
    run.player.Update(0.034f);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.player.Playing());
    run.player.Update(1);
    EXPECT_EQ(run.finished, 1);
    EXPECT_TRUE(run.player.Picture) << "the last frame stays";
    EXPECT_EQ(run.player.LastFrame->Indices[0], 3);
}

TEST(VideoPlayer, FlicCutInsideItsThirdFrameFinishesWithOneLine) {
    PlayerRun run;
    Bytes bytes = SyntheticGame::EndFlic(5);
    // Keeps a two-frame file's length plus 20 bytes of a five-frame one, so the data ends inside
    // the third frame.
    bytes.resize(SyntheticGame::EndFlic(2).size() + 20);
    run.Write("MISC/FLIC/CUT.FLC", bytes);
    // Captures the error log, which must end up holding a single line that names the file.
    Tests::CaptureErrors errors;
    ASSERT_TRUE(run.player.Play("MISC/FLIC/CUT.FLC"));
    run.player.Update(0.1f);
    run.player.Update(0.1f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.player.Playing());
    const std::string text = errors.Text();
    EXPECT_NE(text.find("MISC/FLIC/CUT.FLC"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(VideoPlayer, MissingOrForeignFilesPlayNothing) {
    PlayerRun run;
    // 300 bytes of 'x' give a file that exists but holds no video.
    run.Write("MISC/FLIC/TEXT.FLC", Bytes(300, 'x'));
    EXPECT_FALSE(run.player.Play("MISC/FLIC/NONE.FLC"));
    EXPECT_FALSE(run.player.Play("MISC/FLIC/TEXT.FLC"));
    EXPECT_FALSE(run.player.PlayMovie("MISC/FLIC/NONE.MVE"));
    EXPECT_FALSE(run.player.PlayMovie("MISC/FLIC/TEXT.FLC"));
    EXPECT_FALSE(run.player.PlayMovie(Flic)) << "a FLIC is not an MVE";
    run.Write("MISC/FLIC/EMPTY.MVE", SyntheticGame::EndMovie(0));
    EXPECT_FALSE(run.player.PlayMovie("MISC/FLIC/EMPTY.MVE")) << "no first frame";
    EXPECT_FALSE(run.player.Playing());
    EXPECT_TRUE(run.shown.empty());
    EXPECT_EQ(run.finished, 0);
    // None of the failed starts may leave a voice playing.
    EXPECT_EQ(run.Engine.Audio.PlayingCount(), 0u);
}

TEST(VideoPlayer, MovieAdvancesEarlyWhileLittleSoundIsQueued) {
    PlayerRun run;
    ASSERT_TRUE(run.player.PlayMovie(Movie));
    EXPECT_EQ(run.player.FrameSize, Vector2(640, 480));
    EXPECT_EQ(run.shown, (std::vector<int>{1}));
    ASSERT_NE(run.player.Voice, 0);
    EXPECT_NEAR(run.Engine.Audio.Queued(run.player.Voice), 0.1f, 1e-6f) << "the first frame's sound is pushed";
    EXPECT_EQ(run.player.Palette[3 * 21], 4) << "the movie's 6-bit colours";

    // 0.01 s is far below the frame time, but 0.1 s of sound is queued: frames follow until
    // 0.25 s are queued.
    run.player.Update(0.01f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2, 3}));
    EXPECT_NEAR(run.Engine.Audio.Queued(run.player.Voice), 0.3f, 1e-6f);
    run.player.Update(0.049f);
    EXPECT_EQ(run.shown.size(), 3u) << "enough sound queued: the frame time decides";
    run.player.Update(0.002f);
    // Here the frame-time clock, not the sound queue, brings frame 4.
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2, 3, 4}));
    // The synthetic movie's fourth frame is 8 x 8 = 64 indices, all 24.
    EXPECT_EQ(run.player.LastFrame->Indices, Bytes(64, 24));
    run.player.Update(0.05f);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.player.Playing());

    const int voice = run.player.Voice;
    // Stop clears Voice and ends the stream voice even after the movie has finished on its own.
    run.player.Stop();
    EXPECT_EQ(run.player.Voice, 0);
    EXPECT_FALSE(run.Engine.Audio.IsActive(voice)) << "Stop ends the stream voice";
}

TEST(VideoPlayer, MovieWithoutSoundKeepsToItsFrameTime) {
    PlayerRun run;
    run.Write("MISC/FLIC/MUTE.MVE", SyntheticGame::EndMovie(4, false));
    ASSERT_TRUE(run.player.PlayMovie("MISC/FLIC/MUTE.MVE"));
    // A movie without sound opens no voice, so only the frame time paces it: 0.01 s gives no
    // frame, and 0.055 s in all gives one.
    EXPECT_EQ(run.player.Voice, 0);
    run.player.Update(0.01f);
    EXPECT_EQ(run.shown, (std::vector<int>{1}));
    run.player.Update(0.045f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2}));
    run.player.Update(0.1f);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(run.finished, 0);
    run.player.Update(0.05f);
    EXPECT_EQ(run.finished, 1);
}

TEST(VideoPlayer, MovieCutInsideAFrameFinishesWithOneLine) {
    PlayerRun run;
    const Bytes whole = SyntheticGame::EndMovie(4, false);
    const Bytes two = SyntheticGame::EndMovie(2, false);
    // Cuts the four-frame file a little past the length of a two-frame one, so its end falls
    // inside a frame after the second.
    Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(two.size()) - 8 + 20);
    run.Write("MISC/FLIC/CUT.MVE", bytes);
    Tests::CaptureErrors errors;
    ASSERT_TRUE(run.player.PlayMovie("MISC/FLIC/CUT.MVE"));
    // One long update reads up to the cut, shows frames 1 and 2 and finishes once.
    run.player.Update(1);
    EXPECT_EQ(run.shown, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.finished, 1);
    const std::string text = errors.Text();
    EXPECT_NE(text.find("MISC/FLIC/CUT.MVE"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(VideoPlayer, DrawScalesTheFrameSizeAndRestoresTheScreen) {
    PlayerRun run; // a 480 x 360 canvas
    ASSERT_TRUE(run.player.Play(Flic));
    run.player.Draw();
    // 600 x 360 at scale 0.8 from (0, 36); the 8 x 4 picture centred at (296, 178).
    const auto flic = run.LastQuad();
    EXPECT_FLOAT_EQ(flic.X, 296 * 0.8f);
    EXPECT_FLOAT_EQ(flic.Y, 36 + 178 * 0.8f);
    EXPECT_NEAR(flic.Width, 8 * 0.8f, 1e-4f);

    ASSERT_TRUE(run.player.PlayMovie(Movie));
    run.player.Draw();
    // 640 x 480 at scale 0.75 from (0, 0); the 8 x 8 picture at (316, 236).
    const auto movie = run.LastQuad();
    EXPECT_FLOAT_EQ(movie.X, 316 * 0.75f);
    EXPECT_FLOAT_EQ(movie.Y, 236 * 0.75f);
    EXPECT_NEAR(movie.Width, 8 * 0.75f, 1e-4f);
    // The movie was drawn with its own 640 x 480 layout; afterwards the Ui's view must be back at
    // scale 0.8 and offset (0, 36).
    EXPECT_FLOAT_EQ(run.Ui.View.Scale, 0.8f) << "the 600 x 360 layout is back";
    EXPECT_EQ(run.Ui.View.Offset, Vector2(0, 36));
}

TEST(VideoPlayer, ShowStillReusesThePictureOfTheSameSize) {
    PlayerRun run;
    const Bytes palette(768, 9);
    run.player.ShowStill(2, 2, Bytes{1, 2, 3, 4}, palette);
    // A still of the same size reuses the picture and its texture and changes only the indices; a
    // 3 x 1 still makes a new texture.
    const int texture = run.player.Picture->Texture;
    run.player.ShowStill(2, 2, Bytes{5, 6, 7, 8}, palette);
    EXPECT_EQ(run.player.Picture->Texture, texture);
    run.player.ShowStill(3, 1, Bytes{5, 6, 7}, palette);
    EXPECT_NE(run.player.Picture->Texture, texture);
    EXPECT_EQ(run.player.Picture->Size(), Vector2(3, 1));
    EXPECT_EQ(run.player.LastFrame->Indices, (Bytes{5, 6, 7}));

    run.player.Brightness = 0.5f; // adds 128: later stills are brightened
    run.player.ShowStill(3, 1, Bytes{5, 6, 7}, palette);
    // Each palette byte 9 becomes 9 + 128 = 137 for the 255 colours after colour 0 (765 bytes),
    // while Palette keeps the still's unbrightened bytes.
    EXPECT_EQ(run.PictureRgb(), Bytes(765, 137));
    std::array<std::uint8_t, 768> own;
    own.fill(9);
    EXPECT_EQ(run.player.Palette, own)
        << "the current palette is the still's own";
}

TEST(VideoPlayer, BrightenedAddsRoundedBrightness) {
    PlayerRun run;
    // Brightness times 255, rounded half to even, is added to each byte and clamped at 255, and a
    // negative brightness leaves the byte as it is. For 244/255, 10 becomes 254 and 11 stops at
    // 255. 1.5 and 2.5 both round to 2, so 10 becomes 12.
    const struct {
        float Brightness;
        int In, Out;
    } cases[] = {
        {0, 100, 100},       {-1, 100, 100},   {0.5f, 10, 138},       // 127.5 rounds to 128
        {244 / 255.0f, 10, 254}, {244 / 255.0f, 11, 255}, {1, 0, 255}, {2, 0, 255},
        {1.5f / 255.0f, 10, 12}, {2.5f / 255.0f, 10, 12},              // halves to even
    };
    for (const auto& c : cases) {
        run.player.Brightness = c.Brightness;
        EXPECT_EQ(run.player.Brightened(Bytes{static_cast<std::uint8_t>(c.In)}), Bytes{static_cast<std::uint8_t>(c.Out)})
            << c.Brightness << " " << c.In;
    }
}

} // namespace
} // namespace Qel::Game::Menu
