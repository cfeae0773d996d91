// The player's items on the play layout (HitLevel.h): thrown from the player character at the
// middle of ROOM1, with a small box model for every item type in the level program and the
// item animations in the sprite archive, each tick run as the object motion runs it.
#include "game/scripts/Items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/game/scripts/HitLevel.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Player::Inventory;
using Game::Player::Vuzo;
using Game::Scripts::Items;
using Game::Scripts::ScriptRuntime;
using Tests::HitLevel;
using Item = Inventory::Item;

namespace {

// A level whose program has a model for each item type and whose sprite archive has the item
// animations: SW_DUM_I, SW_DUM_M and SW_INTER of 10 frames, SW_THUMP of 130 and SW_NUKE of 80.
struct ItemLevel {
    // Declared before r on purpose: members are built in declaration order, and r is bound in the
    // constructor by calling Begin(l, ...), which needs l already constructed.
    HitLevel l;
    ScriptRuntime& r;

    // nukeModel false leaves out the larger SW_NUKE model so the key test can check its fallback;
    // a name in without leaves that one item type with no model, which the no-throw test uses with
    // "SW_KEY".
    explicit ItemLevel(bool nukeModel = true, const std::string& without = "") : r(Begin(l, nukeModel, without)) {}

    // Gives every entry of Items::TypeNames except entry 0 the same 1 x 1 x 1 box with one part
    // BODY. SW_NUKE gets a 4 x 4 x 2 box of its own. The five animations then go into the sprite
    // archive, and only after that is Start called; its runtime is the one the tests keep in r.
    static ScriptRuntime& Begin(HitLevel& l, bool nukeModel, const std::string& without) {
        const auto model = HitLevel::BoxModel({{"BODY", {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}}}});
        for (std::size_t i = 1; i < Items::TypeNames.size(); ++i)
            if (Items::TypeNames[i] != without) l.play.Play.Program.Models.set(std::string(Items::TypeNames[i]), model);
        if (nukeModel)
            l.play.Play.Program.Models.set("SW_NUKE", HitLevel::BoxModel({{"BODY", {{-2, -2, 0}, {2, 2, 2}}}}));
        const std::pair<const char*, std::int32_t> animations[] = {
            {"SW_DUM_I", 10}, {"SW_DUM_M", 10}, {"SW_INTER", 10}, {"SW_THUMP", 130}, {"SW_NUKE", 80}};
        for (const auto& [name, frames] : animations) {
            Tests::AnimationSpec spec;
            spec.FrameCount = frames;
            // One zero vector per frame, so these animations time the items without moving them.
            spec.Motion.assign(static_cast<std::size_t>(frames), Vector3{});
            l.play.Play.Sprites.Index.Add(name, Tests::AnimationBytes(spec));
        }
        return l.Start();
    }

    Vuzo& Player() { return l.play.Player; }

    // Puts the item in the player's inventory, selected, and uses it; the new object or none.
    QelObject* Throw(Item item) {
        // The new object is taken from the front of r.Objects, so this relies on a new object
        // being placed there. held is read after the item is collected and before it is used, so
        // Count(item) == held - 1 means one was used up and Count(item) == held means none was.
        const std::size_t before = r.Objects.size();
        Player().Inventory.CollectItem(item);
        held = Count(item);
        r.Items.UseItem();
        return r.Objects.size() > before ? r.Objects.front() : nullptr;
    }
    // A thrown item that has gone off where it is.
    QelObject& Active(Item item, Vector3 at = {25, 20, 0}) {
        // Position and PreviousPosition are set together so the object has no path to sweep from
        // its throw point. Activate then sets it off at that spot, {25, 20, 0} unless the caller
        // says otherwise.
        QelObject* obj = Throw(item);
        EXPECT_NE(obj, nullptr);
        obj->Position = obj->PreviousPosition = at;
        r.Items.Activate(*obj);
        return *obj;
    }
    // One tick of the object's motion.
    void Tick(QelObject& obj, int ticks = 1) {
        // Stops as soon as the object is dead, so a caller may ask for more ticks than the object
        // lives.
        for (int i = 0; i < ticks && !obj.Dead; ++i) r.Motion.Update(obj);
    }
    // How many of the item the player held when he last threw one.
    std::int32_t held = 0;
    // The count in the first slot holding the item, or 0 when no slot holds it.
    std::int32_t Count(Item item) const {
        for (const Inventory::Slot& slot : l.play.Player.Inventory.Slots())
            if (slot.Item == item) return slot.Count;
        return 0;
    }
};

