// The between-level screen on the headless context (the muted device, the synthetic stats
// files, a scripted random source): the queue of phases and their log lines, the campaign's
// move after the score and the save prompt, typing and its sounds, the fades, the score rows
// and their bars, the heads, the sound slots and the bad-input paths.
#include "game/menu/StatsScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "game/flow/Game.h"
#include "game/flow/GameState.h"
#include "game/flow/SaveGames.h"
#include "game/flow/ScreenFactories.h"
#include "game/tools/FrameDump.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/ScriptedRandom.h"
#include "tests/fixtures/StatsFiles.h"
#include "tests/game/flow/GameRun.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Engine::Vector4;
using Flow::Event;
using Phase = StatsScreen::Phase;
using Tests::CanvasQuad;
using Tests::CaptureStreams;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;

// One 60 Hz frame; the default step of Step and Tick.
constexpr float Dt = 1.0f / 60;

// Page texts compare as bytes, so strings become byte vectors.
Bytes StatsScreenText(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct StatsRun : Tests::HeadlessUi {
    Flow::GameState State;
    Flow::SaveGames Saves = Flow::SaveGames::In(User.Path());
    // Points into the source handed to the current Screen. It is valid only while that screen
    // lives, and Make replaces both together.
    Tests::ScriptedRandom* Random = nullptr; // owned by the screen
    std::unique_ptr<StatsScreen> Screen;
    // Only Step draws, through Frame, so after a Tick these still hold the last drawn frame.
    std::vector<CanvasQuad> Quads; // of the last frame presented
    // Built with the run, so Log holds every line printed since then; tests compare the whole log
    // or take the part after a saved length.
    CaptureStreams Streams;

    StatsRun() {
        State.Level = 3; // the third level of the order, the synthetic level's own
        Engine.Renderer->BeforePresent = [this](const Engine::Render::View&, Vector4,
                                                const std::optional<fs::path>&) {
            // The hook runs on every present and keeps that frame's canvas quads.
            Quads = Tests::CanvasQuads(*Engine.Renderer);
        };
    }

    StatsScreen& Make(StatsPages pages, std::optional<Phase> first = std::nullopt) {
        // Each screen gets a new scripted source that the screen owns; Random keeps a pointer so
        // tests can script draws. Assigning Screen destroys any earlier screen.
        auto random = std::make_unique<Tests::ScriptedRandom>();
        random->Otherwise(7, 0.5); // no ricochets unless a test writes them down
        Random = random.get();
        Screen = std::make_unique<StatsScreen>(Ui, State, Saves, pages, first, std::move(random));
        return *Screen;
    }
    // One frame of the game loop: the keys pressed, the screen's frame, then the mix.
    Event Step(float seconds = Dt, std::initializer_list<int> keys = {}) {
        Press(keys);
        // Frame gets no screenshot path; the audio device then advances by the same seconds.
        const Event e = Screen->Frame(seconds, std::nullopt);
        Engine.Audio.Update(seconds);
        return e;
    }
    // The same without drawing or presenting: the frame's input as Frame takes it, then
    // Update (a whole frame while the prompt is open). Most tests only look at the state.
    Event Tick(float seconds = Dt, std::initializer_list<int> keys = {}) {
        // While the prompt is open, Tick runs a full Step. Otherwise the flags are raised only
        // when a key was pressed this frame, and BackPressed also needs the menu's Back key.
        if (Screen->Prompt) return Step(seconds, keys);
        Press(keys);
        if (Input.AnyPressed) {
            Screen->AnyPress = true;
            if (Input.MenuPressed.contains(Engine::MenuKey::Back)) Screen->BackPressed = true;
        }
        Screen->Update(seconds);
        Engine.Audio.Update(seconds);
        // Result stays Event::None until the screen ends, which is what the StepUntil checks below
        // wait for.
        return Screen->Result;
    }
    // Ticks until the condition holds; false when it never did within the frames.
    bool StepUntil(const std::function<bool()>& done, int frames = 2000, float seconds = Dt) {
        // The condition is checked before each tick, so one that already holds costs no frame; it
        // is checked once more after the last tick.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Tick(seconds);
        }
        return done();
    }
    // TestHeld keeps the key down on every later frame: Fire speeds up typing and lets finished
    // pages leave without a press.
    void Hold(Engine::Key key) { Input.TestHeld.insert(key); }
    void Write(const std::string& relative, const Bytes& bytes) const {
        std::ofstream(Game.Root() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Log() const { return Streams.Out(); }
    // The screen with the fade-in done.
    void FadedIn() { ASSERT_TRUE(StepUntil([&] { return Screen->FadeIn >= 1; })); }
    // The untextured quads of the frame in that colour.
    std::vector<CanvasQuad> Flat(Vector4 colour) const {
        std::vector<CanvasQuad> out;
        for (const CanvasQuad& q : Quads)
            if (q.Material.Texture == -1 && Near(q.Material.Colour, colour)) out.push_back(q);
        return out;
    }
    // Compares component by component within 1e-5, which is enough for colours computed as n /
    // 255.
    static bool Near(Vector4 a, Vector4 b) {
        return std::abs(a.X - b.X) < 1e-5f && std::abs(a.Y - b.Y) < 1e-5f && std::abs(a.Z - b.Z) < 1e-5f &&
               std::abs(a.W - b.W) < 1e-5f;
    }
    // The untextured quads of the frame.
    std::size_t Untextured() const {
        std::size_t n = 0;
        for (const CanvasQuad& q : Quads) n += q.Material.Texture == -1 ? 1 : 0;
        return n;
    }
    // The big font's glyphs whose quads reach the content's y (a line's baseline lies just below).
    int BigGlyphsAt(float y) const {
        const ScreenView& v = Ui.View;
        // One unit above the page y, mapped to the canvas; for example, y 32 at scale 1 and offset
        // 0 tests canvas y 31. A quad counts when its height spans that point.
        const float at = v.Offset.Y + v.Scale * (y - 1);
        int n = 0;
        for (const CanvasQuad& q : Quads)
            if (q.Material.Texture == Screen->Fonts.Big->AtlasTexture && q.Y <= at && q.Y + q.H >= at) ++n;
        return n;
    }
    // Its green is 252, the value the palette test reads from the system palette at colour 63.
    Vector4 BarColour() const { return {200 / 255.0f, 252 / 255.0f, 100 / 255.0f, 1}; } // system colour 63
};

// ---- The queue of phases ---------------------------------------------------------------------

TEST(StatsScreen, ASequenceLogsItsPhasesMovesTheCampaignOnAndOffersTheSaveBeforeTheNextBriefing) {
    StatsRun run;
    // With 54 hits of 120 shots, the score line shows 120/120 for shots and 45/100 for accuracy,
    // since 54 * 100 / 120 = 45.
    run.State.Stats.Shots = 120;
    run.State.Stats.ShotHits = 54;
    StatsScreen& screen = run.Make(StatsPages::Sequence);
    // A sequence starts at the intermission, and Status names the current phase.
    EXPECT_EQ(screen.CurrentPhase, Phase::Intermission);
    EXPECT_EQ(screen.Status(), std::vector<std::string>{"statistics: Intermission"});
    run.Hold(Engine::Key::Fire); // every page leaves once done
    ASSERT_TRUE(run.StepUntil([&] { return screen.Prompt.has_value(); }));
    // By the time the prompt opens, the score has moved State.Level on, and the prompt suggests
    // the new level's name.
    EXPECT_EQ(run.State.Level, 4) << "the fourth level of the order follows the third";
    EXPECT_EQ(screen.LevelIndex, 3);
    EXPECT_EQ(screen.Prompt->Name, "4");
    EXPECT_EQ(screen.Status(), std::vector<std::string>{"save prompt"});
    EXPECT_EQ(screen.Typing(), Flow::Typing::None);

    run.Step(Dt, {Enter}); // yes: type the name
    EXPECT_EQ(screen.Typing(), Flow::Typing::Text);
    // Enter again accepts the suggestion, which is written as a BeforeLevel save of level 4.
    run.Step(Dt, {Enter}); // and save it as suggested
    ASSERT_FALSE(screen.Prompt.has_value());
    const std::optional<Flow::SaveGame> save = run.Saves.Read("4");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->Kind, Flow::SaveKind::BeforeLevel);
    EXPECT_EQ(save->Level, 4);

    // Closing the prompt starts the new level's briefing with its map loaded; the briefing's end
    // gives Event::Fall.
    EXPECT_EQ(screen.CurrentPhase, Phase::Briefing);
    EXPECT_TRUE(screen.Image) << "the fourth briefing's map";
    ASSERT_TRUE(run.StepUntil([&] { return screen.Result != Event::None; }));
    EXPECT_EQ(screen.Result, Event::Fall);
    // Each phase logs one line when it starts; the score line and the save line come between Score
    // and Briefing.
    EXPECT_EQ(run.Log(), "Statistics: Intermission\n"
                         "Statistics: Debriefing\n"
                         "Statistics: Score\n"
                         "Score-O-matic: 120/120, 45/100, 0/0, 0/100, 0/0, heads 0\n"
                         "Saved game 4: level 4\n"
                         "Statistics: Briefing\n");
}

TEST(StatsScreen, TheScoreMovesToTheNextLevelOfTheOrderCappedAtTheLast) {
    const struct {
        std::int32_t Level;
        std::int32_t Next;
        const char* Name;
    } cases[] = {{7, 6, "2"}, {3, 4, "4"}, {8, 5, "6"}, {5, 5, "6"}, {99, 6, "2"}};
    StatsRun run;
    run.Hold(Engine::Key::Fire);
    // Each case maps the finished level to the next: 3 goes to 4, 7 to 6 and 8 to 5, while 5, the
    // last, stays. 99 goes to 6, as 7 does. The prompt's name follows the new level: 6 gives "2",
    // 4 gives "4" and 5 gives "6".
    for (const auto& c : cases) {
        run.State.Level = c.Level;
        StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
        ASSERT_TRUE(run.StepUntil([&] { return screen.Prompt.has_value(); })) << c.Level;
        EXPECT_EQ(run.State.Level, c.Next) << c.Level;
        EXPECT_EQ(screen.Prompt->Name, c.Name) << c.Level;
        EXPECT_LE(screen.LevelIndex, 5);
        // Escape declines the save; the briefing starts and no save file appears.
        run.Step(Dt, {Escape}); // no save
        EXPECT_EQ(screen.CurrentPhase, Phase::Briefing);
        EXPECT_TRUE(run.Saves.List().empty()) << c.Level;
    }
}

TEST(StatsScreen, BriefingOnlyLogsOneLineAndEndsAfterTheBriefing) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    // BriefingOnly has one page at y 32: the level's briefing text.
    ASSERT_EQ(screen.Pages.size(), 1u);
    EXPECT_EQ(screen.Pages[0], StatsScreenText("BRIEFING 3"));
    EXPECT_EQ(screen.PageY, std::vector<float>{32});
    ASSERT_TRUE(screen.Image);
    // A held Jump also carries the finished page out.
    run.Hold(Engine::Key::Jump);
    ASSERT_TRUE(run.StepUntil([&] { return screen.Result != Event::None; }));
    EXPECT_EQ(screen.Result, Event::Fall);
    EXPECT_EQ(run.Log(), "Statistics: Briefing\n");
    EXPECT_EQ(run.State.Level, 3) << "the briefing alone leaves the campaign where it is";
}

