/*
 * Builds sound banks for level 3 from a temporary data folder holding three sound tables plus
 * arena blobs, and checks which source answers a name, how results are cached and which errors
 * ForLevel raises. Tables are searched newest first, the O table over S over the common one, and
 * only after them the arenas, where the first arena that embeds a name wins. A table entry is
 * either a WAV or a sprite animation: Get and Load look only at sounds, and Animation looks only
 * at animations. A broken WAV in a newer table still hides a good one in an older table.
 */
#include "game/world/audio/SoundBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/WavFiles.h"

namespace Qel::Game::Audio {
namespace {

using Tests::SoundEntry;
using Tests::WavBytes;

// An 8-bit mono WAV whose rate tells where it came from.
std::vector<std::uint8_t> MarkedSound(int rate) {
    return WavBytes(1, rate, 8, {128, 192});
}
// A RIFF file without a data chunk, and one whose format chunk is too short to read.
std::vector<std::uint8_t> NoData() {
    return Tests::WavBytes({Tests::FormatChunk(1, 8000, 8)});
}
std::vector<std::uint8_t> ShortFormat() {
    return Tests::WavBytes({Tests::WavChunk("fmt ", {1, 0, 1, 0}), Tests::WavChunk("data", {128})});
}
// An animation entry of one frame, width pixels wide and one high; the width shows which table an
// Animation lookup read.
std::vector<std::uint8_t> Sprite(int width) {
    Tests::SpriteFrame frame;
    frame.Width = width;
    frame.Height = 1;
    frame.Pixels.assign(static_cast<std::size_t>(width), 5);
    return Tests::SpriteAnimationEntry({frame});
}

std::shared_ptr<Formats::Arena>
ArenaWith(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blobs) {
    auto arena = std::make_shared<Formats::Arena>();
    for (auto& [name, bytes] : blobs)
        arena->Blobs.set(name, std::move(bytes));
    return arena;
}

// A data folder with level 3's three sound tables (spelled in mixed case on disk) and two
// arenas with embedded sounds.
struct SoundBankLevel3 {
    Tests::TempDir dir;
    Formats::QelData data;
    std::vector<std::shared_ptr<Formats::Arena>> arenas;