// The damage the blast at the point does to a standing 2 x 2 x 4 box at the target: full inside
// its bounding sphere, falling off to nothing at the radius beyond it.
std::int32_t Falloff(Vector3 point, Vector3 target, std::int32_t damage, float radius) {
    // The blast point is raised 1 and the target 2, the middle of its 4-high box, and 6 is 1² + 1²
    // + 2² for the box's half sizes. Grenade at {25, 20, 0}, target at {35, 20, 0}: q = 100 + 1 -
    // 6 = 95, d ≈ 9.747, and (1 - 9.747 / 40) * 150 ≈ 113.45 rounds to 113.
    const float q = Vector3::DistanceSquared(point + Vector3{0, 0, 1}, target + Vector3{0, 0, 2}) - 6;
    const float d = std::sqrt(std::max(0.0f, q));
    return static_cast<std::int32_t>(std::lround((1 - d / radius) * static_cast<float>(damage)));
}

} // namespace

// While a grenade is out, only Dummy, Seal and SuperBone can still be used. A waiting interesting
// bomb refuses every item, those three included.
TEST(ItemsThrown, CanUseRefusesWhileAnotherItemIsOutAndEveryItemWhileABombWaits) {
    ItemLevel t;
    Items& items = t.r.Items;
    const Item all[] = {Item::Dummy, Item::InterestingBomb, Item::Tornado, Item::Mortar, Item::Grenade,
                        Item::Key, Item::Seal, Item::SuperBone};
    for (Item item : all) EXPECT_TRUE(items.CanUse(item)) << static_cast<int>(item) << " with nothing out";

    QelObject* grenade = t.Throw(Item::Grenade);
    ASSERT_NE(grenade, nullptr);
    for (Item item : all) {
        const bool besides = item == Item::Dummy || item == Item::Seal || item == Item::SuperBone;
        EXPECT_EQ(items.CanUse(item), besides) << static_cast<int>(item) << " with a grenade in flight";
    }
    // Items of those three kinds out do not stop the others.
    grenade->Dead = true;
    ASSERT_NE(t.Throw(Item::Seal), nullptr);
    ASSERT_NE(t.Throw(Item::Dummy), nullptr);
    EXPECT_TRUE(items.CanUse(Item::Tornado));

    QelObject& bomb = t.Active(Item::InterestingBomb);
    EXPECT_EQ(items.Bomb, &bomb);
    for (Item item : all) EXPECT_FALSE(items.CanUse(item)) << static_cast<int>(item) << " with a bomb waiting";

    // The player character sets the bomb off instead of using the item.
    t.Player().Inventory.CollectItem(Item::Tornado);
    t.Player().OnGround = true;
    t.l.play.Play.Keys.Hold(Engine::Key::UseItem);
    t.Player().Update(t.l.play.Play.Input, 1.0f / 60.0f);
    EXPECT_EQ(bomb.AnimationEndFrame, QelObject::NoHoldFrame) << "released";
    EXPECT_EQ(t.Count(Item::Tornado), 1) << "not used";

    // A dead bomb no longer waits.
    bomb.Dead = true;
    EXPECT_TRUE(items.CanUse(Item::Dummy));
}

