// The built program on a real SDL3 device (a local SDL3 and Vulkan, for example lavapipe under
// xvfb-run), run as a child process on the synthetic game with every campaign level and the
// beta demo's three: every screen it opens from the command line dumps a few frames through
// the frame-dump harness, in a 4:3 and a 16:9 window. Each run must end by itself with exit code 0 and no unhandled exception, and
// each dumped frame must show more than the clear colour where its screen draws. Skipped where
// SDL3 or a display is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/platform/ChildProcess.h"
#include "tests/fixtures/KeepLibraries.h"
#include "tests/fixtures/ProcessWatch.h"
#include "tests/fixtures/SdlWindow.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/SystemLeaks.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
namespace fs = std::filesystem;

// The fixed step of every run: few frames for the seconds a run must reach.
constexpr int FramesASecond = 10;

// Where a screen draws: the 600 x 360 picture of a 2-D screen, placed whole and centred, or
// the whole frame of a 3-D one.
enum class Area { Picture, Frame };

struct ProgramRun {
    std::string Name;
    std::vector<std::string> Arguments;
    Area Where = Area::Picture;
    int Frames = 3;  // frames dumped
    int Every = 1;   // one frame dumped every that many steps of 1 / FramesASecond s
    int Wait = 0;    // seconds before the first dump, past a fade in from black or white
};

// A BMP frame as the harness writes it: 32 bits a pixel, top row first.
struct Frame {
    std::vector<std::uint8_t> Bytes;
    int Width = 0, Height = 0;

    static Frame Read(const fs::path& path) {
        Frame f{Engine::ReadAllBytes(path)};
        if (f.Bytes.size() < 54) return {};
        auto at = [&](std::size_t o) {
            return static_cast<std::int32_t>(f.Bytes[o] | f.Bytes[o + 1] << 8 | f.Bytes[o + 2] << 16 |
                                             static_cast<std::uint32_t>(f.Bytes[o + 3]) << 24);
        };
        f.Width = at(18);
        f.Height = -at(22);
        if (f.Width <= 0 || f.Height <= 0 ||
            f.Bytes.size() != 54 + static_cast<std::size_t>(f.Width) * static_cast<std::size_t>(f.Height) * 4)
            return {};
        return f;
    }
    // Drawn: brighter than the black of the clear colour or of a fade that has just begun.
    bool Lit(int x, int y) const {
        const std::size_t o = 54 + (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + x) * 4;
        return Bytes[o] + Bytes[o + 1] + Bytes[o + 2] > 24;
    }
    // The lit pixels in [x0, x1) x [y0, y1).
    int LitIn(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Lit(x, y);
        return n;
    }
};

