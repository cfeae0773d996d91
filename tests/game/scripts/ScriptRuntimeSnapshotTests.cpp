// The level snapshot on the play layout: capture, a load into a freshly built level, the
// references that come back as references, the damaged texts that a load refuses whole, and
// when a snapshot may be taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "formats/Model.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::FormatError;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::Snapshot;
using Json = nlohmann::ordered_json;
using Tests::PlayRuntime;

namespace {

// The fixed step handed to Update on each call, one sixtieth of a second.
constexpr float ScriptRuntimeSnapshotStep = 1.0f / 60.0f;

// Advances the runtime by two fixed steps, so the tests read RanThisTick only after the runtime
// has updated with the state they set.
void ScriptRuntimeSnapshotTick(ScriptRuntime& r) {
    r.Update(ScriptRuntimeSnapshotStep);
    r.Update(ScriptRuntimeSnapshotStep);
}

// The first object of the type in ROOM1.
QelObject* OfType(const ScriptRuntime& r, const std::string& type) {
    // Scans in Objects order and returns the first match, so the earlier of two objects of one
    // type wins. Objects of other arenas, such as HALL1's lamp, are skipped. The result is nullptr
    // when nothing matches, which callers check with ASSERT before use.
    for (QelObject* obj : r.Objects)
        if (obj->TypeName == type && obj->Arena == "ROOM1") return obj;
    return nullptr;
}

// The play layout in ROOM1 with HALL1 loaded but hidden, and five objects: a crate linked to
// itself and playing ROOM1's "OPEN", a lamp led by ROOM1's controller and linked to a dead
// crate, a spawned box, and a lamp in the hidden hall.
struct SavedLevel {
    // Play must stay declared before Runtime, because members are initialised in declaration order
    // and Runtime is bound to the result of Play.Start().
    PlayRuntime Play;
    ScriptRuntime& Runtime = Play.Start();
    QelObject* Self = nullptr;
    QelObject* Led = nullptr;
    QelObject* Dead = nullptr;
    QelObject* Box = nullptr;
    QelObject* Hall = nullptr;

    // Builds the saved state in a fixed order: the dead crate comes first so that Led can link to
    // it. Every runtime-level value set here differs from a freshly started runtime, so a load
    // that skipped it would show in the checks.
    SavedLevel() {
        Runtime.CurrentArena = "ROOM1";
        Runtime.PreloadArena("HALL1");
        Dead = &Play.Add("ROOM1", 0, "CRATE");
        // Marking it dead before any capture lets the tests check that dead objects are not
        // written: five objects are added but four are saved.
        Dead->Dead = true;
        Self = &Play.Add("ROOM1", 0, "CRATE", 7);
        // A link from an object to itself checks that a reference to the object's own entry
        // survives the round trip.
        Self->Linked = Self;
        Self->Health = 77;
        // JSON text has no literal for infinity, so this value checks that a non-finite wait time
        // still comes back equal.
        Self->WaitTime = std::numeric_limits<float>::infinity();
        Self->GosubReturns = {12, 40};
        Self->GosubRestarts = {1, 2};
        Self->Animation = Runtime.FindArenaAnimation("ROOM1", "OPEN");
        Led = &Play.Add("ROOM1", 0, "LAMP");
        // Leader points at the arena's controller record and not at an object. It is written as a
        // "#fixed" reference and comes back as the fresh arena's controller.
        Led->Leader = &Runtime.GetArenaState("ROOM1").Controller;
        Led->Linked = Dead;
        // SpawnBox places the box at {12, 14, 1} with size {3, 4, 5} and type "BOXY". The capture
        // gives it the extra "box" key, and the load rebuilds a model of that extent.
        Box = &Runtime.SpawnBox(Runtime.GetArenaState("ROOM1").Controller, {12, 14, 1}, {3, 4, 5}, "BOXY", 0);
        // HALL1 is loaded but is not the current arena, so its lamp is saved and reloaded yet runs
        // only after ShowArena.
        Hall = &Play.Add("HALL1", 0, "LAMP");
        Runtime.GlobalVariables = {1.5f, -2, 0, 4};
        Runtime.TownTicks = 1234;
        // 99999 is asserted to differ from a fresh runtime's total in the next test, so a kept
        // value can be told from a loaded one.
        Runtime.TownTotal = 99999;
        // AlienTarget and Items.Bomb are runtime-level references to objects; they must point at
        // the fresh level's counterparts after the load.
        Runtime.AlienTarget = Led;
        Runtime.Items.Bomb = Box;
        Runtime.GetArenaState("ROOM1").Variables = {9, 8, 7, 6};
        Runtime.GetArenaState("ROOM1").Flags = 3;
        Runtime.Stats.Kills = 5;
        Play.Player.Yaw = 33;
        Play.Player.Health = 64;
    }
};

} // namespace