// Each item's starting count and forward speed: Seal and SuperBone start at 750 ticks and the rest
// at 150; the grenade flies at 75 and the others at 25.
TEST(ItemsThrown, AThrownItemFliesFromThePlayerCharacterAndGrowsOverNineTicks) {
    struct Case {
        Item item;
        std::int32_t ticks;
        float speed;
    };
    const Case cases[] = {{Item::Dummy, 150, 25}, {Item::Tornado, 150, 25}, {Item::Grenade, 150, 75},
                          {Item::Seal, 750, 25},  {Item::SuperBone, 750, 25}};
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.item);
        ItemLevel t;
        // At yaw 90 the whole speed goes into Y and none into X. The object starts 4 above the
        // place point, so {20, 20, 0} becomes {20, 20, 4}.
        t.l.Place({20, 20, 0}, 450); // wrapped to 90
        QelObject* obj = t.Throw(c.item);
        ASSERT_NE(obj, nullptr) << n;
        EXPECT_EQ(obj->TypeName, Items::TypeNames[static_cast<std::size_t>(n)]) << n;
        EXPECT_EQ(obj->Arena, "ROOM1") << n;
        EXPECT_EQ(obj->Position, (Vector3{20, 20, 4})) << n;
        EXPECT_EQ(obj->Yaw, 90.0f) << n;
        // Every bit of the mask must be set; other bits may be set too.
        EXPECT_EQ(obj->Flags & 0x818A6, 0x818A6) << n;
        // ThrownKind is the item's enum value, the same number used to index TypeNames.
        EXPECT_EQ(obj->ThrownKind, n);
        EXPECT_EQ(obj->ItemTicks, c.ticks) << n;
        EXPECT_EQ(obj->Friction, 0.0f) << n;
        EXPECT_EQ(obj->Scale, 0.1f) << n;
        EXPECT_NEAR(obj->Velocity.X, 0, 1e-4) << n;
        EXPECT_NEAR(obj->Velocity.Y, c.speed, 1e-4) << n;
        EXPECT_EQ(obj->Velocity.Z, 15.0f) << n;
        EXPECT_EQ(t.Count(c.item), t.held - 1) << n << " used up";
    }

    // The dummy holds the first frame of its throw; under the chute nothing goes up.
    ItemLevel t;
    // In the chute state the throw has no upward speed (Velocity.Z 0 instead of 15).
    t.Player().CurrentState = Vuzo::State::Chute;
    QelObject* dummy = t.Throw(Item::Dummy);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->Velocity.Z, 0.0f);
    ASSERT_NE(dummy->Animation, nullptr);
    EXPECT_EQ(dummy->Animation->Name, "SW_DUM_I");
    EXPECT_EQ(dummy->AnimationEndFrame, 0);

    // Scale 0.1, 0.2, ... 1 on the ninth tick, then it stays.
    dummy->Flags &= ~QelObject::FlagGravity;
    dummy->Velocity = {};
    std::vector<float> scales;
    for (int i = 0; i < 10; ++i) {
        t.r.Items.UpdateThrown(*dummy);
        scales.push_back(dummy->Scale);
    }
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(scales[static_cast<std::size_t>(i)], 0.1f * static_cast<float>(i + 2), 1e-5) << i;
    EXPECT_EQ(scales[8], 1.0f);
    EXPECT_EQ(scales[9], 1.0f);
}

TEST(ItemsThrown, NothingIsThrownOrUsedUpWithoutAModelAnItemOrAnArena) {
    // The key's model is left out: no object appears, and the key is not used up.
    ItemLevel t(true, "SW_KEY");
    EXPECT_EQ(t.Throw(Item::Key), nullptr);
    EXPECT_EQ(t.Count(Item::Key), t.held);

    // With no current arena the seal is not thrown, and it is not used up either.
    t.r.CurrentArena.clear();
    EXPECT_EQ(t.Throw(Item::Seal), nullptr);
    EXPECT_EQ(t.Count(Item::Seal), t.held);

    ItemLevel empty;
    const std::size_t before = empty.r.Objects.size();
    // A fresh level has nothing selected, so UseItem adds no object.
    empty.r.Items.UseItem(); // nothing selected
    EXPECT_EQ(empty.r.Objects.size(), before);
}