class ProgramSdl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game_ = std::make_unique<Tests::SyntheticGame>(Tests::SyntheticGameSize::Playthrough());
    }
    static void TearDownTestSuite() {
        game_.reset();
    }

    void SetUp() override {
        std::string whyNot;
        std::unique_ptr<Engine::Window> window = Tests::TryOpenWindow(64, 64, Engine::Visibility::Hidden, whyNot);
        if (!window) GTEST_SKIP() << whyNot;
        Tests::KeepLibrariesLoaded(); // what the display libraries keep stays reachable
        window->Dispose();
    }

    // Runs every one of the runs in a window of that size and checks each as the file says.
    void RunAll(const std::vector<ProgramRun>& runs, Engine::Resolution size) {
        Tests::TempDir user;
        user.Write("settings.cfg", "window_size=" + size.ToString() + "\n");
        Tests::ScopedEnv data("QEL_DATA_DIR", game_->Root().string());
        Tests::ScopedEnv folder("QEL_USER_DIR", user.Path().string());
        // The display and driver libraries keep blocks the leak check cannot reach once they are
        // unloaded; the program's own leaks are the in-process suites' to find.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        Tests::ScopedEnv leaks("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");
        for (const ProgramRun& run : runs) {
            SCOPED_TRACE(run.Name + " in " + size.ToString());
            const fs::path frames = user.Path() / "frames" / run.Name;
            std::vector<std::string> arguments = run.Arguments;
            arguments.push_back("--mute");
            arguments.push_back("--fps=" + std::to_string(FramesASecond));
            arguments.push_back("--frames=" + frames.string() + "," + std::to_string(run.Frames) + "," +
                                std::to_string(run.Every));
            if (run.Wait) arguments.push_back("--wait=" + std::to_string(run.Wait));
            std::mutex lock;
            std::vector<std::string> lines;
            auto child = Engine::ChildProcess::Start(QEL_PROGRAM, arguments, user.Path(),
                                                     [&](std::optional<std::string_view> line) {
                                                         if (!line) return;
                                                         std::lock_guard<std::mutex> hold(lock);
                                                         lines.emplace_back(*line);
                                                     });
            ASSERT_TRUE(child) << QEL_PROGRAM;
            // The guard only ends a run that would otherwise hang.
            const std::optional<int> code = child->Wait(std::chrono::minutes(3));
            if (!code) child->Kill();
            child->WaitForExit();
            std::string output;
            for (const std::string& line : lines) output += line + "\n";
            EXPECT_EQ(code, 0) << output;
            EXPECT_EQ(output.find("Unhandled exception"), std::string::npos) << output;
            for (int i = 0; i < run.Frames; ++i) {
                const fs::path file = frames / ("frame" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".bmp");
                ASSERT_TRUE(fs::exists(file)) << file << "\n" << output;
                ExpectDrawn(Frame::Read(file), run.Where, size, file);
            }
        }
    }

    // A 2-D screen shows more than the clear colour in its picture; a 3-D one in both the top
    // and the bottom half of the frame, so that a frame drawn only in part fails.
    static void ExpectDrawn(const Frame& frame, Area where, Engine::Resolution size, const fs::path& file) {
        ASSERT_EQ(frame.Width, size.Width) << file;
        ASSERT_EQ(frame.Height, size.Height) << file;
        int x0 = 0, y0 = 0, x1 = frame.Width, y1 = frame.Height;
        if (where == Area::Picture) {
            const float scale = std::min(static_cast<float>(frame.Width) / 600, static_cast<float>(frame.Height) / 360);
            const int w = static_cast<int>(600 * scale), h = static_cast<int>(360 * scale);
            x0 = (frame.Width - w) / 2;
            y0 = (frame.Height - h) / 2;
            x1 = x0 + w;
            y1 = y0 + h;
        }
        if (where == Area::Picture) {
            EXPECT_GT(frame.LitIn(x0, y0, x1, y1), 0) << "the picture of " << file;
            return;
        }
        const int middle = (y0 + y1) / 2;
        EXPECT_GT(frame.LitIn(x0, y0, x1, middle), 0) << "the top half of " << file;
        EXPECT_GT(frame.LitIn(x0, middle, x1, y1), 0) << "the bottom half of " << file;
    }

    Tests::IgnoreSystemLeaks ignore_; // the display libraries' own allocations
    static inline std::unique_ptr<Tests::SyntheticGame> game_;
};

const Engine::Resolution Sizes[] = {{640, 480}, {640, 360}};

TEST_F(ProgramSdl, TheMenusShowFromTheirFirstFrame) {
    const std::vector<ProgramRun> runs = {
        // The splash from the end of its fade in, then the title (from 10 s on).
        {"start", {}, Area::Picture, 7, 2 * FramesASecond, 1},
        {"menu", {"--menu"}, Area::Picture},
        {"options", {"--menu", "--options"}, Area::Picture},
    };
    for (Engine::Resolution size : Sizes) RunAll(runs, size);
}

TEST_F(ProgramSdl, EveryLevelPlaysInBothLooks) {
    std::vector<ProgramRun> runs;
    for (int level : {3, 4, 5, 6, 7, 8, 961, 963, 966})
        for (const char* look : {"--original", "--enhanced"})
            runs.push_back({"level" + std::to_string(level) + look, {"--level=" + std::to_string(level), look},
                            Area::Frame});
    for (Engine::Resolution size : Sizes) RunAll(runs, size);
}

TEST_F(ProgramSdl, TheScreensBetweenLevelsShow) {
    const std::vector<ProgramRun> runs = {
        // The fall past its intro (dark, then a white-out that clears a second after 5 s).
        {"fall", {"--fall=3"}, Area::Frame, 3, FramesASecond / 2, 7},
        {"stream", {"--stream=3"}, Area::Frame, 3, 1, 2},
        {"stats", {"--stats=3"}, Area::Picture},
        {"briefing", {"--briefing=3"}, Area::Picture, 3, 1, 1},
        {"end", {"--end"}, Area::Picture},
    };
    for (Engine::Resolution size : Sizes) RunAll(runs, size);
}

} // namespace
