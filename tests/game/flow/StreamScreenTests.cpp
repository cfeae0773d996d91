/*
 * Tests the stream screen, the flight through a StreamTube, on headless engine objects over a
 * synthetic data folder. StreamRun builds the window, null renderer, audio, input, settings and
 * menu Ui. Build then constructs the screen with a fixed random seed and captures its construction
 * log, and Frame feeds one fixed step with optional key presses. Tests set the screen's Flight,
 * sound and report state directly, then check the events, voices, stdout lines and thrown errors
 * that follow. Tests that delete or rewrite data files take a folder of their own, so the shared
 * one stays as built.
 */
#include "game/flow/StreamScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Fti.h"
#include "game/flow/Game.h"
#include "game/flow/Program.h"
#include "game/flow/ScreenFactories.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/StreamFiles.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Game::Flow {
namespace {

using Engine::Key;
namespace fs = std::filesystem;

// The SDL scancode for Escape; pressed through Frame it makes the flight start ending, as the Back
// test checks.
constexpr int EscapeScancode = 41;
// One frame at 60 per second, so 60 steps make one second of flight time.
constexpr float Step = 1.0f / 60;

// The synthetic data folder that the runs only read, made once.
const Tests::SyntheticGame& SharedGame() {
    // A function-local static, built on first use and kept for the whole test binary, so the
    // synthetic folder is made once however many runs share it.
    static const Tests::SyntheticGame game;
    return game;
}

// A stream screen on the headless engine objects over the synthetic data folder (a folder of
// its own when it is to be changed); with shown, the window is a shown one on the fake SDL.
struct StreamRun {
    // Set only for a shown window, whose Window is built on its Api; declared first, it is
    // destroyed after the Window.
    std::unique_ptr<Tests::FakeSdl> Sdl;
    // Declared before Game so it is constructed before Game binds to it.
    std::unique_ptr<Tests::SyntheticGame> Own;
    const Tests::SyntheticGame& Game;
    Tests::TempDir User;
    std::unique_ptr<Engine::Window> Window;
    // Filled through MakeNullRenderer's last argument; the renderer owns it.
    Engine::Render::NullGpu* Gpu = nullptr;
    std::unique_ptr<Engine::Render::Renderer> Renderer;
    Engine::AudioDevice Audio{true};
    Engine::Input Input;
    Flow::Settings Settings;
    std::unique_ptr<Menu::Ui> Ui;
    // Declared after the Ui, Renderer and Window it uses, so it is destroyed before them; the
    // destructor also disposes it first.
    std::unique_ptr<StreamScreen> Screen;
    // Stdout captured while Build constructed the screen, compared with ConstructionLine.
    std::string Log;

    // Shared reads the one static folder; Own makes a fresh folder that a test may delete from or
    // overwrite.
    enum class Data { Shared, Own };

    // Own is made in the initializer list before Game so the reference can pick it; then come the
    // window (shown on FakeSdl or headless), the null renderer over it and the Ui over the data
    // root and the user folder.
    explicit StreamRun(bool shown = false, Data data = Data::Shared)
        : Own(data == Data::Own ? std::make_unique<Tests::SyntheticGame>() : nullptr),
          Game(Own ? *Own : SharedGame()) {
        if (shown) {
            Sdl = std::make_unique<Tests::FakeSdl>();
            Window = std::make_unique<Engine::Window>(Sdl->Api(), "QEL", 640, 480, Engine::Visibility::Shown);
        } else {
            Window = std::make_unique<Engine::Window>(Engine::WindowHeadless{});
        }
        Renderer = Tests::MakeNullRenderer(*Window, {}, Engine::Render::GpuBackend::Auto, &Gpu);
        Ui = std::make_unique<Menu::Ui>(Formats::QelData{Game.Root().string()}, *Window, *Renderer, Audio, Input,
                                        Settings, User.Path());
    }
    ~StreamRun() {
        // Dispose releases what the screen holds on the window, such as the mouse capture checked
        // below.
        if (Screen) Screen->Dispose();
    }