// The target is 10 units along X from where the grenade is held still. It stays alive through 149
// updates, and the 150th, when its count of 150 runs out, blasts. The target loses Falloff(...,
// 150, 40) = 113.
TEST(ItemsThrown, AGrenadeGoesOffOnContactOrAfter150TicksAndBlasts) {
    ItemLevel t;
    QelObject& target = t.l.Add({35, 20, 0});
    target.Health = 1000;
    QelObject* grenade = t.Throw(Item::Grenade);
    ASSERT_NE(grenade, nullptr);
    grenade->Position = grenade->PreviousPosition = {25, 20, 0};
    grenade->Flags &= ~QelObject::FlagGravity;
    grenade->Velocity = {};
    for (int i = 0; i < 149; ++i) t.r.Items.UpdateThrown(*grenade);
    EXPECT_FALSE(grenade->Dead);
    // Clears the sounds from the throw, so the EXPLODE checked below can only come from the blast.
    t.l.TakeSounds();
    t.r.Items.UpdateThrown(*grenade);
    EXPECT_TRUE(grenade->Dead) << "removed";
    EXPECT_EQ(target.Health, 1000 - Falloff({25, 20, 0}, {35, 20, 0}, 150, 40));
    EXPECT_EQ(target.HitType, -7);
    EXPECT_EQ(t.Player().Health, 85) << "5 away: 56 of 75, at most 15";
    const std::vector<std::string> sounds = t.l.TakeSounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "EXPLODE"), sounds.end());

    // Any object it meets sets it off; the other items only count objects with bit 0x1000000.
    struct Case {
        Item item;
        std::int32_t flags;
        bool goesOff;
    };
    // Each item moves from {25, 20, 1} to {35, 20, 1}, through the object at {30, 20, 0}. A
    // grenade goes off on any object except one with FlagNotSolid2. A dummy goes off only on an
    // object with Items::FlagItemTarget. Going off is seen either as FlagGoneOff or as the item
    // being dead.
    const Case cases[] = {
        {Item::Grenade, 0, true},
        {Item::Grenade, QelObject::FlagNotSolid2, false},
        {Item::Dummy, 0, false},
        {Item::Dummy, Items::FlagItemTarget, true},
    };
    for (const Case& c : cases) {
        ItemLevel u;
        QelObject& other = u.l.Add({30, 20, 0});
        other.Flags = c.flags;
        QelObject* item = u.Throw(c.item);
        ASSERT_NE(item, nullptr);
        item->PreviousPosition = {25, 20, 1};
        item->Position = {35, 20, 1}; // through the other's box
        u.r.Items.UpdateThrown(*item);
        EXPECT_EQ((item->Flags & Items::FlagGoneOff) != 0 || item->Dead, c.goesOff)
            << static_cast<int>(c.item) << " " << c.flags;
    }
}

