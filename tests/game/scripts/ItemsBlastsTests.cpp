// Blasts on the play layout (HitLevel.h): the damage on a box, the objects of the current arena
// and their weak parts, the player character and the triangle groups, with a yard of its own
// for the groups' centres.
#include "game/scripts/Items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/game/scripts/HitLevel.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Box;
using Game::Objects::QelObject;
using Game::Scripts::Items;
using Game::Scripts::ScriptRuntime;
using Tests::HitLevel;
using Kills = Items::Kills;

namespace {

// A grenade's blast on objects: 150 over a radius of 40.
constexpr std::int32_t Grenade = 150;
// The blast radius; damage falls to 0 at this distance beyond the box's bounding sphere.
constexpr float Radius = 40;

// A flat box model of half-diagonal 10 (12 x 16 x 0) about the object's position.
const std::vector<HitLevel::PartBox> ItemsBlastsFlat{{"BODY", {{-6, -8, 0}, {6, 8, 0}}}};
// A point-sized box at the position.
const std::vector<HitLevel::PartBox> Point{{"BODY", {{0, 0, 0}, {0, 0, 0}}}};

} // namespace

TEST(ItemsBlasts, BlastDamageFallsOffFromTheBoundingSphereAndWallsShield) {
    struct Case {
        const char* name;
        Vector3 point;
        Vector3 centre;
        std::int32_t damage;
        float radius;
        std::int32_t result;
        float distance;
    };
    // Points and boxes are placed so ROOM1's south wall at y 0 lies between them only in the
    // shielded cases.
    const Case cases[] = {
        // q = 900 - 100 = 800, d = 28.28, round((1 - 28.28 / 40) x 150) = 44.
        {"grenade", {5, 20, 4}, {35, 20, 5}, Grenade, Radius, 44, std::sqrt(800.0f)},
        {"behind the south wall", {20, 25, 4}, {20, -5, 5}, Grenade, Radius, 0, 0},
        {"beyond the radius", {5, 20, 4}, {35, 20, 5}, Grenade, 28, 0, 0},
        {"inside the sphere", {5, 20, 4}, {9, 20, 5}, Grenade, Radius, Grenade, 0},
        {"radius 0", {5, 20, 4}, {9, 20, 5}, Grenade, 0, 0, 0},
        {"saturating", {5, 20, 4}, {9, 20, 5}, std::numeric_limits<std::int32_t>::max(), Radius,
         std::numeric_limits<std::int32_t>::max(), 0},
        {"not finite", {5, 20, std::numeric_limits<float>::quiet_NaN()}, {9, 20, 5}, Grenade, Radius, 0, 0},
    };
    // BlastDamage returns the damage and a distance, and the distance is 0 whenever the damage is
    // 0 or the point lies inside the sphere.
    for (const Case& c : cases) {
        HitLevel l;
        ScriptRuntime& r = l.Start();
        // The box spans 12 x 16 x 0 about the centre, so its half-diagonal is sqrt(36 + 64) = 10.
        const Box box{c.centre - Vector3{6, 8, 0}, c.centre + Vector3{6, 8, 0}};
        const auto [damage, distance] = r.Items.BlastDamage(box, c.point, c.damage, c.radius);
        EXPECT_EQ(damage, c.result) << c.name;
        EXPECT_NEAR(distance, c.distance, 1e-4) << c.name;
    }
}

TEST(ItemsBlasts, BlastsRoundHalvesAwayFromZero) {
    // Half the damage of 5 each: 2.5 is 3, not the even 2.
    HitLevel l;
    const int script = l.AppendEndScript();
    ScriptRuntime& r = l.Start();
    l.Place({25, 20, 0}, 0);
    // Worked: the damage falls off over twice the distance, so 5 x (1 - 20/40) = 2.5, which rounds
    // to 3, and health goes from 100 to 97.
    r.Items.BlastVuzo({35, 20, 0}, 5, 40); // 10 away: 1 - 20 / 40
    EXPECT_EQ(l.play.Player.Health, 97);

    // The south wall 20 from the raised point: 5 x (40 - 20) / 40.
    auto& st = l.Room();
    // Mask 1 with Kills::Player lets the group take the hit; the script is the end-only one
    // appended earlier.
    st.GroupHitMasks[0] = 1;
    st.GroupHitScripts[0] = script;
    const std::vector<Vector3>& centres = r.GroupCenters("ROOM1", 1);
    ASSERT_FALSE(centres.empty());
    const Vector3 first = centres[0];
    r.Items.BlastGroups(first + Vector3{0, 20, -1}, 5, 40, -7, Kills::Player);
    // 2.5 rounds to 3 again, showing both blast paths round halves away from zero.
    EXPECT_EQ(st.GroupCounters[0], 3);
}

