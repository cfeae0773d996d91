/*
 * Checks Slideshow, which alternates the video player's last still with the GIF slides in the
 * synthetic game's MISC folder. ShowRun gives the player a still whose indices are {77, 78} and
 * builds the slideshow on that player. Start loads the slides once and sets Running. Update
 * advances State by elapsed seconds: 0 is the still, 1 the first slide, then the others. Reset
 * ends the first slide or restarts any other. Load stops at the first missing or unreadable slide
 * and logs one line for a damaged one.
 */
#include "game/menu/Slideshow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/GifFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Tests::SyntheticGame;

struct ShowRun : Tests::HeadlessUi {
    ShowRun() { player.ShowStill(2, 1, Bytes{77, 78}, Bytes(768, 5)); } // the movie's last frame
    // Overwrites a file of the synthetic game; used to put a damaged slide in place.
    void Write(const std::string& relative, const Bytes& bytes) const {
        std::ofstream(Game.Root() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The indices shown now.
    Bytes Shown() const { return player.LastFrame->Indices; }

    // player is declared before show, so it is constructed first and exists when show is built on
    // it.
    VideoPlayer player{Ui};
    Slideshow show{Ui, player};
};

TEST(Slideshow, SlideNamesHaveThreeDigits) {
    // The number is padded to three digits inside a fixed folder and prefix.
    EXPECT_EQ(Slideshow::SlideName(1), "MISC/QELS_001.GIF");
    EXPECT_EQ(Slideshow::SlideName(12), "MISC/QELS_012.GIF");
}

TEST(Slideshow, CyclesTheLastFrameAndTheSlides) {
    ShowRun run;
    run.show.Start();
    ASSERT_EQ(run.show.Slides.size(), 3u);
    EXPECT_TRUE(run.show.Running);
    const struct {
        float Seconds;
        int State;
        Bytes Shown;
    } steps[] = {
        {4.5f, 0, {77, 78}},     {0.5f, 1, Bytes(10, 31)}, // the last frame for 5 s
        {3.5f, 1, Bytes(10, 31)}, {0.5f, 2, Bytes(12, 32)}, // the first slide for 4 s
        {2, 3, Bytes(14, 33)},                            // the others for 2 s
        {1.5f, 3, Bytes(14, 33)}, {0.5f, 0, {77, 78}},    // and back to the last frame
        {5, 1, Bytes(10, 31)},
    };
    // The times add up: 4.5 + 0.5 makes the still's 5 s and 3.5 + 0.5 the first slide's 4 s. Each
    // other slide lasts 2 s, and after the third the still returns.
    for (const auto& s : steps) {
        run.show.Update(s.Seconds);
        EXPECT_EQ(run.show.State, s.State) << s.Seconds;
        EXPECT_EQ(run.Shown(), s.Shown) << s.State;
    }
    // The player now shows the first slide, whose picture is 5 by 2 and whose palette begins with
    // 10.
    EXPECT_EQ(run.player.Picture->Size(), Engine::Vector2(5, 2));
    EXPECT_EQ(run.player.Palette[0], 10);
}

TEST(Slideshow, ResetEndsTheFirstSlideAndKeepsAnyOther) {
    ShowRun run;
    run.show.Start();
    run.show.Update(5);
    ASSERT_EQ(run.show.State, 1);
    run.show.Update(1);
    // Reset on the first slide ends it: the next Update, even one of 0 s, moves to State 2.
    run.show.Reset();
    run.show.Update(0);
    EXPECT_EQ(run.show.State, 2) << "the next update leaves the first slide";
    run.show.Update(1.5f);
    // On any other slide, Reset restarts the 2-s clock: 1.75 s after it the slide stays, and 0.25
    // s more reaches 2 s.
    run.show.Reset();
    run.show.Update(1.75f);
    EXPECT_EQ(run.show.State, 2) << "activity keeps the slide";
    run.show.Update(0.25f);
    EXPECT_EQ(run.show.State, 3);
}

TEST(Slideshow, StartGoesOnFromItsState) {
    ShowRun run;
    run.show.Start();
    run.show.Update(5);
    ASSERT_EQ(run.show.State, 1);
    run.player.ShowStill(1, 1, Bytes{99}, Bytes(768, 1)); // a newer movie frame
    // A second Start keeps State and the loaded slides. Then 4 + 2 + 2 s pass the three slides,
    // and State 0 shows the newer still.
    run.show.Start();
    EXPECT_EQ(run.show.State, 1);
    EXPECT_EQ(run.show.Slides.size(), 3u) << "loaded once";
    run.show.Update(4);
    run.show.Update(2);
    run.show.Update(2);
    EXPECT_EQ(run.show.State, 0);
    EXPECT_EQ(run.Shown(), Bytes{99});
}

TEST(Slideshow, WithoutSlidesTheLastFrameStays) {
    ShowRun run;
    // With every slide removed, the still stays at State 0 even after 100 s.
    for (int k = 1; k <= SyntheticGame::Slides; ++k) fs::remove(run.Game.Root() / Slideshow::SlideName(k));
    run.show.Start();
    run.show.Update(100);
    EXPECT_EQ(run.show.State, 0);
    EXPECT_EQ(run.Shown(), (Bytes{77, 78}));
}

TEST(Slideshow, SlidesStopAtTheFirstMissingOrDamagedOne) {
    {
        ShowRun run;
        // With slide 2 gone, loading ends at the gap, and slide 3 is never read.
        fs::remove(run.Game.Root() / Slideshow::SlideName(2));
        run.show.Load();
        EXPECT_EQ(run.show.Slides.size(), 1u) << "slide 3 is not reached";
    }
    const struct {
        const char* Name;
        Bytes File;
    } damaged[] = {
        {"code size", [] {
             Tests::GifFile gif;
             gif.Width = 2;
             gif.Height = 1;
             gif.GlobalTable = Bytes(6, 1);
             gif.Image = {0, 0, 2, 1, false, {}, 12, {1, 1}, {0}, true};
             return Tests::GifBytes(gif);
         }()},
        {"cut colour table", [] {
             Bytes bytes = SyntheticGame::Slide(2);
             // A real slide cut short at 40 bytes.
             bytes.resize(40);
             return bytes;
         }()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.Name);
        ShowRun run;
        run.Write(Slideshow::SlideName(2), d.File);
        Tests::CaptureErrors errors;
        run.show.Load();
        EXPECT_EQ(run.show.Slides.size(), 1u);
        const std::string text = errors.Text();
        EXPECT_NE(text.find("MISC/QELS_002.GIF"), std::string::npos) << text;
        // The damaged slide gives exactly one error line naming its path, and only slide 1 is
        // kept.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

} // namespace
} // namespace Qel::Game::Menu