TEST(StatsScreen, AFirstPhaseDropsThePhasesBeforeIt) {
    const struct {
        std::int32_t First;
        Phase Current;
        std::size_t Left;
    } cases[] = {{1, Phase::Score, 1}, {2, Phase::Intermission, 3}, {3, Phase::Briefing, 0},
                 {4, Phase::Debriefing, 2}, {7, Phase::Briefing, 0}};
    StatsRun run;
    // The number converts to a Phase: 1 is Score, 2 Intermission, 3 Briefing and 4 Debriefing, and
    // 7 leaves only the Briefing. Phases then holds what follows the current phase: 3 after
    // Intermission, 2 after Debriefing, 1 after Score.
    for (const auto& c : cases) {
        // Only the lines printed by this Make are compared.
        const std::size_t before = run.Log().size();
        StatsScreen& screen = run.Make(StatsPages::Sequence, static_cast<Phase>(c.First));
        EXPECT_EQ(screen.CurrentPhase, c.Current) << c.First;
        EXPECT_EQ(screen.Phases.size(), c.Left) << c.First;
        const std::string log = run.Log().substr(before);
        // rfind at position 0 checks that the new log starts with the current phase's line.
        EXPECT_EQ(log.rfind("Statistics: " + std::string(ToString(c.Current)) + "\n", 0), 0u) << log;
    }
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly, Phase::Score);
    EXPECT_EQ(screen.CurrentPhase, Phase::Briefing) << "the briefing alone has nothing to drop";
}