    SoundBankLevel3() {
        data.Root = dir.Path().string();
        // The second field is the flags, of which only bit 0 means loop, and the third is the
        // volume that Get returns.
        Write("traverse/TRAVERSE.SNI", Tests::WriteSoundTable({
                                           {"BOTH", 0, 100, MarkedSound(1000)},
                                           {"SHADOWED", 0, 101, MarkedSound(1001)},
                                           {"GENERAL", 1, 300, MarkedSound(1002)},
                                           {"SHARED", 0, 7, MarkedSound(1003)},
                                           {"SHORTFMT", 0, 104, MarkedSound(1004)},
                                           {"STEP", 0, 105, MarkedSound(1005)},
                                           {"BOARD", 0, 0, Sprite(3)},
                                       }));
        Write("traverse/level3/Level3S.sni", Tests::WriteSoundTable({
                                                 {"ANIMSND", 0, 400, MarkedSound(2000)},
                                                 {"SHADOWED", 0, 401, MarkedSound(2001)},
                                                 {"BOARD", 0, 0, Sprite(2)},
                                                 {"SPRITE", 0, 0, Sprite(4)},
                                             }));
        // The O table, newest of the three, carries the edge cases: a stereo 16-bit WAV, an
        // animation over S's sound, two broken WAVs, a repeated name and a flag value of 2.
        Write("traverse/level3/LEVEL3O.SNI",
              Tests::WriteSoundTable({
                  {"BOTH", 1, 200, WavBytes(2, 3000, 16, {0x00, 0x40, 0x00, 0xC0})},
                  {"ANIMSND", 0, 0, Sprite(1)},
                  {"SHADOWED", 0, 0, NoData()},
                  {"SHORTFMT", 0, 0, ShortFormat()},
                  {"DUPE", 0, 1, MarkedSound(3001)},
                  {"DUPE", 1, 2, MarkedSound(3002)},
                  {"FLAG2", 2, 3, MarkedSound(3003)},
                  {"SPRITE", 0, 5, MarkedSound(3004)},
              }));
        // The first arena's SHARED is shadowed by the common table's, its EMBED wins over the
        // second arena's, and BADEMBED is three bytes that are not a WAV.
        arenas.push_back(
            ArenaWith({{"EMBED", MarkedSound(4000)}, {"SHARED", MarkedSound(4001)}, {"BADEMBED", {1, 2, 3}}}));
        arenas.push_back(ArenaWith({{"EMBED", MarkedSound(4002)}, {"EMBED2", MarkedSound(4003)}}));
    }
    void Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        dir.Write(relative, bytes.data(), bytes.size());
    }
    // Passes both arenas, so names missing from all three tables fall through to the embedded
    // sounds.
    SoundBank Bank() const { return SoundBank::ForLevel(data, 3, arenas); }
};

TEST(SoundBank, NewerTablesWinThenArenaSounds) {
    SoundBankLevel3 level;
    SoundBank bank = level.Bank();
    // One source per table: the common one, S and O.
    ASSERT_EQ(bank.Sources().size(), 3u);
    struct Expected {
        int rate;
        std::int32_t volume;
        bool loop;
    };
    struct Case {
        const char* name;
        std::optional<Expected> entry;
    };
    const Case cases[] = {
        {"BOTH", Expected{3000, 200, true}},     // the O table over the common one
        {"GENERAL", Expected{1002, 300, true}},  // only in the common table
        {"ANIMSND", Expected{2000, 400, false}}, // an animation in O, a sound in S
        {"SHADOWED", std::nullopt},              // a WAV without data in O hides S's good one
        {"SHORTFMT", std::nullopt},              // so does one whose format cannot be read
        {"DUPE", Expected{3001, 1, false}},      // the first of a repeated name
        {"FLAG2", Expected{3003, 3, false}},     // only bit 0 loops
        {"SHARED", Expected{1003, 7, false}},    // the tables before the arenas
        {"EMBED", Expected{4000, 32767, false}}, // the first arena that embeds it
        {"EMBED2", Expected{4003, 32767, false}},
        {"BADEMBED", std::nullopt},
        {"BOARD", std::nullopt}, // only animations
        {"step", std::nullopt},  // names are exact
        {"NOPE", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<SoundMixer::Entry> entry = bank.Get(c.name);
        ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.name;
        if (!entry) continue;
        ASSERT_TRUE(entry->Sound) << c.name;
        EXPECT_EQ(entry->Sound->Rate, c.entry->rate) << c.name;
        EXPECT_EQ(entry->Volume, c.entry->volume) << c.name;
        EXPECT_EQ(entry->Sound->Loop, c.entry->loop) << c.name;
    }
    // The WAV's channels and sample width reach the sound.
    const auto both = bank.Get("BOTH");
    EXPECT_EQ(both->Sound->Channels, 2);
    // The two 16-bit samples stay interleaved as two floats, with Channels set to 2.
    EXPECT_EQ(both->Sound->Samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(SoundBank, AnswersAreDecodedOnceAndMissesCached) {
    SoundBankLevel3 level;
    SoundBank bank = level.Bank();
    const auto first = bank.Get("BOTH");
    // Get keeps the decoded Sound, so a second Get returns the same pointer. Load decodes again
    // and gives a new one.
    EXPECT_EQ(bank.Get("BOTH")->Sound, first->Sound);
    EXPECT_NE(bank.Load("BOTH")->Sound, first->Sound); // Load does not cache

    // Misses are cached too, as an empty optional. This holds both for a name absent everywhere
    // and for one found only as a broken WAV, and the second Get returns the cached miss.
    for (const char* miss : {"NOPE", "SHADOWED"}) {
        EXPECT_FALSE(bank.Get(miss)) << miss;
        const auto cached = bank.Cache().find(miss);
        ASSERT_NE(cached, bank.Cache().end()) << miss;
        EXPECT_FALSE(cached->second) << miss;
        EXPECT_FALSE(bank.Get(miss)) << miss;
    }
    // The cache holds BOTH, NOPE and SHADOWED; the Load call added nothing.
    EXPECT_EQ(bank.Cache().size(), 3u);
}

TEST(SoundBank, PreloadFillsTheCacheWithEverySoundOnceFromThePreferredTable) {
    SoundBankLevel3 level;
    SoundBank bank = level.Bank();
    // Preload is expected to cache every name that has a sound entry in any table or arena, good
    // or broken. BOARD is left out because it appears only as animations; SPRITE is in because O
    // holds a sound under that name.
    bank.Preload();
    std::vector<std::string> names;
    for (const auto& [name, entry] : bank.Cache())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"ANIMSND", "BADEMBED", "BOTH", "DUPE", "EMBED", "EMBED2", "FLAG2",
                                        "GENERAL", "SHADOWED", "SHARED", "SHORTFMT", "SPRITE", "STEP"}));
    // Each cached entry must match a fresh Load, so Preload picks the same table that Load would
    // for every name.
    for (const auto& [name, entry] : bank.Cache()) {
        const auto loaded = bank.Load(name);
        ASSERT_EQ(entry.has_value(), loaded.has_value()) << name;
        if (!entry) continue;
        EXPECT_EQ(entry->Sound->Rate, loaded->Sound->Rate) << name;
        EXPECT_EQ(entry->Volume, loaded->Volume) << name;
    }
}

TEST(SoundBank, AnimationsComeFromTheNewestTableThatHasOne) {
    SoundBankLevel3 level;
    const SoundBank bank = level.Bank();
    // BOARD comes from S at width 2, not from the common table at width 3. SPRITE comes from S at
    // width 4 even though O has a sound of that name, so an animation lookup skips sound entries
    // just as Get skips animations.
    const auto board = bank.Animation("BOARD"); // in S and in the common table
    ASSERT_TRUE(board);
    EXPECT_EQ(board->GetFrame(0).Image->Width, 2);
    const auto sprite = bank.Animation("SPRITE"); // a sound in O, an animation in S
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetFrame(0).Image->Width, 4);
    EXPECT_EQ(bank.Animation("ANIMSND")->GetFrame(0).Image->Width, 1);
    EXPECT_FALSE(bank.Animation("BOTH"));
    EXPECT_FALSE(bank.Animation("NOPE"));
}

