// The runtime's contact with the player character, its sounds, pickups, connectors and lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Arena.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/ObjectLevel.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Box;
using Formats::Operand;
using Formats::OperandGroup;
using Game::Objects::QelObject;
using Game::Player::Vuzo;
using Game::Scripts::ScriptRuntime;
using Tests::ObjectLevel;
using Mix = Game::Audio::SoundMixer;

namespace {

// Compares each axis within 1e-4 and labels a failure with the case name.
void ExpectNearContact(Vector3 a, Vector3 b, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, 1e-4) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-4) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-4) << what;
}

// Vuzo's health after the same hurts on a twin of his: Hurt's own rules decide the loss.
std::int32_t HealthAfterHurts(ObjectLevel& o, std::int32_t damage, int times) {
    // The twin shares the level's space and mixer and starts at Vuzo's health, so Hurt's own rules
    // give the expected value.
    Vuzo twin(o.level.Space, *o.level.Mixer);
    twin.Health = o.vuzo().Health;
    for (int i = 0; i < times; ++i) twin.Hurt(damage);
    return twin.Health;
}

} // namespace

// Runs PlaySound over mode bits and checks which voices launch, where they sound and whether the
// object tracks them.
TEST(ScriptRuntime, PlaySoundModesInTheirOrderOfPrecedence) {
    ObjectLevel o;
    const auto model = o.AddModel("SRC", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    QelObject& obj = o.Add("ROOM1", {10, 10, 0}, model);
    obj.Yaw = 90;
    // The list operand holds a point or offset; the plain operand 1 is the form used for a
    // reference point.
    const Operand list = OperandGroup{1.0f, 2.0f, 3.0f};
    const Operand point = 1;
    struct Case {
        const char* name;
        std::int32_t mode;
        Operand where;
        std::vector<ObjectLevel::Launch> launches; // voices unchecked
        std::optional<Vector3> at;                 // the started voice's point
        bool tracked;
    };
    // Cases as named: 0x80 sounds everywhere and overrides the other places, but with low bits 7
    // nothing launches. 0x10 takes the list as an attached offset ahead of 0x20 and 0x40. 0x20
    // uses a reference point, 0x40 a world point (the origin when the operand is not a list). 0x04
    // records the voice as tracked.
    const Case cases[] = {
        {"plain: at the object", 0, {}, {{"HUM", Mix::Start::New, Mix::Place::Fixed}}, Vector3{10, 10, 0}, false},
        {"restart", 1, {}, {{"HUM", Mix::Start::Restart, Mix::Place::Fixed}}, Vector3{10, 10, 0}, false},
        {"everywhere wins", 0x80 | 0x10 | 0x04, list, {{"HUM", Mix::Start::New, Mix::Place::None}}, std::nullopt,
         true},
        {"everywhere and stop: nothing", 0x87, list, {}, std::nullopt, false},
        {"an offset before all other places", 0x10 | 0x20 | 0x40, list,
         {{"HUM", Mix::Start::New, Mix::Place::Attached}}, Vector3{1, 2, 3}, false},
        {"a reference point", 0x20 | 0x40, point, {{"HUM", Mix::Start::New, Mix::Place::Fixed}},
         Vector3{10, 12, 1}, false},
        {"a world point", 0x40, list, {{"HUM", Mix::Start::New, Mix::Place::Fixed}}, Vector3{1, 2, 3}, false},
        {"a world point that is no list", 0x40, point, {{"HUM", Mix::Start::New, Mix::Place::Fixed}}, Vector3{},
         false},
        {"attached and tracked", 0x04, {}, {{"HUM", Mix::Start::New, Mix::Place::Attached}}, Vector3{}, true},
        {"an offset, tracked", 0x14, list, {{"HUM", Mix::Start::New, Mix::Place::Attached}}, Vector3{1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        // Sentinels: an untracked play must leave "OLD" and -5 as they are.
        obj.TrackedSound = "OLD";
        obj.TrackedVoice = -5;
        o.launches.clear();
        r.PlaySound(obj, "HUM", c.mode, c.where);
        ASSERT_EQ(o.launches.size(), c.launches.size()) << c.name;
        for (std::size_t i = 0; i < c.launches.size(); ++i) {
            EXPECT_EQ(o.launches[i].Name, c.launches[i].Name) << c.name;
            EXPECT_EQ(o.launches[i].Start, c.launches[i].Start) << c.name;
            EXPECT_EQ(o.launches[i].Place, c.launches[i].Place) << c.name;
        }
        // 0 stands for "no voice" when nothing launched.
        const std::int32_t voice = o.launches.empty() ? 0 : o.launches.back().Voice;
        if (c.at) {
            ASSERT_NE(voice, 0) << c.name;
            ExpectNearContact(o.level.Mixer->VoiceOf(voice)->Point, *c.at, c.name);
        }
        EXPECT_EQ(obj.TrackedSound, c.tracked ? "HUM" : "OLD") << c.name;
        EXPECT_EQ(obj.TrackedVoice, c.tracked ? voice : -5) << c.name;
    }

    // Start mode 3 stops the sound; with bit 2 the tracked voice becomes 0. Once starts nothing
    // while a voice plays.
    ASSERT_TRUE(r.IsSoundPlaying("HUM"));
    o.launches.clear();
    // Mode 2 launches once, but with a voice of 0 since HUM is already playing.
    r.PlaySound(obj, "HUM", 2, {});
    ASSERT_EQ(o.launches.size(), 1u);
    EXPECT_EQ(o.launches[0].Voice, 0);
    r.PlaySound(obj, "HUM", 7, {});
    EXPECT_FALSE(r.IsSoundPlaying("HUM"));
    EXPECT_EQ(obj.TrackedSound, "HUM");
    EXPECT_EQ(obj.TrackedVoice, 0);
    EXPECT_EQ(o.launches.size(), 1u);
}

// ObjectVoices keeps each object's voice list: a stopped voice's place is dropped and a failed
// play stores 0, which the next play replaces.
TEST(ScriptRuntime, PlayOnKeepsTheObjectsLiveVoicesAndRemoveStopsThem) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    QelObject& obj = o.Add("ROOM1", {});
    const std::int32_t a = r.PlayOn("HUM", obj, Mix::Start::New, {});
    const std::int32_t b = r.PlayOn("HUM", obj, Mix::Start::New, {});
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    o.level.Mixer->StopVoice(a);
    // An unknown sound gives voice 0.
    EXPECT_EQ(r.PlayOn("NOSUCH", obj, Mix::Start::New, {}), 0);
    EXPECT_EQ(r.ObjectVoices.at(&obj), (std::vector<std::int32_t>{b, 0}));
    const std::int32_t c = r.PlayOn("HUM", obj, Mix::Start::New, {});
    EXPECT_EQ(r.ObjectVoices.at(&obj), (std::vector<std::int32_t>{b, c}));

    // The loop and tracked voices also come from PlayOn, so Remove must clear both fields and the
    // list.
    obj.LoopSound = r.PlayOn("HUM", obj, Mix::Start::New, {});
    obj.TrackedVoice = r.PlayOn("HUM", obj, Mix::Start::New, {});
    // Remove stops every voice of the object, zeroes LoopSound and TrackedVoice, erases its
    // ObjectVoices entry and returns the emptied list to VoiceListPool.
    r.Remove(obj);
    for (std::int32_t id : {b, c}) EXPECT_FALSE(o.level.Mixer->IsVoicePlaying(id));
    EXPECT_FALSE(r.IsSoundPlaying("HUM"));
    EXPECT_EQ(obj.LoopSound, 0);
    EXPECT_EQ(obj.TrackedVoice, 0);
    EXPECT_FALSE(r.ObjectVoices.contains(&obj));
    ASSERT_EQ(r.VoiceListPool.size(), 1u);
    EXPECT_TRUE(r.VoiceListPool[0].empty());

    // The emptied list serves the next object.
    QelObject& next = o.Add("ROOM1", {});
    // The pooled list is taken back out for the next object's first voice.
    r.PlayOn("HUM", next, Mix::Start::New, {});
    EXPECT_TRUE(r.VoiceListPool.empty());
}

// SetLoopSound stops the old loop before starting an attached one, even for the same name; an
// empty name only stops it.
TEST(ScriptRuntime, SetLoopSoundReplacesTheLoopVoice) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    QelObject& obj = o.Add("ROOM1", {});
    r.SetLoopSound(obj, "HUM");
    const std::int32_t first = obj.LoopSound;
    ASSERT_NE(first, 0);
    EXPECT_EQ(obj.LoopSoundName, "HUM");
    EXPECT_EQ(o.level.Mixer->VoiceOf(first)->Place, Mix::Place::Attached);
    r.SetLoopSound(obj, "HUM");
    EXPECT_FALSE(o.level.Mixer->IsVoicePlaying(first));
    EXPECT_NE(obj.LoopSound, first);
    const std::int32_t second = obj.LoopSound;
    r.SetLoopSound(obj, "");
    EXPECT_FALSE(o.level.Mixer->IsVoicePlaying(second));
    EXPECT_EQ(obj.LoopSound, 0);
    EXPECT_EQ(obj.LoopSoundName, "");
}

// Damages Vuzo once per touching part and every live, targetable touched object in the same arena.
TEST(ScriptRuntime, TouchDamageHurtsVuzoPerTouchingPartAndDamagesTouchedObjects) {
    ObjectLevel o;
    const auto model = o.AddModel("SPIKE", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    const Vector3 v = r.VuzoPosition;
    QelObject& toucher = o.Add("ROOM1", v, model);
    toucher.Yaw = 33;
    QelObject& hurt = o.Add("ROOM1", v + Vector3{0.5f, 0, 1});
    hurt.Health = 50;
    QelObject& dies = o.Add("ROOM1", v + Vector3{-0.5f, 0, 1});
    dies.Health = 5;
    QelObject& strong = o.Add("ROOM1", v + Vector3{0, 0.5f, 1});
    strong.Health = 65000;
    QelObject& untargeted = o.Add("ROOM1", v + Vector3{0, -0.5f, 1});
    untargeted.Flags = QelObject::FlagNotTarget;
    QelObject& elsewhere = o.Add("ROOM2", v + Vector3{0, 0, 1});
    QelObject& far = o.Add("ROOM1", v + Vector3{5, 0, 1});

    // Both parts of the toucher overlap Vuzo, so he takes two hurts of 7.
    const std::int32_t expected = HealthAfterHurts(o, 7, 2);
    EXPECT_TRUE(r.TouchDamage(toucher, 3, 7, 0));
    EXPECT_EQ(o.vuzo().Health, expected);
    // 50 - 7 = 43; the object also records the hit event, type and the toucher's yaw.
    EXPECT_EQ(hurt.Health, 43);
    EXPECT_EQ(hurt.HitEvent, -3);
    EXPECT_EQ(hurt.HitType, -4);
    EXPECT_EQ(hurt.HitDirection, 33.0f);
    EXPECT_TRUE(dies.Dead);
    // Health 65000 takes no damage but still records the hit event.
    EXPECT_EQ(strong.Health, 65000);
    EXPECT_EQ(strong.HitEvent, -3);
    // Not targets, other arenas and objects out of reach keep their default 100 health and no hit
    // event.
    for (const QelObject* left : {&untargeted, &elsewhere, &far}) {
        EXPECT_EQ(left->Health, 100);
        EXPECT_EQ(left->HitEvent, 0);
    }
    EXPECT_FALSE(toucher.Dead);

    // A hidden part touches nothing; only objects, then the toucher dies of its touch.
    toucher.HiddenParts = 0b10;
    const std::int32_t once = HealthAfterHurts(o, 7, 1);
    EXPECT_TRUE(r.TouchDamage(toucher, 1, 7, 1));
    EXPECT_EQ(o.vuzo().Health, once);
    EXPECT_TRUE(toucher.Dead);

    // With nothing touched TouchDamage returns false, and the toucher is not killed even with the
    // last argument 1.
    QelObject& alone = o.Add("ROOM1", v + Vector3{50, 0, 0}, model);
    EXPECT_FALSE(r.TouchDamage(alone, 3, 7, 1));
    EXPECT_FALSE(alone.Dead);
}

// While Vuzo rides a walker that takes hits, the damage goes to the walker instead of him.
TEST(ScriptRuntime, HurtVuzoHitsTheRideThatTakesHits) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    const std::int32_t expected = HealthAfterHurts(o, 4, 1);
    r.HurtVuzo(4);
    EXPECT_EQ(o.vuzo().Health, expected);

    QelObject& walker = o.Add("ROOM1", {5, 5, 0}, nullptr, "XD");
    walker.Health = 10;
    r.Rides.MountWalker(walker);
    ASSERT_TRUE(r.Rides.TakesHits());
    const std::int32_t health = o.vuzo().Health;
    r.HurtVuzo(4);
    // 10 - 4 = 6, then 6 - 6 = 0 kills it.
    EXPECT_EQ(walker.Health, 6);
    EXPECT_EQ(o.vuzo().Health, health);
    r.HurtVuzo(6);
    EXPECT_EQ(walker.Health, 0);
    EXPECT_TRUE(walker.Dead); // killed: no death script, so it exploded

    // A 65000-health walker is not damaged.
    QelObject& tank = o.Add("ROOM1", {5, 5, 0}, nullptr, "XD");
    tank.Health = 65000;
    r.Rides.MountWalker(tank);
    r.HurtVuzo(100);
    EXPECT_EQ(tank.Health, 65000);
    EXPECT_FALSE(tank.Dead);
}

// First argument 1 pushes away from the source at the given speed with the given lift; 0 uses the
// source's yaw.
TEST(ScriptRuntime, PushVuzoKnocksHimDownAwayOrAlongTheYaw) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    Vuzo& vuzo = o.vuzo();
    QelObject& source = o.Add("ROOM1", vuzo.Position - Vector3{3, 4, 0});
    source.Yaw = 90;
    struct Case {
        const char* name;
        Vector3 from; // the source's position relative to Vuzo
        OperandGroup arguments;
        Engine::Vector2 push;
        float lift;
    };
    // Away: the source at (-3, -4) is 5 off, so speed 10 gives (6, 8). Directly above him the
    // direction falls back to +x. Along the yaw: (2, 3) turned by the yaw of 90 gives (-3, -2)
    // with lift 4.
    const Case cases[] = {
        {"away", {-3, -4, 0}, {1, 10.0f, 2.0f}, {6, 8}, 2},
        {"away from his own place", {0, 0, 5}, {1, 10.0f, 2.0f}, {10, 0}, 2},
        {"along the yaw", {-3, -4, 0}, {0, 2.0f, 3.0f, 4.0f}, {-3, -2}, 4},
    };
    for (const Case& c : cases) {
        source.Position = vuzo.Position + c.from;
        // Reset each case: the push adds to Push and VerticalSpeed, while ground, knock damage,
        // state, time and frame are overwritten.
        vuzo.Push = {1, 1};
        vuzo.VerticalSpeed = 1;
        vuzo.OnGround = true;
        vuzo.KnockDamage = 4;
        vuzo.Invulnerable = 0;
        vuzo.CurrentState = Vuzo::State::Run;
        vuzo.StateTime = 2;
        vuzo.Frame = 7;
        r.PushVuzo(source, c.arguments);
        EXPECT_NEAR(vuzo.Push.X, 1 + c.push.X, 1e-5) << c.name;
        EXPECT_NEAR(vuzo.Push.Y, 1 + c.push.Y, 1e-5) << c.name;
        EXPECT_EQ(vuzo.VerticalSpeed, 1 + c.lift) << c.name;
        EXPECT_FALSE(vuzo.OnGround) << c.name;
        EXPECT_EQ(vuzo.KnockDamage, 0.0f) << c.name;
        EXPECT_EQ(vuzo.Invulnerable, 3.0f) << c.name;
        EXPECT_EQ(vuzo.CurrentState, Vuzo::State::Knocked) << c.name;
        EXPECT_EQ(vuzo.StateTime, 0.0f) << c.name;
        EXPECT_EQ(vuzo.Frame, 0.0f) << c.name;
    }

    // Knocked down or without health he is not pushed.
    for (auto [state, health] : {std::pair{Vuzo::State::GetUp, 100}, std::pair{Vuzo::State::Run, 0}}) {
        vuzo.CurrentState = state;
        vuzo.Health = health;
        vuzo.Push = {};
        vuzo.OnGround = true;
        r.PushVuzo(source, {1, 10.0f, 2.0f});
        EXPECT_EQ(vuzo.Push, (Engine::Vector2{0, 0}));
        EXPECT_TRUE(vuzo.OnGround);
    }
}