TEST(ScriptRuntime, ASnapshotLoadedIntoAFreshLevelCapturesTheSameText) {
    SavedLevel saved;
    const std::string text = saved.Runtime.Capture();
    // Capture must give the same text when nothing has run between calls; the byte-for-byte
    // comparisons after Load depend on this.
    EXPECT_EQ(saved.Runtime.Capture(), text) << "two captures with nothing run between";
    // The text must hold no space or newline anywhere, so it has to be a compact dump.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact";

    const Json document = Json::parse(text);
    // ordered_json keeps insertion order, so begin() is the first key written: "vuzo" comes before
    // "level", and there are no other top-level keys.
    ASSERT_EQ(document.size(), 2u);
    EXPECT_EQ(document.begin().key(), "vuzo");
    const Json& level = document["level"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : level.items()) keys.push_back(key);
    // The order of the level's keys is part of the format and is checked in full, so reordering
    // the writes in Capture fails this line.
    EXPECT_EQ(keys, (std::vector<std::string>{"global_variables", "global_flags", "alarm_ticks", "sky_mode", "option",
                                              "town_ticks", "town_total", "current_arena", "second_arena",
                                              "second_active", "next_instance", "camera_track_pitch",
                                              "camera_track_ticks", "shatter_point", "shatter_direction",
                                              "alien_target", "strike_used", "stats", "arenas", "objects", "fans",
                                              "items", "groups"}));
    // Five objects were added, and the dead crate is left out.
    EXPECT_EQ(level["objects"].size(), 4u) << "the dead crate is not written";
    const Json& room = level["arenas"]["ROOM1"];
    // Both arena records are written as "#fixed" references tagged with the arena name, the same
    // form used for object fields that point at them.
    EXPECT_EQ(room["Controller"], (Json{{"#fixed", "arena:ROOM1"}}));
    EXPECT_EQ(room["HitScripts"], (Json{{"#fixed", "hits:ROOM1"}}));
    // ordered_json iterators are bidirectional, so stepping back from end() reads the arena
    // entry's last two keys. The lowercase "controller" and "hit_scripts" must close the entry,
    // after the capitalised fields.
    auto last = room.end();
    --last;
    EXPECT_EQ(last.key(), "hit_scripts");
    --last;
    EXPECT_EQ(last.key(), "controller");
    int boxes = 0;
    for (const Json& entry : level["objects"]) {
        if (entry.contains("box")) {
            ++boxes;
            EXPECT_EQ(entry["box"], Json::parse("[3,4,5]"));
            EXPECT_EQ(entry["type"], "BOXY");
        }
        // An object entry has three keys (type, arena and variables), plus "box" for a spawned
        // box.
        EXPECT_EQ(entry.size(), entry.contains("box") ? 4u : 3u);
    }
    EXPECT_EQ(boxes, 1);

    // A separately built PlayRuntime, so the load is checked against fresh state and not against
    // the saved level.
    PlayRuntime fresh;
    ScriptRuntime& r = fresh.Start();
    // The count is read before Load so that the load's single teleport can be measured.
    const int teleports = fresh.Player.Teleports;
    r.Load(text);
    // Capturing the loaded level must reproduce the text byte for byte, so every written field is
    // read back and nothing is added.
    EXPECT_EQ(r.Capture(), text);
    EXPECT_EQ(Snapshot::Hash(r.Capture()), Snapshot::Hash(text));

    ASSERT_EQ(r.Objects.size(), 4u);
    QelObject* self = OfType(r, "CRATE");
    QelObject* led = OfType(r, "LAMP");
    QelObject* box = OfType(r, "BOXY");
    ASSERT_TRUE(self && led && box);
    EXPECT_EQ(self->Linked, self);
    EXPECT_EQ(self->Health, 77);
    EXPECT_EQ(self->WaitTime, std::numeric_limits<float>::infinity());
    EXPECT_EQ(self->GosubReturns, (QelObject::IntList{12, 40}));
    EXPECT_NE(self->Animation, nullptr);
    EXPECT_EQ(self->Animation, r.FindArenaAnimation("ROOM1", "OPEN"));
    // Models are not stored per object; the load gives each entry the program's model for its type
    // name.
    EXPECT_NE(self->Model, nullptr) << "the program's model of its type";
    EXPECT_EQ(led->Leader, &r.GetArenaState("ROOM1").Controller);
    // Led was linked to the dead crate, which was not written, so the reference comes back as none
    // instead of failing.
    EXPECT_EQ(led->Linked, nullptr) << "the dead crate";
    EXPECT_EQ(r.AlienTarget, led);
    EXPECT_EQ(r.Items.Bomb, box);
    ASSERT_NE(box->Model, nullptr);
    // The box model is rebuilt from the saved size, so its bounds extent (Max - Min) equals the
    // {3, 4, 5} given to SpawnBox.
    EXPECT_EQ(box->Model->Bounds.Max - box->Model->Bounds.Min, (Vector3{3, 4, 5}));
    EXPECT_EQ(box->Position, (Vector3{12, 14, 1}));
    // The loaded box is registered in SpawnedBoxes exactly once.
    EXPECT_EQ(std::count(r.SpawnedBoxes.begin(), r.SpawnedBoxes.end(), box), 1);
    EXPECT_EQ(r.GlobalVariables, (QelObject::Floats4{1.5f, -2, 0, 4}));
    EXPECT_EQ(r.GetArenaState("ROOM1").Variables, (QelObject::Floats4{9, 8, 7, 6}));
    EXPECT_EQ(r.GetArenaState("ROOM1").Flags, 3);
    EXPECT_EQ(r.Stats.Kills, 5);
    EXPECT_EQ(r.TownTicks, 1234);
    EXPECT_EQ(r.TownTotal, 99999);

    // The player: one teleport, no movement seen by the next tick.
    EXPECT_EQ(fresh.Player.Teleports, teleports + 1);
    EXPECT_EQ(fresh.Player.Yaw, 33);
    EXPECT_EQ(fresh.Player.Health, 64);
    // The previous position equals the new one, so the next tick sees no movement across the
    // teleport.
    EXPECT_EQ(r.VuzoPreviousPosition, fresh.Player.Position);

    // The hidden hall: its lamp is there but runs only once the hall is shown.
    EXPECT_EQ(r.SecondArena, "HALL1");
    EXPECT_FALSE(r.SecondActive);
    QelObject* hall = nullptr;
    for (QelObject* obj : r.Objects)
        if (obj->Arena == "HALL1") hall = obj;
    ASSERT_NE(hall, nullptr);
    // After two steps the current arena is still ROOM1. Led, in ROOM1, has run, while the hidden
    // hall's lamp has not.
    ScriptRuntimeSnapshotTick(r);
    EXPECT_EQ(r.CurrentArena, "ROOM1");
    EXPECT_TRUE(r.RanThisTick.Contains(led));
    EXPECT_FALSE(r.RanThisTick.Contains(hall));
    // Showing HALL1 lets its objects run on the following steps.
    r.ShowArena("HALL1");
    ScriptRuntimeSnapshotTick(r);
    EXPECT_TRUE(r.RanThisTick.Contains(hall));
}