TEST(ItemsBlasts, VuzoIsHurtWithinHalfTheRadiusAndAtMost15) {
    struct Case {
        const char* name;
        Vector3 vuzo;
        Vector3 point;
        std::int32_t hurt;
    };
    const Case cases[] = {
        {"19 away", {25, 20, 0}, {6, 20, 0}, 4}, // round((1 - 38 / 40) x 75)
        {"20 away", {25, 20, 0}, {5, 20, 0}, 0},
        {"at the point", {25, 20, 0}, {25, 20, 0}, 15},
        {"behind the south wall", {20, 5, 0}, {20, -5, 0}, 0},
    };
    for (const Case& c : cases) {
        HitLevel l;
        ScriptRuntime& r = l.Start();
        l.Place(c.vuzo, 0);
        // KnockDamage is cleared first so the check below sees only this blast's knock, which is
        // twice the hurt.
        l.play.Player.KnockDamage = 0;
        r.Items.Blast(c.point, 75, Radius, Items::BlastsVuzo, -7, nullptr, Kills::Player);
        EXPECT_EQ(l.play.Player.Health, 100 - c.hurt) << c.name;
        EXPECT_EQ(l.play.Player.KnockDamage, static_cast<float>(2 * c.hurt)) << c.name;
    }
}

TEST(ItemsBlasts, ObjectsTakeTheBlastUnlessOutOfReachShieldedOrPassedOver) {
    struct Case {
        const char* name;
        Vector3 position;
        const std::vector<HitLevel::PartBox>* parts;
        std::int32_t health = 1000;
        std::int32_t flags = 0;
        float blastRange = 1000;
        bool source = false;
        const char* arena = "ROOM1";
        std::int32_t after = 1000;
        std::int32_t event = 0;
        float direction = 0;
    };
    const Vector3 point{5, 20, 4};
    const Case cases[] = {
        {"grenade", {35, 20, 5}, &ItemsBlastsFlat, 1000, 0, 1000, false, "ROOM1", 956, -2, 0},
        {"behind the south wall", {20, -5, 5}, &ItemsBlastsFlat},
        {"12 away", {17, 20, 5}, &Point, 1000, 0, 1000, false, "ROOM1", 895, -2, 0},
        {"12 away, blast range 10", {17, 20, 5}, &Point, 1000, 0, 10},
        {"the source, far off", {5, 300, 5}, &Point, 1000, 0, 1000, true, "ROOM1", 850, -2, 90},
        {"indestructible", {35, 20, 5}, &ItemsBlastsFlat, 65000, 0, 1000, false, "ROOM1", 65000, -2, 0},
        {"another arena", {35, 20, 5}, &ItemsBlastsFlat, 1000, 0, 1000, false, "ROOM2"},
        {"not a target", {35, 20, 5}, &ItemsBlastsFlat, 1000, QelObject::FlagNotTarget},
        {"not solid", {35, 20, 5}, &ItemsBlastsFlat, 1000, QelObject::FlagNotSolid},
    };
    for (const Case& c : cases) {
        HitLevel l;
        ScriptRuntime& r = l.Start();
        QelObject& o = l.Add(c.position, "XA", *c.parts);
        o.Health = c.health;
        o.Flags = c.flags;
        o.BlastRange = c.blastRange;
        o.Arena = c.arena;
        // The indestructible case keeps its health whatever the default after says.
        const std::int32_t after = c.health >= 65000 ? c.health : c.after;
        r.Items.Blast(point, Grenade, Radius, Items::BlastsObjects, -7, c.source ? &o : nullptr, Kills::Player);
        EXPECT_EQ(o.Health, after) << c.name;
        EXPECT_EQ(o.HitEvent, c.event) << c.name;
        // HitType takes the blast's type argument, -7, only when an event was set.
        EXPECT_EQ(o.HitType, c.event != 0 ? -7 : 0) << c.name;
        EXPECT_NEAR(o.HitDirection, c.direction, 1e-3) << c.name;
    }
}

