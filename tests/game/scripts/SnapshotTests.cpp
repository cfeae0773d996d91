/*
 * Tests Snapshot, which packs QelObject, arena states and GameStats into ordered JSON and unpacks
 * them. Objects given at construction are referred to as {"#obj": index}, named fixed objects as
 * {"#fixed": name}, and animations as {"#anim": name}, which are resolved back through a lookup
 * that receives the owner and the name. Floats are written as their shortest text, with infinities
 * and NaN as strings. Unpack checks kinds and list lengths and throws FormatError naming the
 * field's path. It leaves missing fields alone and keeps read-only arena fields, filling read-only
 * arrays in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/GameStats.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"

using Qel::Engine::FormatError;
using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::Snapshot;
using Json = nlohmann::ordered_json;

namespace {

constexpr float SnapshotInf = std::numeric_limits<float>::infinity();

// Only the name is set, which is what the lookup below matches on.
std::shared_ptr<const Qel::Formats::ModelAnimation> NamedAnimation(const std::string& name) {
    auto animation = std::make_shared<Qel::Formats::ModelAnimation>();
    animation->Name = name;
    return animation;
}

// A codec over a few objects and the fixed objects of arena "A", whose animation lookup
// records what it was asked and answers for the names it was given.
struct Codec {
    // stranger is in neither the object list nor the fixed map, so references to it pack as null.
    QelObject first, second, controller, hits, stranger;
    // Every lookup call is recorded as (owner, name) for the animation test.
    std::vector<std::pair<QelObject*, std::string>> asked;
    std::vector<std::shared_ptr<const Qel::Formats::ModelAnimation>> known{NamedAnimation("WALK"),
                                                                           NamedAnimation("CMI_1a2b")};
    // Built from the members declared above, so the objects, asked and known all exist before any
    // lookup.
    Snapshot codec = Make(true);

    Snapshot Make(bool withArena) {
        Snapshot::FixedObjects fixed;
        if (withArena) {
            fixed["arena:A"] = &controller;
            fixed["hits:A"] = &hits;
        }
        // Index 1 is a gap: second sits at index 2, and {"#obj":1} reads as none.
        return Snapshot({&first, nullptr, &second}, fixed,
                        [this](QelObject* owner, const std::string& name) -> Snapshot::AnimationRef {
                            asked.emplace_back(owner, name);
                            // Names are matched exactly; an unknown name gives null.
                            for (const auto& a : known)
                                if (a->Name == name) return a;
                            return nullptr;
                        });
    }
};

// The keys of an object's entry, in the order the level snapshot lists them.
const std::vector<std::string> ObjectKeys = {
    "TypeName", "InstanceId", "Arena", "Position", "Yaw", "Pitch", "Roll", "Scale", "SpawnPosition",
    "PreviousPosition", "Health", "MaxHealth", "Indestructible", "Flags", "ScriptFlags", "ContactFlags",
    "Variables", "Linked", "Leader", "Dead", "HiddenParts", "LockedParts", "TextureFrame", "Visible",
    "CowTarget", "Restart", "WaitTime", "WaitResume", "DeathScript", "CommandTarget", "GosubReturns",
    "GosubRestarts", "LevelTimers", "HitEvent", "HitType", "HitDirection", "WeakPrefix", "WeakPrefixLength",
    "PartHealth", "PartMaxHealth", "Priority", "ObeyLevel", "TargetMode", "Value2c0", "Value104",
    "MoveCommand", "MoveParameter", "MoveDestination", "StuckCount", "StuckTicks", "StuckMoved", "BankingYaw",
    "Waypoint", "AttachPoints", "HeightOffset", "Speed", "MaxSpeed", "Acceleration", "Deceleration",
    "Friction", "Gravity", "Velocity", "Push", "Parameter", "ParameterTimer", "TouchDamage", "Path",
    "PathTime", "PathSpeed", "PathSpeeds", "PathStop", "PathOrigin", "PathYawOffset", "FrameSound",
    "FrameSoundFrame", "EffectFrames", "EffectTime", "ThrownKind", "ItemTicks", "BlastRange", "ShotPart",
    "ShotPoint", "RollingBasis", "RollRadius", "SwingPivot", "SwingSpeed", "SwingGain", "SwingLength",
    "SwingYaw", "RopeColor", "RopeMask", "RopePoints", "Attached", "DoorAnimations", "DoorState",
    "DoorDistance", "DoorSounds", "LockParts", "HatchParts", "Connects", "TrackedSound", "LoopSoundName",
    "Labels", "Animation", "AnimationTime", "AnimationFrame", "AnimationRate", "AnimationEndFrame"};

} // namespace

TEST(Snapshot, PackWritesTheObjectKeysInDeclarationOrderLessTheSkippedOnes) {
    Codec c;
    QelObject o;
    // These two are set to non-zero values, so their absence from the packed keys shows they are
    // skipped outright.
    o.LoopSound = 7;
    o.TrackedVoice = 9;
    Json packed = c.codec.Pack(o);
    std::vector<std::string> keys;
    for (const auto& [key, value] : packed.items()) keys.push_back(key);
    EXPECT_EQ(keys, ObjectKeys);
    // 108 keys in all.
    ASSERT_EQ(keys.size(), 108u);

    std::vector<std::string> fields;
    // The field table gives the same names in the same order, so the pack order follows it.
    for (auto name : Snapshot::Fields<QelObject>()) fields.emplace_back(name);
    EXPECT_EQ(fields, ObjectKeys);
}

TEST(Snapshot, EachFormIsWrittenAsTheDocumentShowsAndReadBack) {
    Codec c;
    QelObject o;
    o.TypeName = "GUARD";
    o.Health = -12;
    o.Indestructible = true;
    o.Position = {1.5f, -2.0f, 0.25f};
    o.Yaw = 1.5f;
    o.Pitch = 0.1f;
    o.Roll = 3e38f;
    o.WaitTime = SnapshotInf;
    o.HitDirection = -SnapshotInf;
    o.Value2c0 = std::numeric_limits<float>::quiet_NaN();
    o.Value104 = 1e-7f;
    o.Variables = {1, 2.5f, -3, 0};
    o.GosubReturns = {12, 40};
    o.GosubRestarts = {1, 2};
    o.PartHealth = {5};
    o.PartMaxHealth = {10, 11};
    o.AttachPoints = {3, -4};
    o.RopePoints = {Vector3{1, 2, 3}, Vector3{}, Vector3{}, Vector3{0, 0, 0.5f}};
    o.DoorSounds = {"OPEN", "", "SHUT", ""};
    // Linked points into the list, Leader at a fixed object and CowTarget at stranger, which
    // covers the three reference outcomes.
    o.Linked = &c.second;
    o.Leader = &c.controller;
    o.CowTarget = &c.stranger;
    o.Animation = c.known[0];

    struct Case {
        const char* key;
        const char* json;
    };
    // Defaults appear too: Scale packs as 1, RollingBasis as the 16 numbers of the identity, and
    // Labels as two empty texts.
    const Case cases[] = {
        {"TypeName", R"("GUARD")"},
        {"Health", "-12"},
        {"Indestructible", "true"},
        {"Position", "[1.5,-2,0.25]"},
        {"Yaw", "1.5"},
        {"Pitch", "0.1"},
        {"Roll", "3e+38"},
        {"WaitTime", R"("Infinity")"},
        {"HitDirection", R"("-Infinity")"},
        {"Value2c0", R"("NaN")"},
        {"Value104", "1e-07"},
        {"Scale", "1"},
        {"Variables", "[1,2.5,-3,0]"},
        {"RollingBasis", "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]"},
        {"GosubReturns", "[12,40]"},
        {"PartMaxHealth", "[10,11]"},
        {"AttachPoints", "[3,-4]"},
        {"RopePoints", "[[1,2,3],[0,0,0],[0,0,0],[0,0,0.5]]"},
        {"DoorSounds", R"(["OPEN","","SHUT",""])"},
        {"Labels", R"(["",""])"},
        {"Linked", R"({"#obj":2})"},
        {"Leader", R"({"#fixed":"arena:A"})"},
        {"CowTarget", "null"},
        {"Attached", "null"},
        {"Animation", R"({"#anim":"WALK"})"},
    };
    Json packed = c.codec.Pack(o);
    for (const Case& k : cases) EXPECT_EQ(packed.at(k.key).dump(), k.json) << k.key;

    // Through the text and back into a fresh object, every field comes back.
    QelObject back;
    // Stale values in back show that Unpack replaces a list rather than appending to it.
    back.GosubReturns = {1, 2, 3};
    // Going through dump and parse checks the text form, not just the in-memory JSON.
    c.codec.Unpack(back, Json::parse(packed.dump()));
    // Repacking the read object gives the same text, so every packed field came back.
    EXPECT_EQ(c.codec.Pack(back).dump(), packed.dump());
    EXPECT_EQ(back.Roll, 3e38f);
    EXPECT_EQ(back.Pitch, 0.1f);
    EXPECT_EQ(back.WaitTime, SnapshotInf);
    EXPECT_EQ(back.HitDirection, -SnapshotInf);
    EXPECT_TRUE(std::isnan(back.Value2c0));
    EXPECT_EQ(back.GosubReturns, (QelObject::IntList{12, 40}));
    EXPECT_EQ(back.Linked, &c.second);
    EXPECT_EQ(back.Leader, &c.controller);
    EXPECT_EQ(back.CowTarget, nullptr);
    EXPECT_EQ(back.Animation, c.known[0]);
    EXPECT_TRUE(back.RollingBasis.IsIdentity());
}

TEST(Snapshot, NumberIsTheShortestTextAndIntegralValuesHaveNoFraction) {
    struct Case {
        float value;
        const char* json;
    };
    // -0 packs as 0 and reads back equal to it. 1e15f is not exact in float and packs as its exact
    // value 999999986991104, while 1e20 needs an exponent.
    const Case cases[] = {
        {0.0f, "0"},          {-0.0f, "0"},        {1.0f, "1"},         {-2.0f, "-2"},
        {1.5f, "1.5"},        {0.1f, "0.1"},       {-0.3f, "-0.3"},     {1e-7f, "1e-07"},
        {16777216.0f, "16777216"}, {1e15f, "999999986991104"}, {1e20f, "1e+20"}, {3e38f, "3e+38"},
        {FLT_MAX, "3.4028235e+38"}, {Qel::Engine::SmallestFloat, "1e-45"},
        {SnapshotInf, R"("Infinity")"}, {-SnapshotInf, R"("-Infinity")"}, {std::nanf(""), R"("NaN")"},
    };
    for (const Case& k : cases) {
        Json n = Snapshot::Number(k.value);
        EXPECT_EQ(n.dump(), k.json) << k.value;
        // Parsing the dumped text and reading it with Float must give back the same float, NaN
        // aside.
        float back = Snapshot::Float(Json::parse(n.dump()));
        if (std::isnan(k.value)) EXPECT_TRUE(std::isnan(back));
        else EXPECT_EQ(back, k.value) << k.json;
    }
}

TEST(Snapshot, FloatReadsNumbersAndInvariantTexts) {
    struct Case {
        Json node;
        float value;
    };
    // Integers and doubles are accepted. 1e39 and -3.5e38 lie outside float range and read as
    // infinities. Texts may carry thousands separators and surrounding spaces.
    const Case cases[] = {
        {Json(1.5), 1.5f},
        {Json(7), 7.0f},
        {Json(-7), -7.0f},
        {Json(0.1), 0.1f},
        {Json(3e38), 3e38f},
        {Json(static_cast<double>(FLT_MAX)), FLT_MAX},
        {Json(1e39), SnapshotInf},
        {Json(-3.5e38), -SnapshotInf},
        {Json("1,234.5"), 1234.5f},
        {Json(" -2e3 "), -2000.0f},
        {Json("Infinity"), SnapshotInf},
        {Json("-Infinity"), -SnapshotInf},
    };
    for (const Case& k : cases) EXPECT_EQ(Snapshot::Float(k.node), k.value) << k.node.dump();
    // The text NaN reads as NaN. Non-numeric texts, the empty text, booleans, null, arrays and
    // objects throw FormatError.
    EXPECT_TRUE(std::isnan(Snapshot::Float(Json("NaN"))));

    for (const Json& bad : {Json("abc"), Json(""), Json(true), Json(nullptr), Json::array({1}), Json::object()})
        EXPECT_THROW(Snapshot::Float(bad), FormatError) << bad.dump();
}

TEST(Snapshot, PlainVectorsAndMatricesHaveTheirArrayForms) {
    Codec c;
    EXPECT_EQ(c.codec.Encode(Vector2{0.5f, -1}).dump(), "[0.5,-1]");
    EXPECT_EQ(c.codec.Decode<Vector2>(Json::parse("[0.5,-1]"), nullptr), (Vector2{0.5f, -1}));
    // An element may be a numeric text, as Float accepts.
    EXPECT_EQ(c.codec.Decode<Vector3>(Json::parse(R"([1,"2",-3.5])"), nullptr), (Vector3{1, 2, -3.5f}));
    Matrix4x4 m = Matrix4x4::CreateTranslation({4, 5, 6});
    // A translation puts 4, 5 and 6 in elements 12 to 14 of the 16 written.
    EXPECT_EQ(c.codec.Encode(m).dump(), "[1,0,0,0,0,1,0,0,0,0,1,0,4,5,6,1]");
    EXPECT_EQ(c.codec.Decode<Matrix4x4>(c.codec.Encode(m), nullptr), m);
    // A plain float vector takes any length.
    EXPECT_EQ(c.codec.Decode<std::vector<float>>(Json::parse("[1,2,3,4,5,6]"), nullptr).size(), 6u);
}

TEST(Snapshot, ReferencesWriteIndexesOrFixedNamesAndReadNoneWhenUnknown) {
    Codec c;
    // The same object twice: the later index is written. One object under two names: the
    // later name is written.
    Snapshot::FixedObjects fixed;
    fixed["arena:A"] = &c.controller;
    fixed["hits:A"] = &c.hits;
    fixed["hits:B"] = &c.hits;
    // Built with no animation lookup, since only references are encoded here.
    Snapshot twice({&c.first, &c.second, &c.first}, fixed, nullptr);
    EXPECT_EQ(twice.Encode(&c.first).dump(), R"({"#obj":2})");
    EXPECT_EQ(twice.Encode(&c.second).dump(), R"({"#obj":1})");
    EXPECT_EQ(twice.Encode(&c.hits).dump(), R"({"#fixed":"hits:B"})");
    // An object outside both the list and the map packs as null, and so does a null pointer.
    EXPECT_EQ(twice.Encode(&c.stranger).dump(), "null");
    EXPECT_EQ(twice.Encode(static_cast<QelObject*>(nullptr)).dump(), "null");
    // Either name still reads back to hits.
    EXPECT_EQ(twice.Reference(Json::parse(R"({"#fixed":"hits:A"})")), &c.hits);

    Snapshot withoutArena = c.Make(false);
    struct Case {
        const char* json;
        QelObject* with;
        QelObject* without;
    };
    // Each row reads a reference both with the arena's fixed objects and without them. Indices at
    // a gap, past the end, negative or too large for a size read as none, as do unknown fixed
    // names, other keys and null.
    const Case cases[] = {
        {R"({"#obj":0})", &c.first, &c.first},
        {R"({"#obj":2})", &c.second, &c.second},
        {R"({"#obj":1})", nullptr, nullptr}, // a gap
        {R"({"#obj":3})", nullptr, nullptr}, // one past the end
        {R"({"#obj":-1})", nullptr, nullptr},
        {R"({"#obj":18446744073709551615})", nullptr, nullptr},
        {R"({"#fixed":"arena:A"})", &c.controller, nullptr},
        {R"({"#fixed":"arena:B"})", nullptr, nullptr},
        {R"({"other":1})", nullptr, nullptr},
        {"null", nullptr, nullptr},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.codec.Reference(Json::parse(k.json)), k.with) << k.json;
        EXPECT_EQ(withoutArena.Reference(Json::parse(k.json)), k.without) << k.json;
        // Decode for an object pointer behaves like Reference.
        EXPECT_EQ(c.codec.Decode<QelObject*>(Json::parse(k.json), nullptr), k.with) << k.json;
    }
    // Malformed references throw instead: a text or fractional index, a numeric fixed name, or a
    // bare number, text or array.
    for (const char* bad : {R"({"#obj":"0"})", R"({"#obj":0.5})", R"({"#fixed":3})", "3", R"("arena:A")", "[0]"})
        EXPECT_THROW(c.codec.Reference(Json::parse(bad)), FormatError) << bad;
}

TEST(Snapshot, AnimationsAreLookedUpByNameForTheirOwner) {
    Codec c;
    QelObject o;
    // Without an explicit owner, Unpack asks the lookup on behalf of the object being filled.
    c.codec.Unpack(o, Json::parse(R"({"Animation":{"#anim":"CMI_1a2b"}})"));
    EXPECT_EQ(o.Animation, c.known[1]);
    ASSERT_EQ(c.asked.size(), 1u);
    EXPECT_EQ(c.asked[0].first, &o);
    EXPECT_EQ(c.asked[0].second, "CMI_1a2b");

    // A given owner is handed on; an unknown name and null read as none.
    c.codec.Unpack(o, Json::parse(R"({"Animation":{"#anim":"GONE"}})"), &c.controller);
    EXPECT_EQ(c.asked.back().first, &c.controller);
    EXPECT_EQ(o.Animation, nullptr);
    o.Animation = c.known[0];
    c.codec.Unpack(o, Json::parse(R"({"Animation":null})"));
    EXPECT_EQ(o.Animation, nullptr);
    EXPECT_EQ(c.codec.Encode(o.Animation).dump(), "null");
}

TEST(Snapshot, MissingKeysKeepTheirFieldsAndUnknownKeysAreIgnored) {
    Codec c;
    QelObject o;
    o.Health = 37;
    o.Variables = {1, 2, 3, 4};
    // Model and NotAField are not fields, and LoopSound is a skipped one, so its text value is not
    // even checked.
    c.codec.Unpack(o, Json::parse(R"({"Yaw":2,"Model":5,"LoopSound":"x","NotAField":[1]})"));
    EXPECT_EQ(o.Health, 37);
    EXPECT_EQ(o.Yaw, 2.0f);
    EXPECT_EQ(o.LoopSound, 0);
    EXPECT_EQ(o.Variables, (QelObject::Floats4{1, 2, 3, 4}));
}

TEST(Snapshot, KeysInAnyOrderReadAsInTheirOwn) {
    Codec c;
    QelObject o;
    o.TypeName = "XB";
    o.Health = 12;
    o.Yaw = 90;
    o.Variables = {1, 2, 3, 4};
    o.Leader = &c.second;
    o.GosubReturns = {40};
    o.GosubRestarts = {30};
    o.AnimationFrame = 3;
    const Json packed = c.codec.Pack(o);
    // Reversed, shuffled by halves, and with unknown keys between the fields.
    std::vector<std::pair<std::string, Json>> entries;
    for (const auto& [key, value] : packed.items()) entries.emplace_back(key, value);
    // Three reorderings of the same entries: reversed, rotated by half, and with an unknown key
    // inserted before every third entry.
    std::vector<std::vector<std::pair<std::string, Json>>> orders{entries, entries, entries};
    std::reverse(orders[0].begin(), orders[0].end());
    std::rotate(orders[1].begin(), orders[1].begin() + static_cast<std::ptrdiff_t>(entries.size() / 2), orders[1].end());
    for (std::size_t i = 0; i < entries.size(); i += 3)
        orders[2].insert(orders[2].begin() + static_cast<std::ptrdiff_t>(i), {"Unknown" + std::to_string(i), 1});
    for (const auto& order : orders) {
        Json shuffled = Json::object();
        for (const auto& [key, value] : order) shuffled[key] = value;
        QelObject read;
        c.codec.Unpack(read, shuffled);
        // Packing what was read must reproduce the original, whatever order the keys came in.
        EXPECT_EQ(c.codec.Pack(read), packed) << shuffled.dump();
    }
}

TEST(Snapshot, WrongKindsAndBadLengthsAreRefusedNamingTheField) {
    struct Case {
        const char* json;
        const char* field;
    };
    // Each bad record must fail with "Snapshot field <path>:", where the path adds [i] for a bad
    // element and .key for a bad part of a reference. 3000000000 is past the int32 range. Position
    // takes 3 entries, RollingBasis 16, AttachPoints 2, Variables 4, LevelTimers 5 and RopePoints
    // 4. The gosub lists must match in length, with 5 entries refused, and their errors name
    // GosubReturns. A PartMaxHealth shorter than PartHealth is refused under PartMaxHealth, and a
    // record that is not an object fails as record.
    const Case cases[] = {
        {R"({"Health":"12"})", "Health"},
        {R"({"Health":1.5})", "Health"},
        {R"({"Health":3000000000})", "Health"},
        {R"({"Health":null})", "Health"},
        {R"({"Yaw":"abc"})", "Yaw"},
        {R"({"Yaw":true})", "Yaw"},
        {R"({"Yaw":null})", "Yaw"},
        {R"({"Indestructible":1})", "Indestructible"},
        {R"({"TypeName":5})", "TypeName"},
        {R"({"Position":[1,2]})", "Position"},
        {R"({"Position":"1,2,3"})", "Position"},
        {R"({"Position":[1,2,"z"]})", "Position[2]"},
        {R"({"RollingBasis":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0]})", "RollingBasis"},
        {R"({"AttachPoints":[1]})", "AttachPoints"},
        {R"({"AttachPoints":[1,2.5]})", "AttachPoints[1]"},
        {R"({"Variables":[1]})", "Variables"},
        {R"({"Variables":[1,2,3,4,5]})", "Variables"},
        {R"({"LevelTimers":[1,2,3,4]})", "LevelTimers"},
        {R"({"PathSpeeds":[1,2,3,4,5,6]})", "PathSpeeds"},
        {R"({"RopePoints":[[0,0,0],[0,0,0],[0,0,0]]})", "RopePoints"},
        {R"({"DoorAnimations":[1]})", "DoorAnimations"},
        {R"({"DoorSounds":["a","b","c"]})", "DoorSounds"},
        {R"({"Labels":["a",3]})", "Labels[1]"},
        {R"({"PartHealth":[1,"2"]})", "PartHealth[1]"},
        {R"({"GosubReturns":[1],"GosubRestarts":[]})", "GosubReturns"},
        {R"({"GosubRestarts":[1]})", "GosubReturns"},
        {R"({"GosubReturns":[1,2,3,4,5],"GosubRestarts":[1,2,3,4,5]})", "GosubReturns"},
        {R"({"PartHealth":[1,2],"PartMaxHealth":[3]})", "PartMaxHealth"},
        {R"({"PartHealth":[1]})", "PartMaxHealth"},
        {R"({"Linked":3})", "Linked"},
        {R"({"Linked":{"#obj":"1"}})", "Linked.#obj"},
        {R"({"Animation":{"name":"WALK"}})", "Animation"},
        {R"({"Animation":"WALK"})", "Animation"},
        {R"({"Animation":{"#anim":3}})", "Animation.#anim"},
        {"[1]", "record"},
    };
    Codec c;
    for (const Case& k : cases) {
        QelObject o;
        try {
            c.codec.Unpack(o, Json::parse(k.json));
            // Reaching this point means the record was accepted.
            ADD_FAILURE() << k.json << " was accepted";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("Snapshot field ") + k.field + ":"), std::string::npos)
                << k.json << ": " << e.what();
        }
    }

    QelObject o;
    try {
        c.codec.Unpack(o, Json::parse(R"({"Health":"12"})"));
    } catch (const FormatError& e) {
        // The message names the field, the expected kind and the JSON found.
        EXPECT_STREQ(e.what(), R"(Snapshot field Health: expected an integer, found string "12")");
    }
}

TEST(Snapshot, ListsOfTheirOwnLengthsAreTakenAndRefusedOnesChangeNothing) {
    Codec c;
    QelObject o;
    o.PartHealth = {1, 2};
    o.PartMaxHealth = {5, 5};
    // Four gosub levels are accepted. A PartMaxHealth of 3 entries is taken even though the
    // object's PartHealth has 2, so only a shorter list is refused.
    c.codec.Unpack(o, Json::parse(R"({"GosubReturns":[1,2,3,4],"GosubRestarts":[5,6,7,8],"PartMaxHealth":[9,9,9]})"));
    EXPECT_EQ(o.GosubRestarts, (QelObject::IntList{5, 6, 7, 8}));
    EXPECT_EQ(o.PartMaxHealth, (QelObject::IntList{9, 9, 9}));
    // Empty lists are accepted and clear the fields.
    c.codec.Unpack(o, Json::parse(R"({"GosubReturns":[],"GosubRestarts":[],"PartHealth":[],"PartMaxHealth":[]})"));
    EXPECT_TRUE(o.GosubReturns.empty());
    EXPECT_TRUE(o.PartMaxHealth.empty());

    // The list checks come before any field is set: Health, written before them, stays.
    QelObject p;
    EXPECT_THROW(c.codec.Unpack(p, Json::parse(R"({"Health":5,"GosubReturns":[1],"GosubRestarts":[]})")),
                 FormatError);
    // A fresh object's Health is 100, so nothing was set.
    EXPECT_EQ(p.Health, 100);
    EXPECT_TRUE(p.GosubReturns.empty());
}

TEST(Snapshot, ArenaStatesMarkTheFieldsTheirConstructorSetsReadOnly) {
    using ArenaState = Qel::Game::Scripts::ScriptRuntime::ArenaState;
    // Name, Controller, HitScripts and the arrays are read-only; only Flags and Started can be
    // written.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Name", true},           {"Controller", true},    {"HitScripts", true},      {"Variables", true},
        {"Flags", false},         {"Started", false},      {"GroupHitFlags", true},   {"GroupHitMasks", true},
        {"GroupHitScripts", true}, {"GroupCounters", true}};
    std::vector<std::pair<std::string, bool>> marks;
    for (std::size_t i = 0; i < ArenaState::FieldCount; ++i)
        marks.emplace_back(ArenaState::FieldNames()[i], ArenaState::FieldReadOnly()[i]);
    EXPECT_EQ(marks, expected);
    // Neither objects nor game stats have read-only fields.
    EXPECT_FALSE(std::ranges::any_of(QelObject::FieldReadOnly(), [](bool r) { return r; }));
    EXPECT_FALSE(std::ranges::any_of(Qel::Game::Scripts::GameStats::FieldReadOnly(), [](bool r) { return r; }));
}

TEST(Snapshot, ArenaStatesKeepTheirReadOnlyFieldsAndFillTheirArraysInPlace) {
    using ArenaState = Qel::Game::Scripts::ScriptRuntime::ArenaState;
    ArenaState state("A", 0);
    ArenaState other("B", 0);
    Snapshot::FixedObjects fixed;
    // The controller and the HitScripts object are registered as fixed objects, so the state's
    // references to its own members encode by name.
    fixed["arena:A"] = &state.Controller;
    fixed["hits:A"] = &state.HitScripts;
    fixed["arena:B"] = &other.Controller;
    Snapshot codec({}, fixed, nullptr);

    state.Variables = {1, 2, 3, 4};
    state.Flags = 6;
    state.GroupCounters[15] = 9;
    // Read-only fields are still packed, with every array written in full as 16 entries.
    Json packed = codec.Pack(state);
    EXPECT_EQ(packed.dump(),
              R"({"Name":"A","Controller":{"#fixed":"arena:A"},"HitScripts":{"#fixed":"hits:A"},"Variables":[1,2,3,4],)"
              R"("Flags":6,"Started":false,"GroupHitFlags":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
              R"("GroupHitMasks":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"GroupHitScripts":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
              R"("GroupCounters":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]})");

    struct Case {
        const char* json;
        QelObject::Floats4 variables;
        std::int32_t firstCounter, lastCounter;
    };
    // A short list overwrites the leading elements, a long one is cut to the array's size, and an
    // empty one changes nothing. 18 counters fill all 16, which puts 2 at index 15.
    const Case cases[] = {
        {R"({"Variables":[5,6]})", {5, 6, 3, 4}, 0, 9},
        {R"({"Variables":[5,6,7,8,9,10]})", {5, 6, 7, 8}, 0, 9},
        {R"({"Variables":[]})", {1, 2, 3, 4}, 0, 9},
        {R"({"GroupCounters":[7]})", {1, 2, 3, 4}, 7, 9},
        {R"({"GroupCounters":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,3,4]})", {1, 2, 3, 4}, 1, 2},
        // Null gives none: the read-only arrays stay as they are.
        {R"({"Variables":null,"GroupCounters":null,"GroupHitScripts":null})", {1, 2, 3, 4}, 0, 9},
        {R"({"Name":"B","Controller":{"#fixed":"arena:B"},"HitScripts":null,"Flags":3,"Started":true})",
         {1, 2, 3, 4}, 0, 9},
    };
    for (const Case& k : cases) {
        ArenaState s("A", 0);
        s.Variables = {1, 2, 3, 4};
        s.GroupCounters[15] = 9;
        QelObject* controller = &s.Controller;
        // Name and Controller never change, and Controller keeps its address, even when the record
        // names B.
        codec.Unpack(s, Json::parse(k.json));
        EXPECT_EQ(s.Name, "A") << k.json;
        EXPECT_EQ(&s.Controller, controller);
        EXPECT_EQ(s.Variables, k.variables) << k.json;
        EXPECT_EQ(s.GroupCounters[0], k.firstCounter) << k.json;
        EXPECT_EQ(s.GroupCounters[15], k.lastCounter) << k.json;
        EXPECT_EQ(s.GroupCounters.size(), 16u);
    }
    ArenaState s("A", 0);
    // The writable Flags and Started take the record's values.
    codec.Unpack(s, Json::parse(R"({"Flags":3,"Started":true})"));
    EXPECT_EQ(s.Flags, 3);
    EXPECT_TRUE(s.Started);

    // Read-only values are still checked for their kind; writable fields refuse null.
    for (const char* bad : {R"({"Variables":[1,"x"]})", R"({"Variables":3})", R"({"Name":4})",
                            R"({"Controller":"arena:A"})", R"({"GroupHitFlags":[0.5]})", R"({"Flags":"3"})",
                            R"({"Flags":null})", R"({"Started":null})", R"({"Name":null})"})
        EXPECT_THROW(codec.Unpack(s, Json::parse(bad)), FormatError) << bad;
}

TEST(Snapshot, GameStatsArePackedUnderTheirFieldNames) {
    Qel::Game::Scripts::GameStats stats;
    stats.Kills = 4;
    stats.StrikeUsed = true;
    Snapshot codec({}, {}, nullptr);
    Json packed = codec.Pack(stats);
    // Keys follow the field order of GameStats.
    EXPECT_EQ(packed.dump(), R"({"Shots":0,"ShotHits":0,"SniperShots":0,"SniperHits":0,"HeadShots":0,)"
                             R"("Enemies":0,"Kills":4,"TownFlags":0,"StrikeUsed":true})");
    Qel::Game::Scripts::GameStats back;
    back.Shots = 2;
    // Shots is missing from the record and keeps its 2.
    codec.Unpack(back, Json::parse(R"({"Kills":4,"StrikeUsed":true})"));
    EXPECT_EQ(back.Shots, 2);
    EXPECT_EQ(back.Kills, 4);
    EXPECT_TRUE(back.StrikeUsed);
}
