// Triangle-group hits and their scripts, the player's touches, the chain gun with its aim,
// part damage and boss bar, sparks, the camera kept out of door parts and the town's
// flattening, on the play layout (HitLevel.h).
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/Fti.h"
#include "formats/scripts/Instruction.h"
#include "game/play/hud/Messages.h"
#include "game/scripts/Items.h"
#include "game/scripts/ScriptVm.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/game/scripts/HitLevel.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Box;
using Formats::Instruction;
using Game::Objects::QelObject;
using Game::Scripts::Items;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::HitLevel;
using Tests::PlayRuntime;
using Tests::ScriptAssembler;
using Spark = ScriptRuntime::Spark;

namespace {

// What the probe rows saw, in order.
struct Seen {
    // Fields are copied from the object and VM when a probe fires, so later tests can check what
    // the nested run saw: the hit type and event it was given, its own instruction count, and
    // whether its gosub stacks started empty.
    std::string What;
    std::int32_t HitType = 0, HitEvent = 0, Executed = 0;
    std::size_t Returns = 0, Restarts = 0;
};
// Global because the probes are plain functions registered as opcode handlers and cannot capture
// anything; each Level constructor clears it, so a test sees only its own probe rows.
std::vector<Seen> seen;

// Takes a snapshot rather than a reference, so later changes to the object or VM do not alter rows
// already recorded.
Seen Note(const std::string& what, ScriptVm& vm, const QelObject& obj) {
    return {what, obj.HitType, obj.HitEvent, vm.Executed(), obj.GosubReturns.size(), obj.GosubRestarts.size()};
}
// 1: notes the run.
std::int32_t GroupsProbeRun(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // Returning ins.Next moves on to the following opcode, which in every entry built by Level is
    // the 255 that ends the frame.
    seen.push_back(Note("run", vm, obj));
    return ins.Next;
}
// 6: hits ROOM1's group 1 with the chain gun's mask from inside the run.
std::int32_t ProbeHit(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    seen.push_back(Note("before", vm, obj));
    // The arguments are arena, group 1, damage 4, weapon 2 and hit type -7; the nested-run test
    // expects the group script to see HitType -7 and the group counter to end at 4.
    vm.Runtime().HitGroup("ROOM1", 1, 4, 2, -7);
    seen.push_back(Note("after", vm, obj));
    return ins.Next;
}
// 15: blasts the south wall's groups, as a script's explosion does.
std::int32_t ProbeBlast(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    seen.push_back(Note("blast", vm, obj));
    // The centre lies by the south wall, which holds ROOM1's group 1, so when this probe is group
    // 1's own script each blast hits that group again; the depth-cap test depends on this
    // recursion.
    vm.Runtime().Items.Blast({20, 5, 7}, 10, 100, Items::BlastsGroups, -5, nullptr, Items::Kills::None);
    return ins.Next;
}
// 19 and 20: hit groups 2 and 3 of ROOM1.
std::int32_t ProbeChain2(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    seen.push_back(Note("group 1", vm, obj));
    // Damage 1 with weapon 2 matches the mask 2 that the chain test gives group 2, so that group's
    // script runs from inside this one.
    vm.Runtime().HitGroup("ROOM1", 2, 1, 2, -1);
    return ins.Next;
}
std::int32_t ProbeChain3(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    seen.push_back(Note("group 2", vm, obj));
    vm.Runtime().HitGroup("ROOM1", 3, 1, 2, -1);
    return ins.Next;
}

// HitLevel with the probes appended to the level program, each entry ending its frame.
struct Level : HitLevel {
    // Code addresses of the probe entries, filled in by the constructor; tests pass them to Row as
    // group scripts or to play.Add as an object's start.
    int run = 0, hit = 0, blast = 0, chain2 = 0, chain3 = 0;

    // The assembler starts at play.CodeBase(), so the positions it reports are absolute addresses
    // in the level program, not offsets into the appended block.
    explicit Level(PlayRuntime::Options options = {}) : HitLevel(options) {
        ScriptAssembler code(play.CodeBase());
        // Each entry is the probe opcode followed by 255, which ends the frame; the lambda returns
        // the entry's start address.
        auto entry = [&](int opcode) {
            const int at = code.Position();
            code.Op(opcode).Op(255);
            return at;
        };
        run = entry(1);
        // The hit entry runs the run probe and then the hit probe in one frame, so a shooter
        // started here records "run" first and has executed two instructions by the time "before"
        // is noted.
        hit = code.Position();
        code.Op(1).Op(6).Op(255);
        blast = entry(15);
        chain2 = entry(19);
        chain3 = entry(20);
        // The code must be appended before Start, because Start runs the level program that
        // contains these entries.
        play.Append(code.Finish());
        // Clears rows left over from a previous Level in the same process, since the vector is
        // shared by all tests.
        seen.clear();
    }
    ScriptRuntime& Start() {
        // The base Start sets up the runtime; the handlers are registered afterwards under the
        // same opcode numbers the constructor assembled.
        ScriptRuntime& rt = HitLevel::Start();
        rt.Vm.Register(1, GroupsProbeRun);
        rt.Vm.Register(6, ProbeHit);
        rt.Vm.Register(15, ProbeBlast);
        rt.Vm.Register(19, ProbeChain2);
        rt.Vm.Register(20, ProbeChain3);
        return rt;
    }
    // Group g of ROOM1 gets the flags, mask and script.
    void Row(int g, std::int32_t flags, std::int32_t mask, std::int32_t script) {
        auto& st = Room();
        st.GroupHitFlags[g - 1] = flags;
        st.GroupHitMasks[g - 1] = mask;
        st.GroupHitScripts[g - 1] = script;
    }
    // Returns the live group record whose Flags the tests read to tell whether group 1 is shown.
    const Game::Level::TriangleGroups::Group& Group1() { return *play.Play.Groups.Groups.find("ROOM1")->find(1); }
    // Counts the recorded rows with the given label, for example how many times the run probe
    // fired.
    std::size_t Runs(const std::string& what) const {
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.What == what; }));
    }
};