// Only live, solid, visible and unlocked parts of modelled objects in live arenas and inside the
// box count; the ridden walker is left out.
TEST(ScriptRuntime, SolidsWithinGivesTheVisibleUnlockedPartsOfSolidObjects) {
    ObjectLevel o;
    const auto model = o.AddModel("WALL", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    QelObject& whole = o.Add("ROOM1", {10, 10, 0}, model);
    QelObject& headless = o.Add("ROOM1", {14, 10, 0}, model);
    headless.HiddenParts = 0b10;
    QelObject& locked = o.Add("ROOM1", {18, 10, 0}, model);
    locked.LockParts = 0b01;
    locked.Flags = QelObject::FlagPlatform;
    QelObject& ridden = o.Add("ROOM1", {22, 10, 0}, model);
    r.Rides.MountWalker(ridden);
    o.Add("ROOM2", {10, 10, 0}, model);
    QelObject& broken = o.Add("ROOM1", {10, 14, 0}, model);
    broken.Health = 0;
    QelObject& ghost = o.Add("ROOM1", {14, 14, 0}, model);
    ghost.Flags = QelObject::FlagNotSolid;
    o.Add("ROOM1", {10, 30, 0}, model); // outside the box
    o.Add("ROOM1", {18, 14, 0});         // no model

    const Box box{{0, 0, 0}, {30, 20, 10}};
    const auto solids = r.SolidsWithin(box);
    std::vector<std::pair<const QelObject*, std::int32_t>> parts;
    for (const auto& s : solids) parts.emplace_back(s.Owner, s.Part);
    // The order follows Objects, where later additions come first; locked keeps only its part 1,
    // headless only its part 0.
    EXPECT_EQ(parts, (std::vector<std::pair<const QelObject*, std::int32_t>>{
                         {&locked, 1}, {&headless, 0}, {&whole, 0}, {&whole, 1}}));
    ASSERT_EQ(solids.size(), 4u);
    // FlagPlatform gives the Platform footing; ordinary parts are walls.
    EXPECT_EQ(solids[0].Footing, Game::Collision::Solids::Footing::Platform);
    EXPECT_EQ(solids[3].Footing, Game::Collision::Solids::Footing::Wall);
    EXPECT_EQ(solids[3].Box, (Box{{9.5f, 9.5f, 2}, {10.5f, 10.5f, 3}}));

    // The buffer is reused: a warm call allocates nothing.
    long allocations = 0;
    {
        Engine::Diagnostics::AllocationCounter counter;
        for (int i = 0; i < 10; ++i) r.SolidsWithin(box);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(ScriptRuntime, KeeperAtAndThePlatformAnswerForLiveStandableObjects) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    QelObject& lift = o.Add("ROOM1", {1, 2, 3});
    lift.Flags = QelObject::FlagStandable;
    QelObject& plain = o.Add("ROOM1", {1, 2, 3});
    // KeeperAt gives the position of a live standable object only.
    EXPECT_EQ(ScriptRuntime::KeeperAt(lift), (Vector3{1, 2, 3}));
    EXPECT_EQ(ScriptRuntime::KeeperAt(plain), std::nullopt);
    lift.Dead = true;
    EXPECT_EQ(ScriptRuntime::KeeperAt(lift), std::nullopt);
    // The runtime installs its KeeperAt on the player.
    ASSERT_TRUE(o.vuzo().KeeperAt);
    EXPECT_EQ(o.vuzo().KeeperAt(plain), std::nullopt);

    o.vuzo().StandingOn = &plain;
    // A platform is reported only while Vuzo is on the ground.
    EXPECT_EQ(r.GetVuzoPlatform(), nullptr);
    o.vuzo().OnGround = true;
    EXPECT_EQ(r.GetVuzoPlatform(), &plain);
    // Vuzo's box is 1.2 wide in x and y around him and 5 tall above his feet.
    EXPECT_EQ(r.GetVuzoBox(), (Box{r.VuzoPosition - Vector3{0.6f, 0.6f, 0}, r.VuzoPosition + Vector3{0.6f, 0.6f, 5}}));
}

// Pickups are taken along the segment between the last two positions, not only at the current
// point.
TEST(ScriptRuntime, PickupsAreTakenThroughTheSegmentAndStayWhenNotTaken) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    const Vector3 v = r.VuzoPosition;
    auto pickup = [&](const std::string& type, Vector3 at) -> QelObject& {
        QelObject& p = o.Add("ROOM1", at, nullptr, type);
        p.Flags = 0x2008A6;
        p.Velocity = {1, 1, -3};
        return p;
    };
    // Passed through between two ticks: the segment enters the zone.
    QelObject& apple = pickup("SW_H25", v + Vector3{0, 0, 2});
    QelObject& hat = o.Add("ROOM1", {});
    apple.Attached = &hat;
    QelObject& aside = pickup("SW_H50", v + Vector3{0, 8, 0});
    QelObject& taken = pickup("SW_H100", v);
    taken.Flags |= QelObject::FlagCollected;
    QelObject& other = pickup("SW_H100", v);
    other.Arena = "ROOM2";
    // The move from x - 10 to x + 10 passes through the apple's place above v.
    r.VuzoPreviousPosition = v - Vector3{10, 0, 0};
    r.VuzoPosition = v + Vector3{10, 0, 0};
    o.vuzo().Health = 150; // health pickups are taken at full health too
    r.CollectPickups();
    // A taken pickup stops falling and moving and starts a timer of 30, and anything attached to
    // it dies.
    EXPECT_NE(apple.Flags & (QelObject::FlagCollected | 0x1000), 0);
    EXPECT_EQ(apple.Flags & QelObject::FlagGravity, 0);
    EXPECT_EQ(apple.ParameterTimer, 30.0f);
    EXPECT_EQ(apple.Velocity, (Vector3{}));
    EXPECT_TRUE(hat.Dead);
    EXPECT_EQ(apple.Attached, nullptr);
    // One sound plays: the apple is the only pickup taken.
    ASSERT_EQ(o.launches.size(), 1u);
    EXPECT_EQ(o.launches[0].Start, Mix::Start::Restart);
    EXPECT_EQ(o.launches[0].Place, Mix::Place::None);
    // Out of reach, in another arena or already collected: left exactly as set.
    for (const QelObject* left : {&aside, &other}) EXPECT_EQ(left->Flags, 0x2008A6);

    // A slot item with all five slots full stays and is tested again.
    auto& inventory = o.vuzo().Inventory;
    using Item = Game::Player::Inventory::Item;
    // Five items fill all the slots, so the key cannot be held yet.
    for (Item item : {Item::Dummy, Item::InterestingBomb, Item::Tornado, Item::Mortar, Item::Grenade})
        ASSERT_FALSE(inventory.CollectItem(item).empty());
    r.VuzoPreviousPosition = r.VuzoPosition = v + Vector3{20, 0, 0};
    QelObject& key = pickup("SW_KEY", r.VuzoPosition);
    r.CollectPickups();
    EXPECT_EQ(key.Flags, 0x2008A6);
    // Freeing a slot lets the next CollectPickups take the key.
    inventory.RemoveSlot(0);
    r.CollectPickups();
    EXPECT_NE(key.Flags & QelObject::FlagCollected, 0);
}

namespace {

// Targets well above every arena, so that 5 to 105 units over them stay clear for rays.
struct CowLevel {
    // Members initialise in order: the level, then the runtime through Start, then v from the
    // runtime's Vuzo position.
    ObjectLevel o;
    ScriptRuntime& r;
    Vector3 v;

    CowLevel() : r(Start(o)), v(r.VuzoPosition) {}
    // The cow model is added and Vuzo is lifted to z 1000 before the runtime starts; the yaw 0
    // faces +x.
    static ScriptRuntime& Start(ObjectLevel& o) {
        o.AddModel("SW_HCOW", ObjectLevel::TwoParts());
        o.vuzo().Position = {20, 20, 1000};
        ScriptRuntime& r = o.Start();
        r.VuzoYaw = 0;
        return r;
    }
    QelObject& Target(Vector3 offset) { return o.Add("ROOM1", v + offset); }
};

} // namespace

// Targets are scored from distance and direction, with the scores noted beside each; the lowest
// wins, out-of-range, invulnerable and non-target objects are skipped, and a target held by a live
// cow is passed over.
TEST(ScriptRuntime, CowTargetPrefersTheNearestAheadAndNeverSharesATarget) {
    CowLevel c;
    QelObject& side = c.Target({50, 0.0f, 0});
    side.Position = c.v + Vector3{0, 50, 0}; // 90 degrees off: 50 + 1000
    QelObject& ahead = c.Target({100, 0, 0}); // 100
    QelObject& behind = c.Target({-300, 0, 0}); // 1300
    c.Target({700, 0, 0});                       // too far
    QelObject& strong = c.Target({10, 0, 0});
    strong.Health = 65000;
    QelObject& hidden = c.Target({10, 0, 0});
    hidden.Flags = QelObject::FlagNotTarget;
    EXPECT_EQ(c.r.CowTarget(), &ahead);

    // "SW_ZUB" drops a cow 100 above the best target.
    QelObject& zub = c.o.Add("ROOM1", c.v, nullptr, "SW_ZUB");
    zub.Flags = 0x2008A6;
    c.r.CollectPickups();
    QelObject* cow = c.r.Objects.front();
    ASSERT_EQ(cow->TypeName, "SW_HCOW");
    EXPECT_EQ(cow->Position, (ahead.Position + Vector3{0, 0, 100}));
    EXPECT_EQ(cow->Flags, 0x40000806);
    EXPECT_EQ(cow->Health, 65000);
    // The cow starts falling at its own gravity with the target recorded.
    EXPECT_EQ(cow->Velocity.Z, -cow->Gravity);
    EXPECT_EQ(cow->CowTarget, &ahead);
    EXPECT_EQ(cow->ParameterTimer, 0.5f);
    std::vector<std::string> sounds = c.o.TakeNames();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "COW"), sounds.end());

    // The next cow goes elsewhere while the first lives; a target behind within 600 still wins.
    EXPECT_EQ(c.r.CowTarget(), &side);
    side.Dead = true;
    EXPECT_EQ(c.r.CowTarget(), &behind);
    cow->Dead = true;
    EXPECT_EQ(c.r.CowTarget(), &ahead);
}