// Thrown from 10 up, the mortar falls for a while. Setting ItemTicks to 1 lets its count run out
// at once, yet it must not go off until it lands, so more than one tick has to pass. On landing it
// takes SW_THUMP, a count of 30, a thump count of 0 in Parameter, and no speed.
TEST(ItemsThrown, AMortarGoesOffOnlyOnLandingAndThumpsAtItsFrames) {
    ItemLevel t;
    t.l.Place({20, 20, 10}, 90); // toward the north wall, away from the doorway
    QelObject* mortar = t.Throw(Item::Mortar);
    ASSERT_NE(mortar, nullptr);
    mortar->ItemTicks = 1;
    int ticks = 0;
    while ((mortar->Flags & Items::FlagGoneOff) == 0 && ticks < 200) {
        t.Tick(*mortar);
        ++ticks;
    }
    EXPECT_GT(ticks, 1) << "its count ran out in the air";
    EXPECT_LT(ticks, 200);
    ASSERT_NE(mortar->Animation, nullptr);
    EXPECT_EQ(mortar->Animation->Name, "SW_THUMP");
    EXPECT_EQ(mortar->ItemTicks, 30);
    EXPECT_EQ(mortar->Parameter, 0.0f);
    EXPECT_EQ(mortar->Velocity, (Vector3{}));

    // Frames 28 and 54 reached on one tick: one thump now, one on the next.
    QelObject& near = t.l.Add({30, 20, 0});
    near.Health = 10;
    near.ContactFlags = QelObject::ContactFloor;
    QelObject& earth = t.l.Add({30, 25, 0}, "xe");
    QelObject& flying = t.l.Add({30, 15, 0});
    flying.Flags = Items::FlagThrown;
    t.l.Place({20, 20, 0}, 0);
    t.Player().OnGround = true;
    t.Player().KnockDamage = 0;
    float shake = 0;
    t.r.ShakeRaised.Connect([&](float s) { shake = s; });
    // Frame 54 is at or past both thump frames, 28 and 54, but UpdateMortar does one thump per
    // call. So Parameter goes 0 to 1 here and 1 to 2 on the next call, with near going 10, 6, 2.
    mortar->AnimationFrame = 54;
    t.r.Items.UpdateMortar(*mortar);
    EXPECT_EQ(mortar->Parameter, 1.0f);
    EXPECT_EQ(shake, 5.0f);
    EXPECT_EQ(near.Health, 6);
    EXPECT_EQ(near.Velocity.Z, 5.0f);
    EXPECT_EQ(near.HitEvent, -1);
    EXPECT_EQ(near.HitType, -3);
    EXPECT_NEAR(near.HitDirection, 0, 1e-3);
    EXPECT_EQ(earth.Health, 100) << "not shaken";
    EXPECT_EQ(flying.Health, 100) << "in flight";
    t.r.Items.UpdateMortar(*mortar);
    EXPECT_EQ(mortar->Parameter, 2.0f);
    EXPECT_EQ(near.Health, 2);
    t.r.Items.UpdateMortar(*mortar);
    EXPECT_EQ(mortar->Parameter, 2.0f) << "frame 64 not reached";
    EXPECT_EQ(t.Player().KnockDamage, 0.0f);

    // From the fourth thump on the player character on the ground is knocked down.
    mortar->AnimationFrame = 71;
    t.r.Items.UpdateMortar(*mortar);
    EXPECT_EQ(t.Player().KnockDamage, 0.0f) << "third";
    EXPECT_TRUE(near.Dead || near.Health == 0) << "killed";
    t.r.Items.UpdateMortar(*mortar);
    EXPECT_EQ(mortar->Parameter, 4.0f);
    EXPECT_EQ(t.Player().KnockDamage, 5.0f) << "fourth";

    // A count of thumps from a save: NaN counts as none done; one outside 0 to 14 thumps no
    // more; the mortar goes on.
    struct Count {
        float k;
        float after;
    };
    // NaN is read as 0 thumps done, so at frame 127 one thump runs and leaves 1. Values of -3, 15
    // and 1e30 lie outside 0 to 14 and are left as they are, with no thump. The mortar survives
    // every case.
    const Count counts[] = {{std::numeric_limits<float>::quiet_NaN(), 1}, {-3, -3}, {15, 15}, {1e30f, 1e30f}};
    for (const Count& c : counts) {
        mortar->Parameter = c.k;
        mortar->AnimationFrame = 127;
        t.r.Items.UpdateMortar(*mortar);
        EXPECT_FALSE(mortar->Dead) << c.k;
        EXPECT_EQ(mortar->Parameter, c.after) << c.k;
    }
    // Its animation done, it is killed.
    mortar->AnimationEndFrame = QelObject::AnimationEnded;
    t.r.Items.UpdateMortar(*mortar);
    EXPECT_EQ(mortar->Health, 0);
}

TEST(ItemsThrown, AMortarWithoutItsAnimationIsKilledAtOnce) {
    ItemLevel t;
    // The archive is emptied after Start, so when the mortar goes off it finds no SW_THUMP and is
    // killed at once.
    t.l.play.Play.Sprites.Index.Entries.clear();
    QelObject* mortar = t.Throw(Item::Mortar);
    ASSERT_NE(mortar, nullptr);
    t.r.Items.Activate(*mortar);
    EXPECT_EQ(mortar->Health, 0);
}

