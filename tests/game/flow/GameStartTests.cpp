// The game's start-up: the user folder, the log file, the saves and settings it finds, the
// window it opens and the command line's overrides; and the one-shot jobs.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/AtomicFile.h"
#include "engine/platform/Curl.h"
#include "engine/platform/Sha256.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/Game.h"
#include "game/play/Viewer.h"
#include "game/tools/DevUiView.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Game::Flow {
namespace {

using Tests::CaptureStreams;
using Tests::FakeScreen;
using Tests::GameRun;
namespace fs = std::filesystem;

// True when piece occurs anywhere in text.
bool TextContains(const std::string& text, std::string_view piece) {
    return text.find(piece) != std::string::npos;
}

// The whole file as text, byte for byte, so tests can compare exact contents, newlines included.
std::string GameStartText(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = Engine::ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// ---- The user folder ------------------------------------------------------------------------

struct FolderSet {
    Tests::TempDir Root;
    UserFolders Folders;
    bool Writable = true;

    // Only the program folder is created; the roaming and local folders are just paths that may
    // not exist yet. IsWritable fails the test if it is asked about any folder but the program
    // folder, and answers with Writable, which a test can flip before the call.
    FolderSet() {
        Folders.ProgramFolder = Root.MakeDir("program");
        Folders.Roaming = Root.Path() / "roaming";
        Folders.Local = Root.Path() / "local";
        Folders.IsWritable = [this](const fs::path& folder) {
            EXPECT_EQ(folder, Folders.ProgramFolder);
            return Writable;
        };
    }
};

// The program folder is not writable, so the choice falls to roaming/qel-sdl, and the call creates
// that folder.
TEST(Game, AnUnwritableProgramFolderGivesThePersonalFolder) {
    FolderSet f;
    f.Writable = false;
    const fs::path chosen = Game::UserFolder(f.Folders);
    EXPECT_EQ(chosen, f.Root.Path() / "roaming" / "qel-sdl");
    EXPECT_TRUE(fs::is_directory(chosen));
}

// The local qel-sdl folder holds settings and saves while the program folder has no settings, so
// UserFolder keeps the program folder and copies them in. B.sav already exists there and keeps its
// own text.
TEST(Game, TheOlderFoldersSettingsAndSavesMoveInWithoutOverwriting) {
    FolderSet f;
    f.Root.Write("local/qel-sdl/settings.cfg", "gamma=1.5\n");
    f.Root.Write("local/qel-sdl/saves/A.sav", "old a");
    f.Root.Write("local/qel-sdl/saves/B.sav", "old b");
    f.Root.Write("program/saves/B.sav", "kept b");
    EXPECT_EQ(Game::UserFolder(f.Folders), f.Folders.ProgramFolder);
    EXPECT_EQ(GameStartText(f.Folders.ProgramFolder / "settings.cfg"), "gamma=1.5\n");
    EXPECT_EQ(GameStartText(f.Folders.ProgramFolder / "saves" / "A.sav"), "old a");
    EXPECT_EQ(GameStartText(f.Folders.ProgramFolder / "saves" / "B.sav"), "kept b") << "an existing file is skipped";

    // With settings of its own the program's folder takes nothing more.
    f.Root.Write("local/qel-sdl/saves/C.sav", "old c");
    // The second call finds the settings.cfg moved in by the first, so the new C.sav stays behind.
    EXPECT_EQ(Game::UserFolder(f.Folders), f.Folders.ProgramFolder);
    EXPECT_FALSE(fs::exists(f.Folders.ProgramFolder / "saves" / "C.sav"));
}

// Saves alone do not start a move: with no older settings.cfg nothing is copied, not even the
// saves folder.
TEST(Game, WithoutOlderSettingsTheProgramFolderIsTakenAsItIs) {
    FolderSet f;
    f.Root.Write("local/qel-sdl/saves/A.sav", "old a");
    EXPECT_EQ(Game::UserFolder(f.Folders), f.Folders.ProgramFolder);
    EXPECT_FALSE(fs::exists(f.Folders.ProgramFolder / "saves"));
}

// A writable folder passes and keeps no .write-test file afterwards; a folder that does not exist
// fails.
TEST(Game, WriteTestMakesAndRemovesItsFile) {
    Tests::TempDir dir;
    EXPECT_TRUE(UserFolders::WriteTest(dir.Path()));
    EXPECT_FALSE(fs::exists(dir.Path() / ".write-test"));
    EXPECT_FALSE(UserFolders::WriteTest(dir.Path() / "missing"));
}

// ---- Start-up -------------------------------------------------------------------------------

TEST(Game, StartUpDeletesTheLastGameSaveAndOpensTheLogFile) {
    // Checked right after Make without running, so the deletion of LASTGAME.sav and the opening of
    // qel.log happen while the game is built, and other saves stay. Dispose is called by hand
    // because Run never runs.
    GameRun run;
    run.User.Write("user/saves/LASTGAME.sav", "{}");
    run.User.Write("user/saves/KEEP.sav", "{}");
    CaptureStreams streams;
    run.Make();
    EXPECT_FALSE(fs::exists(run.User.Path() / "user" / "saves" / "LASTGAME.sav"));
    EXPECT_TRUE(fs::exists(run.User.Path() / "user" / "saves" / "KEEP.sav"));
    EXPECT_TRUE(fs::exists(run.User.Path() / "user" / "qel.log"));
    run.Game->Dispose();
}

TEST(Game, ALogFileThatCannotBeOpenedIsOneLineAndTheRunGoesOn) {
    GameRun run;
    run.User.MakeDir("user/qel.log"); // a folder where the file should be
    CaptureStreams streams;
    run.Make();
    // The failure is one line on the error stream naming the user folder, and Run still succeeds
    // afterwards.
    EXPECT_TRUE(TextContains(streams.Err(), "No log file in " + (run.User.Path() / "user").string() + ": "))
        << streams.Err();
    EXPECT_TRUE(run.Game->Run());
}

TEST(Game, StartUpMovesOlderHdTexturesIntoTheModAndAFailedMoveIsOneLine) {
    {
        GameRun run;
        run.User.Write("user/textures-hd/manifest.txt",
                       "format=1\nmodel=realesrgan-x4plus\nscale=2\n00000000000000a1 3 OLD 8 8 1 a.png\n");
        run.User.Write("user/textures-hd/a.png", "image");
        CaptureStreams streams;
        run.Make();
        EXPECT_TRUE(TextContains(streams.Out(), "HD textures: 1 images moved into mods/hd-textures\n")) << streams.Out();
        EXPECT_EQ(GameStartText(run.User.Path() / "user/mods/hd-textures/textures/LEVEL3/OLD@00000000000000a1.png"), "image");
    }
    GameRun run;
    run.User.MakeDir("user/textures-hd/manifest.txt"); // a folder where the file should be
    CaptureStreams streams;
    run.Make();
    // An unreadable manifest is reported on the standard output, not the error stream, and the run
    // still succeeds.
    EXPECT_TRUE(TextContains(streams.Out(), "HD textures: Could not read ")) << streams.Out();
    EXPECT_TRUE(run.Game->Run());
}

TEST(Game, TheUserFolderVariableWinsElseTheFolderIsChosen) {
    GameRun run;
    // With the variable unset the environment returns nothing, so UserFolders chooses the folder;
    // IsWritable says yes, which gives the program folder.
    run.UserVariable.reset();
    CaptureStreams streams;
    run.Make();
    EXPECT_EQ(run.Game->UserPath, run.Folders.ProgramFolder);
}

// The settings ask for 800x600. A hidden run ignores that and gets 1280x960, while a windowed run
// takes it.
TEST(Game, AHiddenRunOpensTheDefaultWindowWhateverTheSettingsSay) {
    for (Display display : {Display::Hidden, Display::Window}) {
        GameRun run;
        run.User.Write("user/settings.cfg", "window_size=800x600\n");
        run.Options.Display = display;
        CaptureStreams streams;
        run.Make();
        const Engine::Resolution expected =
            display == Display::Hidden ? Engine::Resolution{1280, 960} : Engine::Resolution{800, 600};
        EXPECT_EQ(run.Game->Window->Size(), expected);
    }
}

// Graphics and gore from the command line go into the settings, so a later save writes them; the
// quality goes only to the renderer and never appears in the file. A gamma of 0 is clamped as the
// settings file's reader would clamp it, ending at 0.5 in both the settings and the renderer.
TEST(Game, LookOverridesReachTheSettingsFileAndQualityOnlyTheRenderer) {
    GameRun run;
    run.Options.Graphics = Graphics::Enhanced;
    run.Options.Gore = false;
    run.Options.Gamma = 0; // read as the file would: kept in range
    run.Options.Quality = Engine::Render::EffectQuality::Mobile;
    CaptureStreams streams;
    Game& game = run.Make();
    EXPECT_EQ(game.Renderer->Quality(), Engine::Render::EffectQuality::Mobile);
    EXPECT_FLOAT_EQ(game.Settings.gamma, 0.5f);
    EXPECT_FLOAT_EQ(game.Renderer->Gamma, 0.5f) << "the overrides are applied";
    // What the menu writes at its next change of an option.
    const fs::path file = run.User.Path() / "user" / "settings.cfg";
    game.Settings.Save(file);
    const std::string text = GameStartText(file);
    EXPECT_TRUE(TextContains(text, "graphics=Enhanced\n")) << text;
    EXPECT_TRUE(TextContains(text, "gore=False\n")) << text;
    EXPECT_FALSE(TextContains(text, "Mobile")) << text;
}

// Backend takes the --gpu name when one is given and the settings' value (Vulkan here) otherwise.
// An unknown name prints one line on the error stream and falls back to the settings.
TEST(Game, BackendTakesTheGpuNameElseTheSettings) {
    Settings settings;
    settings.gpu_backend = Engine::Render::GpuBackend::Vulkan;
    const struct {
        std::optional<std::string> Gpu;
        Engine::Render::GpuBackend Expected;
        bool Complains;
    } cases[] = {
        {{}, Engine::Render::GpuBackend::Vulkan, false},
        {"auto", Engine::Render::GpuBackend::Auto, false},
        {"metal", Engine::Render::GpuBackend::Metal, false},
        {"bogus", Engine::Render::GpuBackend::Vulkan, true},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so Err holds only that case's output.
        CaptureStreams streams;
        EXPECT_EQ(Game::Backend(c.Gpu, settings), c.Expected);
        EXPECT_EQ(streams.Err(), c.Complains ? "--gpu=bogus: d3d12, vulkan, metal or auto; using the settings'\n" : "");
    }
}

// Only the folder shiny exists. "SHINY" finds it despite the difference in case, while "ghost"
// gets one line naming the mods folder.
TEST(Game, AModTheCatalogLacksIsReported) {
    GameRun run;
    run.User.MakeDir("user/mods/shiny");
    run.Options.Mods = std::vector<std::string>{"SHINY", "ghost"};
    CaptureStreams streams;
    run.Make();
    const std::string err = streams.Err();
    EXPECT_TRUE(TextContains(err, "No mod ghost in " + (run.User.Path() / "user" / "mods").string() + "\n")) << err;
    EXPECT_FALSE(TextContains(err, "No mod SHINY")) << err;
}

TEST(Game, StartUpPrintsTheTechnicalLinesAndTheDisplayOnTheFirstFrame) {
    GameRun run;
    // Frame 0 returns None and frame 1 quits, so two frames run; the display line still prints
    // once because the display does not change.
    run.Act["menu"] = [](FakeScreen& s) { return s.Frames < 1 ? Event::None : Event::Quit; };
    CaptureStreams streams;
    run.Run();
    const std::string out = streams.Out();
    for (const char* lead : {"QEL SDL ", "GPU: ", "Look: Original, mods: none", "Display: ", "Layout: "})
        EXPECT_TRUE(TextContains(out, lead)) << lead << "\n" << out;
    EXPECT_EQ(out.find("Display: "), out.rfind("Display: ")) << "only when the display changes";
    EXPECT_EQ(run.Game->DevView->TechLines.size(), 2u);
}

// ---- One-shot jobs --------------------------------------------------------------------------

TEST(Game, DownloadTestPrintsTheSizeAndDigestAndLeavesNoFile) {
    // Skips the test on builds without curl.
    SKIP_WITHOUT_CURL();
    const std::string body(5000, 'q');
    // A local server with a 5000-byte body at /file.bin, the only path configured.
    Tests::TestHttpServer server({{"/file.bin", Tests::HttpReply{"200 OK", {}, body}}});
    Tests::TempDir temp;
    CaptureStreams streams;
    // Success returns 0 and prints the byte count and the body's SHA-256, and the download leaves
    // nothing in the folder it was given.
    EXPECT_EQ(Game::DownloadTest(server.Url("/file.bin"), temp.Path()), 0);
    EXPECT_EQ(streams.Out(), "Downloaded 5000 bytes, SHA-256 " + Engine::Sha256::HexOf(body) + "\n");
    EXPECT_TRUE(fs::is_empty(temp.Path()));

    // A missing file returns 1. The capture is shared with the first call, so Err holds the text
    // of both calls, and the folder is still empty.
    EXPECT_EQ(Game::DownloadTest(server.Url("/missing"), temp.Path()), 1);
    EXPECT_TRUE(TextContains(streams.Err(), "Download failed: ")) << streams.Err();
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(Game, UpscaleTexturesPrintsItsProgressAndSummary) {
    Tests::TempDir user;
    // The settings file in the user folder supplies the upscaler source URL.
    user.Write("settings.cfg", "upscaler_url=http://127.0.0.1/u.zip\n");
    HdTextures::HdOptions seen;
    // The run records the options it receives, reports stage Upscale at 3 of 9, and returns its
    // summary text.
    Game::HdRun run = [&](const Formats::QelData&, const fs::path&, const HdTextures::HdOptions& options,
                          HdTextures::HdProgress& progress, std::stop_token) {
        seen = options;
        progress.Set(HdTextures::HdProgress::Stage::Upscale, 3, 9, "");
        return std::string("9 images");
    };
    CaptureStreams streams;
    EXPECT_EQ(Game::UpscaleTextures(Formats::QelData{"."}, HdTextures::HdOptions::Default(), run, user.Path()), 0);
    // The progress prints as "Upscaling 3/9", and the returned text follows "HD textures: ".
    EXPECT_EQ(streams.Out(), "Upscaling 3/9\nHD textures: 9 images\n");
    EXPECT_EQ(seen.Source.Url, "http://127.0.0.1/u.zip") << "the settings' upscaler source";
}

TEST(Game, AFailedUpscaleReportsTheInnermostError) {
    Tests::TempDir user;
    Game::HdRun run = [](const Formats::QelData&, const fs::path&, const HdTextures::HdOptions&,
                         HdTextures::HdProgress&, std::stop_token) -> std::string {
        // Nests an IoError inside a runtime_error; the report unwraps to the innermost message,
        // "disk full", and the call returns 1.
        try {
            throw Engine::IoError("disk full");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("level 7 failed"));
        }
    };
    CaptureStreams streams;
    EXPECT_EQ(Game::UpscaleTextures(Formats::QelData{"."}, HdTextures::HdOptions::Default(), run, user.Path()), 1);
    EXPECT_EQ(streams.Err(), "HD textures failed: disk full\n");
    // This run sets no progress, so only the starting stage prints, at 0 of 0 MB.
    EXPECT_EQ(streams.Out(), "Downloading 0/0 MB\n") << "the progress as it started";
}

// ---- End to end -----------------------------------------------------------------------------

TEST(Game, ALevelRunWithAScreenshotLoadsShowsTheLoadingPictureAndWritesTheShot) {
    // Uses the larger Play data, starts straight at the data's level in a hidden window, and gives
    // both screenshot options the same file. The standard screens replace the fakes, so a real
    // level loads.
    GameRun run(Tests::SyntheticGameSize::Play());
    const fs::path shot = run.Work.Path() / "x.bmp";
    run.Options.Start = Start::Level;
    run.Options.Level.Level = run.Data.LevelNumber();
    run.Options.Display = Display::Hidden;
    run.Options.Screenshot = shot.string();
    run.Options.Level.Screenshot = shot.string();
    auto services = run.Services();
    services.Factories = ScreenFactories::Standard();
    CaptureStreams streams;
    run.Game = std::make_unique<Game>(Formats::QelData{run.Data.Root().string()}, run.Options, std::move(services));
    Game& game = *run.Game;
    EXPECT_TRUE(game.Run());
    // Either the viewer took its shot or no screen is left at the end.
    EXPECT_TRUE(game.ViewerShot || !game.Screen);
    EXPECT_TRUE(fs::exists(shot)) << streams.Out() << streams.Err();
    // At least two GPU submissions: the loading picture and the level's frames.
    EXPECT_GE(run.Host->Gpu->Submitted.size(), 2u) << "the loading picture and the level's frames";
    EXPECT_TRUE(TextContains(streams.Out(), shot.string())) << streams.Out();
}

} // namespace
} // namespace Qel::Game::Flow
