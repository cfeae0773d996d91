#include "game/play/hud/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/Fti.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using Qel::Formats::Font;
using Qel::Game::Hud::FontView;
using Qel::Game::Hud::Messages;
using Qel::Tests::NullRenderer;
using Bytes = std::vector<std::uint8_t>;

// 1/32 s is exact in binary: half a second is 16 steps.
constexpr float MessagesDt = 1.0f / 32;

Bytes MessageBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

bool Push(Messages& m, const std::string& text, std::int32_t flags = 0, float time = 2) {
    return m.PushText(MessageBytes(text), flags, time);
}

TEST(Messages, PushTextSplitsLines) {
    struct Case {
        const char* Name;
        std::string Text;
        std::vector<std::string> Lines;
    };
    const std::string forty(40, 'x');
    const Case cases[] = {
        {"one line", "HELLO", {"HELLO"}},
        {"two lines", "ONE\\nTWO", {"ONE", "TWO"}},
        {"a third part is dropped", "ONE\\nTWO\\nTHREE", {"ONE", "TWO"}},
        {"40 bytes keep 35", forty, {std::string(35, 'x')}},
        {"each line is cut", forty + "\\n" + forty, {std::string(35, 'x'), std::string(35, 'x')}},
        {"a trailing separator gives an empty line", "AB\\n", {"AB", ""}},
        {"a leading separator gives an empty first line", "\\nAB", {"", "AB"}},
        {"a lone backslash is text", "A\\B", {"A\\B"}},
    };
    for (const Case& c : cases) {
        Messages m(nullptr, nullptr, nullptr);
        ASSERT_TRUE(Push(m, c.Text, 0, 3)) << c.Name;
        ASSERT_EQ(m.Queue.size(), 1u) << c.Name;
        std::vector<Bytes> lines;
        for (const auto& l : c.Lines) lines.push_back(MessageBytes(l));
        EXPECT_EQ(m.Queue.front().Lines, lines) << c.Name;
        EXPECT_EQ(m.Queue.front().Time, 3) << c.Name;
    }
}

TEST(Messages, EmptyTextsPushNothing) {
    Messages m(nullptr, nullptr, nullptr);
    EXPECT_FALSE(m.PushText({}, 0, 2));
    EXPECT_FALSE(m.Push("ANY", 0, 2)); // no text archive
    EXPECT_TRUE(m.Queue.empty());

    Qel::Formats::Fti texts(Qel::Tests::WriteArchive({{"SW_KEY", MessageBytes("A KEY\\nFOUND")}, {"BLANK", Bytes{0, 'x'}}}, 8));
    Messages named(&texts, nullptr, nullptr);
    EXPECT_FALSE(named.Push("MISSING", 1, 2));
    EXPECT_FALSE(named.Push("BLANK", 1, 2)); // empty before its NUL
    EXPECT_TRUE(named.Push("SW_KEY", 1, 2));
    ASSERT_EQ(named.Queue.size(), 1u);
    EXPECT_EQ(named.Queue.front(), (Messages::Message{{MessageBytes("A KEY"), MessageBytes("FOUND")}, 1, 2}));
}

TEST(Messages, AFullQueueDropsItsNewestWaitingMessage) {
    Messages m(nullptr, nullptr, nullptr);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(Push(m, std::to_string(i)));
    ASSERT_EQ(m.Queue.size(), 4u);
    EXPECT_EQ(m.Queue.back().Lines[0], MessageBytes("4")); // the fifth fell off the end

    ASSERT_TRUE(Push(m, "FRONT", 2));
    ASSERT_EQ(m.Queue.size(), 4u);
    EXPECT_EQ(m.Queue.front().Lines[0], MessageBytes("FRONT"));
    EXPECT_EQ(m.Queue.back().Lines[0], MessageBytes("3")); // "4" was pushed out
    m.Update(MessagesDt);
    ASSERT_TRUE(m.Current);
    EXPECT_EQ(m.Current->Lines[0], MessageBytes("FRONT"));
    EXPECT_EQ(m.TimeLeft, 2);
    EXPECT_EQ(m.Queue.size(), 3u);
}

TEST(Messages, TimeRunsTwiceAsFastWhileOthersWait) {
    Messages m(nullptr, nullptr, nullptr);
    Push(m, "FIRST", 0, 2);
    Push(m, "NEXT", 0, 2);
    m.Update(MessagesDt); // shows the first
    for (int i = 0; i < 31; ++i) m.Update(MessagesDt);
    EXPECT_EQ(m.Current->Lines[0], MessageBytes("FIRST"));
    EXPECT_EQ(m.TimeLeft, 2 * MessagesDt);
    m.Update(MessagesDt); // one second of display
    EXPECT_EQ(m.Current->Lines[0], MessageBytes("NEXT"));
    EXPECT_EQ(m.TimeLeft, 2);
    // Alone, the second runs at the normal rate and then leaves nothing shown.
    for (int i = 0; i < 63; ++i) m.Update(MessagesDt);
    EXPECT_EQ(m.TimeLeft, MessagesDt);
    m.Update(MessagesDt);
    EXPECT_FALSE(m.Current);
}

