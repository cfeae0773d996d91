// Doors, pickups and cows on the play layout (ROOM1 and its doorway to HALL1, HALL1 on to
// ROOM2), with program models and item animations added where a case needs them.
#include "game/scripts/ObjectBehaviors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/PlayRuntime.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::ObjectBehaviors;
using Game::Scripts::ScriptRuntime;
using B = ObjectBehaviors;

namespace {

// count frames, each with zero motion.
Tests::AnimationSpec ObjectBehaviorsFrames(std::int32_t count) {
    Tests::AnimationSpec spec;
    spec.FrameCount = count;
    spec.Motion.assign(static_cast<std::size_t>(count), Vector3{});
    return spec;
}

// Each sound the mixer launches is recorded, its name in launched and its start mode in starts.
// doorAnimation is read from CodeBase before Append, so it is the program offset where the
// three-frame animation begins. r stays null until Start, so b, Near and Far may only be used
// after Start.
struct Behave {
    Tests::PlayRuntime play;
    ScriptRuntime* r = nullptr;
    std::vector<std::string> launched;
    std::vector<Game::Audio::SoundMixer::Start> starts;
    // The program offset of a three-frame animation, appended before the start.
    std::int32_t doorAnimation = 0;

    Behave() {
        play.Play.Mixer.Launched.Connect([this](const std::string& name, Game::Audio::SoundMixer::Start start,
                                                Game::Audio::SoundMixer::Place, int, std::int32_t) {
            launched.push_back(name);
            starts.push_back(start);
        });
        doorAnimation = play.CodeBase();
        play.Append(Tests::AnimationBytes(ObjectBehaviorsFrames(3)));
    }
    ScriptRuntime& Start() {
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        r->VuzoPosition = {20, 20, 0};
        return *r;
    }
    B& b() { return r->Behaviors; }
    // A program model of a 2 x 2 x 2 box.
    void AddModel(const std::string& name) {
        // Each new model gets the map's size plus 1 as its offset, so the first is 1 and the next
        // 2, each distinct and nonzero.
        play.Play.Program.ModelOffsets.set(name, static_cast<std::int32_t>(play.Play.Program.ModelOffsets.size()) + 1);
        play.Play.Program.Models.set(name, ScriptRuntime::BoxModel({2, 2, 2}, name));
    }
    // Flags replaces the object's whole flag word. Position and PreviousPosition are set together,
    // so nothing sweeps from an old spot.
    QelObject& Add(Vector3 at, std::int32_t flags, const std::string& type = "XA", const std::string& arena = "ROOM1") {
        QelObject& o = play.Add(arena, 0, type);
        o.Position = o.PreviousPosition = at;
        o.Flags = flags;
        return o;
    }
    // A ROOM1 door at {20, 40, 0} leading to HALL1. Its sounds are played on starting to open,
    // starting to close, finishing opening and finishing closing. When animated, opening and
    // closing both use the three-frame animation.
    QelObject& Door(std::int32_t state = B::DoorClosed, bool animated = false) {
        QelObject& d = Add({20, 40, 0}, QelObject::FlagDoor, "DOOR");
        d.DoorState = state;
        d.Connects = "HALL1";
        d.DoorSounds = {"D_START", "D_SHUT", "D_OPEN", "D_CLOSED"};
        if (animated) d.DoorAnimations = {doorAnimation, doorAnimation};
        return d;
    }
    // Near puts Vuzo 10 from the door; Far puts him 40 from it.
    void Near() { r->VuzoPosition = {20, 30, 0}; }
    void Far() { r->VuzoPosition = {20, 0, 0}; } // 40 away
};

} // namespace

TEST(ObjectBehaviors, ADoorRunsThroughItsStatesWithItsSoundsAtTheirFourMoments) {
    Behave t;
    t.Start();
    QelObject& door = t.Door(B::DoorClosed | B::DoorNuked, true);

    t.Near();
    // Coming near starts the opening and keeps DoorNuked for now.
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpening | B::DoorNuked);
    EXPECT_EQ(t.launched, (std::vector<std::string>{"D_START"}));
    ASSERT_NE(door.Animation, nullptr);
    // Opening lasts while its animation plays.
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState & B::DoorStates, B::DoorOpening);
    for (int i = 0; i < 3; ++i) door.AdvanceAnimation(ScriptRuntime::TickSeconds);
    ASSERT_TRUE(door.IsAnimationDone());
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpen); // 0x80 dropped
    EXPECT_EQ(t.launched.back(), "D_OPEN");

    // Exactly DoorDistance away counts as far.
    t.r->VuzoPosition = door.Position - Vector3{0, 20, 0};
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorClosing);
    EXPECT_EQ(t.launched.back(), "D_SHUT");
    for (int i = 0; i < 3; ++i) door.AdvanceAnimation(ScriptRuntime::TickSeconds);
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorClosed);
    EXPECT_EQ(t.launched, (std::vector<std::string>{"D_START", "D_OPEN", "D_SHUT", "D_CLOSED"}));
    EXPECT_EQ(t.starts.front(), Game::Audio::SoundMixer::Start::New);
}

