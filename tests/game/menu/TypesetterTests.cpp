/*
 * Checks how Typesetter::Layout turns marked-up bytes into a page of positioned lines and a typing
 * length. A backslash, an optional signed number and a code byte start a new line (c, n, x, y),
 * add a pause (p), switch counting off and on (i, d) or are dropped. Each line's Start is the
 * length typed before it, and numbers that do not parse or fit leave the code's default.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/menu/Typesetter.h"

using Qel::Game::Menu::Typesetter;

namespace Qel::Game::Menu {
// Lines print as their text form in failures.
inline void PrintTo(const Typesetter::Line& line, std::ostream* out) {
    *out << line.ToString();
}
} // namespace Qel::Game::Menu

namespace {

// Copies the string's characters into the byte vector that Layout takes.
std::vector<std::uint8_t> TypesetterB(const std::string& s) {
    return {s.begin(), s.end()};
}

// Builds an expected line in the field order text, x, y, centred, start.
Typesetter::Line L(const std::string& text, float x, float y, bool centred, std::int32_t start) {
    return {TypesetterB(text), x, y, centred, start};
}

} // namespace

TEST(Typesetter, LayoutFollowsTheMarkup) {
    struct Case {
        std::string Text;
        std::vector<Typesetter::Line> Lines;
        std::int32_t Length;
    };
    const float y = 50;
    // The defaults these cases show: "c" puts x at 300 and centres, "n" and "y" step down 36, and
    // a number on "n" adds to that step, so "\10n" moves 46.
    const Case cases[] = {
        {"HELLO", {L("HELLO", 0, y, false, 0)}, 5},
        {"", {L("", 0, y, false, 0)}, 0},
        {"AB\\cCD", {L("AB", 0, y, false, 0), L("CD", 300, y, true, 2)}, 4},
        {"AB\\120cCD", {L("AB", 0, y, false, 0), L("CD", 120, y, true, 2)}, 4},
        {"AB\\nCD", {L("AB", 0, y, false, 0), L("CD", 0, y + 36, false, 2)}, 4},
        {"AB\\10nCD", {L("AB", 0, y, false, 0), L("CD", 0, y + 46, false, 2)}, 4},
        {"AB\\-12yCD", {L("AB", 0, y, false, 0), L("CD", 0, y - 12, false, 2)}, 4},
        {"AB\\yCD", {L("AB", 0, y, false, 0), L("CD", 0, y + 36, false, 2)}, 4},
        {"AB\\40xCD\\nEF",
         {L("AB", 0, y, false, 0), L("CD", 40, y, false, 2), L("EF", 0, y + 36, false, 4)},
         6},
        // A centred line's successor is not centred after "n", "x" or "y".
        {"\\cAB\\xCD", {L("", 0, y, false, 0), L("AB", 300, y, true, 0), L("CD", 0, y, false, 2)}, 4},
        {"AB\\30pCD", {L("ABCD", 0, y, false, 0)}, 34},
        {"AB\\30pCD\\nEF", {L("ABCD", 0, y, false, 0), L("EF", 0, y + 36, false, 34)}, 36},
        {"AB\\iCD\\dEF", {L("ABCDEF", 0, y, false, 0)}, 4},
        {"\\iAB\\nCD\\dEF", {L("AB", 0, y, false, 0), L("CDEF", 0, y + 36, false, 0)}, 2},
        {"AB\\qCD", {L("ABCD", 0, y, false, 0)}, 4},
        {"AB\\12QCD", {L("ABCD", 0, y, false, 0)}, 4}, // upper case is no code; its number goes too
        {"AB\\", {L("AB", 0, y, false, 0)}, 2},
        {"AB\\12", {L("AB", 0, y, false, 0)}, 2},
        {"AB\\n", {L("AB", 0, y, false, 0), L("", 0, y + 36, false, 2)}, 2},
        // Runs that are no number: the code's default holds.
        {"AB\\1-2nCD", {L("AB", 0, y, false, 0), L("CD", 0, y + 36, false, 2)}, 4},
        {"AB\\-cCD", {L("AB", 0, y, false, 0), L("CD", 300, y, true, 2)}, 4},
        {"AB\\--5yCD", {L("AB", 0, y, false, 0), L("CD", 0, y + 36, false, 2)}, 4},
        {"AB\\2147483648cCD", {L("AB", 0, y, false, 0), L("CD", 300, y, true, 2)}, 4},
        {"AB\\-2147483648xCD", {L("AB", 0, y, false, 0), L("CD", -2147483648.0f, y, false, 2)}, 4},
        // The byte after the run is the code whatever it is, a backslash included.
        {"A\\\\nB", {L("AnB", 0, y, false, 0)}, 3},
    };
    // Checks each case against both the lines and the total length, naming the failing text.
    for (const Case& c : cases) {
        Typesetter::Page page = Typesetter::Layout(TypesetterB(c.Text), y);
        EXPECT_EQ(page.Lines, c.Lines) << c.Text;
        EXPECT_EQ(page.Length, c.Length) << c.Text;
    }
}

// The first pause reaches the int32 maximum, and the second pause keeps it there.
TEST(Typesetter, PausesCannotOverflowTheTypingLength) {
    auto page = Typesetter::Layout(TypesetterB("\\2147483647p\\2147483647pA\\nB"), 0);
    EXPECT_EQ(page.Length, std::numeric_limits<std::int32_t>::max());
    ASSERT_EQ(page.Lines.size(), 2u);
    EXPECT_EQ(page.Lines[1].Start, std::numeric_limits<std::int32_t>::max());
    // Negative pauses count back, also below zero, without wrapping.
    auto back = Typesetter::Layout(TypesetterB("AB\\-5p\\-2147483648p\\-2147483648p"), 0);
    EXPECT_EQ(back.Length, std::numeric_limits<std::int32_t>::min());
}

TEST(Typesetter, LineBytesAreKeptAsStored) {
    // Bytes outside printable ASCII stay in the lines unchanged, and each one counts toward the
    // length: A, 0xE9, 0x01 and 0xFF give 4.
    const std::vector<std::uint8_t> text{'A', 0xE9, 0x01, '\\', 'n', 0xFF};
    auto page = Typesetter::Layout(text, 10);
    ASSERT_EQ(page.Lines.size(), 2u);
    EXPECT_EQ(page.Lines[0].Text, (std::vector<std::uint8_t>{'A', 0xE9, 0x01}));
    EXPECT_EQ(page.Lines[1].Text, (std::vector<std::uint8_t>{0xFF}));
    EXPECT_EQ(page.Length, 4);
}