// ---- Pages ---------------------------------------------------------------------------------

TEST(StatsScreen, TheTownFlagsPickTheDebriefingTextWithTheSVariantAsFallback) {
    const struct {
        std::uint32_t Flags;
        bool WithText; // the archive holds the variant's text
        const char* Expected;
    } cases[] = {
        {5u << 29, false, "WELL DONE"}, // DEB3SF absent: DEB3S
        {5u << 29, true, "VARIANT"},    // DEB3SF
        {0x1FFFFFFFu, false, "WELL DONE"},
        {0xE0000000u, true, "VARIANT"}, // 7, the sign bit among them: DEB3FF
    };
    StatsRun run; // the cases add the texts they need in turn
    // The top three bits of TownFlags index Variants. The text DEB3 plus the variant is used when
    // the archive holds it; otherwise DEB3S, "WELL DONE", is used. 5 << 29 picks index 5;
    // 0x1FFFFFFF leaves the top bits at 0; 0xE0000000 is negative as an int32 yet still gives
    // index 7.
    for (const auto& c : cases) {
        run.State.Stats.TownFlags = static_cast<std::int32_t>(c.Flags);
        // The test takes the index from the unsigned flags, so the sign bit never enters the
        // shift.
        const std::string variant = StatsScreen::Variants[(c.Flags >> 29) & 7];
        if (c.WithText) run.Ui.Texts.Index.Add("DEB3" + variant, StatsScreenText("VARIANT"));
        StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Debriefing);
        ASSERT_EQ(screen.Pages.size(), 3u);
        EXPECT_EQ(screen.Pages[0], StatsScreenText("DEBRIEFING"));
        EXPECT_EQ(screen.Pages[1], StatsScreenText(c.Expected)) << std::hex << c.Flags;
        EXPECT_EQ(screen.Pages[2], StatsScreenText("END OF REPORT"));
        // The debriefing has three pages, at y 64, 120 and 300.
        EXPECT_EQ(screen.PageY, (std::vector<float>{64, 120, 300}));
    }
    EXPECT_EQ(StatsScreen::Variants[5], std::string("SF"));
}

