/*
 * Checks the value behaviour of the play screen's option record: its text form, its field list,
 * equality and hashing. The text form prints every field by name in declaration order, and an
 * absent optional prints as nothing after its equals sign. OneChangeEach supplies one edit per
 * field, in the same order as FieldNames. The equality test uses it to prove that each field alone
 * takes part in == and in std::hash. The last tests use that equality to show how a copy, a level
 * swap and a later level's options relate to the command line's options.
 */
#include "game/play/ViewerOptions.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Qel::Game::Play {
namespace {

using Scripts::StrikeScene;
using Tools::FrameDump;
using Tools::TeleportTarget;

// The default record has numeric fields at zero, booleans False, Sound On and Route Stay. An empty
// Give list prints as [], and every optional prints with nothing after its equals sign.
TEST(ViewerOptions, DefaultsPrintEveryFieldInOrderWithAbsentOptionalsEmpty) {
    EXPECT_EQ(ViewerOptions{}.ToString(),
              "ViewerOptions { Level = 0, Position = , Yaw = , Pitch = 0, Sound = On, Screenshot = , Wait = 0, "
              "Walk = 0, Look = 0, Delay = 0, Jump = False, Fire = False, Give = [], Use = False, Fly = False, "
              "Profile = False, Trace = False, Sniper = , Zoom = 0, SniperFire = False, Strike = , Die = False, "
              "Event = , Teleport = , Kill = , Ride = , Bomber = , Snapshot = , Soak = , Route = Stay, "
              "BetaTeleport = , Roll = , Console = , Frames = , FrameRate =  }");
    // FieldCount must agree with both the text above and the OneChangeEach table, and the hashing
    // test asserts the table's size against it.
    EXPECT_EQ(ViewerOptions::FieldCount, 35u);
}

TEST(ViewerOptions, PresentValuesPrintInTheirRecordForms) {
    struct Case {
        ViewerOptions Options;
        // A substring expected in the text. It also names the next field, so the field order is
        // checked along with the value.
        std::string Fragment;
    };
    // A present but empty Screenshot prints exactly like an absent one, so the text alone cannot
    // tell them apart; equality can. Positions print in angle brackets, pairs in parentheses,
    // lists in square brackets, and nested records under their type name.
    const std::vector<Case> cases = {
        {{.Level = 961}, "{ Level = 961, Position = ,"},
        {{.Position = Engine::Vector3{10, 20.5f, -30}}, "Position = <10, 20.5, -30>, Yaw = ,"},
        {{.Yaw = 90.0f}, "Yaw = 90, Pitch"},
        {{.Pitch = 0.1f}, "Pitch = 0.1, Sound"},
        {{.Sound = SoundMode::Muted}, "Sound = Muted,"},
        {{.Screenshot = "shot.bmp"}, "Screenshot = shot.bmp, Wait"},
        {{.Screenshot = ""}, "Screenshot = , Wait"},
        {{.Jump = true}, "Jump = True, Fire = False"},
        {{.Give = {"CHAINGUN", "MEDKIT"}}, "Give = [CHAINGUN, MEDKIT], Use"},
        {{.Give = {"ONE"}}, "Give = [ONE], Use"},
        {{.Sniper = SniperSetup{2, 5}}, "Sniper = (2, 5), Zoom"},
        {{.Strike = StrikeScene::Plane::Only}, "Strike = Only, Die"},
        {{.Strike = StrikeScene::Plane::WithPilot}, "Strike = WithPilot, Die"},
        {{.Event = 0}, "Event = 0, Teleport"},
        {{.Teleport = TeleportTarget{"CITY1", {1, 2, 3}}},
         "Teleport = TeleportTarget { Arena = CITY1, Position = <1, 2, 3> }, Kill"},
        {{.Kill = "GUARD", .Ride = "WALKER"}, "Kill = GUARD, Ride = WALKER, Bomber"},
        {{.Bomber = BomberTest::Drop}, "Bomber = Drop, Snapshot"},
        {{.Snapshot = "SNAP"}, "Snapshot = SNAP, Soak"},
        {{.Soak = -4}, "Soak = -4, Route"},
        {{.Route = SoakRoute::Tour}, "Route = Tour, BetaTeleport"},
        {{.BetaTeleport = 3}, "BetaTeleport = 3, Roll"},
        {{.Roll = BetaRoll::Left}, "Roll = Left, Console"},
        {{.Console = "god"}, "Console = god, Frames"},
        {{.Frames = FrameDump{"out", 3, 1}}, "Frames = FrameDump { Folder = out, Count = 3, Every = 1 }, FrameRate"},
        {{.FrameRate = 30}, "FrameRate = 30 }"},
    };
    // Each fragment only has to occur somewhere in the text, so the other fields can keep their
    // default form.
    for (const auto& c : cases) {
        std::string text = c.Options.ToString();
        EXPECT_NE(text.find(c.Fragment), std::string::npos) << text << "\nlacks: " << c.Fragment;
    }
}

// One change per field, in declaration order.
std::vector<std::pair<std::string, std::function<void(ViewerOptions&)>>> OneChangeEach() {
    // Several edits set an optional to a zero or empty value, such as Position to the origin, Yaw
    // to 0, Event to 0 or Console to an empty string. This shows that present but empty differs
    // from absent. Give gets one empty name rather than staying an empty list.
    return {
        {"Level", [](ViewerOptions& o) { o.Level = 3; }},
        {"Position", [](ViewerOptions& o) { o.Position = Engine::Vector3{}; }},
        {"Yaw", [](ViewerOptions& o) { o.Yaw = 0.0f; }},
        {"Pitch", [](ViewerOptions& o) { o.Pitch = 1; }},
        {"Sound", [](ViewerOptions& o) { o.Sound = SoundMode::Muted; }},
        {"Screenshot", [](ViewerOptions& o) { o.Screenshot = ""; }},
        {"Wait", [](ViewerOptions& o) { o.Wait = 2; }},
        {"Walk", [](ViewerOptions& o) { o.Walk = 2; }},
        {"Look", [](ViewerOptions& o) { o.Look = 2; }},
        {"Delay", [](ViewerOptions& o) { o.Delay = 2; }},
        {"Jump", [](ViewerOptions& o) { o.Jump = true; }},
        {"Fire", [](ViewerOptions& o) { o.Fire = true; }},
        {"Give", [](ViewerOptions& o) { o.Give = {""}; }},
        {"Use", [](ViewerOptions& o) { o.Use = true; }},
        {"Fly", [](ViewerOptions& o) { o.Fly = true; }},
        {"Profile", [](ViewerOptions& o) { o.Profile = true; }},
        {"Trace", [](ViewerOptions& o) { o.Trace = true; }},
        {"Sniper", [](ViewerOptions& o) { o.Sniper = SniperSetup{0, 0}; }},
        {"Zoom", [](ViewerOptions& o) { o.Zoom = 2; }},
        {"SniperFire", [](ViewerOptions& o) { o.SniperFire = true; }},
        {"Strike", [](ViewerOptions& o) { o.Strike = StrikeScene::Plane::WithPilot; }},
        {"Die", [](ViewerOptions& o) { o.Die = true; }},
        {"Event", [](ViewerOptions& o) { o.Event = 0; }},
        {"Teleport", [](ViewerOptions& o) { o.Teleport = TeleportTarget{}; }},
        {"Kill", [](ViewerOptions& o) { o.Kill = "X"; }},
        {"Ride", [](ViewerOptions& o) { o.Ride = "X"; }},
        {"Bomber", [](ViewerOptions& o) { o.Bomber = BomberTest::Ride; }},
        {"Snapshot", [](ViewerOptions& o) { o.Snapshot = "X"; }},
        {"Soak", [](ViewerOptions& o) { o.Soak = 0; }},
        {"Route", [](ViewerOptions& o) { o.Route = SoakRoute::Tour; }},
        {"BetaTeleport", [](ViewerOptions& o) { o.BetaTeleport = 0; }},
        {"Roll", [](ViewerOptions& o) { o.Roll = BetaRoll::Left; }},
        {"Console", [](ViewerOptions& o) { o.Console = ""; }},
        {"Frames", [](ViewerOptions& o) { o.Frames = FrameDump{}; }},
        {"FrameRate", [](ViewerOptions& o) { o.FrameRate = 0; }},
    };
}

TEST(ViewerOptions, EachFieldAloneMakesTheRecordsUnequalWithDifferentHashes) {
    auto changes = OneChangeEach();
    // A field added to ViewerOptions without an entry here fails this assertion before the loop
    // starts.
    ASSERT_EQ(changes.size(), ViewerOptions::FieldCount);
    const ViewerOptions base;
    std::hash<ViewerOptions> hash;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // The table order must equal the FieldNames order, so that entry i really edits field i.
        EXPECT_EQ(changes[i].first, ViewerOptions::FieldNames()[i]);
        ViewerOptions changed = base;
        changes[i].second(changed);
        // Both operand orders are checked, so a comparison that works in only one direction cannot
        // pass.
        EXPECT_FALSE(changed == base) << changes[i].first;
        EXPECT_FALSE(base == changed) << changes[i].first;
        // A field left out of the hash would give equal hashes here even though the records
        // differ.
        EXPECT_NE(hash(changed), hash(base)) << changes[i].first;
        // The same change twice gives equal records with equal hashes.
        ViewerOptions again = base;
        changes[i].second(again);
        EXPECT_TRUE(again == changed) << changes[i].first;
        EXPECT_EQ(hash(again), hash(changed)) << changes[i].first;
    }
}

