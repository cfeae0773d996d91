#include "formats/ArchiveIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Bni.h"
#include "formats/Fti.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Engine::KeyNotFoundError;
using Qel::Tests::ArchiveEntry;

namespace {

using Entry = ArchiveIndex::Entry;

// The index's entries as (name, entry) in iteration order.
std::vector<std::pair<std::string, Entry>> Listed(const ArchiveIndex& index) {
    return {index.Entries.begin(), index.Entries.end()};
}

} // namespace

TEST(ArchiveIndex, SizesComeFromOffsetOrderNotTableOrder) {
    // 8-byte names; the table names B, A, C but their data lies C (44), B (48), A (50); the
    // file is 53 bytes long. Stored offsets count from byte 4.
    std::vector<std::uint8_t> file = {'J',  'U',  'N',  'K',  3,    0,    0,    0,                  //
                                      'B',  0,    0,    0,    0,    0,    0,    0,    44,  0, 0, 0, // B at 48
                                      'A',  0,    0,    0,    0,    0,    0,    0,    46,  0, 0, 0, // A at 50
                                      'C',  0,    0,    0,    0,    0,    0,    0,    40,  0, 0, 0, // C at 44
                                      0xC0, 0xC1, 0xC2, 0xC3, 0xB0, 0xB1, 0xA0, 0xA1, 0xA2};
    auto index = ArchiveIndex::Read(file, 8);
    std::vector<std::pair<std::string, Entry>> expected = {{"C", {44, 4}}, {"B", {48, 2}}, {"A", {50, 3}}};
    EXPECT_EQ(Listed(index), expected);
    EXPECT_EQ(index.GetBytes("B"), (std::vector<std::uint8_t>{0xB0, 0xB1}));
    EXPECT_EQ(index.GetBytes("A"), (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2}));
    EXPECT_EQ(index.Entries.at("C").ToString(), "Entry { Offset = 44, Size = 4 }");
}