// Targets mirrored about the yaw score the same; the tie goes to the object later in Objects.
TEST(ScriptRuntime, CowTargetOfEqualScoresIsTheLaterObjectAndNoneFallsOnVuzo) {
    CowLevel c;
    QelObject& later = c.Target({80, 60, 0}); // added first: later in Objects
    c.Target({80, -60, 0});
    EXPECT_EQ(c.r.CowTarget(), &later);

    CowLevel empty;
    // With no targets the cow falls 100 above Vuzo with no target.
    empty.r.DropCow();
    ASSERT_EQ(empty.r.Objects.size(), 1u);
    EXPECT_EQ(empty.r.Objects[0]->Position, (empty.v + Vector3{0, 0, 100}));
    EXPECT_EQ(empty.r.Objects[0]->CowTarget, nullptr);
}

// SpawnConnector makes a door unless it names NONE, or its pair's door already lies in a live
// arena; a door found in an unshown arena is moved to the spawner's side.
TEST(ScriptRuntime, SpawnConnectorMakesADoorOnceAndMovesItFromAnUnshownArena) {
    ObjectLevel o;
    o.AddModel("DOOR", ObjectLevel::TwoParts());
    ScriptRuntime& r = o.Start();
    r.SecondArena = "HALL1";
    r.SecondActive = true;
    const QelObject& hall = o.Add("HALL1", {});

    // Naming NONE spawns nothing; the one object is the hall.
    r.SpawnConnector(hall, "DOOR", {1, 2, 3}, 90, 5, "NONE", 0);
    EXPECT_EQ(r.Objects.size(), 1u);

    r.SpawnConnector(hall, "DOOR", {1, 2, 3}, 90, 5, "ROOM2", 8);
    ASSERT_EQ(r.Objects.size(), 2u);
    QelObject& door = *r.Objects.front();
    EXPECT_EQ(door.Arena, "HALL1");
    EXPECT_EQ(door.Connects, "ROOM2");
    // Only these bits are checked; others may be set.
    EXPECT_EQ(door.Flags & 0x1108000, 0x1108000);
    EXPECT_EQ(door.InstanceId, 5);
    EXPECT_EQ(door.Restart, 8);

    // The pair's door lies in a live arena: it stays, and no second one is made.
    const QelObject& room2 = o.Add("ROOM2", {});
    r.SpawnConnector(room2, "DOOR", {}, 0, 6, "HALL1", 0);
    EXPECT_EQ(r.Objects.size(), 3u);
    EXPECT_EQ(door.Arena, "HALL1");

    // In an unshown arena it is moved over to the spawning side.
    door.Arena = "ROOM2";
    door.Connects = "HALL1";
    r.SpawnConnector(hall, "DOOR", {}, 0, 7, "ROOM2", 0);
    EXPECT_EQ(r.Objects.size(), 3u);
    EXPECT_EQ(door.Arena, "HALL1");
    EXPECT_EQ(door.Connects, "ROOM2");
}