// Setting it off makes the dummy the decoy: it gets SW_DUM_M, gravity, looping and the DUMMY
// sound, and walks at 5 along X. It lives through 449 updates; the 450th removes it and clears
// Decoy.
TEST(ItemsThrown, TheDummyWalksOffAsTheDecoyAndIsRemovedAfter450Ticks) {
    ItemLevel t;
    t.l.TakeSounds();
    QelObject& dummy = t.Active(Item::Dummy);
    EXPECT_EQ(t.r.Items.Decoy, &dummy);
    EXPECT_NEAR(dummy.Velocity.X, 5, 1e-5);
    EXPECT_NEAR(dummy.Velocity.Y, 0, 1e-5);
    EXPECT_NE(dummy.Flags & QelObject::FlagGravity, 0);
    EXPECT_NE(dummy.Flags & QelObject::FlagLoop, 0);
    ASSERT_NE(dummy.Animation, nullptr);
    EXPECT_EQ(dummy.Animation->Name, "SW_DUM_M");
    EXPECT_EQ(dummy.LoopSoundName, "DUMMY");
    EXPECT_EQ(t.l.TakeSounds(), (std::vector<std::string>{"DUMMY"}));
    for (int i = 0; i < 449; ++i) t.r.Items.UpdateThrown(dummy);
    EXPECT_FALSE(dummy.Dead);
    t.r.Items.UpdateThrown(dummy);
    EXPECT_TRUE(dummy.Dead);
    EXPECT_EQ(t.r.Items.Decoy, nullptr);
}

// Runs twice: once with TriggerBomb after 10 ticks, once letting its count of 600 run out. While
// it waits, the frame is held at 0 and Yaw turns 7.833334 a tick, wrapped to 360. For 599 ticks
// that is 4692.17 - 13 * 360 ≈ 12.17.
TEST(ItemsThrown, TheInterestingBombWaitsSpinningThenRunsItsAnimationAndBlasts) {
    for (const bool triggered : {false, true}) {
        ItemLevel t;
        QelObject& target = t.l.Add({25, 20, 0});
        target.Health = 1000;
        QelObject& bomb = t.Active(Item::InterestingBomb);
        ASSERT_NE(bomb.Animation, nullptr);
        EXPECT_EQ(bomb.AnimationEndFrame, 0);
        EXPECT_EQ(bomb.ItemTicks, 600);
        const int wait = triggered ? 10 : 600;
        t.Tick(bomb, wait - 1);
        EXPECT_EQ(bomb.AnimationEndFrame, 0);
        EXPECT_EQ(bomb.AnimationFrame, 0);
        EXPECT_NEAR(bomb.Yaw, std::fmod(7.833334f * static_cast<float>(wait - 1), 360.0f), 0.01f);
        if (triggered) {
            t.r.Items.TriggerBomb();
            EXPECT_EQ(bomb.AnimationEndFrame, QelObject::NoHoldFrame);
        } else {
            t.Tick(bomb);
            EXPECT_EQ(bomb.AnimationEndFrame, QelObject::NoHoldFrame) << "released by its count";
        }
        // After release the 10-frame SW_INTER runs for at least 9 ticks before the blast, and the
        // target takes nothing until then. The target sits at the bomb's own spot, inside the
        // sphere, so it loses the full 450.
        int ticks = 0;
        while (!bomb.Dead && ticks < 30) {
            EXPECT_EQ(target.Health, 1000);
            t.Tick(bomb);
            ++ticks;
        }
        EXPECT_TRUE(bomb.Dead) << triggered;
        EXPECT_GE(ticks, 9) << "the animation ran to its end";
        EXPECT_EQ(target.Health, 550) << "inside the blast's sphere";
        EXPECT_EQ(target.HitType, -9);
        EXPECT_EQ(t.Player().Health, 85) << "at most 15 of 67";
        EXPECT_EQ(t.r.Items.Bomb, nullptr);
    }
}