TEST(ViewerOptions, ValuesCompareByContent) {
    ViewerOptions a{.Give = {"A", "B"}, .Teleport = TeleportTarget{"ROOM", {1, 2, 3}}};
    ViewerOptions b{.Give = {"A", "B"}, .Teleport = TeleportTarget{"ROOM", {1, 2, 3}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ViewerOptions>{}(a), std::hash<ViewerOptions>{}(b));
    // The same names in another order make the records unequal, so Give compares as a sequence,
    // not as a set.
    b.Give = {"B", "A"};
    EXPECT_NE(a, b);
    // Floats compare as values: NaN equals NaN, -0 equals +0, and equal values hash alike.
    ViewerOptions nan1{.Yaw = std::nanf("")}, nan2{.Yaw = std::nanf("")};
    EXPECT_EQ(nan1, nan2);
    ViewerOptions zero{.Pitch = 0.0f}, negative{.Pitch = -0.0f};
    EXPECT_EQ(zero, negative);
    EXPECT_EQ(std::hash<ViewerOptions>{}(zero), std::hash<ViewerOptions>{}(negative));
}

TEST(ViewerOptions, CopyWithLevelReplacedKeepsEveryOtherField) {
    // Fields of several kinds are set, so a copy that dropped any of them would fail the final
    // equality.
    const ViewerOptions first{.Level = 7, .Position = Engine::Vector3{1, 2, 3}, .Sound = SoundMode::Muted,
                              .Give = {"A"}, .Sniper = SniperSetup{2, 0}, .Frames = FrameDump{"out", 3, 4}};
    ViewerOptions copy = first;
    copy.Level = 6;
    // Level alone makes the copy unequal, and restoring it makes the copy equal again.
    EXPECT_NE(copy, first);
    copy.Level = first.Level;
    EXPECT_EQ(copy, first);
}

TEST(ViewerOptions, LaterLevelOptionsKeepOnlySoundAndLevel) {
    const ViewerOptions commandLine{.Level = 7, .Sound = SoundMode::Muted, .Walk = 2, .Jump = true,
                                    .Give = {"A"}, .Frames = FrameDump{"out", 3, 4}};
    // Only Sound and Level are carried over. The walk, jump, give and frame-dump settings stay at
    // their defaults.
    const ViewerOptions later{.Level = 6, .Sound = commandLine.Sound};
    EXPECT_NE(later, commandLine);
    EXPECT_EQ(later.Sound, SoundMode::Muted);
    // Apart from the level, a later level's options equal fresh ones with the sound carried.
    ViewerOptions fresh{.Sound = SoundMode::Muted};
    fresh.Level = 6;
    // later equals a fresh record with the same Sound and Level, so no other command-line field
    // leaked into it.
    EXPECT_EQ(later, fresh);
    ViewerOptions withFirstLevel = later;
    withFirstLevel.Level = commandLine.Level;
    EXPECT_NE(withFirstLevel, commandLine); // the test options are off
}

} // namespace
} // namespace Qel::Game::Play