// Turned 90 degrees and scaled 2, the 4-unit y side lies along x (10 ± 4), the 2-unit x side along
// y (0 ± 2) and z spans ±6.
TEST(ScriptRuntime, GetWorldBoundsTurnsScalesAndLiftsTheBox) {
    ObjectLevel o;
    ScriptRuntime& r = o.Start();
    QelObject& box = o.Add("ROOM1", {10, 0, 0}, ScriptRuntime::BoxModel({2, 4, 6}, "BOX"));
    box.Yaw = 90;
    box.Scale = 2;
    const Box turned = r.GetWorldBounds(box);
    ExpectNearContact(turned.Min, {6, -2, -6}, "turned min");
    ExpectNearContact(turned.Max, {14, 2, 6}, "turned max");

    // Rolling with HeightOffset 2 lifts the minimum z from -6 to -4.
    box.Flags = QelObject::FlagRolling;
    box.HeightOffset = 2;
    ExpectNearContact(r.GetWorldBounds(box).Min, {6, -2, -4}, "lifted while rolling");

    // Without a model the bounds collapse to the position, or the given box moved to it.
    QelObject& bare = o.Add("ROOM1", {5, 5, 5});
    EXPECT_EQ(r.GetWorldBounds(bare), (Box{{5, 5, 5}, {5, 5, 5}}));
    EXPECT_EQ(r.GetWorldBounds(bare, Box{{0, 0, 0}, {1, 2, 3}}), (Box{{5, 5, 5}, {6, 7, 8}}));
}