TEST(StatsScreen, APagePictureTakesTheSystemColoursUnderSixtyFourAndItsOwnAbove) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::Sequence);
    // The sequence's first picture, the intermission's, has the fixture's page size.
    ASSERT_TRUE(screen.Image) << "L1_INTRM";
    EXPECT_EQ(screen.Image->Width, Tests::StatsPageWidth);
    EXPECT_EQ(screen.Image->Height, Tests::StatsPageHeight);
    const Bytes own = Tests::StatsPageRgb();
    // PageRgb merges by colour index: colours below 64 come from SystemPalette and colours 64 and
    // above from the page's palette. The samples 63 and 64 check the border.
    const Bytes rgb = screen.PageRgb(own);
    ASSERT_EQ(rgb.size(), 768u);
    for (int i : {0, 1, 63, 64, 200, 255}) {
        const Bytes& from = i < 64 ? screen.SystemPalette : own;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[std::size_t(i * 3 + k)], from[std::size_t(i * 3 + k)]) << i;
    }
    EXPECT_EQ(screen.SystemPalette[63 * 3 + 1], 252) << "the system palette of the text archive";
    const Bytes shortPalette(300, 9);
    // A 300-byte palette holds colours 0 to 99. Byte 400 belongs to colour 133, so it comes back
    // as 0.
    EXPECT_EQ(screen.PageRgb(shortPalette)[400], 0) << "what a short palette lacks is black";
}

// ---- Typing --------------------------------------------------------------------------------

TEST(StatsScreen, TypingRunsAtFifteenCharactersASecondAndSixtyWhileFireIsHeld) {
    StatsRun run;
    // Forty characters keep the page unfinished through both measurements.
    run.Ui.Texts.Index.Add("BRIEF3", StatsScreenText(std::string(40, 'A')));
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    run.FadedIn();
    const float before = screen.Typed;
    // 12 frames are 0.2 s, so 3 characters are typed at 15 a second, and then 12 at 60 a second
    // with Fire held.
    for (int i = 0; i < 12; ++i) run.Tick();
    EXPECT_NEAR(screen.Typed - before, 3.0f, 1e-3f) << "15 a second";
    run.Hold(Engine::Key::Fire);
    const float held = screen.Typed;
    for (int i = 0; i < 12; ++i) run.Tick();
    EXPECT_NEAR(screen.Typed - held, 12.0f, 1e-3f) << "60 a second";
    // Held, the finished page leaves without a press.
    ASSERT_TRUE(run.StepUntil([&] { return screen.Result == Event::Fall; }, 200));
}

TEST(StatsScreen, WithoutFireAFinishedPageWaitsForAPress) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    run.FadedIn();
    // PageIndex equal to the page count, 1 here, means every page is typed.
    ASSERT_TRUE(run.StepUntil([&] { return screen.PageIndex == 1; }));
    for (int i = 0; i < 120; ++i) run.Tick();
    // FadeOut -1 means no fade-out has started; without Fire, two seconds pass and the page still
    // waits.
    EXPECT_EQ(screen.FadeOut, -1);
    run.Step(Dt, {Enter});
    EXPECT_EQ(screen.FadeOut, 0) << "the press starts the fade-out";
    ASSERT_TRUE(run.StepUntil([&] { return screen.Result == Event::Fall; }, 40));
}

TEST(StatsScreen, BackShowsAWholeBriefingAndTheNextPressLeaves) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    run.FadedIn();
    // Escape finishes the typing at once but does not leave; the fade-out waits for another press.
    run.Step(Dt, {Escape});
    EXPECT_EQ(screen.PageIndex, 1) << "the page shows whole";
    EXPECT_EQ(screen.FadeOut, -1) << "and stays for this frame";
    for (int i = 0; i < 60; ++i) run.Tick();
    EXPECT_EQ(screen.FadeOut, -1);
    // "BRIEFING 3" has ten characters, and its space draws no glyph.
    EXPECT_EQ(run.BigGlyphsAt(32), 9) << "BRIEFING 3: nine glyphs, no cursor";
    run.Step(Dt, {Enter});
    EXPECT_GE(screen.FadeOut, 0);
}

TEST(StatsScreen, BackOnADebriefingCompletesTheCurrentPage) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Debriefing);
    run.FadedIn();
    // Each Escape completes one page and moves to the next with Typed back at 0; on the last page,
    // Escape starts the fade-out.
    run.Step(Dt, {Escape});
    EXPECT_EQ(screen.PageIndex, 1) << "DEBTOP is typed";
    EXPECT_EQ(screen.Typed, 0);
    EXPECT_EQ(screen.FadeOut, -1);
    run.Step(Dt, {Escape});
    run.Step(Dt, {Escape});
    EXPECT_EQ(screen.PageIndex, 3);
    EXPECT_GE(screen.FadeOut, 0) << "Back on the last page leaves it at once";
}

TEST(StatsScreen, AHalfTypedLineShowsItsTypedBytesAndTheBlinkingCursor) {
    StatsRun run;
    // The backslash-n pair splits the page into two lines, 36 units apart at y 32 and 68. The
    // typed count leaves the pair out, so the page counts 8 characters.
    run.Ui.Texts.Index.Add("BRIEF3", StatsScreenText("AAAA\\nBBBB"));
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    run.FadedIn();
    // Typed 6 of 8: the first line whole, two of the second and the cursor.
    screen.Typed = 6;
    screen.Clock = 0;
    // A zero step draws the state exactly as it was set.
    run.Step(0);
    EXPECT_EQ(run.BigGlyphsAt(32), 4);
    EXPECT_EQ(run.BigGlyphsAt(68), 3) << "BB and the cursor";
    screen.Clock = 16; // the cursor's blank half
    run.Step(0);
    EXPECT_EQ(run.BigGlyphsAt(68), 2);
}

