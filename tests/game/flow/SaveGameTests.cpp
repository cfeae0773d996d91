/*
 * Checks how a SaveGame turns into JSON and back. GameState::Save builds one, ToJson writes
 * compact members in a fixed order, and Parse turns text into a SaveGame or refuses it with an
 * empty optional. The cases pin the defaults for missing members, how numbers are truncated and
 * saturated, and which levels and shapes are refused. They also check that a snapshot's text comes
 * back unchanged, and that no cut of a written save breaks Parse.
 */
#include "game/flow/SaveGame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/flow/GameState.h"
#include "tests/fixtures/Truncation.h"

namespace Qel::Game::Flow {
namespace {

TEST(SaveGame, ALevelSaveIsTheCompactMembersInOrderWithoutSnapshot) {
    GameState state; // level 7
    state.Deaths = 2;
    // A LevelStart save carries no snapshot, so ToJson writes no snapshot member. The time is set
    // by hand so the expected string stays fixed.
    SaveGame save = state.Save(SaveKind::LevelStart);
    save.Time = "2024-05-01T13:45:00";
    EXPECT_EQ(save.ToJson(), std::optional<std::string>("{\"type\":3,\"level\":7,\"health\":100,\"deaths\":2,"
                                                        "\"strike_used\":false,\"time\":\"2024-05-01T13:45:00\"}"));
}

TEST(SaveGame, ParseReadsMembersWithTheirDefaultsAndRefusesWhatIsNotASave) {
    struct Case {
        std::string Text;
        std::optional<SaveGame> Save;
    };
    // Builds an expected save. The snapshot defaults to none, which is what every non-snapshot
    // case expects.
    auto save = [](SaveKind kind, int level, int health, int deaths, bool strike, std::string time,
                   std::optional<std::string> state = std::nullopt) {
        return SaveGame{kind, level, health, deaths, strike, std::move(time), std::move(state)};
    };
    // Missing members read as LevelStart, health 100, deaths 0, no strike and an empty time. Level
    // is required and must be a number: 8.9 truncates to 8, while 2.5 truncates to 2, which is
    // refused like 9 and 961. Other members of the wrong type keep their default, 3e10 saturates
    // to 2147483647, and type 42 is kept as it is. A snapshot is kept, re-dumped compactly, only
    // with type 1003. Arrays, bare numbers, trailing commas, comments, empty text and very deep
    // nesting are refused.
    const std::vector<Case> cases = {
        {R"({"level":7})", save(SaveKind::LevelStart, 7, 100, 0, false, "")},
        {R"({"type":6,"level":3,"health":40,"deaths":9,"strike_used":true,"time":"t"})",
         save(SaveKind::BeforeLevel, 3, 40, 9, true, "t")},
        {R"({"level":961})", std::nullopt},
        {R"({"level":8.9})", save(SaveKind::LevelStart, 8, 100, 0, false, "")},
        {R"({"level":2.5})", std::nullopt},
        {R"({"level":9})", std::nullopt},
        {R"({"level":"7"})", std::nullopt},
        {R"({"level":null})", std::nullopt},
        {R"({"health":100})", std::nullopt},
        {R"({"level":5,"strike_used":1})", save(SaveKind::LevelStart, 5, 100, 0, false, "")},
        {R"({"level":5,"type":42})", save(static_cast<SaveKind>(42), 5, 100, 0, false, "")},
        {R"({"level":5,"snapshot":"text"})", save(SaveKind::LevelStart, 5, 100, 0, false, "")},
        {R"({"level":5,"health":3e10,"deaths":-3e10})", save(SaveKind::LevelStart, 5, 2147483647, -2147483648, false, "")},
        {R"({"level":5,"health":2147483648,"deaths":-7.9})", save(SaveKind::LevelStart, 5, 2147483647, -7, false, "")},
        {R"({"level":5,"health":"x","time":5,"type":true})", save(SaveKind::LevelStart, 5, 100, 0, false, "")},
        {R"({"level":5,"type":1003,"snapshot":{"b":1,"a":[1.5,"x"]}})",
         save(SaveKind::Snapshot, 5, 100, 0, false, "", std::string(R"({"b":1,"a":[1.5,"x"]})"))},
        {R"([{"level":5}])", std::nullopt},
        {R"(7)", std::nullopt},
        {R"({"level":5,})", std::nullopt},
        {R"({"level":5} // note)", std::nullopt},
        {"", std::nullopt},
        {std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
        {R"({"level":5,"snapshot":)" + std::string(5000, '[') + std::string(5000, ']') + "}", std::nullopt},
    };
    // Only the first 80 characters go into a failure message, so the deep-nesting cases stay
    // readable.
    for (const auto& c : cases)
        EXPECT_EQ(SaveGame::Parse(c.Text), c.Save) << c.Text.substr(0, 80);
}

TEST(SaveGame, TheSnapshotComesBackByteForByte) {
    // The level snapshot as its writer makes it: ordered members, compact.
    nlohmann::ordered_json json;
    json["level"] = 7;
    json["objects"] = {{{"TypeName", "DOOR"}, {"Position", {1.25f, -3.0000001f, 1e20f}}, {"Labels", {"", ""}}}};
    json["zeta"] = {{"b", true}, {"a", nullptr}};
    json["text"] = "quote \" and \\ and \xc3\xa9";
    const std::string snapshot = json.dump();
    SaveGame save{SaveKind::Snapshot, 7, 60, 1, true, "2024-05-01T13:45:00", snapshot};
    auto text = save.ToJson();
    ASSERT_TRUE(text);
    auto back = SaveGame::Parse(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, save);
    EXPECT_EQ(back->State, snapshot);
}

TEST(SaveGame, EveryPrefixOfASaveReadsOrReadsAsNone) {
    SaveGame save{SaveKind::Snapshot, 4, 60, 1, true, "2024-05-01T13:45:00", std::string(R"({"a":[1,2,{"b":"c"}]})")};
    std::string text = *save.ToJson();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    int read = Tests::SweepPrefixes(bytes, [](const std::vector<std::uint8_t>& prefix) {
        auto parsed = SaveGame::Parse(std::string(prefix.begin(), prefix.end()));
        // Only the empty prefix must fail to parse; every other cut may parse or not, but must
        // return.
        if (prefix.empty()) {
            EXPECT_FALSE(parsed);
        }
    });
    EXPECT_GT(read, 0);
}

} // namespace
} // namespace Qel::Game::Flow