TEST(ItemsBlasts, ADestroyedWeakPartNamesTheHitThoughTheWholeBoxTookMore) {
    for (const bool hidden : {false, true}) {
        HitLevel l;
        ScriptRuntime& r = l.Start();
        QelObject& o = l.Add({20, 20, 5}, "XA",
                             {{"BODY", {{-2, -2, -2}, {2, 2, 2}}}, {"W1", {{3, -0.5f, -0.5f}, {4, 0.5f, 0.5f}}}});
        o.Flags = QelObject::FlagWeakParts;
        o.WeakPrefix = "W";
        o.WeakPrefixLength = 1;
        o.PartHealth = {100, 1};
        o.Health = 1000;
        // HiddenParts 2 hides W1, which leaves its part health alone and makes the event the plain
        // -2.
        if (hidden) o.HiddenParts = 2;
        const Vector3 point{10, 20, 4};
        // Both damages come from the same BlastDamage, over the whole object's world box and over
        // W1's world box.
        const auto [whole, distance] = r.Items.BlastDamage(r.GetWorldBounds(o), point, Grenade, Radius);
        const auto [part, partDistance] =
            r.Items.BlastDamage(r.GetWorldBounds(o, Box{{3, -0.5f, -0.5f}, {4, 0.5f, 0.5f}}), point, Grenade, Radius);
        ASSERT_GT(whole, part);
        ASSERT_GT(part, 0);
        r.Items.Blast(point, Grenade, Radius, Items::BlastsObjects, -7, nullptr, Kills::Player);
        // Health drops by the whole box's damage, even when the event names the weak part.
        EXPECT_EQ(o.Health, 1000 - whole) << hidden;
        EXPECT_EQ(o.HitEvent, hidden ? -2 : 2) << hidden;
        EXPECT_EQ(o.PartHealth, (QelObject::IntList{100, hidden ? 1 : 0})) << hidden;
    }
}

TEST(ItemsBlasts, ThePlayersBlastsCountKillsAndFollowTheOneHitSwitch) {
    struct Case {
        Kills kills;
        std::int32_t oneHit;
        const char* type;
        std::int32_t health;
        bool dead;
        std::int32_t counted;
    };
    const Case cases[] = {
        {Kills::Player, 0, "XB", 10, true, 1},      {Kills::None, 0, "XB", 10, true, 0},
        {Kills::Player, 0, "XA", 10, true, 0},      {Kills::Player, 1, "xb", 5000, true, 1},
        {Kills::None, 1, "XB", 5000, false, 0},     {Kills::Player, 1, "XEARTH", 5000, false, 0},
    };
    for (const Case& c : cases) {
        HitLevel l;
        ScriptRuntime& r = l.Start();
        r.OneHitKills = c.oneHit;
        QelObject& o = l.Add({35, 20, 5}, c.type, ItemsBlastsFlat);
        o.Health = c.health;
        r.Items.Blast({5, 20, 4}, Grenade, Radius, Items::BlastsObjects, -7, nullptr, c.kills);
        const std::string name = std::string(c.type) + " kills " + std::to_string(static_cast<int>(c.kills)) +
                                 " one-hit " + std::to_string(c.oneHit);
        EXPECT_EQ(o.Dead, c.dead) << name;
        // 44 is the grenade's damage on the flat box 30 away, worked out in the first blast case.
        EXPECT_EQ(o.Health, c.dead ? 0 : c.health - 44) << name;
        EXPECT_EQ(r.Stats.Kills, c.counted) << name;
    }
}

TEST(ItemsBlasts, ABlastKillsEveryObjectInReachThoughKillsChangeTheList) {
    // Each kill takes its object out of Objects and, when the program has an explosion model,
    // spawns an explosion into it, in the middle of the walk.
    for (const bool explosions : {true, false}) {
        HitLevel l;
        // Clearing ModelOffsets leaves the program without an explosion model, so kills spawn
        // nothing.
        if (!explosions) l.play.Play.Program.ModelOffsets.clear();
        ScriptRuntime& r = l.Start();
        std::vector<QelObject*> enemies;
        for (const float y : {14.0f, 20.0f, 26.0f}) {
            // Three XB enemies of health 5 stand 6 apart, all within reach of the blast at (20,
            // 20, 0).
            enemies.push_back(&l.Add({22, y, 0}, "XB"));
            enemies.back()->Health = 5;
        }
        r.Items.Blast({20, 20, 0}, Grenade, Radius, Items::BlastsObjects, -7, nullptr, Kills::Player);
        for (const QelObject* o : enemies) EXPECT_TRUE(o->Dead) << explosions;
        EXPECT_EQ(r.Stats.Kills, 3) << explosions;
    }
}