TEST(ArchiveIndex, SharedOffsetsAndDuplicateNames) {
    // 4-byte names. Y and X share offset 40 (X sorts first and gets size 0); D is stored
    // twice, at 42 and 40: the one with the larger offset is kept, in the place the name
    // first took.
    std::vector<std::uint8_t> file = {0,   0, 0, 0, 4,  0, 0, 0, //
                                      'Y', 0, 0, 0, 36, 0, 0, 0, // at 40
                                      'D', 0, 0, 0, 38, 0, 0, 0, // at 42
                                      'X', 0, 0, 0, 36, 0, 0, 0, // at 40
                                      'D', 0, 0, 0, 36, 0, 0, 0, // at 40
                                      1,   2, 3, 4, 5};
    ASSERT_EQ(file.size(), 45u);
    auto index = ArchiveIndex::Read(file, 4);
    std::vector<std::pair<std::string, Entry>> expected = {{"D", {42, 3}}, {"X", {40, 0}}, {"Y", {40, 2}}};
    EXPECT_EQ(Listed(index), expected);
    EXPECT_TRUE(index.GetBytes("X").empty());
    EXPECT_EQ(index.GetBytes("Y"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(index.GetBytes("D"), (std::vector<std::uint8_t>{3, 4, 5}));
}

TEST(ArchiveIndex, RefusesTablesAndOffsetsOutsideTheFile) {
    // An entry whose data would start past the end (its size would come out negative).
    std::vector<std::uint8_t> pastEnd = {0, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0, 13, 0, 0, 0};
    EXPECT_THROW(ArchiveIndex::Read(pastEnd, 4), std::out_of_range);
    // An offset right at the end is an empty last entry.
    pastEnd[12] = 12;
    EXPECT_EQ(ArchiveIndex::Read(pastEnd, 4).Entries.at("A"), (Entry{16, 0}));
    // An offset whose sum with 4 passes 32 bits.
    std::vector<std::uint8_t> huge = {0, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_THROW(ArchiveIndex::Read(huge, 4), std::out_of_range);
    // A count larger than the bytes left, refused before anything is read or allocated.
    std::vector<std::uint8_t> count = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'A', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_THROW(ArchiveIndex::Read(count, 4), std::out_of_range);
    EXPECT_THROW(ArchiveIndex::Read(std::vector<std::uint8_t>{0, 0, 0, 0, 1}, 8), std::out_of_range);
}

TEST(ArchiveIndex, AbsentNamesAndAppendedEntries) {
    auto index = ArchiveIndex::Read(Qel::Tests::WriteArchive({{"ONE", {1, 2}}}, 12), 12);
    try {
        index.GetBytes("one");
        FAIL() << "a name differing in case was found";
    } catch (const KeyNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("'one'"), std::string::npos) << e.what();
    }
    const SharedBytes before = index.Data;
    const auto oldSize = static_cast<std::int32_t>(before->size());
    index.Add("TWO", {7, 8, 9});
    index.Add("ONE", {5});
    EXPECT_EQ(index.Entries.at("TWO"), (Entry{oldSize, 3}));
    EXPECT_EQ(index.Entries.at("ONE"), (Entry{oldSize + 3, 1}));
    EXPECT_EQ(index.GetBytes("TWO"), (std::vector<std::uint8_t>{7, 8, 9}));
    EXPECT_EQ(index.GetBytes("ONE"), (std::vector<std::uint8_t>{5}));
    // The old array is left as it was for whoever still holds it.
    EXPECT_EQ(static_cast<std::int32_t>(before->size()), oldSize);
    EXPECT_TRUE(std::equal(before->begin(), before->end(), index.Data->begin()));
}

TEST(Bni, DecodesImagesAndAnimationsOnceAndCachesThem) {
    Qel::Tests::SpriteFrame frame{2, 1, -3, 4, {5, 6}};
    auto file = Qel::Tests::WriteArchive({{"PIC", Qel::Tests::PlainImage(2, 2, {1, 2, 3, 4})},
                                          {"RUN", Qel::Tests::SpriteAnimationEntry({frame})}},
                                         12);
    Bni bni(file);
    auto image = bni.GetImage("PIC");
    EXPECT_EQ(image->Name, "PIC");
    EXPECT_EQ(image->Width, 2);
    EXPECT_EQ(image->Height, 2);
    EXPECT_EQ(image->Pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(bni.GetImage("PIC"), image);

    auto animation = bni.GetAnimation("RUN");
    EXPECT_EQ(animation->Start, bni.Index.Entries.at("RUN").Offset + 4);
    EXPECT_EQ(animation->FrameCount, 1);
    EXPECT_EQ(animation->GetFrame(0).Image->Pixels, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_EQ(bni.GetAnimation("RUN"), animation);

    EXPECT_THROW(bni.GetImage("NONE"), KeyNotFoundError);
    EXPECT_THROW(bni.GetAnimation("NONE"), KeyNotFoundError);
}

TEST(Bni, AnEntryReplacedThroughTheIndexDecodesAnew) {
    Bni bni(Qel::Tests::WriteArchive({{"PIC", Qel::Tests::PlainImage(1, 1, {1})}}, 12));
    auto old = bni.GetImage("PIC");
    bni.Index.Add("PIC", Qel::Tests::PlainImage(1, 1, {9}));
    bni.Images.erase("PIC");
    EXPECT_EQ(bni.GetImage("PIC")->Pixels, (std::vector<std::uint8_t>{9}));
    EXPECT_EQ(old->Pixels, (std::vector<std::uint8_t>{1}));
}

TEST(Bni, ImageRunningPastTheFileFails) {
    // A picture that claims 4 x 4 pixels in a 6-byte entry at the end of the file.
    Bni bni(Qel::Tests::WriteArchive({{"PIC", {4, 0, 4, 0, 1, 2}}}, 12));
    EXPECT_THROW(bni.GetImage("PIC"), std::out_of_range);
}

TEST(Bni, EveryPrefixReadsOrFailsOutOfRange) {
    Qel::Tests::SpriteFrame frame{3, 2, 1, 1, {0, 7, 7, 7, 7, 0}};
    auto file = Qel::Tests::WriteArchive({{"PIC", Qel::Tests::PlainImage(2, 2, {1, 2, 3, 4})},
                                          {"RUN", Qel::Tests::SpriteAnimationEntry({frame, frame})}},
                                         12);
    int read = Qel::Tests::SweepPrefixes(file, [](const std::vector<std::uint8_t>& bytes) {
        Bni bni(bytes);
        bni.GetImage("PIC");
        auto run = bni.GetAnimation("RUN");
        for (int i = 0; i < run->FrameCount; ++i)
            run->GetFrame(i);
    });
    EXPECT_GE(read, 1);
}

TEST(Bni, FindGivesNullForAbsentNamesAndEntriesThatDoNotDecode) {
    Qel::Tests::SpriteFrame frame{3, 2, 1, 1, {0, 7, 7, 7, 7, 0}};
    // RUN comes last, so that a prefix cuts its frames before anything else.
    auto file = Qel::Tests::WriteArchive({{"PIC", Qel::Tests::PlainImage(2, 2, {1, 2, 3, 4})},
                                          {"RUN", Qel::Tests::SpriteAnimationEntry({frame, frame})}},
                                         12);
    {
        Bni bni(file);
        EXPECT_EQ(bni.FindImage("PIC")->Pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(bni.FindImage("PIC"), bni.GetImage("PIC"));
        auto run = bni.FindAnimation("RUN");
        ASSERT_TRUE(run);
        EXPECT_EQ(run, bni.GetAnimation("RUN"));
        EXPECT_EQ(run->GetFrame(1).Image->Pixels, frame.Pixels);
        for (const char* absent : {"NONE", "pic", "", "RUN2"}) {
            EXPECT_EQ(bni.FindImage(absent), nullptr) << absent;
            EXPECT_EQ(bni.FindAnimation(absent), nullptr) << absent;
        }
    }
    // Every prefix that still holds the index: the entries that reach past it are not found,
    // and an animation that is found reads every frame.
    int cut = 0, found = 0;
    for (std::size_t length = 0; length <= file.size(); ++length) {
        std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        std::optional<Bni> bni;
        try {
            bni.emplace(prefix);
        } catch (const std::out_of_range&) {
            continue;
        }
        std::shared_ptr<SpriteAnimation> run;
        ASSERT_NO_THROW(bni->FindImage("PIC")) << length;
        ASSERT_NO_THROW(run = bni->FindAnimation("RUN")) << length;
        if (!run) {
            ++cut;
            continue;
        }
        ++found;
        for (int i = 0; i < run->FrameCount; ++i)
            EXPECT_NO_THROW(run->GetFrame(i)) << length;
    }
    EXPECT_GT(cut, 0);
    EXPECT_EQ(found, 1); // only the whole file
    // An animation whose table reads but whose last frame is cut: GetAnimation hands it out
    // (its frames decode on use), FindAnimation does not, before and after.
    std::vector<std::uint8_t> shortened(file.begin(), file.end() - 2);
    Bni bni(shortened);
    EXPECT_EQ(bni.FindAnimation("RUN"), nullptr);
    auto run = bni.GetAnimation("RUN");
    EXPECT_NO_THROW(run->GetFrame(0));
    EXPECT_THROW(run->GetFrame(1), std::out_of_range);
    EXPECT_EQ(bni.FindAnimation("RUN"), nullptr);
}

TEST(Fti, TextsStopAtNulAndTurnBackslashNIntoLineBreaks) {
    // Two 8-byte names: "HELLO" at 32 (with a NUL inside) and "LAST" at 44, which has none and
    // ends with the file. Byte 0xE9 is not ASCII.
    std::vector<std::uint8_t> file = {0,   0,    0,    0,   2,   0,   0,   0,                       //
                                      'H', 'E',  'L',  'L', 'O', 0,   0,   0,   28,  0,   0,   0,   // at 32
                                      'L', 'A',  'S',  'T', 0,   0,   0,   0,   40,  0,   0,   0,   // at 44
                                      'a', '\\', 'n',  'b', 0,   'x', 'y', 'z', 'q', 'q', 'q', 'q', //
                                      'e', 0xE9, '\\', 'n'};
    Fti fti(file);
    EXPECT_EQ(fti.GetText("HELLO", "?"), "a\nb");
    EXPECT_EQ(fti.GetTextBytes("HELLO"), (std::vector<std::uint8_t>{'a', '\\', 'n', 'b'}));
    EXPECT_EQ(fti.GetText("LAST", ""), "e?\n");
    EXPECT_EQ(fti.GetTextBytes("LAST"), (std::vector<std::uint8_t>{'e', 0xE9, '\\', 'n'}));

    EXPECT_EQ(fti.GetText("NONE", "fallback"), "fallback");
    EXPECT_EQ(fti.GetText("NONE", std::nullopt), std::nullopt);
    EXPECT_EQ(fti.GetText("HELLO", std::nullopt), "a\nb");
    EXPECT_TRUE(fti.GetTextBytes("NONE").empty());
}

TEST(Fti, EveryPrefixReadsOrFailsOutOfRange) {
    auto file = Qel::Tests::WriteArchive(
        {{"TITLE", Qel::Tests::TextEntry("First\\nline")}, {"SYS_PAL", std::vector<std::uint8_t>(192, 9)}},
        8);
    Qel::Tests::SweepPrefixes(file, [](const std::vector<std::uint8_t>& bytes) {
        Fti fti(bytes);
        fti.GetText("TITLE", "");
        fti.GetTextBytes("SYS_PAL");
        fti.Index.GetBytes("SYS_PAL");
    });
}