TEST(SoundBank, ArenaSoundsKeepTheFirstArenaThatEmbedsAName) {
    SoundBankLevel3 level;
    const auto sounds = SoundBank::ArenaSounds(level.arenas);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : sounds)
        names.push_back(name);
    // ArenaSounds keeps the first arena's bytes for each name and iterates in first-insertion
    // order. EMBED2 from the second arena therefore comes last, and that arena's EMBED is dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"EMBED", "SHARED", "BADEMBED", "EMBED2"}));
    EXPECT_EQ(*sounds.find("EMBED"), MarkedSound(4000));
    EXPECT_TRUE(SoundBank::ArenaSounds({}).empty());

    // A bank without arenas, and one built from the tables directly.
    const SoundBank plain = SoundBank::ForLevel(level.data, 3);
    EXPECT_TRUE(plain.ArenaSounds().empty());
    EXPECT_FALSE(plain.Load("EMBED"));
    // A bank can be built from a list of Sni tables alone; it then knows only those tables' names.
    SoundBank direct({Formats::Sni(Tests::WriteSoundTable({{"ONE", 0, 9, MarkedSound(500)}}), 20)});
    EXPECT_EQ(direct.Get("ONE")->Volume, 9);
    EXPECT_FALSE(direct.Get("EMBED"));
}

TEST(SoundBank, ForLevelFailsOnATableItCannotRead) {
    {
        SoundBankLevel3 level;
        // Without the O table, ForLevel throws IoError instead of building a bank from the other
        // two.
        std::filesystem::remove(level.dir.Path() / "traverse/level3/LEVEL3O.SNI");
        EXPECT_THROW(level.Bank(), Engine::IoError);
    }
    {
        SoundBankLevel3 level;
        Tests::ByteWriter w;
        w.Zeros(20).U32(1000); // a thousand entries in a file of 24 bytes
        level.Write("traverse/level3/Level3S.sni", w.Take());
        // A table whose entry count runs past the end of the file surfaces as std::out_of_range.
        EXPECT_THROW(level.Bank(), std::out_of_range);
    }
    {
        SoundBankLevel3 level;
        // Level 4 has no files in this folder, so building its bank throws IoError.
        EXPECT_THROW(SoundBank::ForLevel(level.data, 4), Engine::IoError);
    }
}

// Takes the arenas from a LevelData built on a written level tree, so ForLevel sees both the
// level's object sounds and the blobs its arenas embed.
TEST(SoundBank, ForLevelTakesTheSoundsEmbeddedInALoadedLevelsArenas) {
    Tests::TempDir dir;
    Tests::LevelTreeSpec spec = Tests::SmallLevelTree();
    spec.Arenas[1].second.Blobs.push_back({"DRIP", MarkedSound(6000)});
    // GROWL goes into the level's object sounds with flags 1 and volume 1234, to show that this
    // table beats the common one and that bit 0 loops.
    spec.Objects.push_back({"GROWL", 1, 1234, MarkedSound(6001)});
    Tests::WriteLevelTree(dir.Path(), spec);
    const auto common = Tests::WriteSoundTable({{"DRIP", 0, 5, MarkedSound(6002)}, {"GROWL", 0, 6, MarkedSound(6003)}});
    dir.Write("TRAVERSE/TRAVERSE.SNI", common.data(), common.size());
    const auto s = Tests::WriteSoundTable({});
    dir.Write("TRAVERSE/LEVEL3/LEVEL3S.SNI", s.data(), s.size());

    Formats::QelData data;
    data.Root = dir.Path().string();
    const Level::LevelData level(data, 3);
    SoundBank bank = SoundBank::ForLevel(data, 3, level.Arenas);
    const auto growl = bank.Get("GROWL"); // the object table over the common one
    ASSERT_TRUE(growl);
    EXPECT_EQ(growl->Sound->Rate, 6001);
    EXPECT_EQ(growl->Volume, 1234);
    EXPECT_TRUE(growl->Sound->Loop);
    EXPECT_EQ(bank.Get("DRIP")->Sound->Rate, 6002); // any table before the arenas
    // The arena still holds its own DRIP bytes; Get never reaches them because a table answers
    // first.
    EXPECT_EQ(*bank.ArenaSounds().find("DRIP"), MarkedSound(6000));
    // HOWL is in neither table written by this test, so it comes from what WriteLevelTree writes.
    EXPECT_TRUE(bank.Get("HOWL"));
}

} // namespace
} // namespace Qel::Game::Audio