TEST(ObjectBehaviors, ADoorWithoutAnimationsOrSoundsFinishesAtOnceSilently) {
    Behave t;
    t.Start();
    QelObject& door = t.Door();
    // An empty name and "NONE" both mean no sound. Without an animation each transition finishes
    // on the next update.
    door.DoorSounds = {"", "NONE", "", "NONE"};
    t.Near();
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpening);
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpen);
    t.Far();
    t.b().UpdateDoor(door);
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorClosed);
    EXPECT_TRUE(t.launched.empty());
}

TEST(ObjectBehaviors, UpperDoorBitsLockSolidityAndNeverClosing) {
    Behave t;
    t.Start();
    t.Near();
    // Locked: never opens.
    QelObject& locked = t.Door(B::DoorClosed | B::DoorLocked);
    t.b().UpdateDoor(locked);
    EXPECT_EQ(locked.DoorState, B::DoorClosed | B::DoorLocked);

    // Not solid only while fully open; finishing the opening keeps 0x10, 0x20 and 0x40
    // only, the other transitions every upper bit.
    const std::int32_t upper = B::DoorNotSolidOpen | B::DoorNeverCloses | B::DoorNuked | B::DoorLockHidden;
    // The door opens with all four upper bits, keeps only DoorNotSolidOpen and DoorNeverCloses
    // once fully open, and only then becomes not solid.
    QelObject& door = t.Door(B::DoorClosed | upper);
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpening | upper);
    EXPECT_EQ(door.Flags & QelObject::FlagNotSolid, 0);
    t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpen | B::DoorNotSolidOpen | B::DoorNeverCloses);
    EXPECT_NE(door.Flags & QelObject::FlagNotSolid, 0);
    // Never closes.
    t.Far();
    for (int i = 0; i < 3; ++i) t.b().UpdateDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorOpen | B::DoorNotSolidOpen | B::DoorNeverCloses);

    // Closing again is solid again.
    QelObject& shuts = t.Door(B::DoorOpen | B::DoorNotSolidOpen);
    shuts.Flags |= QelObject::FlagNotSolid;
    t.b().UpdateDoor(shuts);
    EXPECT_EQ(shuts.DoorState, B::DoorClosing | B::DoorNotSolidOpen);
    EXPECT_EQ(shuts.Flags & QelObject::FlagNotSolid, 0);
    // Without 0x10 the flag is the script's.
    QelObject& plain = t.Door(B::DoorOpen);
    plain.Flags |= QelObject::FlagNotSolid;
    t.b().UpdateDoor(plain);
    EXPECT_NE(plain.Flags & QelObject::FlagNotSolid, 0);
}