// The group number is held in the top 8 bits of a triangle's flags: flags 0x01000005 give group 1,
// and flags below 0x01000000 give group 0, the plain geometry.
std::vector<std::int32_t> TrianglesOfGroup(const Formats::Arena& arena, std::uint32_t group) {
    std::vector<std::int32_t> found;
    for (std::size_t t = 0; t < arena.TriangleFlags.size(); ++t)
        if ((arena.TriangleFlags[t] >> 24) == group) found.push_back(static_cast<std::int32_t>(t));
    return found;
}

} // namespace

// Triangle groups

TEST(ScriptRuntimeGroups, HitGroupFollowsTheGroupFlagsMaskAndScript) {
    // result is HitGroup's expected answer, counter the expected GroupCounters[0], ran whether the
    // script probe fired, and shown whether group 1's 0x10 bit ends up clear.
    struct Case {
        const char* name;
        std::int32_t flags, mask, weapon, damage, group;
        bool script;
        std::int32_t result, counter;
        bool ran, shown;
    };
    // Weapon 2 matches a row whose flags or mask carry that bit. The expected answers combine 1
    // when the script ran with 2 from flag 0x20, so "0x20 and a script" answers 3. With 0x40, a
    // zero damage still counts as 1. Groups 0 and 17 answer 0 even with every flag set.
    const Case cases[] = {
        {"no match", 0x01, 0x01, 2, 5, 1, true, 0, 0, false, false},
        {"mask match", 0, 2, 2, 5, 1, true, 1, 5, true, false},
        {"0x40 forces a zero-damage hit", 0x42, 0, 2, 0, 1, true, 1, 1, true, false},
        {"0x40 keeps a larger damage", 0x42, 0, 2, 7, 1, true, 1, 7, true, false},
        {"0x40 only with a flag match", 0x40, 0, 2, 0, 1, true, 0, 0, false, false},
        {"0x80 shows the group", 0x82, 0, 2, 5, 1, true, 0, 0, false, true},
        {"0x20 answers 2", 0x22, 0, 2, 5, 1, true, 2, 0, false, false},
        {"0x20 and a script", 0x22, 2, 2, 5, 1, true, 3, 5, true, false},
        {"no script", 0, 2, 2, 5, 1, false, 0, 0, false, false},
        {"group 0", 0xE2, 2, 2, 5, 0, true, 0, 0, false, false},
        {"group 17", 0xE2, 2, 2, 5, 17, true, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // A new Level and runtime for each case, so one case's counters, flags and probe rows
        // cannot carry into the next.
        Level l;
        ScriptRuntime& r = l.Start();
        l.Row(1, c.flags, c.mask, c.script ? l.run : 0);
        // Group 1 starts hidden, so only a hit that shows the group clears the 0x10 bit that the
        // shown check reads.
        r.SetGroupState("ROOM1", 1, 2); // hidden
        EXPECT_EQ(r.HitGroup("ROOM1", c.group, c.damage, c.weapon, -1), c.result) << c.name;
        EXPECT_EQ(l.Room().GroupCounters[0], c.counter) << c.name;
        EXPECT_EQ(l.Runs("run"), c.ran ? 1u : 0u) << c.name;
        EXPECT_EQ((l.Group1().Flags & 0x10) == 0, c.shown) << c.name;
    }

    // An arena without a state or one the level lacks is hit by nothing and gets no state.
    Level l;
    ScriptRuntime& r = l.Start();
    EXPECT_EQ(r.HitGroup("NOWHERE", 1, 5, 2, -1), 0);
    EXPECT_EQ(r.ArenaStates.find("NOWHERE"), nullptr);
}

TEST(ScriptRuntimeGroups, TheHitScriptRunsAtOnceNestedInTheOpcodeThatHit) {
    Level l;
    ScriptRuntime& r = l.Start();
    l.Row(1, 0, 2, l.run);
    // Nonzero values are preset on the arena's hit-script object, so the nested run's rows prove
    // that the event is reset to 0 and both gosub stacks are empty when the script starts.
    QelObject& hits = l.Room().HitScripts;
    hits.HitEvent = 9;
    hits.WaitTime = 2;
    hits.GosubReturns = {5};
    hits.GosubRestarts = {6};
    // The shooter starts at the hit entry, so its own frame records "run", then "before", then the
    // group script's "run" from inside HitGroup, then "after".
    QelObject& shooter = l.play.Add("ROOM1", l.hit);
    r.Vm.Run(shooter);

    // Exactly four rows show that the group script ran once, nested within the opcode, and was not
    // queued for a later frame.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].What, "run");
    EXPECT_EQ(seen[1].What, "before");
    EXPECT_EQ(seen[2].What, "run");
    EXPECT_EQ(seen[3].What, "after");
    EXPECT_EQ(seen[2].HitType, -7);
    EXPECT_EQ(seen[2].HitEvent, 0);
    EXPECT_EQ(seen[2].Returns, 0u);
    EXPECT_EQ(seen[2].Restarts, 0u);
    // Each run counts its own instructions; the outer count goes on where it was.
    EXPECT_EQ(seen[1].Executed, 2);
    EXPECT_EQ(seen[2].Executed, 1);
    EXPECT_EQ(seen[3].Executed, 2);
    // The counter gains the damage of 4 passed by the hit probe.
    EXPECT_EQ(l.Room().GroupCounters[0], 4);
}

TEST(ScriptRuntimeGroups, AScriptThatBlastsItsOwnGroupStopsAtTheDepthCap) {
    Level l;
    ScriptRuntime& r = l.Start();
    l.Row(1, 0, 4, l.blast);
    // Stderr is captured so the test can count how many times the depth warning was printed over
    // both hits.
    testing::internal::CaptureStderr();
    // Group 1's script blasts its own group, so each run hits group 1 again until GroupHitDepth
    // runs are nested; HitGroup still answers 1 to the outer call.
    EXPECT_EQ(r.HitGroup("ROOM1", 1, 10, 4, -5), 1);
    EXPECT_EQ(l.Runs("blast"), static_cast<std::size_t>(ScriptRuntime::GroupHitDepth));
    // The counter after one outer hit, used below to check that a second outer hit adds exactly
    // the same amount.
    const std::int32_t once = l.Room().GroupCounters[0];
    // Every hit counts, the one beyond the cap too.
    EXPECT_GT(once, 10 + ScriptRuntime::GroupHitDepth);
    EXPECT_EQ(r.HitGroup("ROOM1", 1, 10, 4, -5), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    // The second outer hit goes through the full depth again, so the depth is reset once the outer
    // call returns.
    EXPECT_EQ(l.Runs("blast"), 2u * ScriptRuntime::GroupHitDepth);
    EXPECT_EQ(l.Room().GroupCounters[0], 2 * once);
    // Reported once.
    std::size_t lines = 0;
    // Counts each occurrence of the warning text; two capped chains must produce only one.
    for (std::size_t at = log.find("nested deeper"); at != std::string::npos; at = log.find("nested deeper", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

TEST(ScriptRuntimeGroups, AChainOfGroupsSettingEachOtherOffRunsEveryScript) {
    Level l;
    ScriptRuntime& r = l.Start();
    // Group 1's script hits group 2 and group 2's script hits group 3; all three rows use mask 2
    // to match the weapon 2 the probes use.
    l.Row(1, 0, 2, l.chain2);
    l.Row(2, 0, 2, l.chain3);
    l.Row(3, 0, 2, l.run);
    EXPECT_EQ(r.HitGroup("ROOM1", 1, 1, 2, -1), 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].What, "group 1");
    EXPECT_EQ(seen[1].What, "group 2");
    EXPECT_EQ(seen[2].What, "run");
    // Each group in the chain was hit with damage 1, so each counter is exactly 1.
    for (int g = 0; g < 3; ++g) EXPECT_EQ(l.Room().GroupCounters[static_cast<std::size_t>(g)], 1) << g;
}

TEST(ScriptRuntimeGroups, TouchedGroupsOfTheCurrentArenaAreHitOnceATick) {
    Level l;
    ScriptRuntime& r = l.Start();
    const Formats::Arena& room = *r.Level.ArenaNamed("ROOM1");
    const Formats::Arena& hall = *r.Level.ArenaNamed("HALL1");
    const std::vector<std::int32_t> wall = TrianglesOfGroup(room, 1);
    const std::vector<std::int32_t> plain = TrianglesOfGroup(room, 0);
    const std::vector<std::int32_t> barrier = TrianglesOfGroup(hall, 2);
    // The layout's south wall is two triangles; the touch test needs both to show that touching
    // both still gives only one hit.
    ASSERT_EQ(wall.size(), 2u);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(barrier.empty());
    l.Row(1, 0, 8, l.run);
    // GetArenaState adds HALL1's state if it is missing, unlike HitGroup; slot 1 is group 2, the
    // hall's barrier.
    auto& second = r.GetArenaState("HALL1");
    second.GroupHitMasks[1] = 8;
    second.GroupHitScripts[1] = l.run;

    // The contacts cover both wall triangles, one of them twice, a group-0 triangle and the hall
    // barrier; only one group hit results, so duplicates within a group are merged, group 0 is
    // skipped and HALL1's group is not hit here.
    l.play.Player.Contacts = {{&room, wall[0]}, {&room, wall[1]}, {&room, wall[0]}, {&room, plain[0]},
                              {&hall, barrier[0]}};
    r.VuzoTouchesGroups();
    ASSERT_EQ(l.Runs("run"), 1u);
    // Touches hit with type -11, and the counter stays 0 because a touch carries no damage.
    EXPECT_EQ(seen[0].HitType, -11);
    EXPECT_EQ(l.Room().GroupCounters[0], 0);
    // TouchedGroups holds the group numbers hit this tick; bit 2 stays clear because the hall's
    // group 2 was not hit.
    EXPECT_TRUE(r.TouchedGroups.test(1));
    EXPECT_FALSE(r.TouchedGroups.test(2));

    // The next tick's touches hit again.
    l.play.Player.Contacts = {{&room, wall[1]}};
    r.VuzoTouchesGroups();
    EXPECT_EQ(l.Runs("run"), 2u);
}

TEST(ScriptRuntimeGroups, GroupCentersFollowTheGroupsCurrentFlags) {
    Level l;
    ScriptRuntime& r = l.Start();
    auto centres = [&](const std::string& arena, std::int32_t g) { return r.GroupCenters(arena, g); };
    // One centre per triangle of the group: the two wall triangles average to (20, 0, 8) and each
    // lies at y 0, the plane of the south wall.
    const std::vector<Vector3> wall = centres("ROOM1", 1);
    ASSERT_EQ(wall.size(), 2u);
    const Vector3 mean = (wall[0] + wall[1]) * 0.5f;
    EXPECT_NEAR(mean.X, 20, 1e-4);
    EXPECT_NEAR(mean.Y, 0, 1e-4);
    EXPECT_NEAR(mean.Z, 8, 1e-4);
    for (const Vector3& c : wall) EXPECT_EQ(c.Y, 0);

    // Group state decides whether the group has centres: state 2 keeps them, state 4 removes them
    // and state 5 brings them back.
    r.SetGroupState("ROOM1", 1, 2); // hidden but solid
    EXPECT_EQ(centres("ROOM1", 1).size(), 2u);
    r.SetGroupState("ROOM1", 1, 4); // passable
    EXPECT_TRUE(centres("ROOM1", 1).empty());
    r.SetGroupState("ROOM1", 1, 5);
    EXPECT_EQ(centres("ROOM1", 1).size(), 2u);
    // An unknown arena, a group with no triangles and group 0 all give an empty list and not an
    // error.
    for (const auto& [arena, g] : std::vector<std::pair<std::string, std::int32_t>>{{"NOWHERE", 1}, {"ROOM1", 9}, {"ROOM1", 0}})
        EXPECT_TRUE(centres(arena, g).empty()) << arena << " " << g;
}

TEST(ScriptRuntimeGroups, GroupFacetsGiveTheTrianglesWithTheGroupsMaterial) {
    Level l;
    ScriptRuntime& r = l.Start();
    const Formats::Arena& room = *r.Level.ArenaNamed("ROOM1");
    const std::vector<std::int32_t> wall = TrianglesOfGroup(room, 1);
    auto facets = r.GroupFacets("ROOM1", 1);
    ASSERT_TRUE(facets);
    ASSERT_EQ(facets->Facets.size(), 2u);
    // Names points to the arena's own material name list, so a facet's Material indexes into it.
    EXPECT_EQ(*facets->Names, room.MaterialNames);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& f = facets->Facets[i];
        const auto t = static_cast<std::size_t>(wall[i]);
        // Facet corners come through the index buffer (entries 3t to 3t+2 for triangle t), while
        // UVs are stored per corner at 3t+1 and materials per triangle.
        EXPECT_EQ(f.A, room.Vertices[static_cast<std::size_t>(room.Indices[3 * t])]);
        EXPECT_EQ(f.C, room.Vertices[static_cast<std::size_t>(room.Indices[3 * t + 2])]);
        EXPECT_EQ(f.UvB, room.Uvs[3 * t + 1]);
        EXPECT_EQ(f.Material, room.Materials[t]);
    }
    // Retexturing the group changes the material that later GroupFacets calls report for every
    // facet.
    r.SetGroupTexture("ROOM1", 1, 0);
    const auto retextured = r.GroupFacets("ROOM1", 1);
    for (const auto& f : retextured->Facets) EXPECT_EQ(f.Material, 0);
    // The debris asks through its group function.
    ASSERT_TRUE(r.Debris.GroupFacets);
    EXPECT_EQ(r.Debris.GroupFacets("ROOM1", 1)->Facets.size(), 2u);
    // Group 0, a group without triangles and an unknown arena all give an empty result.
    EXPECT_FALSE(r.GroupFacets("ROOM1", 0));
    EXPECT_FALSE(r.GroupFacets("ROOM1", 9));
    EXPECT_FALSE(r.GroupFacets("NOWHERE", 1));
}

// The chain gun

TEST(ScriptRuntimeGroups, TheChainGunHitsTheBestAimedTargetTheLaterOnATie) {
    // The player at (20, 20) faces +x; the pair lies symmetric about his aim.
    for (const bool nearOne : {false, true}) {
        Level l;
        ScriptRuntime& r = l.Start();
        // Each added object starts with health 100, as the sums of 199 and 299 below require; each
        // shot deals 1.
        QelObject& first = l.Add({32, 18, 0});
        QelObject& second = l.Add({32, 22, 0});
        QelObject* nearer = nearOne ? &l.Add({30, 20, 0}) : nullptr;
        // The player is at (20, 20) facing +x. On the tie, the test expects first to take the hit;
        // a target at (30, 20), right on the aim, wins over both.
        r.FireChainGun();
        QelObject& hit = nearOne ? *nearer : first;
        EXPECT_EQ(hit.Health, 99) << nearOne;
        EXPECT_EQ(hit.HitEvent, -1);
        EXPECT_EQ(hit.HitType, -1);
        // HitDirection is the angle in degrees from the player at (20, 20) to the target, for
        // example 0 for the target at (30, 20).
        EXPECT_NEAR(hit.HitDirection, Engine::Degrees(std::atan2(hit.Position.Y - 20, hit.Position.X - 20)), 1e-3);
        EXPECT_EQ(first.Health + second.Health + (nearer ? nearer->Health : 0), nearOne ? 299 : 199);
        // One firing counts 6 shots but hits only one target, so ShotHits is 1.
        EXPECT_EQ(r.Stats.Shots, 6);
        EXPECT_EQ(r.Stats.ShotHits, 1);
    }
}

TEST(ScriptRuntimeGroups, TheChainGunPassesOverTargetsBehindWallsOffAimOrUntargetable) {
    struct Case {
        const char* name;
        Vector3 vuzo;
        float yaw;
        Vector3 target;
        std::int32_t flags;
        std::int32_t health;
        bool hit;
    };
    // Out in the open, clear of the rooms' walls.
    const Vector3 open{500, 500, 0};
    // The range lies between 140 and 160; a target 20 ahead and 20 to the side is outside the aim;
    // the step blocks the shot from (20, 5) to (3, 5); a target behind the player is passed over,
    // and so is one that is flagged out, not solid, or has no health.
    const Case cases[] = {
        {"in the open", open, 0, open + Vector3{140, 0, 0}, 0, 100, true},
        {"too far", open, 0, open + Vector3{160, 0, 0}, 0, 100, false},
        {"off the aim", open, 0, open + Vector3{20, 20, 0}, 0, 100, false},
        {"behind the step", {20, 5, 0}, 180, {3, 5, 0}, 0, 100, false},
        {"behind him", {20, 20, 0}, 180, {30, 20, 0}, 0, 100, false},
        {"not a target", {20, 20, 0}, 0, {30, 20, 0}, QelObject::FlagNotTarget, 100, false},
        {"not solid", {20, 20, 0}, 0, {30, 20, 0}, QelObject::FlagNotSolid, 100, false},
        {"no health", {20, 20, 0}, 0, {30, 20, 0}, 0, 0, false},
    };
    for (const Case& c : cases) {
        Level l;
        ScriptRuntime& r = l.Start();
        l.Place(c.vuzo, c.yaw);
        QelObject& o = l.Add(c.target);
        o.Flags = c.flags;
        o.Health = c.health;
        r.FireChainGun();
        // Targets that are passed over keep their set health, while every case still counts 6
        // shots.
        EXPECT_EQ(o.Health, c.hit ? c.health - 1 : c.health) << c.name;
        EXPECT_EQ(r.Stats.ShotHits, c.hit ? 1 : 0) << c.name;
        EXPECT_EQ(r.Stats.Shots, 6) << c.name;
    }
}

TEST(ScriptRuntimeGroups, WeakPartsAreAimedAtFirstAndHiddenOnesLeaveTheWhole) {
    Level l;
    ScriptRuntime& r = l.Start();
    // BODY is the lower box and W1, the weak part, sits on top of it.
    QelObject& o = l.Add({30, 20, 0}, "XA", {{"BODY", {{-1, -1, 0}, {1, 1, 4}}}, {"W1", {{-0.5f, -0.5f, 4}, {0.5f, 0.5f, 5}}}});
    o.Flags = QelObject::FlagWeakParts;
    o.WeakPrefix = "W";
    o.WeakPrefixLength = 1;
    // PartHealth is kept per model part in order, so 5 belongs to W1, the second part.
    o.PartHealth = {50, 5};
    o.PartMaxHealth = {50, 5};
    o.MaxHealth = 100;
    // The aim goes to the weak part first: W1 loses 1, the whole object loses 1 too, and the bar
    // shows the part at 4 of 5.
    r.FireChainGun();
    EXPECT_EQ(o.PartHealth, (QelObject::IntList{50, 4}));
    EXPECT_EQ(o.Health, 99);
    EXPECT_EQ(o.HitEvent, -1);
    EXPECT_EQ(r.GetBar(), std::make_pair(4, 5));

    // With HiddenParts set to 2, W1 is no longer chosen; the whole object is hit and the bar shows
    // its health against MaxHealth.
    o.HiddenParts = 2;
    r.FireChainGun();
    EXPECT_EQ(o.PartHealth, (QelObject::IntList{50, 4}));
    EXPECT_EQ(o.Health, 98);
    EXPECT_EQ(r.GetBar(), std::make_pair(98, 100));

    // A part the object keeps no health for is a hit on the whole object.
    r.BarTime = 0;
    // Part 7 is past the object's two parts, so no part health is kept for it and the hit falls on
    // the whole object.
    r.ChainGunHit(o, 7, r.GetWorldBounds(o), {20, 20, 5}, 1, ScriptRuntime::Gun::ChainGun);
    EXPECT_EQ(o.PartHealth, (QelObject::IntList{50, 4}));
    EXPECT_EQ(o.Health, 97);
    EXPECT_EQ(o.HitEvent, -1);
    EXPECT_EQ(r.BarObject, &o);
}

TEST(ScriptRuntimeGroups, IsWeakPartWantsThePrefixThenADigit) {
    struct Case {
        const char* part;
        const char* prefix;
        std::int32_t length;
        bool weak;
    };
    // Only the first length characters of the prefix count, so "WKX" with length 2 matches "WK12".
    // Matching is case-sensitive, a digit must follow the prefix, an empty prefix makes any name
    // starting with a digit weak, and a negative length matches nothing.
    const Case cases[] = {
        {"WK1", "WK", 2, true},   {"WK12", "WKX", 2, true}, {"WK", "WK", 2, false}, {"WKX", "WK", 2, false},
        {"wk1", "WK", 2, false},  {"WX1", "WK", 2, false},  {"7A", "", 0, true},    {"WK1", "WK", -1, false},
    };
    for (const Case& c : cases) {
        QelObject o;
        o.Model = HitLevel::BoxModel({{c.part, {{0, 0, 0}, {1, 1, 1}}}});
        o.WeakPrefix = c.prefix;
        o.WeakPrefixLength = c.length;
        EXPECT_EQ(ScriptRuntime::IsWeakPart(o, 0), c.weak) << c.part << " " << c.prefix << " " << c.length;
        // Indexes outside the one-part model, and a default object without a model, are never
        // weak.
        EXPECT_FALSE(ScriptRuntime::IsWeakPart(o, 1));
        EXPECT_FALSE(ScriptRuntime::IsWeakPart(o, -1));
    }
    EXPECT_FALSE(ScriptRuntime::IsWeakPart(QelObject{}, 0));
}

TEST(ScriptRuntimeGroups, WithoutATargetTheRoundHitsTheWallAheadAndItsGroup) {
    for (const bool script : {false, true}) {
        for (const bool super : {false, true}) {
            Level l;
            ScriptRuntime& r = l.Start();
            // No object is placed, so the round carries on to the south wall, which holds group 1.
            l.Place({20, 20, 0}, 270); // facing the south wall, 20 away
            l.Row(1, 0, 2, script ? l.run : 0);
            if (super) l.play.Player.Inventory.SuperChainGun = 5;
            r.FireChainGun();
            const std::string name = std::string(script ? "script" : "no script") + (super ? ", super" : "");
            EXPECT_EQ(l.Runs("run"), script ? 1u : 0u) << name;
            if (script) {
                EXPECT_EQ(seen[0].HitType, super ? -2 : -1) << name;
            }
            // A group with a script is counted with the round's damage, 1 or 6 for a super round;
            // without a script the counter stays 0.
            EXPECT_EQ(l.Room().GroupCounters[0], script ? (super ? 6 : 1) : 0) << name;
            const std::vector<std::string> sounds = l.TakeSounds();
            // Exactly one ricochet sound is played, and a wall hit does not count in ShotHits.
            ASSERT_EQ(sounds.size(), 1u) << name;
            EXPECT_EQ(sounds[0].substr(0, 4), "RICO") << name;
            EXPECT_EQ(r.Stats.ShotHits, 0) << name;
        }
    }
    // The north wall seen from outside the room: 140 away it is hit, 160 away not.
    for (const float away : {140.0f, 160.0f}) {
        Level l;
        ScriptRuntime& r = l.Start();
        // The player stands north of the room facing south, so the distance to the north wall is
        // away; the limit falls between 140 and 160.
        l.Place({20, 40 + away, 0}, 270);
        r.FireChainGun();
        EXPECT_EQ(l.TakeSounds().size(), away < 150 ? 1u : 0u) << away;
    }
}

TEST(ScriptRuntimeGroups, FiringTicksCountShotsAndUseSuperRoundsOneATick) {
    Level l;
    ScriptRuntime& r = l.Start();
    QelObject& o = l.Add({30, 20, 0});
    l.play.Player.Inventory.SuperChainGun = 2;
    l.play.Player.Firing = true;
    // Super rounds deal 6 and use one round each tick: 100 falls to 94, then 88, and once the
    // rounds are gone a normal shot takes it to 87 with hit type -1.
    const std::int32_t expected[][3] = {{94, 1, -2}, {88, 0, -2}, {87, 0, -1}}; // health, rounds left, hit type
    for (int tick = 0; tick < 3; ++tick) {
        r.RunTick();
        EXPECT_EQ(o.Health, expected[tick][0]) << tick;
        EXPECT_EQ(l.play.Player.Inventory.SuperChainGun, expected[tick][1]) << tick;
        EXPECT_EQ(o.HitType, expected[tick][2]) << tick;
        EXPECT_EQ(r.Stats.Shots, 6 * (tick + 1)) << tick;
        EXPECT_EQ(r.Stats.ShotHits, tick + 1) << tick;
    }
    // When not firing, a tick adds no shots and deals no damage.
    l.play.Player.Firing = false;
    r.RunTick();
    EXPECT_EQ(r.Stats.Shots, 18);
    EXPECT_EQ(o.Health, 87);
}

TEST(ScriptRuntimeGroups, IndestructibleTargetsKeepTheirHealthButAnswerTheHit) {
    Level l;
    ScriptRuntime& r = l.Start();
    QelObject& o = l.Add({30, 20, 0});
    o.Health = 65000;
    o.Indestructible = true;
    // Labels[1] is the sound played when the object is hit; an indestructible target makes it but
    // loses no health.
    o.Labels[1] = "CLANG";
    r.FireChainGun();
    EXPECT_EQ(o.Health, 65000);
    EXPECT_EQ(o.HitEvent, -1);
    EXPECT_EQ(o.HitType, -1);
    EXPECT_EQ(l.TakeSounds(), std::vector<std::string>{"CLANG"});
    EXPECT_EQ(r.Stats.ShotHits, 1);
}

TEST(ScriptRuntimeGroups, OneHitKillsEnemiesButTheExceptionsOnlyByDamage) {
    struct Case {
        const char* type;
        std::int32_t oneHit;
        bool super;
        std::int32_t health;
        bool dead;
        std::int32_t kills;
    };
    // With OneHitKills set, XB dies in one shot whatever its case, while XEARTH, XFORK and XA only
    // take the round's damage (1, or 6 for a super round, leaving 44). With OneHitKills at 0
    // nothing dies at once.
    const Case cases[] = {
        {"XB", 1, false, 0, true, 1},      {"xb", 1, false, 0, true, 1},   {"XEARTH", 1, false, 49, false, 0},
        {"XFORK", 1, false, 49, false, 0}, {"XA", 1, false, 49, false, 0}, {"XB", 0, false, 49, false, 0},
        {"XEARTH", 1, true, 44, false, 0},
    };
    for (const Case& c : cases) {
        Level l;
        ScriptRuntime& r = l.Start();
        r.OneHitKills = c.oneHit;
        if (c.super) l.play.Player.Inventory.SuperChainGun = 1;
        QelObject& o = l.Add({30, 20, 0}, c.type);
        o.Health = 50;
        r.FireChainGun();
        const std::string name = std::string(c.type) + " one-hit " + std::to_string(c.oneHit);
        EXPECT_EQ(o.Health, c.health) << name;
        EXPECT_EQ(o.Dead, c.dead) << name;
        EXPECT_EQ(r.Stats.Kills, c.kills) << name;
    }
    // The exemption ignores case, so "xearth" is not a one-hit target.
    EXPECT_TRUE(ScriptRuntime::IsOneHitTarget([] { QelObject o; o.TypeName = "XTANK"; return o; }()));
    EXPECT_FALSE(ScriptRuntime::IsOneHitTarget([] { QelObject o; o.TypeName = "xearth"; return o; }()));
}

TEST(ScriptRuntimeGroups, ASuperRoundKillPushesTheObjectAlongTheShot) {
    Level l;
    ScriptRuntime& r = l.Start();
    l.play.Player.Inventory.SuperChainGun = 1;
    QelObject& o = l.Add({30, 20, 0}, "XB");
    o.Health = 3;
    // The super round deals more than the target's health of 3, so it dies.
    r.FireChainGun();
    EXPECT_TRUE(o.Dead);
    EXPECT_EQ(o.Health, 0);
    // The killing round pushes the target 20 along the shot's direction, +x from the player, with
    // no vertical push.
    EXPECT_NEAR(o.Velocity.X, 20, 1e-4);
    EXPECT_NEAR(o.Velocity.Y, 0, 1e-4);
    EXPECT_EQ(o.Velocity.Z, 0);
    EXPECT_EQ(r.Stats.Kills, 1);
}

TEST(ScriptRuntimeGroups, TheBossBarShowsPartsAndBossesWhileTheyLive) {
    // A part: its health after each hit, hidden once it is gone.
    {
        Level l;
        ScriptRuntime& r = l.Start();
        QelObject& o = l.Add({30, 20, 0}, "XA", {{"W1", {{-1, -1, 0}, {1, 1, 4}}}});
        o.Flags = QelObject::FlagWeakParts;
        o.WeakPrefix = "W";
        o.WeakPrefixLength = 1;
        o.PartHealth = {3};
        o.PartMaxHealth = {3};
        o.MaxHealth = 1000;
        o.Health = 1000;
        // The bar shows the weak part's own health against its maximum, not the object's 1000.
        r.FireChainGun();
        EXPECT_EQ(r.GetBar(), std::make_pair(2, 3));
        r.FireChainGun();
        EXPECT_EQ(r.GetBar(), std::make_pair(1, 3));
        r.FireChainGun();
        // Once the part reaches 0 the bar is hidden and the object gets hit event 1.
        EXPECT_EQ(r.GetBar(), std::make_pair(0, 0));
        EXPECT_EQ(o.HitEvent, 1);
        EXPECT_EQ(o.PartHealth, QelObject::IntList{0});
    }
    // A boss: shown for a second after the hit.
    {
        Level l;
        ScriptRuntime& r = l.Start();
        QelObject& o = l.Add({30, 20, 0});
        o.MaxHealth = 100;
        r.FireChainGun();
        EXPECT_EQ(r.GetBar(), std::make_pair(99, 100));
        // The bar lasts through 29 updates after the hit and is gone after two more, with BarTime
        // back at 0.
        for (int i = 0; i < 29; ++i) r.UpdateBar();
        EXPECT_EQ(r.GetBar(), std::make_pair(99, 100));
        r.UpdateBar();
        r.UpdateBar();
        EXPECT_EQ(r.GetBar(), std::make_pair(0, 0));
        EXPECT_EQ(r.BarTime, 0);
    }
    // Hidden at once when the boss dies; never shown for one above 900.
    for (const std::int32_t maximum : {100, 901}) {
        Level l;
        ScriptRuntime& r = l.Start();
        QelObject& o = l.Add({30, 20, 0});
        o.MaxHealth = maximum;
        o.Health = 2;
        r.FireChainGun();
        r.UpdateBar();
        EXPECT_EQ(r.GetBar(), maximum <= 900 ? std::make_pair(1, maximum) : std::make_pair(0, 0)) << maximum;
        r.FireChainGun();
        ASSERT_TRUE(o.Dead);
        r.UpdateBar();
        EXPECT_EQ(r.GetBar(), std::make_pair(0, 0)) << maximum;
        EXPECT_EQ(r.BarObject, nullptr) << maximum;
    }
}

TEST(ScriptRuntimeGroups, InADemoLevelTheHitPartIsDrawnAmongTheNearestToTheLineOfFire) {
    PlayRuntime::Options beta;
    beta.Beta = true;
    // The Beta option changes how the part is chosen.
    Level l(beta);
    ScriptRuntime& r = l.Start();
    // Parts 0.0, 1.0 and 3.0 off the line of fire (y 20).
    QelObject& o = l.Add({30, 20, 0}, "XA",
                         {{"A", {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 4}}},
                          {"B", {{-0.5f, 0.5f, 0}, {0.5f, 1.5f, 4}}},
                          {"C", {{-0.5f, 2.5f, 0}, {0.5f, 3.5f, 4}}}});
    // Enough health that 40 shots cannot kill the target.
    o.Health = 10000;
    std::set<std::int32_t> events;
    for (int i = 0; i < 40; ++i) {
        r.FireChainGun();
        events.insert(o.HitEvent);
    }
    // Over 40 shots only events 1 and 2 occur, so part C, 3.0 off the line, is never chosen while
    // the choice varies between the other two.
    EXPECT_EQ(events, (std::set<std::int32_t>{1, 2}));
}

// Sparks

TEST(ScriptRuntimeGroups, SparkColoursByKindAndGore) {
    using Pair = std::pair<std::int32_t, std::int32_t>;
    // Only blood depends on gore: gore 1 gives (3, 3) and gore 0 gives (13, 3); the other kinds
    // ignore it.
    EXPECT_EQ(ScriptRuntime::SparkColours(Spark::Blood, 1), Pair(3, 3));
    EXPECT_EQ(ScriptRuntime::SparkColours(Spark::Blood, 0), Pair(13, 3));
    for (const std::int32_t gore : {0, 1}) {
        EXPECT_EQ(ScriptRuntime::SparkColours(Spark::Wall, gore), Pair(37, -16));
        EXPECT_EQ(ScriptRuntime::SparkColours(Spark::Reacting, gore), Pair(10, 3));
        EXPECT_EQ(ScriptRuntime::SparkColours(Spark::Metal, gore), Pair(48, 16));
    }
}

TEST(ScriptRuntimeGroups, SparksAmidLiveEffectsOrDebrisSoundOneTickInFour) {
    enum class Busy { None, Effect, Piece, OtherArena };
    struct Case {
        const char* name;
        Busy busy;
        std::int32_t count;
        std::size_t sounds;
    };
    // With a live effect or debris piece in the spark's arena, a single spark is heard on 2 of 8
    // ticks; several sparks at once, or activity in another arena, sound on every tick.
    const Case cases[] = {
        {"quiet arena", Busy::None, 1, 8},         {"an effect", Busy::Effect, 1, 2},
        {"a piece", Busy::Piece, 1, 2},           {"several sparks", Busy::Effect, 3, 8},
        {"effect elsewhere", Busy::OtherArena, 1, 8},
    };
    for (const Case& c : cases) {
        Level l;
        ScriptRuntime& r = l.Start();
        if (c.busy == Busy::Effect || c.busy == Busy::OtherArena) {
            auto effect = std::make_unique<Game::Scripts::Effects::Effect>();
            effect->Arena = c.busy == Busy::Effect ? "ROOM1" : "ROOM2";
            r.Effects.Live.push_back(std::move(effect));
        } else if (c.busy == Busy::Piece) {
            // A pool entry is moved into the live pieces and tagged with ROOM1, so the arena is
            // busy without creating an effect.
            r.Debris.Pieces.push_back(std::move(r.Debris.Pool.back()));
            r.Debris.Pool.pop_back();
            r.Debris.Pieces.back()->Arena = "ROOM1";
        }
        // TickCount is driven by hand, so the one-in-four rule is checked over exactly 8 ticks.
        for (r.TickCount = 0; r.TickCount < 8; ++r.TickCount) {
            r.SparkAt({20, 10, 5}, c.count, "BANG", Spark::Blood);
            // The sparks made are pieces too: a quiet arena stays quiet only without them.
            if (c.busy == Busy::None || c.busy == Busy::OtherArena)
                while (!r.Debris.Pieces.empty()) {
                    r.Debris.Pool.push_back(std::move(r.Debris.Pieces.back()));
                    r.Debris.Pieces.pop_back();
                }
        }
        const std::vector<std::string> sounds = l.TakeSounds();
        EXPECT_EQ(sounds.size(), c.sounds) << c.name;
        for (const std::string& s : sounds) EXPECT_EQ(s, "BANG") << c.name;
    }

    // An empty sound is one of the ricochets.
    Level l;
    ScriptRuntime& r = l.Start();
    // The ricochet is picked at random on each call, so 40 calls are made so that all three sounds
    // appear.
    for (int i = 0; i < 40; ++i) r.SparkAt({20, 10, 5}, 1, "", Spark::Wall);
    const std::vector<std::string> sounds = l.TakeSounds();
    EXPECT_EQ(std::set<std::string>(sounds.begin(), sounds.end()), (std::set<std::string>{"RICO1", "RICO2", "RICO3"}));
}

// The follow camera

TEST(ScriptRuntimeGroups, ClipViewStopsTheCameraAtTheFirstDoorPart) {
    struct Case {
        const char* name;
        std::int32_t flags;
        std::int32_t health;
        bool dead;
        std::string arena;
        Vector3 from;
        Vector3 result;
    };
    // The flag bit that marks an object as a door part for ClipView.
    constexpr std::int32_t Door = 0x1000000;
    const Vector3 to{39, 20, 2};
    // The object's box stops the view at x 29, its near face. Any other case reaches the target:
    // no flag, either not-solid flag, no health, dead, in another arena, or starting inside the
    // box.
    const Case cases[] = {
        {"a door part", Door, 100, false, "ROOM1", {20, 20, 2}, {29, 20, 2}},
        {"no flag", 0, 100, false, "ROOM1", {20, 20, 2}, to},
        {"not solid", Door | QelObject::FlagNotSolid, 100, false, "ROOM1", {20, 20, 2}, to},
        {"not solid 2", Door | QelObject::FlagNotSolid2, 100, false, "ROOM1", {20, 20, 2}, to},
        {"no health", Door, 0, false, "ROOM1", {20, 20, 2}, to},
        {"dead", Door, 100, true, "ROOM1", {20, 20, 2}, to},
        {"another arena", Door, 100, false, "ROOM2", {20, 20, 2}, to},
        {"from inside the box", Door, 100, false, "ROOM1", {30, 20, 2}, to},
    };
    for (const Case& c : cases) {
        Level l;
        ScriptRuntime& r = l.Start();
        QelObject& o = l.Add({30, 20, 0});
        o.Flags = c.flags;
        o.Health = c.health;
        o.Dead = c.dead;
        o.Arena = c.arena;
        const Vector3 got = r.ClipView(c.from, to);
        EXPECT_NEAR(got.X, c.result.X, 1e-4) << c.name;
        EXPECT_NEAR(got.Y, c.result.Y, 1e-4) << c.name;
        EXPECT_NEAR(got.Z, c.result.Z, 1e-4) << c.name;
    }

    // Of two doors on the line the nearer stops it, whatever their order.
    Level l;
    ScriptRuntime& r = l.Start();
    l.Add({25, 20, 0}).Flags = Door;
    l.Add({33, 20, 0}).Flags = Door;
    // Doors at x 25 and 33 stop the view at 24, the near face of the closer one, even though they
    // were added in the other order.
    EXPECT_NEAR(r.ClipView({20, 20, 2}, to).X, 24, 1e-4);
}

// The town

TEST(ScriptRuntimeGroups, FlattenTownSetsBit30ThenBit29AfterBit31WithShakeAndText) {
    Level l;
    ScriptRuntime& r = l.Start();
    // The message queue needs the game's font, read from the game data root.
    const Formats::Fti fonts(Engine::ReadAllBytes(PlayRuntime::Game().Root() / "MISC" / "QELFONT.FTI"));
    Game::Hud::Messages messages(&fonts, nullptr, nullptr);
    r.Messages = &messages;
    std::vector<float> shakes;
    r.ShakeRaised.Connect([&](float s) { shakes.push_back(s); });
    auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };

    // The first flattening sets bit 30 only, queues "TOWN FLATTENED" and raises a shake of 5.
    r.FlattenTown();
    EXPECT_EQ(r.GlobalFlags, 1 << 30);
    ASSERT_EQ(messages.Queue.size(), 1u);
    EXPECT_EQ(messages.Queue[0], (Game::Hud::Messages::Message{{text("TOWN FLATTENED")}, 3, 5.0f}));

    // Bit 31 set beforehand makes the next flattening also set bit 29, so the flags read
    // 0xE0000000.
    r.GlobalFlags |= INT32_MIN; // a script's bit 31
    r.FlattenTown();
    EXPECT_EQ(static_cast<std::uint32_t>(r.GlobalFlags), 0xE0000000u);
    ASSERT_EQ(messages.Queue.size(), 2u);
    // The newer text is found at the front of the queue after the second flattening.
    EXPECT_EQ(messages.Queue[0], (Game::Hud::Messages::Message{{text("TOWN FLATTENED AFTER ALL")}, 3, 5.0f}));
    EXPECT_EQ(shakes, (std::vector<float>{5, 5}));

    // Without a message queue only the flags and the shake.
    r.Messages = nullptr;
    r.GlobalFlags = 0;
    r.FlattenTown();
    EXPECT_EQ(r.GlobalFlags, 1 << 30);
}

TEST(ScriptRuntimeGroups, TheTownTimerRunningOutFlattensTheTownOnce) {
    Level l;
    ScriptRuntime& r = l.Start();
    ASSERT_GT(r.TownTotal, 0);
    // A timer of 2 runs out within the 5 ticks; the single shake and the bit-30 flags show that it
    // flattens the town only once and then stays at 0.
    r.TownTicks = 2;
    std::vector<float> shakes;
    r.ShakeRaised.Connect([&](float s) { shakes.push_back(s); });
    for (int i = 0; i < 5; ++i) r.RunTick();
    EXPECT_EQ(shakes, std::vector<float>{5});
    EXPECT_EQ(r.GlobalFlags, 1 << 30);
    EXPECT_EQ(r.TownTicks, 0);
}