TEST(ItemsBlasts, TheTargetsChooseWhatABlastHurts) {
    // The targets bits choose what is hurt: 1 the player character, 2 objects, 4 triangle groups.
    // All eight mixes are run.
    for (std::int32_t targets = 0; targets < 8; ++targets) {
        HitLevel l;
        const int script = l.AppendEndScript();
        ScriptRuntime& r = l.Start();
        l.Place({20, 10, 0}, 0);
        QelObject& o = l.Add({25, 5, 0});
        // Mask 3 holds bit 1, which lets a Kills::Player blast hit the south wall's group.
        l.Room().GroupHitMasks[0] = 3;
        l.Room().GroupHitScripts[0] = script;
        r.Items.Blast({20, 5, 0}, Grenade, Radius, targets, -5, nullptr, Kills::Player);
        EXPECT_EQ(l.play.Player.Health < 100, (targets & 1) != 0) << targets;
        EXPECT_EQ(o.Health < 100, (targets & 2) != 0) << targets;
        EXPECT_EQ(l.Room().GroupCounters[0] > 0, (targets & 4) != 0) << targets;
    }
}

TEST(ItemsBlasts, AGroupIsHitOnceAtItsFirstCentreInReachNotShieldedByAnother) {
    // The yard: group 5's three triangles, one 100 away, one behind group 6's screen and one
    // in clear view 20 away; group 7's two triangles one behind the other, 10 and 20 away.
    auto yard = [] {
        using Tests::WorldTriangle;
        // The top byte of each triangle's last value gives its group: 5, 7, and group 6 for the
        // quad.
        std::vector<WorldTriangle> t{
            {{100, -1, 0}, {100, 1, 0}, {100, 0, 3}, 5u << 24},
            {{-1, 10, 0}, {1, 10, 0}, {0, 10, 3}, 5u << 24},
            {{-1, -20, 0}, {1, -20, 0}, {0, -20, 3}, 5u << 24},
            {{-10, -3, -2}, {-10, 3, -2}, {-10, 0, 7}, 7u << 24},
            {{-20, -1, 0}, {-20, 1, 0}, {-20, 0, 3}, 7u << 24},
        };
        // Group 6's screen is a 10 x 10 quad at y 5, between the blast point and group 5's
        // triangle at y 10.
        for (const auto& q : Tests::Quad({-5, 5, -5}, {5, 5, -5}, {5, 5, 5}, {-5, 5, 5}, 6u << 24)) t.push_back(q);
        return Tests::AutoWorld("YARD", t);
    };
    struct Case {
        Kills kills;
        std::int32_t mask;
        bool hit;
    };
    // The cases fit mask bit 1 letting Kills::Player blasts hit and bit 4 letting Kills::None
    // blasts hit; each blast is shut out by the other bit.
    for (const Case& c : {Case{Kills::Player, 1, true}, Case{Kills::Player, 4, false}, Case{Kills::None, 4, true},
                          Case{Kills::None, 1, false}}) {
        HitLevel l;
        auto world = std::make_shared<Formats::Arena>(yard());
        l.play.Play.Level.Arenas.push_back(world);
        l.play.Play.Groups.Add(*world);
        const int script = l.AppendEndScript();
        ScriptRuntime& r = l.Start();
        r.CurrentArena = "YARD";
        ASSERT_EQ(r.GroupCenters("YARD", 5).size(), 3u);
        auto& st = r.GetArenaState("YARD");
        for (const int g : {5, 7}) {
            // Group g's state is at index g - 1; only groups 5 and 7 get a mask and a script.
            st.GroupHitMasks[static_cast<std::size_t>(g - 1)] = c.mask;
            st.GroupHitScripts[static_cast<std::size_t>(g - 1)] = script;
        }
        r.Items.Blast({0, 0, 0}, Grenade, Radius, Items::BlastsGroups, -7, nullptr, c.kills);
        const std::string name = "kills " + std::to_string(static_cast<int>(c.kills)) + " mask " + std::to_string(c.mask);
        // 150 x (40 - 20) / 40 at the clear one.
        EXPECT_EQ(st.GroupCounters[4], c.hit ? 75 : 0) << name;
        // Shielded only by itself: hit where its own front triangle stops the ray, 10 away
        // (112.5, away from zero).
        EXPECT_EQ(st.GroupCounters[6], c.hit ? 113 : 0) << name;
        // Group 6 has no mask or script set, so its screen shields without being hit.
        EXPECT_EQ(st.GroupCounters[5], 0) << name;
        if (c.hit) {
            EXPECT_EQ(st.HitScripts.HitType, -7) << name;
        }
    }
}
