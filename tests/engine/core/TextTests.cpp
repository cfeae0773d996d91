#include "engine/core/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qel::Engine;

namespace {

// "é" (2 bytes), "€" (3 bytes) and an emoji (4 bytes) between ASCII letters.
const std::string Mixed = "a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d";

} // namespace

TEST(Text, NarrowsUtf8ToOneBytePerCodePoint) {
    struct Case {
        std::string text;
        std::string latin1;
        std::string ascii;
    };
    for (const Case& c : std::vector<Case>{
             {"", "", ""},
             {"plain", "plain", "plain"},
             {Mixed, "a\xE9" "b?c?d", "a?b?c?d"},
             {"\xC3\xBF", "\xFF", "?"},           // U+00FF is the last Latin-1 character
             {"\xC4\x80", "?", "?"},              // U+0100 is past it
             {"\x80z", "?z", "?z"},               // a lone continuation byte
             {"z\xC3", "z?", "z?"},               // a two-byte sequence cut at the end
             {"z\xF0\x9F\x98", "z?", "z?"},       // a four-byte sequence cut at the end
             {"\xE2\x82z", "?z", "?z"},           // a lead missing its last continuation
             {"\xC0\xAF", "??", "??"},            // an overlong "/" is two bad bytes
             {"\xED\xA0\x80", "???", "???"},      // a surrogate
             {"\xF4\x90\x80\x80", "????", "????"}, // past U+10FFFF
             {"\xFF\xFE", "??", "??"},
             {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
         }) {
        EXPECT_EQ(ToLatin1(c.text), c.latin1) << c.text;
        EXPECT_EQ(ToAscii(c.text), c.ascii) << c.text;
    }
}

TEST(Text, CutsWholeCodePointsOnly) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string cut;
    };
    for (const Case& c : std::vector<Case>{
             {Mixed, 0, ""},
             {Mixed, 1, "a"},
             {Mixed, 2, "a\xC3\xA9"},
             {Mixed, 4, "a\xC3\xA9" "b\xE2\x82\xAC"},
             {Mixed, 6, "a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80"},
             {Mixed, 7, Mixed},
             {Mixed, 100, Mixed},
             {"\x80\x80z", 2, "\x80\x80"}, // each stray byte counts as one
             {"z\xE2\x82", 2, "z\xE2\x82"}, // the cut-off sequence is one code point
         })
        EXPECT_EQ(CutCodePoints(c.text, c.n), c.cut) << c.n;
}

TEST(Text, WalksCodePointsAndReplacesMalformedOnes) {
    EXPECT_EQ(CodePoints(Mixed), (std::vector<char32_t>{U'a', 0xE9, U'b', 0x20AC, U'c', 0x1F600, U'd'}));
    EXPECT_EQ(CodePoints("\b\x80" "x\xF0\x9F"),
              (std::vector<char32_t>{U'\b', ReplacementCharacter, U'x', ReplacementCharacter}));

    // A step never passes the end, even from inside a cut sequence.
    const std::string cut = "\xF0\x9F\x98";
    CodePoint c = DecodeUtf8(cut, 0);
    EXPECT_FALSE(c.Valid);
    EXPECT_EQ(c.Length, 3u);
    EXPECT_EQ(DecodeUtf8(cut, 3).Length, 0u);
    EXPECT_EQ(DecodeUtf8(cut, 7).Length, 0u);
    c = DecodeUtf8("\xF4\x8F\xBF\xBF", 0);
    EXPECT_TRUE(c.Valid);
    EXPECT_EQ(c.Value, 0x10FFFFu);
}
