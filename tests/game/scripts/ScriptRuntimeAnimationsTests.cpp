/*
 * Tests how the script runtime finds animations by name. A "CMI_" name holds a hexadecimal offset
 * into the level program, other names are tried against the owner's arena and then the item sprite
 * archive. Program animations are parsed once and cached by offset, so the name lookup and
 * GetAnimation hand back the same object. Malformed offsets throw FormatError, while damaged
 * animations come back null and are logged once per offset. Snapshot uses FindAnimationNamed as
 * its resolver, so a packed animation comes back as the identical object. Each test builds a fresh
 * AnimatedLevel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "formats/Arena.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/ScriptLevel.h"

using Qel::Engine::FormatError;
using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::ScriptRuntime;
using Qel::Game::Scripts::Snapshot;
using namespace Qel::Tests;

namespace {

// A level program with an animation of two frames at 0x1a2b, the name of ROOM1's animation
// "OPEN" behind a zero word at 0x100, and an animation whose empty paths cannot fit at 0x200;
// the sprite archive holds the item animation "SW_INTER".
struct AnimatedLevel {
    // Members initialise in declaration order: the level is built from Program() first, then Start
    // registers the item animation and starts the runtime, and only then are ROOM1 and HALL1
    // added.
    ScriptLevel level{Program()};
    ScriptRuntime& runtime = Start(level);
    QelObject& room = level.Add("ROOM1");
    QelObject& hall = level.Add("HALL1");

    // Lays the program out at absolute offsets: a zero word followed by the name "OPEN" at 0x100,
    // the damaged record at 0x200, and the encoded two-frame animation at 0x1a2b, whose second
    // frame moves Y to 1.
    static std::vector<std::uint8_t> Program() {
        AnimationSpec spec;
        spec.FrameCount = 2;
        spec.Motion = {{0, 0, 0}, {0, 1, 0}};
        ByteWriter w;
        w.Zeros(0x100).U32(0).Name("OPEN", 8);
        // Each padding length is the target offset minus the writer's current size, so every
        // record starts exactly at its named offset whatever the earlier records wrote.
        w.Zeros(0x200 - w.Size()).F32(1).U32(0).U32(0).U32(0x7FFFFFFF);
        w.Zeros(0x1a2b - w.Size()).Bytes(AnimationBytes(spec));
        return w.Take();
    }
    // The item animation must be in the sprite index before level.Start(), so that the runtime
    // finds SW_INTER on its first lookup.
    static ScriptRuntime& Start(ScriptLevel& level) {
        AnimationSpec item;
        item.FrameCount = 1;
        item.Motion = {{0, 0, 0}};
        level.Sprites->Index.Add("SW_INTER", AnimationBytes(item));
        return level.Start();
    }
    // Dereferences the find result directly, so ROOM1's arena must hold "OPEN"; the test cases
    // compare against this reference.
    QelObject::AnimationRef Open() const { return *level.Level->ArenaNamed("ROOM1")->Animations.find("OPEN"); }
};

} // namespace

TEST(ScriptRuntime, FindAnimationNamedTriesProgramOffsetsThenTheOwnersArenaThenTheItems) {
    AnimatedLevel a;
    // "CMI_1a2b" parses the hexadecimal offset 0x1a2b and loads the two-frame animation that
    // Program() placed there.
    auto program = a.runtime.FindAnimationNamed(&a.room, "CMI_1a2b");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->Name, "CMI_1a2b");
    EXPECT_EQ(program->FrameCount, 2);
    EXPECT_EQ(program->Motion[1].Y, 1.0f);
    // The offset is what counts: parsed once, and the same object as the script's operand.
    EXPECT_EQ(a.runtime.FindAnimationNamed(&a.hall, "CMI_1A2B"), program);
    // The numeric operand path reaches the same cached object, so names and script operands share
    // one cache keyed by offset.
    EXPECT_EQ(a.runtime.GetAnimation(a.room, 0x1a2b), program);

    auto item = a.runtime.Items.GetAnimation("SW_INTER");
    ASSERT_NE(item, nullptr);
    struct Case {
        QelObject* owner;
        const char* name;
        QelObject::AnimationRef expected;
    };
    // Each case is tried in order: program offset, then the owner's arena, then the items; a null
    // owner skips the first two steps.
    const Case cases[] = {
        {&a.room, "CMI_100", a.Open()},   // a zero word: the owner's arena animation named there
        {&a.hall, "CMI_100", nullptr},    // HALL1 has no "OPEN"
        {&a.room, "CMI_0", nullptr},
        {&a.room, "CMI_ffffff", nullptr}, // past the end of the program
        {&a.room, "OPEN", a.Open()},
        {&a.hall, "OPEN", nullptr},
        {&a.hall, "SW_INTER", item},
        {nullptr, "SW_INTER", item},
        {nullptr, "OPEN", nullptr},
        {nullptr, "CMI_1a2b", nullptr},   // without an owner the name is an item's
        {nullptr, "CMI_xyz", nullptr},
        {&a.room, "CMI", nullptr},
    };
    // On failure the message names the case and its owner's arena.
    for (const Case& k : cases)
        EXPECT_EQ(a.runtime.FindAnimationNamed(k.owner, k.name), k.expected)
            << k.name << (k.owner ? " for " + k.owner->Arena : std::string(" without owner"));
}

// Refuses empty offsets, non-hex digits, signs, spaces, 0x80000000 and nine-digit offsets; each of
// them throws instead of returning null.
TEST(ScriptRuntime, FindAnimationNamedRefusesOffsetsThatAreNotHexadecimal) {
    AnimatedLevel a;
    for (const char* name : {"CMI_xyz", "CMI_", "CMI_1a2g", "CMI_-1", "CMI_ 12", "CMI_80000000", "CMI_123456789"})
        EXPECT_THROW(a.runtime.FindAnimationNamed(&a.room, name), FormatError) << name;
}

// 0x200 holds a damaged record, 0x7fffff00 lies past the end and -8 is negative; all three give
// null on every call.
TEST(ScriptRuntime, DamagedProgramAnimationsAreNoneAndReportedOnce) {
    AnimatedLevel a;
    // Stderr is captured across all nine calls, so the count checks that each bad offset is
    // reported on its first lookup only.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.runtime.GetAnimation(a.room, 0x200), nullptr);
        EXPECT_EQ(a.runtime.GetAnimation(a.room, 0x7fffff00), nullptr);
        EXPECT_EQ(a.runtime.GetAnimation(a.room, -8), nullptr);
    }
    std::string log = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (char c : log) lines += c == '\n';
    // Three lines for nine lookups: one report per offset.
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_NE(log.find("script animation at 0x200:"), std::string::npos) << log;
}

// Checks that Pack and Unpack turn each kind of animation reference (program, item, arena) back
// into the pointer that was stored.
TEST(ScriptRuntime, SnapshotAnimationsComeBackAsTheSameObjects) {
    AnimatedLevel a;
    // A program animation, which Encode writes as its "CMI_" name.
    a.room.Animation = a.runtime.GetAnimation(a.room, 0x1a2b);
    a.hall.Animation = a.runtime.Items.GetAnimation("SW_INTER");
    // The arena controller of ROOM1 holds ROOM1's arena animation, which resolves only when the
    // owner's arena is ROOM1.
    QelObject* controller = &a.runtime.GetArenaState("ROOM1").Controller;
    controller->Animation = a.Open();
    // The resolver lambda hands name lookups back to the runtime, so decoding goes through the
    // same cache as the script.
    Snapshot codec({&a.room, &a.hall}, {}, [&](QelObject* owner, const std::string& name) {
        return a.runtime.FindAnimationNamed(owner, name);
    });
    EXPECT_EQ(codec.Encode(a.room.Animation).dump(), R"({"#anim":"CMI_1a2b"})");
    for (QelObject* o : {&a.room, &a.hall, controller}) {
        auto packed = codec.Pack(*o);
        QelObject back;
        // The arena is set before Unpack because resolution depends on the owner; without it
        // "OPEN" would not be found.
        back.Arena = o->Arena;
        codec.Unpack(back, packed);
        EXPECT_EQ(back.Animation, o->Animation) << o->Arena;
    }
}