TEST(StatsScreen, TheTeletypeRestartsWheneverTheRoundedCountChanges) {
    StatsRun run;
    run.Ui.Texts.Index.Add("BRIEF3", StatsScreenText(std::string(30, 'A')));
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    run.FadedIn();
    int starts = 0;
    int last = screen.TypeVoice;
    int shown = screen.TypedShown;
    // In each frame the voice changes exactly when the rounded count does; the new tick plays and
    // the old one is stopped.
    for (int i = 0; i < 60; ++i) {
        run.Tick();
        const bool changed = screen.TypedShown != shown;
        EXPECT_EQ(screen.TypeVoice != last, changed) << "frame " << i;
        if (changed) {
            ++starts;
            EXPECT_TRUE(run.Engine.Audio.IsActive(screen.TypeVoice));
            EXPECT_FALSE(run.Engine.Audio.IsActive(last)) << "the earlier tick was stopped";
        }
        last = screen.TypeVoice;
        shown = screen.TypedShown;
    }
    EXPECT_EQ(starts, 16) << "from 1 typed to 16: a second at 15 characters a second";
}

// ---- Fades ---------------------------------------------------------------------------------

TEST(StatsScreen, TheFadesLastHalfASecondAQuarterWhenFastAndTheIntermissionComesFromWhite) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::Sequence);
    // 0.1 s raises FadeIn by 0.2, so the fade-in lasts 0.5 s. The intermission's cover is white,
    // with alpha 1 - FadeIn.
    run.Step(0.1f);
    EXPECT_NEAR(screen.FadeIn, 0.2f, 1e-5f);
    ASSERT_EQ(run.Flat({1, 1, 1, 0.8f}).size(), 1u) << "a white cover of 0.8";
    const CanvasQuad cover = run.Flat({1, 1, 1, 0.8f})[0];
    // The cover spans the 600 x 360 page as the view maps it, in the overlay pass.
    const Engine::Render::CanvasRect whole = run.Ui.View.ToCanvas({0, 0, 600, 360});
    EXPECT_FLOAT_EQ(cover.X, whole.X);
    EXPECT_FLOAT_EQ(cover.W, whole.Width);
    EXPECT_FLOAT_EQ(cover.H, whole.Height);
    EXPECT_EQ(cover.Material.Pass, Engine::Render::Pass::Overlay);
    for (int i = 0; i < 4; ++i) run.Step(0.1f);
    EXPECT_FLOAT_EQ(screen.FadeIn, 1.0f) << "0.5 s";
    run.Step(0.1f);
    // With FadeIn at 1, no untextured quad is drawn.
    EXPECT_EQ(run.Untextured(), 0u) << "no cover";

    run.Hold(Engine::Key::Fire);
    run.Step(0.1f); // the intermission is done at once and leaves while Fire is held
    EXPECT_EQ(screen.FadeOut, 0);
    run.Step(0.1f);
    // The fast fade-out takes a quarter second, so 0.1 s adds 0.4; the black cover's alpha is
    // FadeOut.
    EXPECT_NEAR(screen.FadeOut, 0.4f, 1e-5f) << "twice as fast";
    EXPECT_EQ(run.Flat({0, 0, 0, 0.4f}).size(), 1u) << "the fade-out is black";
    run.Step(0.1f);
    EXPECT_EQ(screen.CurrentPhase, Phase::Intermission);
    // FadeOut passes 1 at the fourth step (0, 0.4, 0.8, 1.2), and only then does the Debriefing
    // start, fading in from black.
    run.Step(0.1f);
    EXPECT_EQ(screen.CurrentPhase, Phase::Debriefing) << "once the cover is whole";
    EXPECT_EQ(screen.FadeColour, Ui::Black);
    EXPECT_EQ(screen.FadeIn, 0);
}

// ---- Score page ----------------------------------------------------------------------------

TEST(StatsScreen, AccuracyIsTakenInSixtyFourBitsAndZeroWithoutShots) {
    const struct {
        std::int32_t Hits, Shots, Expected;
    } cases[] = {{54, 120, 45},
                 {0, 0, 0},
                 {5, 0, 0},
                 {5, -3, 0},
                 {2147483647, 2147483647, 100},
                 {2147483647, 1, 2147483647}, // clamped
                 {-2147483647 - 1, 1, -2147483647 - 1},
                 {-7, 10, -70}};
    // Accuracy is hits * 100 / shots in 64 bits, clamped to int32, and 0 for zero or negative
    // shots. So 54 * 100 / 120 = 45, and 2147483647 * 100 / 2147483647 = 100 without overflow.
    // 2147483647 * 100 clamps to 2147483647, and -7 * 100 / 10 = -70.
    for (const auto& c : cases) EXPECT_EQ(StatsScreen::Accuracy(c.Hits, c.Shots), c.Expected) << c.Hits << "/" << c.Shots;
    const auto& rows = StatsScreen::ScoreRows;
    // Row 0 prints the plain value, row 1 a percentage and row 4 the value over the maximum.
    EXPECT_EQ(StatsScreen::RowText(rows[0], 120, 120), "120");
    EXPECT_EQ(StatsScreen::RowText(rows[1], 100, 100), "100%");
    EXPECT_EQ(StatsScreen::RowText(rows[4], 17, 25), "17/25");
}