// Setting it off makes the first twister at angle 0, centred on the tornado, and plays TORNADO.
// Over the next 59 updates a twister is released every 15 ticks, at 16, 31 and 46, each at the
// tornado's current Yaw. The 60th update kills it, leaving four twisters.
TEST(ItemsThrown, TheTornadoReleasesFourTwistersAndDies60TicksAfterGoingOff) {
    ItemLevel t;
    t.l.TakeSounds();
    QelObject& tornado = t.Active(Item::Tornado);
    ASSERT_EQ(t.r.Items.Twisters.size(), 1u);
    EXPECT_EQ(t.r.Items.Twisters[0]->Angle, 0.0f);
    EXPECT_EQ(t.r.Items.Twisters[0]->Centre, tornado.Position);
    EXPECT_EQ(t.r.Items.Twisters[0]->Arena, "ROOM1");
    EXPECT_EQ(t.l.TakeSounds(), (std::vector<std::string>{"TORNADO"}));
    std::vector<int> releases;
    for (int tick = 1; tick <= 59; ++tick) {
        const std::size_t before = t.r.Items.Twisters.size();
        t.r.Items.UpdateThrown(tornado);
        if (t.r.Items.Twisters.size() > before) {
            releases.push_back(tick);
            EXPECT_EQ(t.r.Items.Twisters.back()->Angle, tornado.Yaw);
        }
    }
    EXPECT_EQ(releases, (std::vector<int>{16, 31, 46}));
    EXPECT_EQ(tornado.Health, 100);
    t.r.Items.UpdateThrown(tornado);
    EXPECT_EQ(tornado.Health, 0);
    EXPECT_EQ(t.r.Items.Twisters.size(), 4u);
}

TEST(ItemsThrown, TheBoneStaysForGoodAndTheSealExpires) {
    ItemLevel t;
    QelObject* bone = t.Throw(Item::SuperBone);
    QelObject* seal = t.Throw(Item::Seal);
    ASSERT_TRUE(bone && seal);
    int pickup = 0, shrinking = 0, killed = 0;
    // Both start full size, still and on the floor, so only their counts drive what follows.
    for (QelObject* obj : {bone, seal}) {
        obj->Scale = 1; // as after a throw of nine ticks or more
        obj->Flags &= ~QelObject::FlagGravity;
        obj->Velocity = {};
        obj->ContactFlags = QelObject::ContactFloor;
    }
    // The seal's updates stop once its health is 0. The bone runs all 800 updates, and its count
    // ends at 600 instead of running out.
    for (int tick = 1; tick <= 800; ++tick) {
        t.r.Items.UpdateThrown(*bone);
        if (seal->Health == 0) continue;
        t.r.Items.UpdateThrown(*seal);
        if (pickup == 0 && (seal->Flags & QelObject::FlagPickup) != 0) pickup = tick;
        if (shrinking == 0 && seal->Scale < 1) shrinking = tick;
        if (killed == 0 && seal->Health == 0) killed = tick;
    }
    EXPECT_EQ(bone->ItemTicks, 600);
    EXPECT_NE(bone->Flags & QelObject::FlagPickup, 0);
    EXPECT_FALSE(bone->Dead);
    // The pickup flag is set once 600 ticks are left at the start of a tick.
    EXPECT_EQ(pickup, 151);
    // The seal starts shrinking at tick 750, when its count of 750 is used up.
    EXPECT_EQ(shrinking, 750);
    EXPECT_EQ(killed, 771) << "the 22nd shrink takes it below 0.1";

    // It lands once: gravity again, no loop, no roll.
    EXPECT_NE(bone->ScriptFlags & 2, 0);
    EXPECT_NE(bone->Flags & QelObject::FlagGravity, 0);
    EXPECT_EQ(bone->Flags & QelObject::FlagLoop, 0);
    EXPECT_EQ(bone->Roll, 0.0f);

    // Held by its script: full size and not collectable.
    bone->ScriptFlags |= 1;
    bone->Scale = 0.5f;
    t.r.Items.UpdateThrown(*bone);
    EXPECT_EQ(bone->Scale, 1.0f);
    EXPECT_EQ(bone->Flags & QelObject::FlagPickup, 0);
}