TEST(ObjectBehaviors, SetupDoorFindsLockAndHatchPartsAndTheStateShowsThem) {
    Behave t;
    t.Start();
    auto model = std::make_shared<Formats::Model>();
    for (const char* name : {"BODY", "LOCK", "HCA", "HC", "H", "lock", "XHC"}) {
        Formats::Model::Part part;
        part.Name = name;
        model->Parts.push_back(part);
    }
    // Part 36 counts as bit 4.
    while (model->Parts.size() < 36) model->Parts.emplace_back();
    model->Parts.emplace_back().Name = "HCZ";
    QelObject& door = t.Door(B::DoorOpen);
    door.Model = model;
    // SetupDoor resets the state to DoorClosed. It marks LOCK, part 1, as the only lock part;
    // "lock", part 5, is not counted, since names are matched with case. The hatch parts land on
    // bits 2, 3 and 4.
    t.b().SetupDoor(door);
    EXPECT_EQ(door.DoorState, B::DoorClosed);
    EXPECT_EQ(door.LockParts, 0b10);
    EXPECT_EQ(door.HatchParts, 0b11100);

    struct Case {
        std::int32_t state;
        bool near;
        std::int32_t hidden;
    };
    // Every case starts with bit 2, a hatch part, and bit 6 hidden. The door then sets the lock
    // and hatch bits for its state while leaving bit 6 as it was. When it starts opening, the
    // hatches are shown and the lock stays hidden.
    for (const Case& c : std::vector<Case>{
             {B::DoorClosed | B::DoorLocked, true, 0b11100},                      // locks shown
             {B::DoorClosed | B::DoorLocked | B::DoorLockHidden, true, 0b11110}, // kept hidden
             {B::DoorClosed, false, 0b11110},                                    // unlocked: hidden
             {B::DoorClosed, true, 0b00010},                                     // opening: hatches shown
         }) {
        door.DoorState = c.state;
        // A hatch part hidden, and part 6 hidden by the door's script, which stays hidden.
        door.HiddenParts = 0b1000000 | 0b100;
        if (c.near)
            t.Near();
        else
            t.Far();
        t.b().UpdateDoor(door);
        EXPECT_EQ(door.HiddenParts, c.hidden | 0b1000000) << "state " << c.state << (c.near ? " near" : " far");
    }

    // A door with no parts named for locks ends with LockParts 0 even after being set to 5, and it
    // is closed too.
    QelObject& bare = t.Door(B::DoorOpen);
    bare.LockParts = 5;
    t.b().SetupDoor(bare);
    EXPECT_EQ(bare.DoorState, B::DoorClosed);
    EXPECT_EQ(bare.LockParts, 0);
}

TEST(ObjectBehaviors, OpeningShowsTheArenaBehindAndClosingHidesIt) {
    Behave t;
    ScriptRuntime& r = t.Start();
    QelObject& door = t.Door();
    t.Near();
    // Opening shows HALL1 as the second arena. It stays shown while the door closes and is cleared
    // once the door is closed.
    t.b().UpdateDoor(door);
    EXPECT_EQ(r.SecondArena, "HALL1");
    EXPECT_TRUE(r.SecondActive);
    t.b().UpdateDoor(door);
    t.Far();
    t.b().UpdateDoor(door);
    EXPECT_TRUE(r.SecondActive); // while closing
    t.b().UpdateDoor(door);
    EXPECT_FALSE(r.SecondActive);
    EXPECT_EQ(r.SecondArena, "");

    // Its own arena when that is the other side; nothing that is shown already.
    QelObject& beyond = t.Add({}, QelObject::FlagDoor, "DOOR", "HALL1");
    beyond.Connects = "ROOM1";
    t.b().ShowBehind(beyond);
    EXPECT_EQ(r.SecondArena, "HALL1");
    QelObject& odd = t.Add({}, QelObject::FlagDoor, "DOOR", "ROOM2");
    odd.Connects = "HALL1";
    t.b().ShowBehind(odd);
    EXPECT_EQ(r.SecondArena, "ROOM2");
    QelObject& here = t.Add({}, QelObject::FlagDoor, "DOOR", "ROOM1");
    t.b().ShowBehind(here);
    EXPECT_EQ(r.SecondArena, "ROOM2");
}

TEST(ObjectBehaviors, DoorsChangeSidesTurnedHalfway) {
    Behave t;
    ScriptRuntime& r = t.Start();
    // MoveDoor swaps Arena and Connects and adds 180 to Yaw, wrapped to 360: 0 becomes 180 and 270
    // becomes 90.
    for (const auto& [yaw, turned] : std::vector<std::pair<float, float>>{{0, 180}, {90, 270}, {180, 0}, {270, 90}}) {
        QelObject& door = t.Add({}, QelObject::FlagDoor, "DOOR", "HALL1");
        door.Connects = "ROOM1";
        door.Yaw = yaw;
        door.DoorState = B::DoorClosed;
        t.b().MoveDoor(door);
        EXPECT_EQ(door.Arena, "ROOM1");
        EXPECT_EQ(door.Connects, "HALL1");
        EXPECT_EQ(door.Yaw, turned);
    }
    // A door on the far side comes over before it runs.
    QelObject& far = t.Add({}, QelObject::FlagDoor, "DOOR", "HALL1");
    far.Connects = "ROOM1";
    far.Yaw = 200;
    far.DoorState = B::DoorClosed;
    t.Far();
    t.b().UpdateDoor(far);
    EXPECT_EQ(far.Arena, "ROOM1");
    EXPECT_NEAR(far.Yaw, 20, 1e-4f);

    // Loading an arena pulls over the doors it shares with an arena that is not live.
    QelObject& pulled = t.Add({}, QelObject::FlagDoor, "DOOR", "HALL1");
    pulled.Connects = "ROOM1";
    // With ROOM1 current, loading it pulls the HALL1 door over. With HALL1 current the door stays
    // in HALL1.
    r.LoadArena("ROOM1");
    EXPECT_EQ(pulled.Arena, "ROOM1");
    r.CurrentArena = "HALL1";
    QelObject& kept = t.Add({}, QelObject::FlagDoor, "DOOR", "HALL1");
    kept.Connects = "ROOM1";
    r.LoadArena("ROOM1");
    EXPECT_EQ(kept.Arena, "HALL1");
}