TEST(StatsScreen, TheScoreLineGivesEachRowsValueAndMaximumAndTheHeads) {
    StatsRun run;
    run.State.Stats = {};
    run.State.Stats.Shots = 2147483647;
    run.State.Stats.ShotHits = 2147483647;
    run.State.Stats.SniperShots = 8;
    run.State.Stats.SniperHits = 3;
    run.State.Stats.Kills = 17;
    run.State.Stats.Enemies = 25;
    run.State.Stats.HeadShots = 2;
    // The log line is printed as soon as the score page is built. Shots has value and maximum both
    // equal to the shots, and accuracy is out of 100. Sniper shots are 8/8, and sniper accuracy is
    // 3 * 100 / 8 = 37, truncated. Kills are 17/25, with 2 heads.
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    EXPECT_EQ(run.Log(), "Statistics: Score\n"
                         "Score-O-matic: 2147483647/2147483647, 100/100, 8/8, 37/100, 17/25, heads 2\n");
    EXPECT_EQ(screen.Values, (std::array<std::int32_t, 5>{2147483647, 100, 8, 37, 17}));
    EXPECT_EQ(screen.Maxima, (std::array<std::int32_t, 5>{2147483647, 100, 8, 100, 25}));
}

TEST(StatsScreen, CountedRowsMoveToTheirPlacesWithBarsInSystemColourSixtyThree) {
    StatsRun run;
    // Gore off ends the page after the kills row, so Row 5 with RowProgress[4] at 1 is its final
    // state.
    run.Settings.gore = false;
    run.State.Stats.Kills = 17;
    run.State.Stats.Enemies = 25;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    // 0.05 s steps reach the end in fewer frames. Counted holds each row's final count: 17 kills
    // and 0 in every other row.
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 5 && screen.RowProgress[4] == 1; }, 3000, 0.05f));
    run.Step(0); // drawn
    EXPECT_EQ(screen.Counted, (std::array<float, 5>{0, 0, 0, 0, 17}));
    EXPECT_EQ(screen.RowProgress, (std::array<float, 5>{1, 1, 1, 1, 1}));
    // One bar: the kills row at its place (300, 175, 120, 128): x 240, y 184, 17 / 25 of 120.
    const std::vector<CanvasQuad> bars = run.Flat(run.BarColour());
    ASSERT_EQ(bars.size(), 1u) << "zero shots give no bar";
    // 17 / 25 of 120 units is 81.6, drawn 81 wide.
    const Engine::Render::CanvasRect expected = run.Ui.View.ToCanvas({240, 184, 81, 16});
    EXPECT_FLOAT_EQ(bars[0].X, expected.X);
    EXPECT_FLOAT_EQ(bars[0].Y, expected.Y);
    EXPECT_FLOAT_EQ(bars[0].W, expected.Width);
    EXPECT_FLOAT_EQ(bars[0].H, expected.Height);
    EXPECT_EQ(bars[0].Material.Pass, Engine::Render::Pass::Overlay);
}

TEST(StatsScreen, ACountTakesAboutTwoSecondsAndBackCompletesIt) {
    StatsRun run;
    run.State.Stats.Shots = 1000;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    run.FadedIn();
    // RowState 2 is reached when the first row starts counting. At 8 a frame, 1000 shots take 125
    // frames, and the gun loop plays throughout.
    ASSERT_TRUE(run.StepUntil([&] { return screen.RowState == 2; }));
    int frames = 0;
    while (screen.Row == 0 && frames < 1000) {
        run.Tick();
        ++frames;
        if (screen.Row == 0) {
            EXPECT_TRUE(run.Engine.Audio.IsActive(screen.LoopVoice)) << "the gun loops while counting";
        }
    }
    EXPECT_NEAR(frames, 125, 1) << "1000 at 8 a frame";
    EXPECT_FALSE(run.Engine.Audio.IsActive(screen.LoopVoice)) << "and stops with the count";
    EXPECT_EQ(screen.RowProgress[0], 0) << "the row starts moving";

    StatsRun back;
    back.State.Stats.Shots = 1000;
    StatsScreen& quick = back.Make(StatsPages::Sequence, Phase::Score);
    back.FadedIn();
    // The first Escape skips the pause before the row, leaving it at its start with RowProgress
    // -0.5; two more finish the count and move on to row 1.
    back.Tick(Dt, {Escape});
    EXPECT_EQ(quick.RowState, 1) << "Back ends the pause before the row";
    EXPECT_EQ(quick.RowProgress[0], -0.5f) << "the row shows large at its start";
    back.Tick(Dt, {Escape});
    back.Tick(Dt, {Escape});
    EXPECT_EQ(quick.Counted[0], 1000);
    EXPECT_EQ(quick.Row, 1);
}

TEST(StatsScreen, ANegativeCountEndsItsRowAtOnce) {
    StatsRun run;
    run.State.Stats.Kills = -5;
    run.State.Stats.Enemies = 3;
    // A negative kill count ends its row in the first counting frame and draws no bar.
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 4 && screen.RowState == 2; }));
    run.Step();
    EXPECT_EQ(screen.Row, 5);
    EXPECT_EQ(screen.Counted[4], -5);
    ASSERT_FALSE(run.Quads.empty()) << "a drawn frame";
    EXPECT_TRUE(run.Flat(run.BarColour()).empty());
}

