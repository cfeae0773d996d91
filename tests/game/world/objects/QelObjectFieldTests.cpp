/*
 * Checks QelObject's reflected field table: the name of each field, its default value written as
 * short text, and the order the table lists them in. Defaults walks QelObject::VisitFields on a
 * default-built object and turns each value into text through QelObjectFieldText, which picks a
 * format for each type at compile time. The first test drops the names in Unsaved and compares
 * what is left, in order, with the expected snapshot key list. The second test checks the full
 * count and where the unsaved names sit among the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Numbers.h"
#include "game/world/objects/QelObject.h"

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Game::Objects::QelObject;

namespace {

// True only for std::array, so the fallback branch's static_assert accepts fixed arrays and
// IntList and stops the build for any other field type.
template <class T> struct IsStdArray : std::false_type {};
template <class T, std::size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};

// A short text of a field value, enough to tell the defaults apart.
template <class T> std::string QelObjectFieldText(const T& v) {
    // Quoting keeps a text field apart from a number field that would print the same characters.
    if constexpr (std::is_same_v<T, std::string>) {
        return "\"" + v + "\"";
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return std::to_string(v);
    } else if constexpr (std::is_same_v<T, float>) {
        // Floats go through the engine formatter, so whole values such as Scale show as "1" with
        // no decimals in the expected table.
        return Qel::Engine::FormatFloat(v);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return "(" + QelObjectFieldText(v.X) + ", " + QelObjectFieldText(v.Y) + ", " + QelObjectFieldText(v.Z) + ")";
    } else if constexpr (std::is_same_v<T, Matrix4x4>) {
        // Only identity or not is told apart; the entries of any other matrix are not shown.
        return v.IsIdentity() ? "identity" : "matrix";
    } else if constexpr (std::is_same_v<T, QelObject::IntPair>) {
        return "(" + QelObjectFieldText(v.first) + ", " + QelObjectFieldText(v.second) + ")";
    } else if constexpr (std::is_pointer_v<T> || std::is_same_v<T, QelObject::ModelRef> ||
                         std::is_same_v<T, QelObject::AnimationRef>) {
        // Pointers and the two ref types are tested by their conversion to bool: "some" when set,
        // "none" when empty.
        return v ? "some" : "none";
    } else {
        // Arrays and IntList recurse on each element, so four zero ints give "[0, 0, 0, 0]" and an
        // empty IntList gives "[]".
        static_assert(IsStdArray<T>::value || std::is_same_v<T, QelObject::IntList>);
        std::string s = "[";
        // The separator is skipped for the first element, so no leading comma appears.
        for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + QelObjectFieldText(v[i]);
        return s + "]";
    }
}

std::vector<std::pair<std::string, std::string>> Defaults(const QelObject& o) {
    std::vector<std::pair<std::string, std::string>> out;
    // Each member arrives as a pointer-to-member, and o.*member reads that field from o; the
    // generic lambda builds the right QelObjectFieldText for each field type, and out keeps the
    // visit order.
    QelObject::VisitFields([&](const char* name, auto member) { out.emplace_back(name, QelObjectFieldText(o.*member)); });
    return out;
}

// The fields the level snapshot leaves out.
const std::vector<std::string> Unsaved = {"Model", "LoopSound", "TrackedVoice"};

} // namespace

TEST(QelObject, FieldTableListsTheSnapshotKeysInOrderWithTheirDefaults) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TypeName", "\"\""},
        {"InstanceId", "-1"},
        {"Arena", "\"\""},
        {"Position", "(0, 0, 0)"},
        {"Yaw", "0"},
        {"Pitch", "0"},
        {"Roll", "0"},
        {"Scale", "1"},
        {"SpawnPosition", "(0, 0, 0)"},
        {"PreviousPosition", "(0, 0, 0)"},
        {"Health", "100"},
        {"MaxHealth", "0"},
        {"Indestructible", "false"},
        {"Flags", "0"},
        {"ScriptFlags", "0"},
        {"ContactFlags", "0"},
        {"Variables", "[0, 0, 0, 0]"},
        {"Linked", "none"},
        {"Leader", "none"},
        {"Dead", "false"},
        {"HiddenParts", "0"},
        {"LockedParts", "0"},
        {"TextureFrame", "-1"},
        {"Visible", "true"},
        {"CowTarget", "none"},
        {"Restart", "0"},
        {"WaitTime", "0"},
        {"WaitResume", "0"},
        {"DeathScript", "0"},
        {"CommandTarget", "0"},
        {"GosubReturns", "[]"},
        {"GosubRestarts", "[]"},
        {"LevelTimers", "[0, 0, 0, 0, 0]"},
        {"HitEvent", "0"},
        {"HitType", "0"},
        {"HitDirection", "0"},
        {"WeakPrefix", "\"\""},
        {"WeakPrefixLength", "0"},
        {"PartHealth", "[]"},
        {"PartMaxHealth", "[]"},
        {"Priority", "0"},
        {"ObeyLevel", "0"},
        {"TargetMode", "0"},
        {"Value2c0", "0"},
        {"Value104", "0"},
        {"MoveCommand", "0"},
        {"MoveParameter", "0"},
        {"MoveDestination", "(0, 0, 0)"},
        {"StuckCount", "0"},
        {"StuckTicks", "0"},
        {"StuckMoved", "(0, 0, 0)"},
        {"BankingYaw", "0"},
        {"Waypoint", "(0, 0, 0)"},
        {"AttachPoints", "(0, 0)"},
        {"HeightOffset", "0"},
        {"Speed", "0"},
        {"MaxSpeed", "50"},
        {"Acceleration", "10"},
        {"Deceleration", "15"},
        {"Friction", "64"},
        {"Gravity", "32"},
        {"Velocity", "(0, 0, 0)"},
        {"Push", "(0, 0, 0)"},
        {"Parameter", "0"},
        {"ParameterTimer", "0"},
        {"TouchDamage", "0"},
        {"Path", "0"},
        {"PathTime", "0"},
        {"PathSpeed", "1"},
        {"PathSpeeds", "[0, 0, 0, 0]"},
        {"PathStop", "-1"},
        {"PathOrigin", "(0, 0, 0)"},
        {"PathYawOffset", "0"},
        {"FrameSound", "\"\""},
        {"FrameSoundFrame", "0"},
        {"EffectFrames", "0"},
        {"EffectTime", "0"},
        {"ThrownKind", "0"},
        {"ItemTicks", "0"},
        {"BlastRange", "1000"},
        {"ShotPart", "0"},
        {"ShotPoint", "(0, 0, 0)"},
        {"RollingBasis", "identity"},
        {"RollRadius", "0"},
        {"SwingPivot", "(0, 0, 0)"},
        {"SwingSpeed", "0"},
        {"SwingGain", "0"},
        {"SwingLength", "0"},
        {"SwingYaw", "0"},
        {"RopeColor", "0"},
        {"RopeMask", "0"},
        {"RopePoints", "[(0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0)]"},
        {"Attached", "none"},
        {"DoorAnimations", "[0, 0]"},
        {"DoorState", "0"},
        {"DoorDistance", "20"},
        {"DoorSounds", "[\"\", \"\", \"\", \"\"]"},
        {"LockParts", "0"},
        {"HatchParts", "0"},
        {"Connects", "\"\""},
        {"TrackedSound", "\"\""},
        {"LoopSoundName", "\"\""},
        {"Labels", "[\"\", \"\"]"},
        {"Animation", "none"},
        {"AnimationTime", "0"},
        {"AnimationFrame", "0"},
        {"AnimationRate", "30"},
        {"AnimationEndFrame", "-256"},
    };
    // Guards the expected list itself: 108 is the 111 fields less the three in Unsaved, so a
    // dropped or doubled entry fails here before the comparison.
    ASSERT_EQ(expected.size(), 108u);

    QelObject object;
    std::vector<std::pair<std::string, std::string>> saved;
    for (auto& field : Defaults(object))
        if (std::find(Unsaved.begin(), Unsaved.end(), field.first) == Unsaved.end()) saved.push_back(field);
    // The pairs are compared element by element, so a wrong order fails just as a wrong default
    // does.
    EXPECT_EQ(saved, expected);
}

TEST(QelObject, FieldTableHasAllPublicFieldsWithTheUnsavedOnesInPlace) {
    auto names = QelObject::FieldNames();
    // 111 is the 108 saved keys plus the three unsaved ones.
    ASSERT_EQ(QelObject::FieldCount, 111u);
    // Model sits between Arena and Position, so every saved field after it moves one place further
    // on in the full table.
    EXPECT_EQ(names[3], "Model");
    // TrackedVoice and LoopSound follow TrackedSound and come before LoopSoundName, which puts
    // Animation three places past its index among the saved keys, at 106.
    EXPECT_EQ(names[102], "TrackedVoice");
    EXPECT_EQ(names[103], "LoopSound");
    EXPECT_EQ(names[106], "Animation");

    QelObject object;
    auto all = Defaults(object);
    EXPECT_EQ(all[3].second, "none");
    // The two unsaved sound fields print as "0", a number form rather than "none".
    EXPECT_EQ(all[102].second, "0");
    EXPECT_EQ(all[103].second, "0");
}