TEST(ObjectBehaviors, ShutClosesAtOnceWithoutASound) {
    Behave t;
    ScriptRuntime& r = t.Start();
    QelObject& opening = t.Door(B::DoorClosed, true);
    t.Near();
    t.b().UpdateDoor(opening);
    ASSERT_EQ(opening.DoorState, B::DoorOpening);
    const std::size_t sounds = t.launched.size();
    QelObject& bare = t.Door(B::DoorOpen | B::DoorLocked);
    QelObject& closed = t.Door(B::DoorClosed, true);
    QelObject& stays = t.Door(B::DoorOpen | B::DoorNeverCloses, true);
    // ShutDoors sets each door to closed without a sound. The opening door keeps its animation,
    // now done. The locked open door closes. The closed door starts no animation. The door with
    // DoorNeverCloses stays open.
    r.ShutDoors();
    EXPECT_EQ(opening.DoorState, B::DoorClosed);
    EXPECT_TRUE(opening.IsAnimationDone());
    EXPECT_NE(opening.Animation, nullptr);
    EXPECT_EQ(bare.DoorState, B::DoorClosed | B::DoorLocked);
    EXPECT_EQ(closed.DoorState, B::DoorClosed);
    EXPECT_EQ(closed.Animation, nullptr);
    EXPECT_EQ(stays.DoorState, B::DoorOpen | B::DoorNeverCloses);
    EXPECT_EQ(stays.Animation, nullptr);
    EXPECT_EQ(t.launched.size(), sounds);
}

TEST(ObjectBehaviors, AFallingPickupOpensAParachuteThatShrinksAwayAfterLanding) {
    Behave t;
    t.AddModel("SW_CHUTE");
    ScriptRuntime& r = t.Start();
    QelObject& pickup = t.Add({10, 10, 8}, QelObject::FlagPickup | QelObject::FlagGravity, "SW_AMMO");
    pickup.Yaw = 45;
    pickup.Velocity.Z = -30;
    const std::size_t before = r.Objects.size();
    // The first update turns a fall speed of -30 into -15 and hangs a SW_CHUTE on the pickup. The
    // chute follows the pickup as its leader, with attach points {0, 0}, the pickup's Yaw, and
    // MoveCommand 74.
    t.b().UpdatePickup(pickup);
    EXPECT_EQ(pickup.Velocity.Z, -15);
    ASSERT_NE(pickup.Attached, nullptr);
    QelObject& chute = *pickup.Attached;
    EXPECT_EQ(chute.TypeName, "SW_CHUTE");
    EXPECT_EQ(chute.Flags, QelObject::FlagNotSolid2 | QelObject::FlagNotTarget);
    EXPECT_EQ(chute.Leader, &pickup);
    EXPECT_EQ(chute.MoveCommand, 74);
    EXPECT_EQ(chute.AttachPoints, (QelObject::IntPair{0, 0}));
    EXPECT_EQ(chute.Position, pickup.Position);
    EXPECT_EQ(chute.Yaw, 45);
    EXPECT_EQ(pickup.Yaw, 45); // no spin while falling
    // A second update while falling, even at -40, adds no second parachute.
    pickup.Velocity.Z = -40;
    t.b().UpdatePickup(pickup);
    EXPECT_EQ(r.Objects.size(), before + 1); // one parachute

    // Landing raises the pickup 1.5, from 8 to 9.5, and records 1.5 in HeightOffset. The chute
    // then takes 24 more updates to shrink to 0.2 or less, die and be detached.
    pickup.ContactFlags = QelObject::ContactFloor;
    t.b().UpdatePickup(pickup);
    EXPECT_EQ(pickup.Position.Z, 9.5f);
    EXPECT_EQ(pickup.HeightOffset, 1.5f);
    EXPECT_NE(pickup.Flags & QelObject::FlagLanded, 0);
    int ticks = 0;
    while (pickup.Attached != nullptr && ticks < 100) {
        t.b().UpdatePickup(pickup);
        ++ticks;
    }
    EXPECT_EQ(ticks, 24);
    EXPECT_TRUE(chute.Dead);
    EXPECT_LE(chute.Scale, 0.2f);
}