TEST(StatsScreen, RicochetsFallOnTheAccuracyRowsOneFrameInEight) {
    StatsRun run;
    run.State.Stats.Shots = 100;
    run.State.Stats.ShotHits = 100;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 1 && screen.RowState == 2; }));
    const int slot = screen.Voices[0];
    // The first draw of a counting frame decides a ricochet, 0 meaning yes, and the second picks
    // the sound; a frame without a ricochet draws once.
    run.Random->Add(0); // a ricochet this frame
    run.Random->Add(2); // RICO3
    for (int i = 0; i < 4; ++i) run.Random->Add(3); // none in the next frames
    const int drawn = run.Random->Drawn();
    run.Tick();
    EXPECT_EQ(run.Random->Drawn(), drawn + 2);
    EXPECT_NE(screen.Voices[0], slot) << "the ricochet took the first free slot";
    EXPECT_TRUE(run.Engine.Audio.IsActive(screen.Voices[0]));
    run.Tick();
    EXPECT_EQ(run.Random->Drawn(), drawn + 3) << "one draw a frame without a ricochet";
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 2; }));
    const int afterRow = run.Random->Drawn();
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 3; }));
    EXPECT_EQ(run.Random->Drawn(), afterRow) << "the sniper shots row draws nothing";
}

TEST(StatsScreen, TheKillsRowRepeatsItsSoundInTheFirstSlot) {
    StatsRun run;
    run.State.Stats.Kills = 2000;
    run.State.Stats.Enemies = 2000;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    // Counting 2000 kills takes about two seconds. The cry restarts in slot 0 every half second,
    // giving 4 to 6 distinct voices, while the gun loop stays silent.
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 4 && screen.RowState == 2; }));
    std::vector<int> voices;
    while (screen.Row == 4) {
        run.Tick();
        if (voices.empty() || voices.back() != screen.Voices[0]) voices.push_back(screen.Voices[0]);
        EXPECT_FALSE(run.Engine.Audio.IsActive(screen.LoopVoice)) << "no gun loop on the kills row";
    }
    // About two seconds of counting, each cry half a second.
    EXPECT_GE(voices.size(), 4u);
    EXPECT_LE(voices.size(), 6u);
}

TEST(StatsScreen, HeadsComeOneASecondAfterTheRowsAndTheirLabel) {
    StatsRun run;
    run.State.Stats.HeadShots = 3;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    // Row 5 draws the five-glyph HEADS label at y 255 before the heads appear at Row 6.
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 5; }));
    run.Step(0); // drawn
    EXPECT_EQ(run.BigGlyphsAt(255), 5) << "HEADS under the rows";
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 6; }));
    EXPECT_EQ(screen.HeadsShown, 0);
    const int drawn = run.Random->Drawn();
    // The first head appears on the first tick of Row 6, then one every 60 frames, or every 30
    // with Fire held; each head takes one draw for its sound.
    run.Tick();
    EXPECT_EQ(screen.HeadsShown, 1) << "the first head comes at once";
    int frames = 0;
    while (screen.HeadsShown < 2 && frames < 200) {
        run.Tick();
        ++frames;
    }
    EXPECT_NEAR(frames, 60, 1) << "one head a second";
    run.Hold(Engine::Key::Fire);
    frames = 0;
    while (screen.HeadsShown < 3 && frames < 200) {
        run.Tick();
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1) << "two when fast";
    EXPECT_EQ(run.Random->Drawn(), drawn + 3) << "one head sound drawn for each";
}

TEST(StatsScreen, WithGoreOffTheScoreEndsAfterTheKillsRowWithoutHeads) {
    StatsRun run;
    // With gore off, the page ends at Row 5: a press starts the fade-out, and no label, heads or
    // head-sound draws follow.
    run.Settings.gore = false;
    run.State.Stats.HeadShots = 3;
    run.State.Stats.Kills = 2;
    run.State.Stats.Enemies = 2;
    StatsScreen& screen = run.Make(StatsPages::Sequence, Phase::Score);
    ASSERT_TRUE(run.StepUntil([&] { return screen.Row == 5; }));
    const int drawn = run.Random->Drawn();
    run.Step(Dt, {Enter});
    EXPECT_EQ(screen.FadeOut, 0) << "the page is done";
    EXPECT_EQ(screen.Row, 5);
    EXPECT_EQ(screen.HeadsShown, 0);
    EXPECT_EQ(run.BigGlyphsAt(255), 0) << "no HEADS label";
    for (int i = 0; i < 60; ++i) run.Tick();
    EXPECT_EQ(run.Random->Drawn(), drawn) << "no head sounds";
}

// ---- Sounds and disposal -------------------------------------------------------------------