TEST(ScriptRuntime, LoadReplacesTheLevelsOwnObjectsAndKeepsItsTownTotalWithoutTheKey) {
    SavedLevel saved;
    Json document = Json::parse(saved.Runtime.Capture());
    // Without "town_total" the load still succeeds and keeps the fresh runtime's own total. This
    // is one of the two level keys the refusal test exempts.
    document["level"].erase("town_total");

    PlayRuntime fresh;
    ScriptRuntime& r = fresh.Start();
    const std::int32_t ownTotal = r.TownTotal;
    // If a fresh runtime already held 99999, a kept total could not be told from a loaded one.
    ASSERT_NE(ownTotal, 99999);
    // Created before the load, this lamp and this box must be dropped: the lamp is marked dead and
    // removed from Objects, and the box is removed from SpawnedBoxes.
    QelObject& before = fresh.Add("ROOM1", 0, "LAMP");
    QelObject& oldBox = r.SpawnBox(r.GetArenaState("ROOM1").Controller, {}, {1, 1, 1}, "OLD", 0);
    r.Load(document.dump());
    EXPECT_EQ(r.TownTicks, 1234);
    EXPECT_EQ(r.TownTotal, ownTotal);
    EXPECT_EQ(r.Objects.size(), 4u);
    EXPECT_TRUE(before.Dead) << "the level's own objects are gone";
    EXPECT_EQ(std::find(r.Objects.begin(), r.Objects.end(), &before), r.Objects.end());
    EXPECT_EQ(std::find(r.SpawnedBoxes.begin(), r.SpawnedBoxes.end(), &oldBox), r.SpawnedBoxes.end());
}