    StreamScreen& Build(std::int32_t level = 7, std::int32_t health = 100) {
        testing::internal::CaptureStdout();
        // A throwing construction still ends the capture and keeps it in Log before rethrowing, so
        // stdout is not left captured and EXPECT_THROW still sees the error.
        try {
            // Seed 11 fixes the random draws, so each Build with the same level and health makes
            // the same screen.
            Screen = std::make_unique<StreamScreen>(*Ui, level, health, WatcomRandom(11));
        } catch (...) {
            Log = testing::internal::GetCapturedStdout();
            throw;
        }
        Log = testing::internal::GetCapturedStdout();
        return *Screen;
    }
    Event Frame(std::initializer_list<int> pressed = {}) {
        Input.BeginFrame();
        // Each scancode goes down and up within one frame, so the screen sees a single press and
        // no key stays held.
        for (int scancode : pressed) {
            Input.SetKey(scancode, true, false);
            Input.SetKey(scancode, false, false);
        }
        return Screen->Frame(Step, std::nullopt);
    }
    void WriteArchive(const std::vector<Tests::ArchiveEntry>& entries) {
        // Overwrites the archive in the data root, so only a Data::Own run may call it.
        const std::vector<std::uint8_t> bytes = Tests::WriteArchive(entries, Formats::Bni::NameLength);
        std::ofstream(Game.Root() / StreamScreen::ArchiveFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// Rebuilds the line the screen prints on construction. The ring named is the newest, End - 1,
// found in slot (End - 1) & 31 of the 32-slot buffer; End 31, for example, gives ring 30 in slot
// 30.
std::string ConstructionLine(const StreamScreen& s) {
    const StreamTube& tube = s.Flight.Tube;
    const Engine::Vector3 ring = tube.Centres[static_cast<std::size_t>((tube.End - 1) & 31)];
    return "Stream after LEVEL" + std::to_string(s.Level) + ": " +
           (s.Flight.Kind == StreamTube::Kind::Zaveri ? "Zaveri" : "Normal") + ", turn " +
           Engine::FormatFloat(tube.MaxTurn) + ", radius " + Engine::FormatFloat(tube.MinRadius) + "-" +
           Engine::FormatFloat(tube.MaxRadius) + ", " + std::to_string(s.Flight.Lights) + " lights, ring " +
           std::to_string(tube.End - 1) + " at " + Engine::FormatFixed(ring.X, 3) + " " +
           Engine::FormatFixed(ring.Y, 3) + " " + Engine::FormatFixed(ring.Z, 3) + "\n";
}

TEST(StreamScreen, TheCampaignPlaceChoosesTheTubeAndTheOtherModel) {
    struct Case {
        std::int32_t level;
        std::int32_t position;
        StreamTube::Kind kind;
        const char* model;
        const char* animation;
    };
    // PositionOf maps a level to its campaign place; 961 has none (-1). In these cases only place
    // 4 builds the Zaveri tube and the GUNTA model.
    const Case cases[] = {
        {7, 0, StreamTube::Kind::Normal, "SWH150", "SWHANM"},
        {4, 3, StreamTube::Kind::Normal, "SWH150", "SWHANM"},
        {8, 4, StreamTube::Kind::Zaveri, "GUNTA", "GUNTANIM"},
        {961, -1, StreamTube::Kind::Normal, "SWH150", "SWHANM"},
    };
    for (const Case& c : cases) {
        StreamRun run;
        StreamScreen& s = run.Build(c.level);
        EXPECT_EQ(StreamScreen::PositionOf(c.level), c.position) << c.level;
        EXPECT_EQ(s.Flight.Kind, c.kind) << c.level;
        EXPECT_EQ(s.OtherModel, c.model) << c.level;
        EXPECT_EQ(s.OtherAnimation, c.animation) << c.level;
        // The construction log must be exactly the one line ConstructionLine rebuilds, nothing
        // more.
        EXPECT_EQ(run.Log, ConstructionLine(s)) << c.level;
        // The clips come from the animations: 2 frames at 0.5.
        EXPECT_EQ(s.Flight.VuzoAnim, (Clip{2, 0.5f}));
        EXPECT_EQ(s.Flight.OtherAnim, (Clip{2, 0.5f}));
        EXPECT_FALSE(run.Window->MouseCaptured()) << "a hidden run keeps the mouse free";
    }
    // A place outside the order builds the first tube.
    StreamRun first, outside;
    // Level 7 has place 0, so equal turn and radius ranges with 961 show that an unplaced level
    // gets the place-0 tube.
    const auto& a = first.Build(7).Flight.Tube;
    const auto& b = outside.Build(961).Flight.Tube;
    EXPECT_EQ(a.MaxTurn, b.MaxTurn);
    EXPECT_EQ(a.MinRadius, b.MinRadius);
}

TEST(StreamScreen, BackEndsTheStreamWithinASecond) {
    struct Case {
        const char* name;
        int health;
        Event end;
    };
    // Health 0 stands for a run after a death; Back then leads to the menu instead of StreamEnded.
    const Case cases[] = {{"alive", 100, Event::StreamEnded}, {"after a death", 0, Event::Menu}};
    for (const Case& c : cases) {
        StreamRun run;
        StreamScreen& s = run.Build(7, c.health);
        // One plain frame first, so the screen has run before its fade is changed.
        ASSERT_EQ(run.Frame(), Event::None) << c.name;
        // Faded in all the way, the fade out takes a second of steps.
        s.Flight.FadeLevel = 1;
        // A copy, so the timing loop leaves the screen's own flight, used below, untouched.
        Flight flight = s.Flight;
        flight.Ending = true;
        int steps = 0;
        // The 100-step cap ends the loop if Ended never comes; 61 allows one step beyond the 60
        // that make a second.
        while (!flight.Ended && steps < 100) {
            flight.Update(Step, {});
            ++steps;
        }
        EXPECT_LE(steps, 61) << c.name;
        // Back ends the screen's own flight the same way (here from a nearly faded level).
        s.Flight.FadeLevel = 0.05f;
        // Escape only sets Ending; the flight then fades out from 0.05 over the next few frames.
        Event e = run.Frame({EscapeScancode});
        EXPECT_TRUE(s.Flight.Ending) << c.name;
        for (int i = 0; i < 5 && e == Event::None; ++i) e = run.Frame();
        EXPECT_EQ(e, c.end) << c.name;
    }
}

TEST(StreamScreen, TurnAndStrafeKeysSteerSidewaysForwardAndBackClimb) {
    struct Case {
        std::vector<Key> keys;
        Steering steering;
    };
    // Turn and strafe the same way still give 1 and opposite ways cancel to 0; Forward and Back
    // give +1 and -1 on the second component.
    const Case cases[] = {
        {{}, {0, 0}},
        {{Key::TurnRight}, {1, 0}},
        {{Key::StrafeLeft}, {-1, 0}},
        {{Key::TurnRight, Key::StrafeRight}, {1, 0}},
        {{Key::TurnRight, Key::StrafeLeft}, {0, 0}},
        {{Key::Forward}, {0, 1}},
        {{Key::Back, Key::TurnLeft}, {-1, -1}},
    };
    for (const Case& c : cases) {
        Engine::Input input;
        // TestHeld marks keys as held without any input events.
        for (Key k : c.keys) input.TestHeld.insert(k);
        EXPECT_EQ(StreamScreen::SteeringOf(input), c.steering);
    }
}

TEST(StreamScreen, TheWindLoopsAndTheScrapeNeverOverlapsItself) {
    StreamRun run;
    StreamScreen& s = run.Build();
    ASSERT_NE(s.WindVoice, 0);
    // Two seconds of audio time; a one-shot wind would have ended by then, so an active voice
    // shows it loops.
    run.Audio.Update(2); // far longer than the wind's sound
    EXPECT_TRUE(run.Audio.IsActive(s.WindVoice));

    s.Flight.Events = {FlightEvent::WallHit};
    s.Flight.Sounds.clear();
    // A WallHit event starts the scrape; Sounds is cleared so no other voice starts.
    s.PlaySounds();
    const int hit = s.HitVoice;
    ASSERT_NE(hit, 0);
    // While the scrape plays, another WallHit keeps its voice; the two playing are the wind and
    // the scrape.
    s.PlaySounds();
    EXPECT_EQ(s.HitVoice, hit);
    EXPECT_EQ(run.Audio.PlayingCount(), 2u);
    run.Audio.StopAll();
    // Once stopped, the next hit starts a new voice with a new id.
    s.PlaySounds();
    EXPECT_NE(s.HitVoice, hit);
}

TEST(StreamScreen, AtMostEightOfTheFlightsSoundsPlayAndAMissingOneIsLookedUpOnce) {
    StreamRun run;
    StreamScreen& s = run.Build();
    run.Audio.StopAll();
    s.Flight.Events.clear();
    // Ten requests with HURT1 twice; only eight start, as both Voices and the device show.
    s.Flight.Sounds = {"HURT1", "HURT2", "HURT3", "HURT4", "HURT5", "HURT6", "HURT7", "RESCUE", "APPLE", "HURT1"};
    s.PlaySounds();
    EXPECT_EQ(s.Voices.size(), 8u);
    EXPECT_EQ(run.Audio.PlayingCount(), 8u);
    s.PlaySounds(); // all eight still play: nothing more starts
    EXPECT_EQ(run.Audio.PlayingCount(), 8u);
    run.Audio.StopAll();
    // NOSUCH has no entry, so only APPLE plays.
    s.Flight.Sounds = {"NOSUCH", "APPLE"};
    s.PlaySounds();
    EXPECT_EQ(run.Audio.PlayingCount(), 1u);
    EXPECT_FALSE(s.SoundOf("NOSUCH"));
    // The failed lookup is kept under its name, so later requests for it do not search again.
    EXPECT_EQ(s.SoundCache.count("NOSUCH"), 1u);
    EXPECT_FALSE(s.SoundOf("PAL")) << "an entry that is no WAV is silent";
}

TEST(StreamScreen, ReportsEachEventOnceAndOnlyTheFirstWallHit) {
    StreamRun run;
    StreamScreen& s = run.Build(6, 57);
    s.Flight.Time = 12.34f;
    s.Flight.Flyer = Thing{3.14159f, 1.5f, -2.25f, 6.5f, 91.256f, 0};
    // The report names the tube's First segment, read here before reporting.
    const std::string segment = std::to_string(s.Flight.Tube.First);
    // Only the first of the three WallHits across these lists is printed; Ended prints Survived at
    // health 57 and Died at health 0.
    s.Flight.Events = {FlightEvent::BonesCame, FlightEvent::WallHit, FlightEvent::WallHit, FlightEvent::BonusTaken,
                       FlightEvent::Ended};
    testing::internal::CaptureStdout();
    s.Report();
    s.Flight.Events = {FlightEvent::WallHit, FlightEvent::VuzoDied};
    s.Flight.Health = 0;
    s.Report();
    s.Flight.Events = {FlightEvent::Ended};
    s.Report();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Stream: Bones comes at segment " + segment + ", health 57, 12.3 s\n" +
                  "Stream: first wall hit at segment " + segment +
                  ", t 3.142 x 1.500 z -2.250 yaw 91.26 speed 6.500 health 57\n"
                  "Stream: health bonus, health 57\n"
                  "Stream ended after LEVEL6: Survived, health 57, segment " +
                  segment + ", 12.3 s\n" + "Stream: Vuzo died at segment " + segment + ", 12.3 s\n" +
                  "Stream ended after LEVEL6: Died, health 0, segment " + segment + ", 12.3 s\n");
    // Every hit is counted, though only the first was reported.
    EXPECT_EQ(s.WallHits, 3);

    s.Flight.Health = 42;
    // Status shows time to one decimal (12.34 as 12.3) and speed to three, with health read when
    // called.
    EXPECT_EQ(s.Status(), (std::vector<std::string>{"stream after LEVEL6 segment " + segment +
                                                     " t 12.3 speed 6.500 health 42"}));
}

TEST(StreamScreen, AShownWindowCapturesTheMouseUntilDispose) {
    StreamRun run(true);
    StreamScreen& s = run.Build();
    EXPECT_TRUE(run.Window->MouseCaptured());
    s.Dispose();
    EXPECT_FALSE(run.Window->MouseCaptured());
}

TEST(StreamScreen, MissingFilesAndEntriesEndTheConstructionWithTheReadersError) {
    // Deleting either file makes construction throw the reader's IoError.
    for (const char* file : {StreamScreen::ArchiveFile, StreamScreen::TexturesFile}) {
        StreamRun run(false, StreamRun::Data::Own);
        fs::remove(run.Game.Root() / file);
        EXPECT_THROW(run.Build(), Engine::IoError) << file;
    }
    // Each name is removed in turn; all but VUZO are read during construction.
    for (const std::string missing : {"VUZO", "KURTANIM", "BONESANIM", "SWHANM", "PAL"}) {
        StreamRun run(false, StreamRun::Data::Own);
        auto entries = Tests::StreamFiles::BniEntries();
        std::erase_if(entries, [&](const auto& e) { return e.Name == missing; });
        run.WriteArchive(entries);
        if (missing == "VUZO") {
            // The model is read when the first frame draws it.
            StreamScreen& s = run.Build();
            EXPECT_THROW(s.Frame(Step, std::nullopt), Engine::KeyNotFoundError) << missing;
        } else {
            EXPECT_THROW(run.Build(), Engine::KeyNotFoundError) << missing;
        }
    }
    // A palette that does not reach byte 768, and a front-end palette under 64 colours.
    StreamRun run(false, StreamRun::Data::Own);
    auto entries = Tests::StreamFiles::BniEntries();
    for (auto& e : entries)
        if (e.Name == "PAL") e.Bytes.resize(700);
    // Rotating by one moves the first entry, PAL, to the end, so reading past its 700 bytes finds
    // no following data and throws out_of_range.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end()); // PAL last: nothing follows it
    run.WriteArchive(entries);
    EXPECT_THROW(run.Build(), std::out_of_range);
    const Formats::Bni archive(Tests::StreamFiles::Bni());
    // 191 bytes is one short of 64 RGB triples (192 bytes), so the front-end palette is too small.
    const Formats::Fti small(Tests::WriteArchive({{"SYS_PAL", std::vector<std::uint8_t>(191, 1)}}, 8));
    EXPECT_THROW(StreamScreen::LoadPalette(small, archive), std::out_of_range);
    const Formats::Fti system(Tests::WriteArchive({{"SYS_PAL", std::vector<std::uint8_t>(192, 1)}}, 8));
    // Colours 0 to 63 come from SYS_PAL (every byte 1 here) and colours from 64 on from the
    // archive's PAL, four bytes per colour in Rgba.
    const Formats::Palette p = StreamScreen::LoadPalette(system, archive);
    EXPECT_EQ(p.Rgba[4 * 63], 1);
    EXPECT_EQ(p.Rgba[4 * 64 + 1], Tests::StreamFiles::PalColour(64, 1));
}

TEST(StreamScreen, AHiddenCaptureRunWritesItsFramesAndEnds) {
    Tests::GameRun run;
    const fs::path folder = run.Work.Path() / "out";
    fs::create_directories(folder);
    Program::Surroundings surroundings;
    // No environment variables, the run's synthetic folder as data and no beta data, so Decide
    // acts on the arguments alone.
    surroundings.Environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    surroundings.FindData = [&]() -> std::optional<Formats::QelData> {
        return Formats::QelData{run.Data.Root().string()};
    };
    surroundings.FindBeta = [](const Formats::QelData&) { return false; };
    Program::Plan plan =
        Program::Decide({"--stream=7", "--hidden", "--frames=" + folder.string() + ",3"}, surroundings);
    // These arguments must give a Launch plan; any other plan kind fails here.
    ASSERT_TRUE(std::holds_alternative<Program::Launch>(plan));
    run.Options = std::get<Program::Launch>(plan).Options;
    auto services = run.Services();
    // The standard factories, so --stream builds a real StreamScreen.
    services.Factories = ScreenFactories::Standard();
    Tests::CaptureStreams streams;
    run.Game = std::make_unique<Game>(Formats::QelData{run.Data.Root().string()}, run.Options, std::move(services));
    EXPECT_TRUE(run.Game->Run()) << streams.Err();
    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"})
        EXPECT_TRUE(fs::exists(folder / name)) << name << streams.Out() << streams.Err();
    // Capture stops at the count: frames 000 to 002 exist and a fourth does not.
    EXPECT_FALSE(fs::exists(folder / "frame003.bmp"));
    EXPECT_NE(streams.Out().find("Stream after LEVEL7: Normal"), std::string::npos) << streams.Out();
}

} // namespace
} // namespace Qel::Game::Flow