TEST(StatsScreen, ShortSoundsTakeTheFirstFreeSlotElseTheFirstAndDisposeStopsEveryVoice) {
    StatsRun run;
    StatsScreen& screen = run.Make(StatsPages::BriefingOnly);
    Engine::AudioDevice& audio = run.Engine.Audio;
    // Four plays fill the four slots.
    for (int i = 0; i < 4; ++i) screen.Play("SNIPER");
    const std::array<int, 4> first = screen.Voices;
    for (int v : first) EXPECT_TRUE(audio.IsActive(v));
    // Stopping slot 2's voice frees that slot, so the next sound takes slot 2 while slot 0 keeps
    // its voice.
    audio.Stop(first[2]);
    screen.Play("RICO1");
    EXPECT_NE(screen.Voices[2], first[2]) << "the free third slot";
    EXPECT_EQ(screen.Voices[0], first[0]);
    // With every slot busy, slot 0's voice is stopped and replaced.
    screen.Play("RICO2");
    EXPECT_NE(screen.Voices[0], first[0]) << "all busy: the first";
    EXPECT_FALSE(audio.IsActive(first[0])) << "its voice was stopped";
    // An unknown sound name plays nothing, and the four voices stay.
    screen.Play("NOSUCH");
    EXPECT_EQ(audio.PlayingCount(), 4u);
    // Dispose stops every voice the screen holds.
    screen.Dispose();
    EXPECT_EQ(audio.PlayingCount(), 0u);
}

// ---- Bad input -----------------------------------------------------------------------------

TEST(StatsScreen, WithoutTheStatsArchiveTheScreenCannotBeBuilt) {
    StatsRun run;
    // Without MISC/STATS.BNI, the constructor throws IoError.
    fs::remove(run.Game.Root() / "MISC/STATS.BNI");
    EXPECT_THROW(run.Make(StatsPages::BriefingOnly), Engine::IoError);
}

TEST(StatsScreen, MissingOrDamagedPicturesTextsAndSoundsLeaveThePageEmpty) {
    StatsRun run;
    // The heads' entries, no sounds, a map whose image runs past the file and, last, a picture
    // whose palette is cut short.
    Bytes damaged = Tests::StatsPageRgb();
    damaged.insert(damaged.end(), {30, 0, 18, 0, 1, 2, 3});
    // The archive holds no sounds, so every sound entry stays null; L1_INTRM is only 100 bytes
    // long.
    const Bytes archive = Tests::WriteArchive({{"XGHEAD", Formats::Bni(Tests::StatsBni()).Index.GetBytes("XGHEAD")},
                                               {"PAL", Tests::StatsPaletteRgb()},
                                               {"L3_MAP", damaged},
                                               {"L1_INTRM", Bytes(100, 64)}},
                                              12);
    run.Write("MISC/STATS.BNI", archive);
    StatsScreen& intermission = run.Make(StatsPages::Sequence);
    // A picture that fails to load leaves Image empty rather than failing the screen.
    EXPECT_FALSE(intermission.Image) << "a palette cut short";
    for (const auto& [name, sound] : intermission.Sounds) EXPECT_EQ(sound, nullptr) << name;
    run.Screen.reset();

    StatsScreen& damagedMap = run.Make(StatsPages::BriefingOnly);
    EXPECT_FALSE(damagedMap.Image) << "the image past the end of the file";
    // The damaged map is reported on the error stream by its entry name.
    EXPECT_NE(run.Streams.Err().find("L3_MAP"), std::string::npos) << run.Streams.Err();
    run.Screen.reset();

    run.State.Level = 6; // the second briefing: neither its text nor its map exists
    StatsScreen& briefing = run.Make(StatsPages::BriefingOnly);
    EXPECT_FALSE(briefing.Image);
    ASSERT_EQ(briefing.Pages.size(), 1u);
    EXPECT_TRUE(briefing.Pages[0].empty());
    run.Hold(Engine::Key::Fire);
    // The empty page counts as typed at once, so with Fire held it leaves within 100 frames. No
    // teletype voice is started, and TypeVoice stays 0.
    ASSERT_TRUE(run.StepUntil([&] { return briefing.Result == Event::Fall; }, 100)) << "an empty page is done at once";
    EXPECT_EQ(briefing.TypeVoice, 0);
}

// ---- In the game loop ----------------------------------------------------------------------

TEST(StatsScreen, AHeadlessCaptureRunOfTheStatisticsWritesItsFramesAndEnds) {
    Tests::GameRun run;
    const fs::path folder = run.Work.Path() / "out";
    fs::create_directories(folder);
    // The statistics start at level 7, with a hidden display and a frame dump into the out folder.
    run.Options.Start = Flow::Start::Statistics; // --stats=7 --hidden --frames=out,3
    run.Options.Level.Level = 7;
    run.Options.Display = Flow::Display::Hidden;
    run.Options.Level.Frames = Tools::FrameDump{folder.string(), 3, 4};
    auto services = run.Services();
    services.Factories = Flow::ScreenFactories::Standard();
    CaptureStreams streams;
    run.Game = std::make_unique<Flow::Game>(Formats::QelData{run.Data.Root().string()}, run.Options,
                                            std::move(services));
    // Run returns true. Exactly three frame files are written, and the game counts 9 frames in
    // all.
    EXPECT_TRUE(run.Game->Run());
    for (const char* frame : {"frame000.bmp", "frame001.bmp", "frame002.bmp"})
        EXPECT_TRUE(fs::exists(folder / frame)) << frame << "\n" << streams.Out() << streams.Err();
    EXPECT_FALSE(fs::exists(folder / "frame003.bmp"));
    EXPECT_EQ(streams.Out().find("No statistics screen"), std::string::npos);
    EXPECT_NE(streams.Out().find("Statistics: Intermission\n"), std::string::npos) << streams.Out();
    EXPECT_EQ(run.Game->Frames, 9) << "every fourth frame, three of them";
}

} // namespace
} // namespace Qel::Game::Menu
