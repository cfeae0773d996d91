/*
 * Checks the EndMovie screen, which plays a FLIC with sound cues and a brightness flash, then an
 * MVE movie, and then answers Event::Menu from Frame. EndRun builds the screen on the headless
 * menu context and records the last FLIC frame shown, through the player's FrameShown signal. Each
 * Step starts an input frame and advances the screen by one FLIC frame time, so a test can walk to
 * a given frame and check voices, palette and status there. Other tests remove or replace data
 * files before Start, to cover absent movies, absent or damaged sounds, Back, Dispose and the
 * factory.
 */
#include "game/menu/EndMovie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "game/flow/ScreenFactories.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/WavFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Flow::Event;
using Tests::SyntheticGame;

// The end movies on the headless context (the muted device), stepped one FLIC frame a frame.
struct EndRun : Tests::HeadlessUi {
    // Remove and Write change the synthetic data folder, so they must come before Start, which is
    // when the screen reads its files (the missing-movie tests see the result right after Start).
    void Remove(const std::string& relative) const { fs::remove(Game.Root() / relative); }
    void Write(const std::string& relative, const Bytes& bytes) const {
        std::ofstream(Game.Root() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The signal is connected only after construction has shown the first frame, so that frame is
    // taken from LastFrame; this is why last is 1 straight after Start.
    EndMovie& Start() {
        screen = std::make_unique<EndMovie>(Ui);
        screen->Player.FrameShown.Connect([this](int n) { last = n; });
        if (screen->Player.LastFrame) last = screen->Player.LastFrame->Indices[0];
        return *screen;
    }
    // Frames of one FLIC frame time until FLIC frame n shows (or 400 frames pass).
    void RunTo(int n) {
        // The cap of 400 steps ends a run that never reaches n, and the assert then fails instead
        // of looping forever.
        for (int i = 0; i < 400 && last < n; ++i) Step();
        ASSERT_EQ(last, n);
    }
    // Frame is given no second argument here, and BeginFrame drops the keys of the previous frame,
    // so a Press counts in one frame only.
    Event Step(float seconds = VideoPlayer::FlicFrameTime) {
        Input.BeginFrame();
        return screen->Frame(seconds, std::nullopt);
    }
    // -1 means the name was never cued, while the sounds tests see 0 for a cue that had no
    // playable sound.
    int VoiceOf(const std::string& name) const {
        const int* voice = screen->Voices.find(name);
        return voice ? *voice : -1;
    }
    // The picture's palette as the renderer holds it, RGB only, from colour 1 (colour 0 is
    // always black).
    Bytes Rgb() const {
        const auto& rgba = *Engine.Renderer->Colours().PaletteBytes.at(screen->Player.Picture->Palette);
        Bytes rgb;
        // Starting at byte 4 skips colour 0 and keeping 3 of each 4 bytes drops alpha; 255 colours
        // give 765 bytes, the size of the all-white check.
        for (std::size_t i = 4; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return rgb;
    }
    // The FLIC's colours, each byte raised by add (at most 255).
    static Bytes FlicRgb(int add) {
        Bytes rgb;
        // The fixture's colour i is (i, 255-i, 40); with add 244 colour 1 becomes (245, 255, 255),
        // two bytes clamped.
        for (int i = 1; i < 256; ++i)
            for (int b : {i, 255 - i, 40}) rgb.push_back(static_cast<std::uint8_t>(std::min(255, b + add)));
        return rgb;
    }

    std::unique_ptr<EndMovie> screen;
    int last = 0;
};

// Flash is a fraction from 0 to 1, and times 255 rounded half-even it is what each palette byte
// gains. The cases fit a straight rise over the 23 frames from 210 to 233 and a fall over the 27
// frames to 260: at 221, 11/23·255 ≈ 121.96 rounds to 122, and at 259, 1/27·255 ≈ 9.44 gives 9.
TEST(EndMovie, FlashRisesToWhiteAt233AndFallsBackBy260) {
    const struct {
        int Frame;
        int Add; // what the brightness adds to every palette byte
    } cases[] = {{1, 0}, {209, 0}, {210, 0}, {221, 122}, {232, 244}, {233, 255}, {246, 132}, {259, 9}, {260, 0}, {261, 0}};
    for (const auto& c : cases) {
        const float flash = EndMovie::Flash(c.Frame);
        EXPECT_EQ(static_cast<int>(Engine::RoundHalfEven(flash * 255.0f)), c.Add) << c.Frame;
    }
    EXPECT_FLOAT_EQ(EndMovie::Flash(232), 244 / 255.0f);
    EXPECT_EQ(EndMovie::Flash(233), 1.0f);
}

TEST(EndMovie, CuesFlashAndHoldOfTheFlic) {
    EndRun run;
    EndMovie& screen = run.Start();
    EXPECT_EQ(screen.Status(), std::vector<std::string>{"end movies"});
    EXPECT_EQ(run.last, 1);
    const int dogship = run.VoiceOf("DOGSHIP");
    ASSERT_GT(dogship, 0) << "DOGSHIP starts with frame 1";
    // A second of audio outlasts the fixture sound, so a voice still active now must be looping.
    run.Engine.Audio.Update(1); // far longer than the sound: only a looping one is still playing
    EXPECT_TRUE(run.Engine.Audio.IsActive(dogship));

    run.RunTo(129);
    const int drop = run.VoiceOf("DROP");
    EXPECT_GT(drop, 0);
    run.Engine.Audio.Update(1);
    EXPECT_FALSE(run.Engine.Audio.IsActive(drop)) << "DROP does not loop";
    run.RunTo(133);
    EXPECT_GT(run.VoiceOf("FLYBY"), 0);
    run.RunTo(186);
    const int explode = run.VoiceOf("EXPLODE1");
    EXPECT_GT(explode, 0);
    run.RunTo(187);
    EXPECT_TRUE(run.Engine.Audio.IsActive(dogship));
    run.RunTo(188);
    EXPECT_FALSE(run.Engine.Audio.IsActive(dogship)) << "DOGSHIP stops at frame 188";
    run.RunTo(194);
    EXPECT_GT(run.VoiceOf("ENDEXP"), 0);
    run.RunTo(196);
    EXPECT_GT(run.VoiceOf("EXPLODE1"), explode) << "EXPLODE1 again, a new voice";

    run.RunTo(209);
    // Up to frame 209 the flash adds nothing, so the renderer holds the FLIC's own colours.
    EXPECT_EQ(run.Rgb(), EndRun::FlicRgb(0));
    run.RunTo(232);
    EXPECT_EQ(run.Rgb(), EndRun::FlicRgb(244));
    run.RunTo(233);
    EXPECT_EQ(run.Rgb(), Bytes(765, 255)) << "frame 233 is white";
    // Hold is the time in seconds that frame 233 is kept before the FLIC goes on.
    EXPECT_FLOAT_EQ(screen.Player.Hold, 1);
    for (int i = 0; i < 30; ++i) run.Step(); // 1.02 s: the hold runs out on the last
    EXPECT_EQ(run.last, 233) << "frame 233 stays for a second";
    run.Step();
    EXPECT_EQ(run.last, 234);
    run.RunTo(260);
    EXPECT_EQ(run.Rgb(), EndRun::FlicRgb(0));
    // Frame 260 is still within the FLIC, so the screen has no result yet.
    EXPECT_EQ(run.Step(), Event::None);
}

TEST(EndMovie, TheMovieFollowsTheFlicAndThenTheMenu) {
    EndRun run;
    EndMovie& screen = run.Start();
    run.RunTo(SyntheticGame::FlicFrames);
    const int dogship = run.VoiceOf("DOGSHIP");
    // Moving on to the MVE resets brightness and silences every cue voice; only the movie's own
    // voice plays.
    run.Step(); // the FLIC ends: the MVE shows its first frame
    EXPECT_EQ(screen.Player.FrameSize, VideoPlayer::MovieSize);
    EXPECT_TRUE(screen.Player.Playing());
    EXPECT_EQ(screen.Player.Brightness, 0);
    for (const auto& [name, voice] : screen.Voices) EXPECT_FALSE(run.Engine.Audio.IsActive(voice)) << name;
    EXPECT_TRUE(run.Engine.Audio.IsActive(screen.Player.Voice));
    EXPECT_EQ(run.VoiceOf("DOGSHIP"), dogship) << "the movie's frames play no cues";
    EXPECT_EQ(screen.Status(), std::vector<std::string>{"end movies"});

    Event result = Event::None;
    // Steps of 0.05 s, at most 20 of them, give the synthetic MVE a second to end.
    for (int i = 0; i < 20 && result == Event::None; ++i) result = run.Step(0.05f);
    EXPECT_EQ(result, Event::Menu);
    EXPECT_FALSE(screen.Player.Playing());
    EXPECT_EQ(screen.Status(), std::vector<std::string>{"end movies: done"});
    // Once the movie is done, every further Frame keeps answering Menu.
    EXPECT_EQ(run.Step(), Event::Menu) << "the result stays";
}

TEST(EndMovie, MissingMovies) {
    {
        EndRun run;
        run.Remove("MISC/FLIC/QELEND.FLC");
        EndMovie& screen = run.Start();
        // Without the FLIC no cue is ever played, so Voices stays empty and the MVE starts at
        // construction.
        EXPECT_TRUE(screen.Player.Playing()) << "no FLIC: the MVE at once";
        EXPECT_EQ(screen.Player.FrameSize, VideoPlayer::MovieSize);
        EXPECT_TRUE(screen.Voices.empty());
        EXPECT_EQ(run.Step(), Event::None);
    }
    {
        EndRun run;
        run.Remove("MISC/FLIC/QELEND.FLC");
        run.Remove("MISC/FLIC/QELBZK.MVE");
        EndMovie& screen = run.Start();
        EXPECT_FALSE(screen.Player.Playing());
        EXPECT_EQ(run.Step(), Event::Menu) << "neither: the menu at once";
        EXPECT_EQ(screen.Status(), std::vector<std::string>{"end movies: done"});
    }
}

TEST(EndMovie, BackEndsItAtOnce) {
    EndRun run;
    run.Start();
    run.RunTo(5);
    // Escape ends the screen at the very next Frame, even in the middle of the FLIC.
    run.Press({Tests::Scancode::Escape});
    EXPECT_EQ(run.screen->Frame(0.01f, std::nullopt), Event::Menu);
}

TEST(EndMovie, DisposeStopsEveryVoice) {
    EndRun run;
    EndMovie& screen = run.Start();
    run.RunTo(130);
    // By frame 130 both the looping DOGSHIP and DROP have started.
    EXPECT_GE(run.Engine.Audio.PlayingCount(), 2u);
    screen.Dispose();
    EXPECT_EQ(run.Engine.Audio.PlayingCount(), 0u);
    EXPECT_FALSE(screen.Player.Playing());
    // A second Dispose must not fail or restart anything.
    screen.Dispose(); // once is enough; again changes nothing
}

TEST(EndMovie, MissingSoundsPlayNothing) {
    {
        EndRun run;
        run.Remove(EndMovie::SoundsFile);
        run.Start();
        run.RunTo(200);
        EXPECT_TRUE(run.screen->Voices.empty());
        EXPECT_EQ(run.Engine.Audio.PlayingCount(), 0u);
    }
    {
        EndRun run;
        // The archive holds only DOGSHIP and a two-byte FLYBY, so DROP has no entry and FLYBY's
        // entry is no usable sound.
        run.Write(EndMovie::SoundsFile, Tests::WriteArchive({{"DOGSHIP", Tests::TinyWav()}, {"FLYBY", Bytes{1, 2}}}, 12));
        run.Start();
        run.RunTo(135);
        EXPECT_EQ(run.VoiceOf("DROP"), 0) << "a cue without its sound";
        EXPECT_EQ(run.VoiceOf("FLYBY"), 0) << "a cue whose entry holds no sound";
    }
    {
        EndRun run;
        // Eight bytes that are not a valid archive leave Sounds empty, and the error text names
        // the file.
        run.Write(EndMovie::SoundsFile, Bytes{1, 2, 3, 4, 200, 0, 0, 0});
        Tests::CaptureErrors errors;
        run.Start();
        EXPECT_FALSE(run.screen->Sounds) << "a damaged archive is none";
        EXPECT_NE(errors.Text().find(EndMovie::SoundsFile), std::string::npos);
    }
}

// The standard factory must build this screen type from the context alone, in its starting state.
TEST(EndMovie, TheFactoryBuildsTheScreen) {
    EndRun run;
    const auto factories = Flow::ScreenFactories::Standard();
    ASSERT_TRUE(factories.EndMovie);
    std::unique_ptr<Flow::IScreen> screen = factories.EndMovie(run.Ui);
    ASSERT_NE(dynamic_cast<EndMovie*>(screen.get()), nullptr);
    EXPECT_EQ(screen->Status(), std::vector<std::string>{"end movies"});
    screen->Dispose();
}

} // namespace
} // namespace Qel::Game::Menu
