/*
 * Tests IntroSplash: Unpack and Blend on their own, then whole runs on a headless UI over an
 * archive whose INTRO1A entry holds two 768-byte palettes followed by packed picture bytes.
 * Construction reads the entry. Update moves StepIndex and StepClock through the fades. Draw
 * writes the blended palette into the picture's palette texture, and Done reports the end.
 */
#include "game/menu/IntroSplash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes IntroSplashRepeat(std::size_t n, std::uint8_t b) {
    return Bytes(n, b);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// As the cases show, a code from 1 to 0x7F repeats the next byte that many times, and top-bit
// codes such as 0x85 or 0xFC copy the next 256 minus the code bytes (123 and 4). A 0 stops; the
// output is always Count bytes, with 0 wherever the data stops early.
TEST(IntroSplash, UnpackRunLengthCode) {
    Bytes literal(123);
    // Values 1 to 123 are nonzero, so they cannot be mistaken for the zero padding.
    for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<std::uint8_t>(i + 1);
    const struct {
        const char* Name;
        Bytes Data;
        std::size_t Count;
        Bytes Expected; // the start of the output; the rest is 0
    } cases[] = {
        {"0x85 copies 123 bytes", Concat({{0x85}, literal}), 200, literal},
        {"0x05 0x20 writes five bytes", {0x05, 0x20, 0x02, 0x07}, 10, {0x20, 0x20, 0x20, 0x20, 0x20, 7, 7}},
        {"0 ends the picture", {0x02, 0x09, 0x00, 0x03, 0x04}, 10, {9, 9}},
        {"a run is cut at the count", {0x7F, 0x33, 0x05, 0x44}, 100, IntroSplashRepeat(100, 0x33)},
        {"a stretch is cut at the count", {0xFC, 1, 2, 3, 4, 0x03, 5}, 2, {1, 2}},
        {"data ending inside a stretch", {0x01, 0x08, 0xFB, 1, 2}, 10, {8, 1, 2}},
        {"data ending after a run code", {0x02, 0x08, 0x05}, 10, {8, 8}},
        {"no data", {}, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes out = IntroSplash::Unpack(c.Data, c.Count);
        ASSERT_EQ(out.size(), c.Count);
        Bytes expected = c.Expected;
        expected.resize(c.Count, 0);
        EXPECT_EQ(out, expected);
    }

    // A run across the end of the whole picture stops at 216,000 bytes.
    Bytes data;
    // 1701 runs of 127 bytes make 216,027 bytes, 27 past PictureBytes; i % 200 + 1 is never 0 and
    // differs between neighbouring runs.
    for (int i = 0; i < 1701; ++i) data.insert(data.end(), {0x7F, static_cast<std::uint8_t>(i % 200 + 1)});
    const Bytes out = IntroSplash::Unpack(data, IntroSplash::PictureBytes);
    ASSERT_EQ(out.size(), 216000u);
    EXPECT_EQ(out.back(), 1700 % 200 + 1) << "the last run writes its first 100 bytes only";
    // Runs 0 to 1699 fill 1700 * 127 = 215,900 bytes, so index 215,900 opens the last run, which
    // keeps 100 of its 127 bytes, while 215,899 ends run 1699.
    EXPECT_EQ(out[215900], 1700 % 200 + 1);
    EXPECT_EQ(out[215899], 1699 % 200 + 1);
}

// The cases fit a weight w of T * 256 rounded half to even and clamped, with each channel (A *
// (256 - w) + B * w) / 256 rounded down: 0 and 255 at T 0.5 give 255 * 128 / 256 = 127.5, so 127.
TEST(IntroSplash, BlendWeighsByRoundedSixteenths) {
    const struct {
        std::uint8_t A, B;
        float T;
        std::uint8_t Out;
    } cases[] = {
        {10, 200, 0, 10},   {10, 200, 1, 200},      {0, 255, 0.5f, 127}, {100, 100, 0.5f, 100},
        {0, 255, 1.5f / 256, 1}, // w 2 (ties to even), not 1
        {0, 255, 2.5f / 256, 1}, // w 2, not 3
        {0, 255, -1, 0},    {0, 255, 2, 255},
    };
    for (const auto& c : cases) {
        const auto out = IntroSplash::Blend(Bytes(768, c.A), Bytes(768, c.B), c.T);
        EXPECT_EQ(out[0], c.Out) << int(c.A) << " " << int(c.B) << " " << c.T;
        EXPECT_EQ(out[767], c.Out);
    }
}

struct SplashRun : Tests::HeadlessUi {
    static Formats::Bni Archive(const Bytes& intro) {
        return Formats::Bni(Tests::WriteArchive({{"QELOPT", Bytes(8, 1)}, {"INTRO1A", intro}}, 12));
    }
    static Bytes Intro() {
        Bytes first(768), second(768);
        for (int i = 0; i < 768; ++i) {
            first[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 256);
            second[static_cast<std::size_t>(i)] = 200;
        }
        // After five 0x20 bytes, copy code 0x83 asks for 125 bytes but finds only 1, 2, 3, so the
        // rest of the picture stays 0.
        return Concat({first, second, {0x05, 0x20, 0x83, 1, 2, 3}});
    }
    // Reads back the RGBA bytes held in the picture's palette texture, which Draw rewrites.
    Bytes PictureRgba(const IntroSplash& splash) const {
        return *Engine.Renderer->Colours().PaletteBytes.at(splash.Picture->Palette);
    }
    static Bytes Rgba(std::span<const std::uint8_t> rgb) {
        const auto rgba = Formats::Palette::FromRgb(rgb).Rgba;
        return Bytes(rgba.begin(), rgba.end());
    }
};

TEST(IntroSplash, ReadsThePalettesAndThePicture) {
    SplashRun run;
    const Bytes intro = SplashRun::Intro();
    IntroSplash splash(run.Ui, SplashRun::Archive(intro));
    EXPECT_FALSE(splash.Done());
    ASSERT_TRUE(splash.Picture);
    EXPECT_EQ(splash.Picture->Size(), Engine::Vector2(600, 360));
    // Palette 0 is all black, the start and end of the fades; palettes 1 and 2 are the entry's
    // first and second 768 bytes.
    EXPECT_EQ(splash.Palettes[0], IntroSplash::Colours{});
    EXPECT_TRUE(std::equal(splash.Palettes[1].begin(), splash.Palettes[1].end(), intro.begin()));
    EXPECT_EQ(splash.Palettes[2][0], 200);
    const auto& indices = run.Engine.Gpu->Textures.at(Engine::Render::NullGpu::Id(
        run.Engine.Renderer->TextureOf(splash.Picture->Texture))).Pixels;
    ASSERT_EQ(indices.size(), 216000u);
    EXPECT_EQ(Bytes(indices.begin(), indices.begin() + 9), (Bytes{0x20, 0x20, 0x20, 0x20, 0x20, 1, 2, 3, 0}));
    EXPECT_EQ(run.PictureRgba(splash), SplashRun::Rgba(splash.Palettes[0])) << "black at first";
}

TEST(IntroSplash, ShortOrAbsentEntryGivesNoIntro) {
    SplashRun run;
    // 1535 bytes is one short of the two palettes, so it ends the splash at once, as an empty
    // entry does.
    for (const Bytes& intro : {Bytes(1535, 1), Bytes{}}) {
        IntroSplash splash(run.Ui, SplashRun::Archive(intro));
        EXPECT_TRUE(splash.Done());
        EXPECT_FALSE(splash.Picture);
    }
    IntroSplash none(run.Ui, Formats::Bni(Tests::WriteArchive({{"QELOPT", Bytes(8, 1)}}, 12)));
    EXPECT_TRUE(none.Done());
    none.Draw(); // draws nothing
    EXPECT_TRUE(run.Engine.Renderer->CanvasVertices().empty());

    IntroSplash bare(run.Ui, SplashRun::Archive(Bytes(1536, 7)));
    EXPECT_FALSE(bare.Done()) << "the two palettes are enough: the picture stays index 0";
}

TEST(IntroSplash, StepsFadeInHoldCrossFadeAndOut) {
    SplashRun run;
    IntroSplash splash(run.Ui, SplashRun::Archive(SplashRun::Intro()));
    const auto& p1 = splash.Palettes[1];
    const auto& p2 = splash.Palettes[2];
    const auto& black = splash.Palettes[0];
    // The table implies 1 s of fade-in, 3 s of hold, 2 s of cross-fade, 3 s of hold and 1 s of
    // fade-out, with T being StepClock over the step's duration: 0.5 s into the 2 s cross-fade
    // gives 0.25.
    const struct {
        float Seconds;
        int Step;
        float Clock;
        const IntroSplash::Colours* From;
        const IntroSplash::Colours* To;
        float T;
    } steps[] = {
        {0.5f, 0, 0.5f, &black, &p1, 0.5f}, // fading in
        {0.5f, 1, 0, &p1, &p1, 0},          // the step's duration reached
        {3, 2, 0, &p1, &p2, 0},
        {0.5f, 2, 0.5f, &p1, &p2, 0.25f},   // cross-fading
        {1.5f, 3, 0, &p2, &p2, 0},
        {3, 4, 0, &p2, &black, 0},
        {0.25f, 4, 0.25f, &p2, &black, 0.25f}, // fading out
    };
    for (const auto& s : steps) {
        splash.Update(run.Input, s.Seconds);
        ASSERT_EQ(splash.StepIndex, s.Step) << s.Seconds;
        EXPECT_FLOAT_EQ(splash.StepClock, s.Clock);
        splash.Draw();
        EXPECT_EQ(run.PictureRgba(splash), SplashRun::Rgba(IntroSplash::Blend(*s.From, *s.To, s.T))) << s.Step;
    }
    EXPECT_FALSE(splash.Done());
    // 0.25 + 0.75 s completes the fade-out, the last step.
    splash.Update(run.Input, 0.75f);
    EXPECT_TRUE(splash.Done()) << "done after the fade-out";
    const std::size_t vertices = run.Engine.Renderer->CanvasVertices().size();
    splash.Draw();
    EXPECT_EQ(run.Engine.Renderer->CanvasVertices().size(), vertices) << "nothing drawn once done";
}

TEST(IntroSplash, APressEndsItAtOnce) {
    SplashRun run;
    IntroSplash splash(run.Ui, SplashRun::Archive(SplashRun::Intro()));
    splash.Update(run.Input, 0.5f);
    // The next Update ends the splash from inside the fade-in without passing through the fade-out
    // step.
    run.Press({Tests::Scancode::Enter});
    ASSERT_TRUE(run.Input.AnyPressed);
    splash.Update(run.Input, 0.01f);
    EXPECT_TRUE(splash.Done());
    EXPECT_EQ(splash.StepIndex, 0) << "no fade-out";
}

} // namespace
} // namespace Qel::Game::Menu