TEST(ObjectBehaviors, WithoutAParachuteModelAPickupStillSlows) {
    Behave t;
    t.Start();
    // An SW_H150 pickup is slowed the same way with no SW_CHUTE model, gets no attachment, and is
    // not raised on landing.
    QelObject& runner = t.Add({10, 10, 8}, QelObject::FlagPickup | QelObject::FlagGravity, "SW_H150");
    runner.Velocity.Z = -30;
    t.b().UpdatePickup(runner);
    EXPECT_EQ(runner.Velocity.Z, -15);
    EXPECT_EQ(runner.Attached, nullptr);
    runner.ContactFlags = QelObject::ContactFloor;
    t.b().UpdatePickup(runner);
    EXPECT_EQ(runner.Position.Z, 8); // the runner stays on the floor
    EXPECT_EQ(runner.HeightOffset, 0);
}

TEST(ObjectBehaviors, LyingPickupsSpinUnlessStaticAndCollectedOnesSpinAway) {
    Behave t;
    t.Start();
    // Landed SW_SEAL and SW_SBONE pickups stay at Yaw 10. SW_AMMO turns 6 a tick, so 180 over 30
    // updates, to 190.
    for (const char* type : {"SW_SEAL", "SW_SBONE", "SW_AMMO"}) {
        QelObject& p = t.Add({}, QelObject::FlagPickup | QelObject::FlagLanded, type);
        p.Yaw = 10;
        for (int i = 0; i < 30; ++i) t.b().UpdatePickup(p);
        EXPECT_NEAR(p.Yaw, std::string(type) == "SW_AMMO" ? 190.0f : 10.0f, 1e-3f) << type;
    }

    QelObject& taken = t.Add({}, QelObject::FlagPickup | QelObject::FlagCollected, "SW_AMMO");
    // A collected pickup with a timer of 30 turns 24 a tick and scales to what is left over 30:
    // 29/30 after one update. It dies with scale 0 on the 30th.
    taken.ParameterTimer = 30;
    t.b().UpdatePickup(taken);
    EXPECT_NEAR(taken.Yaw, 24, 1e-4f);
    EXPECT_NEAR(taken.Scale, 29.0f / 30, 1e-6f);
    for (int i = 0; i < 28; ++i) t.b().UpdatePickup(taken);
    EXPECT_FALSE(taken.Dead);
    EXPECT_NEAR(taken.Yaw, Game::Scripts::ScriptMath::Wrap360(29 * 24.000002f), 1e-2f);
    t.b().UpdatePickup(taken);
    EXPECT_TRUE(taken.Dead);
    EXPECT_EQ(taken.Scale, 0);
}

TEST(ObjectBehaviors, TheRunningHealthPickupRunsFromVuzoUntilHeIsFarEnough) {
    Behave t;
    t.play.Play.Sprites.Index.Add("H150_R", Tests::AnimationBytes(ObjectBehaviorsFrames(10)));
    t.play.Play.Sprites.Index.Add("H150_I", Tests::AnimationBytes(ObjectBehaviorsFrames(4)));
    ScriptRuntime& r = t.Start();
    const auto run = r.Items.GetAnimation("H150_R");
    const auto idle = r.Items.GetAnimation("H150_I");
    ASSERT_NE(run, nullptr);
    ASSERT_NE(idle, nullptr);

    QelObject& runner = t.Add({20, 20, 0}, QelObject::FlagPickup | QelObject::FlagLanded, "SW_H150");
    runner.Yaw = 90;
    // Startled within 20 units.
    r.VuzoPosition = {30, 20, 0};
    t.b().UpdatePickup(runner);
    EXPECT_EQ(runner.Animation, run);
    EXPECT_EQ(t.launched, (std::vector<std::string>{"RUNNER"}));
    EXPECT_EQ(t.starts.back(), Game::Audio::SoundMixer::Start::Once);
    EXPECT_EQ(runner.Yaw, 90); // the runner does not spin

    // Running: pushed along its yaw, turning away from Vuzo by at most 9 degrees a tick.
    r.VuzoPosition = {51, 20, 0};
    t.b().UpdatePickup(runner);
    EXPECT_NEAR(runner.Push.X, 0, 1e-4f);
    EXPECT_NEAR(runner.Push.Y, 40, 1e-4f);
    EXPECT_NEAR(runner.Yaw, 99, 1e-4f);
    EXPECT_NE(runner.Flags & QelObject::FlagGravity, 0);
    EXPECT_EQ(runner.Animation, run); // 31 away: still running
    r.VuzoPosition = {52, 20, 5};
    t.b().UpdatePickup(runner);
    EXPECT_EQ(runner.Animation, idle); // 32 away (the height does not count)
}