// Program models win over arena models of the same name; arena models serve only their own arena.
TEST(ScriptRuntime, LookupsOfObjectsModelsAndTextures) {
    ObjectLevel o;
    const auto program = o.AddModel("CRATE", ObjectLevel::TwoParts());
    // Offsets 0 and 0x7fffff00 give no model; LevelModels leaves both out.
    o.level.Program.ModelOffsets.set("GONE", 0);
    o.level.Program.ModelOffsets.set("BROKEN", 0x7fffff00);
    o.AddModel("LAST", Formats::Model{});
    ScriptRuntime& r = o.Start();
    auto arenaModel = std::make_shared<const Formats::Model>(ObjectLevel::TwoParts());
    Formats::Arena& room1 = *o.level.Level->ArenaNamed("ROOM1");
    room1.Models.set("CRATE", arenaModel);
    room1.Models.set("STATUE", arenaModel);

    EXPECT_EQ(r.FindModel("ROOM1", "CRATE"), program);
    EXPECT_EQ(r.FindModel("ROOM1", "STATUE"), arenaModel);
    EXPECT_EQ(r.FindModel("HALL1", "STATUE"), nullptr);
    EXPECT_EQ(r.FindModel("HALL1", "CRATE"), program);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.FindModel("ROOM1", "BROKEN"), nullptr);
    const std::vector<std::shared_ptr<const Formats::Model>> models = r.LevelModels();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0], program);
    EXPECT_EQ(models[1]->Name, "LAST");
    // The damaged model is reported once though FindModel and LevelModels both reached it.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log; // a damaged model is reported once

    // Frame counts come from the level's textures or the arena's own; an unknown texture in an
    // arena gives 0.
    EXPECT_EQ(r.TextureFrames("ROOM1", "LAVA"), 3); // the level's
    EXPECT_EQ(r.TextureFrames("ROOM1", "F1_0"), 1); // the arena's own
    EXPECT_EQ(r.TextureFrames("HALL1", "F1_0"), 0);
    EXPECT_EQ(r.FindTexture("ROOM1", "NOPE"), nullptr);
    EXPECT_EQ(r.FindTexture("ROOM1", "F1_0"), room1.Textures.Textures.at("F1_0").get());
    ASSERT_TRUE(r.Effects.FrameCount);
    EXPECT_EQ(r.Effects.FrameCount("ROOM1", "LAVA"), 3);

    QelObject& a = o.Add("ROOM1", {}, nullptr, "XA");
    QelObject& b = o.Add("ROOM1", {}, nullptr, "XB");
    QelObject& c = o.Add("ROOM1", {}, nullptr, "XA");
    o.Add("ROOM2", {}, nullptr, "XA");
    // The front of Objects is the last added XA, in ROOM2: the lookup spans arenas.
    EXPECT_EQ(r.FindObjectNamed("XA"), r.Objects.front());
    c.Dead = true;
    QelObject& d = o.Add("ROOM2", {}, nullptr, "XC");
    EXPECT_EQ(r.FindObjectNamed("XC"), &d);
    // Names are matched case-sensitively.
    EXPECT_EQ(r.FindObjectNamed("xa"), nullptr);
    // GetArenaObjects lists the other live objects of a's arena: c is dead and the ROOM2 objects
    // are left out.
    EXPECT_EQ(r.GetArenaObjects(a), (std::vector<QelObject*>{&b}));
}