// Runs with and without the SW_NUKE model. Without it the nuke keeps the SW_KEY type and model,
// but it still uses the SW_NUKE animation. near lies 49 units along Y from the nuke at {25, 20, 0}
// and far lies 51, so only near loses door bits (0x1FF becomes 0x9F).
TEST(ItemsThrown, TheKeyBecomesANukeThatUnlocksNearDoorsAndBlasts) {
    for (const bool model : {true, false}) {
        ItemLevel t(model);
        QelObject& target = t.l.Add({25, 20, 0});
        target.Health = 1000;
        QelObject& near = t.l.play.Add("ROOM2", 0, "DOOR");
        QelObject& far = t.l.play.Add("ROOM2", 0, "DOOR");
        near.Flags = far.Flags = QelObject::FlagDoor;
        near.DoorState = far.DoorState = 0x1FF;
        near.Position = {25, 69, 0};
        far.Position = {25, 71, 0};
        t.l.TakeSounds();
        QelObject& nuke = t.Active(Item::Key);
        const QelObject::ModelRef keyModel = t.r.Program.Models.at("SW_KEY");
        EXPECT_EQ(nuke.TypeName, model ? "SW_NUKE" : "SW_KEY");
        EXPECT_EQ(nuke.Model, model ? t.r.Program.Models.at("SW_NUKE") : keyModel);
        EXPECT_EQ(nuke.ItemTicks, 900);
        ASSERT_NE(nuke.Animation, nullptr);
        EXPECT_EQ(nuke.Animation->Name, "SW_NUKE");
        EXPECT_EQ(nuke.AnimationTime, 1.0f);
        EXPECT_EQ(t.Player().WhiteFlash, 255.0f);
        EXPECT_EQ(t.l.TakeSounds(), (std::vector<std::string>{"NUKE"}));

        // The flash from going off is cleared so the maximum measured below comes only from the
        // later frames. The 80-frame animation ends the nuke in under 100 ticks. The target at the
        // nuke's own spot loses 200.
        t.Player().WhiteFlash = 0;
        float flash = 0;
        int ticks = 0;
        while (!nuke.Dead && ticks < 100) {
            t.Tick(nuke);
            flash = std::max(flash, t.Player().WhiteFlash);
            ++ticks;
        }
        EXPECT_TRUE(nuke.Dead);
        EXPECT_GT(flash, 200.0f) << "past frame 70 the screen whitens";
        EXPECT_EQ(near.DoorState, 0x9F);
        EXPECT_EQ(far.DoorState, 0x1FF);
        EXPECT_EQ(target.Health, 800);
        EXPECT_EQ(target.HitType, -8);
        EXPECT_EQ(t.Player().Health, 85) << "5 away: 16 of 19, at most 15";
        const std::vector<std::string> sounds = t.l.TakeSounds();
        EXPECT_NE(std::find(sounds.begin(), sounds.end(), "EXPLODE"), sounds.end());
    }
}

// Capture and Load keep the Bomb and Decoy links. A second Capture of the loaded level gives the
// same text. The dummy is set off at {15, 20, 0}, away from the bomb.
TEST(ItemsThrown, ASnapshotKeepsTheWaitingBombAndTheDecoy) {
    ItemLevel saved;
    QelObject& bomb = saved.Active(Item::InterestingBomb);
    QelObject& dummy = saved.Active(Item::Dummy, {15, 20, 0});
    ASSERT_EQ(saved.r.Items.Bomb, &bomb);
    ASSERT_EQ(saved.r.Items.Decoy, &dummy);
    const std::string text = saved.r.Capture();

    ItemLevel fresh;
    fresh.r.Load(text);
    ASSERT_NE(fresh.r.Items.Bomb, nullptr);
    ASSERT_NE(fresh.r.Items.Decoy, nullptr);
    EXPECT_EQ(fresh.r.Items.Bomb->ThrownKind, 2);
    EXPECT_EQ(fresh.r.Items.Bomb->ItemTicks, 600);
    EXPECT_EQ(fresh.r.Items.Decoy->ThrownKind, 1);
    EXPECT_EQ(fresh.r.Items.Decoy->Position, (Vector3{15, 20, 0}));
    EXPECT_EQ(fresh.r.Capture(), text);
}

// The five animations Begin added, listed in the order they were added.
TEST(ItemsThrown, TheItemAnimationsThatExistArePrepared) {
    ItemLevel t;
    std::vector<std::string> names;
    for (const auto& animation : t.r.Items.Animations()) names.push_back(animation->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"SW_DUM_I", "SW_DUM_M", "SW_INTER", "SW_THUMP", "SW_NUKE"}));
}