TEST(ScriptRuntime, NullReadOnlyArraysOfAnArenaKeepTheLevelsOwnValues) {
    SavedLevel saved;
    Json document = Json::parse(saved.Runtime.Capture());
    Json& room = document["level"]["arenas"]["ROOM1"];
    // When these arena arrays are null, the load keeps the fresh arena's current values instead of
    // refusing.
    for (const char* key : {"Variables", "GroupHitFlags", "GroupHitMasks", "GroupHitScripts", "GroupCounters"})
        room[key] = nullptr;

    PlayRuntime fresh;
    ScriptRuntime& r = fresh.Start();
    ScriptRuntime::ArenaState& own = r.GetArenaState("ROOM1");
    own.Variables = {1, 2, 3, 4};
    // Setting one element shows that a null array is not reset either.
    own.GroupCounters[2] = 7;
    r.Load(document.dump());
    EXPECT_EQ(own.Variables, (QelObject::Floats4{1, 2, 3, 4}));
    EXPECT_EQ(own.GroupCounters[2], 7);
    // Flags comes from the snapshot (3), so null only skips the listed arrays and not the whole
    // arena.
    EXPECT_EQ(own.Flags, 3) << "the writable fields are read";

    // A writable field keeps its refusal of null.
    room["Flags"] = nullptr;
    // The runtime already holds a loaded level here; null in Flags still throws FormatError.
    EXPECT_THROW(r.Load(document.dump()), FormatError);
}

TEST(ScriptRuntime, ObjectEntriesWithoutAModelAndReferencesOutOfRangeGiveNone) {
    SavedLevel saved;
    Json document = Json::parse(saved.Runtime.Capture());
    Json& objects = document["level"]["objects"];
    // The lamp led by the controller: its type has no model now, so it is dropped and the
    // alien target that pointed at it reads as none.
    std::size_t ledAt = 0;
    // ledAt keeps the last ROOM1 lamp. HALL1's lamp is skipped by its arena, leaving Led's entry.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]["type"] == "LAMP" && objects[i]["arena"] == "ROOM1") ledAt = i;
    // An entry whose type has no model is dropped at load rather than refused.
    objects[ledAt]["type"] = "NOSUCHMODEL";
    for (Json& entry : objects)
        if (entry["type"] == "CRATE") entry["variables"]["Linked"] = {{"#obj", 99}};

    PlayRuntime fresh;
    ScriptRuntime& r = fresh.Start();
    r.Load(document.dump());
    // Four written entries minus the dropped lamp.
    EXPECT_EQ(r.Objects.size(), 3u);
    // AlienTarget pointed at the dropped lamp, so it reads as none.
    EXPECT_EQ(r.AlienTarget, nullptr);
    ASSERT_NE(OfType(r, "CRATE"), nullptr);
    EXPECT_EQ(OfType(r, "CRATE")->Linked, nullptr);
}