TEST(ObjectBehaviors, ACowSteersToItsTargetAndCrushesWhatItLandsOn) {
    Behave t;
    t.AddModel("CRATE");
    ScriptRuntime& r = t.Start();
    const auto box = r.Program.Models.find("CRATE");
    auto add = [&](Vector3 at, std::int32_t health) -> QelObject& {
        QelObject& o = t.Add(at, 0, "CRATE");
        o.Model = *box;
        o.Health = health;
        return o;
    };
    // A ParameterTimer of 0.5 makes the cow move 50/30 toward the target in X per update, with Y
    // unchanged. From 29, one away, it stops exactly on 30 without passing it.
    QelObject& target = add({30, 10, 0}, 1500);
    QelObject& cow = add({10, 10, 20}, 65000);
    cow.Flags = QelObject::FlagCow | QelObject::FlagGravity;
    cow.CowTarget = &target;
    cow.ParameterTimer = 0.5f;
    t.b().UpdateCow(cow);
    EXPECT_NEAR(cow.Position.X, 10 + 50.0f / 30, 1e-4f);
    EXPECT_EQ(cow.Position.Y, 10);
    cow.Position.X = 29;
    t.b().UpdateCow(cow);
    EXPECT_EQ(cow.Position.X, 30);

    // Landing on the target: 1000 off, and nothing more.
    cow.Position.Z = 0.5f;
    QelObject& proof = add({30, 10, 1}, 65000);
    QelObject& ghost = add({30, 10, 1}, 1500);
    ghost.Flags = QelObject::FlagNotTarget;
    t.b().UpdateCow(cow);
    EXPECT_EQ(target.Health, 500);
    EXPECT_EQ(target.HitEvent, -3);
    EXPECT_EQ(target.HitType, -4);
    EXPECT_EQ(proof.Health, 65000);
    EXPECT_EQ(proof.HitEvent, -3);
    EXPECT_EQ(ghost.HitEvent, 0);
    EXPECT_NE(cow.Flags & QelObject::FlagNotTarget, 0);
    t.b().UpdateCow(cow);
    EXPECT_EQ(target.Health, 500);

    // A landed cow goes after its timer.
    cow.ContactFlags = QelObject::ContactFloor;
    int ticks = 0;
    while (cow.Health > 0 && ticks < 100) {
        t.b().UpdateCow(cow);
        ++ticks;
    }
    EXPECT_GE(ticks, 15);
    EXPECT_LE(ticks, 16);
}

TEST(ObjectBehaviors, ACowHurtsVuzoAndKillsWhatItCrushesToNothing) {
    Behave t;
    t.AddModel("CRATE");
    ScriptRuntime& r = t.Start();
    const auto box = *r.Program.Models.find("CRATE");
    QelObject& weak = t.Add({20, 20, 1}, 0, "CRATE");
    weak.Model = box;
    weak.Health = 900;
    QelObject& cow = t.Add({20, 20, 1}, QelObject::FlagCow, "CRATE");
    cow.Model = box;
    cow.CowTarget = &weak;
    // With Vuzo under the cow he loses 10. The 900-health target loses at least 900.
    r.VuzoPosition = {20, 20, 0};
    const std::int32_t health = t.play.Player.Health;
    t.b().UpdateCow(cow);
    EXPECT_EQ(t.play.Player.Health, health - 10);
    EXPECT_LE(weak.Health, 0);
    // A dead target no longer steers: the cow heads for Vuzo.
    QelObject& cow2 = t.Add({10, 20, 30}, QelObject::FlagCow, "CRATE");
    cow2.Model = box;
    cow2.CowTarget = &weak;
    // With its target dead, cow2 steers toward Vuzo at {0, 20, 0}, so X falls by 50/30.
    weak.Dead = true;
    r.VuzoPosition = {0, 20, 0};
    t.b().UpdateCow(cow2);
    EXPECT_NEAR(cow2.Position.X, 10 - 50.0f / 30, 1e-4f);
}