// PreparePoses bakes poses for the model and animation pairs the program plays, so PartBounds
// allocates nothing for them later.
TEST(ScriptRuntime, PreparePosesBakesEveryAnimatingPairBeforeTheFirstTick) {
    // A program that plays the animation at `anim` (a track for "body") with anim_once.
    Tests::ScriptAssembler a;
    a.Zeros(8);
    const int code = a.Position();
    const auto anim = a.NewLabel();
    // The code plays the animation at the label and then ends with op 255.
    a.Op(3).Data32(anim).Op(255);
    a.Bind(anim);
    Tests::AnimationSpec spec;
    spec.FrameCount = 2;
    spec.Motion = {{0, 0, 0}, {0, 0, 0}};
    Tests::TrackSpec track;
    track.Name = "body";
    track.Base = ObjectLevel::Cuboid({-1, -1, 0}, {1, 1, 2});
    track.Matrices = {Tests::MatrixEntries(), Tests::MatrixEntries({0, 0, 1})};
    spec.Tracks.push_back(track);
    for (std::uint8_t byte : Tests::AnimationBytes(spec)) a.U8(byte);
    ObjectLevel o(a.Finish());
    const int offset = a.Offset(anim);
    o.level.Program.EntryPoints = {code};
    const auto body = o.AddModel("BODY", ObjectLevel::TwoParts());
    Formats::Model other;
    other.Parts.push_back(Tests::MakePart("ARM", ObjectLevel::Cuboid({0, 0, 0}, {1, 1, 1}), {{0, 1, 2, 0}}));
    const auto arm = o.AddModel("ARM", other);
    ScriptRuntime& r = o.Start();
    r.PreparePoses();
    // PreparePoses has already parsed the program animation into ScriptAnimations at its offset.
    const QelObject::AnimationRef played = r.ScriptAnimations.at(offset);
    ASSERT_NE(played, nullptr);

    auto allocationsOf = [](const QelObject& obj) {
        Engine::Diagnostics::AllocationCounter counter;
        obj.PartBounds();
        return counter.Count();
    };
    QelObject rest, posed, unposed;
    rest.Model = arm;
    posed.Model = body;
    posed.Animation = played;
    unposed.Model = arm;
    unposed.Animation = played; // does not animate ARM: not baked ahead
    EXPECT_EQ(allocationsOf(rest), 0);
    EXPECT_EQ(allocationsOf(posed), 0);
    // ARM has no track in the animation, so its pose is built on demand and allocates.
    EXPECT_GT(allocationsOf(unposed), 0);
}