TEST(ScriptRuntime, ADamagedSnapshotIsRefusedWholeAndChangesNothing) {
    SavedLevel saved;
    const Json good = Json::parse(saved.Runtime.Capture());
    using Edit = std::function<void(Json&)>;
    // Both helpers return references into the document so that each case edits it in place. crate
    // throws if the document has no crate entry.
    auto level = [](Json& d) -> Json& { return d["level"]; };
    auto crate = [](Json& d) -> Json& {
        for (Json& entry : d["level"]["objects"])
            if (entry["type"] == "CRATE") return entry["variables"];
        throw std::logic_error("no crate");
    };
    struct Case {
        std::string name;
        Edit edit;
    };
    std::vector<Case> cases;
    // Each removal of a required key becomes its own case; the name is used in the failure
    // messages.
    for (const char* key : {"vuzo", "level"})
        cases.push_back({std::string("no ") + key, [key](Json& d) { d.erase(key); }});
    for (const auto& [key, value] : good["level"].items()) {
        if (key == "town_total" || key == "alien_target") continue;
        // The init-capture copies the key, because the lambda is called after the loop and a
        // structured binding cannot be captured by name in C++17.
        cases.push_back({"no level." + key, [key = key, level](Json& d) { level(d).erase(key); }});
    }
    for (const char* key : {"controller", "hit_scripts"})
        cases.push_back({std::string("no arena ") + key, [key, level](Json& d) { level(d)["arenas"]["ROOM1"].erase(key); }});
    for (const char* key : {"type", "arena", "variables"})
        cases.push_back({std::string("no object ") + key, [key, level](Json& d) { level(d)["objects"][0].erase(key); }});
    for (const auto& [key, value] : good["vuzo"].items())
        cases.push_back({"no vuzo." + key, [key = key](Json& d) { d["vuzo"].erase(key); }});
    // A wrong kind in each field form of an object.
    for (const auto& [field, bad] : std::vector<std::pair<std::string, Json>>{
             {"TypeName", 5},
             {"Health", "many"},
             {"Health", 1.5},
             {"Yaw", "north"},
             {"Dead", 1},
             {"Position", Json::parse("[1,2]")},
             {"AttachPoints", Json::parse("[1]")},
             {"RollingBasis", Json::parse("[1,0,0]")},
             {"Variables", "x"},
             {"Variables", Json::parse("[1,2]")},
             {"PartHealth", Json::parse("[1.5]")},
             {"Labels", Json::parse("[1,2]")},
             {"RopePoints", Json::parse("[[1,2],[0,0,0],[0,0,0],[0,0,0]]")},
             {"Linked", 5},
             {"Linked", Json{{"#obj", "one"}}},
             {"Animation", Json{{"name", "OPEN"}}},
             {"Animation", Json{{"#anim", "CMI_zz"}}},
             {"GosubReturns", Json::parse("[1,2,3]")},
         })
        cases.push_back({"object " + field + " = " + bad.dump(),
                         [field = field, bad = bad, crate](Json& d) { crate(d)[field] = bad; }});
    // The level's own keys and the other records.
    for (const auto& [key, bad] : std::vector<std::pair<std::string, Json>>{
             {"global_variables", Json::parse("[1,2,3]")},
             {"global_variables", 4},
             {"global_flags", "x"},
             {"current_arena", 5},
             {"second_active", "yes"},
             {"camera_track_pitch", "steep"},
             {"shatter_point", Json::parse("[1,2]")},
             {"alien_target", 7},
             {"stats", Json{{"Kills", "all"}}},
             {"arenas", Json::array()},
             {"objects", Json::object()},
             {"fans", Json::parse(R"([{"name":"F","arena":"ROOM1","param":0,"type":3,"strength":40,"mask":-1,"box":[0,0,0,1,1]}])")},
             {"fans", Json::parse(R"([{"name":"F","arena":"ROOM1","param":0,"type":3,"strength":40,"box":[0,0,0,1,1,1]}])")},
             {"items", Json::parse(R"({"bomb":3})")},
             {"groups", Json::parse(R"({"ROOM1":{"1":[0,99999]}})")},
             {"groups", Json::parse(R"({"ROOM1":{"one":[0,null]}})")},
             {"groups", Json::parse(R"({"ROOM1":{"1":[0]}})")},
         })
        cases.push_back({"level." + key + " = " + bad.dump(), [key = key, bad = bad, level](Json& d) { level(d)[key] = bad; }});
    // Each of these single cases damages one nested record that the loops above do not reach.
    cases.push_back({"arena Flags", [level](Json& d) { level(d)["arenas"]["ROOM1"]["Flags"] = "x"; }});
    cases.push_back({"arena controller", [level](Json& d) { level(d)["arenas"]["ROOM1"]["controller"]["Yaw"] = true; }});
    cases.push_back({"object type", [level](Json& d) { level(d)["objects"][0]["type"] = 3; }});
    cases.push_back({"object box", [level](Json& d) {
                         for (Json& entry : level(d)["objects"])
                             if (entry.contains("box")) entry["box"] = Json::parse("[1,2]");
                     }});
    cases.push_back({"vuzo position", [](Json& d) { d["vuzo"]["position"] = Json::parse("[1,2]"); }});
    cases.push_back({"vuzo inventory", [](Json& d) { d["vuzo"]["inventory"]["selected"] = 9; }});
    cases.push_back({"vuzo inventory slots", [](Json& d) { d["vuzo"]["inventory"]["slots"] = Json::parse("[[42,1]]"); }});

    // The target runtime differs from the snapshot (an extra lamp with health 12, current arena
    // ROOM2), so any partly applied load would change its capture.
    PlayRuntime fresh;
    ScriptRuntime& r = fresh.Start();
    fresh.Add("ROOM1", 0, "LAMP").Health = 12;
    r.CurrentArena = "ROOM2";
    // Comparing against this text after every refusal shows that a load checks the whole document
    // before changing anything.
    const std::string before = r.Capture();
    for (const Case& c : cases) {
        // Each case starts from a copy of the good document, so edits never accumulate across
        // cases.
        Json document = good;
        c.edit(document);
        try {
            r.Load(document.dump());
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const FormatError& error) {
            // rfind with position 0 matches only at the start, so the message must begin with "Bad
            // snapshot: ".
            EXPECT_EQ(std::string(error.what()).rfind("Bad snapshot: ", 0), 0u) << c.name << ": " << error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
        EXPECT_EQ(r.Capture(), before) << c.name;
    }
    const std::string text = good.dump();
    // Half the text is malformed JSON, while "[]" is valid JSON of the wrong shape; both must give
    // FormatError and leave the level as it was.
    EXPECT_THROW(r.Load(text.substr(0, text.size() / 2)), FormatError);
    EXPECT_THROW(r.Load("[]"), FormatError);
    EXPECT_EQ(r.Capture(), before);
    // After all the refusals, the good text still loads into the same runtime and captures back
    // unchanged.
    r.Load(text);
    EXPECT_EQ(r.Capture(), text) << "and the good text still loads";
}

TEST(ScriptRuntime, EveryPrefixOfASnapshotIsRefusedWithTheOneError) {
    PlayRuntime play;
    ScriptRuntime& r = play.Start();
    r.CurrentArena = "ROOM1";
    // A single crate keeps the text short, so trying every prefix stays cheap.
    play.Add("ROOM1", 0, "CRATE");
    const std::string text = r.Capture();
    PlayRuntime fresh;
    ScriptRuntime& target = fresh.Start();
    const std::string before = target.Capture();
    // The lengths run from 0 up to one less than the full text, so every proper prefix, the empty
    // one included, must be refused.
    for (std::size_t n = 0; n < text.size(); ++n) {
        const std::string prefix = text.substr(0, n);
        EXPECT_THROW(target.Load(prefix), FormatError) << n;
    }
    EXPECT_EQ(target.Capture(), before);
}

TEST(ScriptRuntime, CanSnapshotOnlyInCalmMomentsWithThePlayerAliveInAnArena) {
    struct Case {
        const char* name;
        std::function<void(PlayRuntime&, ScriptRuntime&)> set;
        bool can;
    };
    const std::vector<Case> cases{
        {"calm", [](PlayRuntime&, ScriptRuntime&) {}, true},
        {"dead", [](PlayRuntime& p, ScriptRuntime&) { p.Player.Health = 0; }, false},
        {"no arena", [](PlayRuntime&, ScriptRuntime& r) { r.CurrentArena.clear(); }, false},
        {"cutscene", [](PlayRuntime&, ScriptRuntime& r) { r.CutsceneKind = 61; }, false},
        {"ending", [](PlayRuntime&, ScriptRuntime& r) { r.Ending = true; }, false},
        {"air strike", [](PlayRuntime& p, ScriptRuntime& r) { r.Strike.Plane = &p.Add("ROOM1", 0, "X_STRIKE"); }, false},
        {"strike plane dead",
         [](PlayRuntime& p, ScriptRuntime& r) {
             r.Strike.Plane = &p.Add("ROOM1", 0, "X_STRIKE");
             r.Strike.Plane->Dead = true;
         },
         true},
        {"riding", [](PlayRuntime& p, ScriptRuntime& r) { r.Rides.MountWalker(p.Add("ROOM1", 0, "WALKER")); }, false},
    };
    for (const Case& c : cases) {
        // Each case starts a fresh runtime in ROOM1, so only the case's own change separates it
        // from the calm one.
        PlayRuntime play;
        ScriptRuntime& r = play.Start();
        r.CurrentArena = "ROOM1";
        c.set(play, r);
        EXPECT_EQ(r.CanSnapshot(), c.can) << c.name;
    }
}

TEST(Snapshot, HashIsTheFirstSixteenHexDigitsOfTheTextsDigest) {
    // A known input pins the result to the leading 16 lowercase hex digits of a fixed digest.
    EXPECT_EQ(Snapshot::Hash("abc"), "ba7816bf8f01cfea");
    EXPECT_EQ(Snapshot::Hash(""), "e3b0c44298fc1c14");
    SavedLevel saved;
    const std::string hash = Snapshot::Hash(saved.Runtime.Capture());
    // A real capture's hash has the same form: exactly 16 characters, all lowercase hex digits.
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
}