TEST(Messages, APausedMessageGrowsInStaysAndShrinksOut) {
    Messages m(nullptr, nullptr, nullptr);
    Push(m, "GROW", 1, 1);
    m.Update(MessagesDt);
    ASSERT_TRUE(m.Current);
    EXPECT_EQ(m.Pause, 0);
    for (int i = 0; i < 8; ++i) m.Update(MessagesDt);
    EXPECT_EQ(m.Pause, 0.25f);
    EXPECT_EQ(m.TimeLeft, 1); // the time waits while it grows
    for (int i = 0; i < 8; ++i) m.Update(MessagesDt);
    EXPECT_EQ(m.Pause, 0.5f);
    EXPECT_EQ(m.TimeLeft, 1);
    for (int i = 0; i < 31; ++i) m.Update(MessagesDt);
    EXPECT_EQ(m.TimeLeft, MessagesDt);
    EXPECT_EQ(m.Pause, 0.5f);
    m.Update(MessagesDt); // its time is up: it starts to shrink in the same frame
    EXPECT_EQ(m.TimeLeft, 0);
    EXPECT_EQ(m.Pause, 0.5f - MessagesDt);
    for (int i = 0; i < 14; ++i) m.Update(MessagesDt);
    EXPECT_TRUE(m.Current);
    EXPECT_EQ(m.Pause, MessagesDt);
    m.Update(MessagesDt);
    EXPECT_FALSE(m.Current);
}

// Fonts whose glyph 'A' is that wide, with an ascent of 6 and a descent of 0 (7 rows).
Font Fixed(int width) {
    Font f;
    f.DefaultWidth = width;
    f.Glyphs['A'] = Font::Glyph{6, 0, width, Bytes(static_cast<std::size_t>(7 * width), 7)};
    return f;
}

class MessagesDraw : public ::testing::Test {
protected:
    NullRenderer r;
    int palette = r.Renderer->CreatePaletteTexture(Bytes(1024, 9));
    FontView big{*r.Renderer, Fixed(10), palette};
    FontView small{*r.Renderer, Fixed(4), palette};
    Messages m{nullptr, &big, &small};

    // The top-left corner of quad i of the canvas.
    Qel::Engine::Vector3 Corner(std::size_t i) const { return r.Renderer->CanvasVertices().at(6 * i).Position; }
    std::size_t QuadCount() const { return r.Renderer->CanvasVertices().size() / 6; }
    void Clear() { r.Renderer->Present({}, {0, 0, 0, 1}); }
};

TEST_F(MessagesDraw, NothingBeforeAMessageIsShown) {
    Push(m, "AAA");
    m.Draw(480); // queued, not yet shown
    EXPECT_EQ(QuadCount(), 0u);
}

TEST_F(MessagesDraw, OneLineSitsOnTheMiddle) {
    Push(m, "AAA");
    m.Update(MessagesDt);
    m.Draw(480);
    ASSERT_EQ(QuadCount(), 3u);
    EXPECT_EQ(Corner(0).Y, 120 - 6);
    EXPECT_EQ(Corner(0).X, 240 - 15);
}

TEST_F(MessagesDraw, TwoLinesSpreadWithTheScale) {
    Push(m, "AAAA\\nAAA", 1, 1);
    m.Update(MessagesDt);
    for (int i = 0; i < 16; ++i) m.Update(MessagesDt);
    // Full size on a canvas 481 wide: lines at 105 and 135, x 240.5 - 20 and 240.5 - 15 with
    // halves to even.
    m.Draw(481);
    ASSERT_EQ(QuadCount(), 7u);
    EXPECT_EQ(Corner(0).Y, 105 - 6);
    EXPECT_EQ(Corner(0).X, 220);
    EXPECT_EQ(Corner(4).Y, 135 - 6);
    EXPECT_EQ(Corner(4).X, 226);
    Clear();

    // Shrinking at scale 0.5: 112.5 and 127.5 round to 112 and 128; glyphs are half as big.
    for (int i = 0; i < 32 + 7; ++i) m.Update(MessagesDt);
    ASSERT_EQ(m.TimeLeft, 0);
    ASSERT_EQ(m.Pause, 0.25f);
    m.Draw(480);
    ASSERT_EQ(QuadCount(), 7u);
    EXPECT_EQ(Corner(0).Y, 112 - 3);
    EXPECT_EQ(r.Renderer->CanvasVertices()[2].Position.Y - Corner(0).Y, 3.5f);
    EXPECT_EQ(Corner(0).X, 230); // 240 - 0.5 x 0.5 x 40
    EXPECT_EQ(Corner(1).X, 235); // advances are halved
    EXPECT_EQ(Corner(4).Y, 128 - 3);
    EXPECT_EQ(Corner(4).X, 232); // 232.5 to even
    Clear();

    // Once the pause has run down nothing is drawn.
    for (int i = 0; i < 8; ++i) m.Update(MessagesDt);
    m.Draw(480);
    EXPECT_EQ(QuadCount(), 0u);
}

TEST_F(MessagesDraw, WideLinesTakeTheSmallFontAtFullSizeOnly) {
    FontView wide{*r.Renderer, Fixed(20), palette};
    Messages w{nullptr, &wide, &small};
    // 30 glyphs are 600 units in the wide font, 29 are 580.
    Push(w, std::string(30, 'A') + "\\n" + std::string(29, 'A'), 1, 1);
    w.Update(MessagesDt);
    for (int i = 0; i < 8; ++i) w.Update(MessagesDt);
    w.Draw(640); // growing: the big font for both
    ASSERT_EQ(r.Renderer->CanvasBatches().size(), 1u);
    EXPECT_EQ(r.Renderer->CanvasBatches()[0].Material.Texture, wide.AtlasTexture);
    Clear();

    for (int i = 0; i < 8; ++i) w.Update(MessagesDt);
    w.Draw(640);
    const auto& batches = r.Renderer->CanvasBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].Material.Texture, small.AtlasTexture);
    EXPECT_EQ(Corner(0).X, 320 - 60); // 30 x 4 units, centred
    EXPECT_EQ(batches[1].Material.Texture, wide.AtlasTexture);
    EXPECT_EQ(Corner(30).X, 320 - 290);
}

} // namespace
