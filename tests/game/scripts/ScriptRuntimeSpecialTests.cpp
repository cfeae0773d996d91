// The special events of the scripts' codes.
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Model.h"
#include "game/play/player/Vuzo.h"
#include "tests/fixtures/PlayRuntime.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;

namespace {

// Compares each component within 1e-3, for camera points computed with cos and sin, where exact
// equality is unreliable. what labels the failures.
void ScriptRuntimeSpecialExpectNear(Vector3 a, Vector3 b, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, 1e-3f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-3f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-3f) << what;
}

} // namespace

TEST(ScriptRuntimeSpecial, EventsByCode) {
    struct Case {
        std::int32_t code;
        const char* present;         // an object type the level holds besides the source, or ""
        bool ends;                   // the end of the level started
        std::int32_t kind;           // CutsceneKind after the event (a cutscene 52 runs before)
        std::int32_t mode;           // CutsceneCameraMode after (7 before)
        std::optional<Vector3> point; // CutsceneCameraPoint after, when the event sets it
    };
    // A cutscene of kind 52 is started before every event, so a code that leaves the cutscene
    // alone shows 52 and a code that ends it shows 0.
    constexpr std::int32_t Before = 52;
    // The expected results per code: 0 and 50 start the end of the level, 53 and 92 end the
    // running cutscene, 55 sets camera mode 2, and 91 and 93 start their own cutscenes with mode
    // 12 and a fixed camera point. The other codes change none of these.
    const Case cases[] = {
        {0, "", true, Before, 7, {}},
        {50, "", true, Before, 7, {}},
        {52, "", false, Before, 7, {}},
        {61, "", false, Before, 7, {}},
        {53, "", false, 0, 7, {}},
        {92, "", false, 0, 7, {}},
        {54, "", false, Before, 7, {}},
        {55, "", false, Before, 2, {}},
        {56, "", false, Before, 7, {}},
        {57, "", false, Before, 7, {}},
        {58, "", false, Before, 7, {}},
        {59, "", false, Before, 7, {}},
        {60, "", false, Before, 7, {}},
        {70, "", false, Before, 7, {}},
        {200, "", false, Before, 7, {}},
        {91, "", false, 91, 12, Vector3{-121, 3347, -350}},
        {93, "", false, 93, 12, Vector3{1158, 5006, 315}},
    };
    for (const Case& c : cases) {
        const std::string name = "code " + std::to_string(c.code);
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        r.CurrentArena = "ROOM1";
        QelObject& source = level.Add("ROOM1");
        // StartCutscene is given this object rather than the source, so a CutsceneObject equal to
        // the source shows that the event started a cutscene of its own.
        QelObject& before = level.Add("ROOM1", 0, "XB");
        r.StartCutscene(Before, before);
        r.CutsceneCameraMode = 7;
        // (1, 2, 3) marks the camera point; value_or falls back to it for codes that must not
        // write the point.
        r.CutsceneCameraPoint = {1, 2, 3};
        r.SpecialEvent(source, c.code);
        EXPECT_EQ(r.Ending, c.ends) << name;
        EXPECT_EQ(r.CutsceneKind, c.kind) << name;
        EXPECT_EQ(r.CutsceneCameraMode, c.mode) << name;
        EXPECT_EQ(r.CutsceneCameraPoint, c.point.value_or(Vector3{1, 2, 3})) << name;
        // Only codes that start a new cutscene (a kind other than 52 or 0) are checked for taking
        // the source as their object.
        if (c.kind != Before && c.kind != 0) {
            EXPECT_EQ(r.CutsceneObject, &source) << name;
        }
        // None of these codes begins a strike scene or teleports the player.
        EXPECT_EQ(r.CurrentStrikeScene, nullptr) << name;
        EXPECT_EQ(level.Player.Teleports, 0) << name;
    }
}

TEST(ScriptRuntimeSpecial, TheAirStrikeDropPutsThePlayerWhereTheSourceStood) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    r.CurrentArena = "ROOM1";
    QelObject& source = level.Add("ROOM1");
    source.Position = {20, 30, 5};
    source.Yaw = 40;
    // A local keeper object, so the test can see that the drop clears the player's Keeper.
    QelObject keeper;
    level.Player.Keeper = &keeper;
    level.Player.ChuteOpen = true;
    level.Player.ForwardSpeed = 3;
    level.Player.StrafeSpeed = 2;
    level.Player.VerticalSpeed = -1;
    level.Player.Firing = true;
    const std::int32_t teleports = level.Player.Teleports;

    // Code 51 moves the player to the source's position and yaw with one teleport, stops him, and
    // starts cutscene 71 about the source.
    r.SpecialEvent(source, 51);
    ASSERT_NE(r.CurrentStrikeScene, nullptr);
    EXPECT_EQ(level.Player.Position, (Vector3{20, 30, 5}));
    EXPECT_EQ(level.Player.Yaw, 40);
    EXPECT_EQ(level.Player.Teleports, teleports + 1);
    EXPECT_EQ(level.Player.Keeper, nullptr);
    EXPECT_FALSE(level.Player.ChuteOpen);
    EXPECT_EQ(level.Player.ForwardSpeed, 0);
    EXPECT_EQ(level.Player.StrafeSpeed, 0);
    EXPECT_EQ(level.Player.VerticalSpeed, 0);
    // The source itself is moved 4 along y, from (20, 30, 5) to (20, 34, 5).
    EXPECT_EQ(source.Position, (Vector3{20, 34, 5}));
    EXPECT_EQ(r.CutsceneKind, 71);
    EXPECT_EQ(r.CutsceneObject, &source);
    EXPECT_TRUE(level.Player.Frozen);
    EXPECT_FALSE(level.Player.Firing);
    // 10 behind along x and 8 above where the source stood.
    EXPECT_EQ(r.CutsceneCameraPoint, (Vector3{10, 30, 13}));
    EXPECT_EQ(r.CutsceneCameraDistance, 10);
    EXPECT_EQ(r.CutsceneCameraPitch, 0);
    EXPECT_EQ(r.CutsceneCameraYaw, 50);
    EXPECT_FALSE(r.Ending);
}

TEST(ScriptRuntimeSpecial, CutscenesAboutNamedObjectsStartOnlyWhenTheyExist) {
    {
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        r.CurrentArena = "ROOM1";
        QelObject& source = level.Add("ROOM1");
        // The XBN object is in ROOM2 and is still found, so code 52 looks beyond the current
        // arena.
        QelObject& bn = level.Add("ROOM2", 0, "XBN");
        r.CutsceneCameraMode = 5;
        r.SpecialEvent(source, 52);
        EXPECT_EQ(r.CutsceneKind, 52);
        EXPECT_EQ(r.CutsceneObject, &bn);
        // The camera mode was 5 before the event; code 52 resets it to 0.
        EXPECT_EQ(r.CutsceneCameraMode, 0);
        EXPECT_TRUE(level.Player.Frozen);
    }
    {
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        r.CurrentArena = "ROOM1";
        QelObject& source = level.Add("ROOM1");
        QelObject& gun = level.Add("ROOM1", 0, "XGUNTAM");
        gun.Position = {100, 200, 10};
        gun.Yaw = 30;
        r.SpecialEvent(source, 61);
        EXPECT_EQ(r.CutsceneKind, 61);
        EXPECT_EQ(r.CutsceneObject, &gun);
        EXPECT_EQ(r.CutsceneCameraMode, 11);
        const float a = Engine::Radians(30);
        // The camera stands 45 units from the gun along its yaw of 30 degrees, at (100 + 45 cos
        // 30°, 200 + 45 sin 30°), and 3 above its z of 10, which gives 13.
        ScriptRuntimeSpecialExpectNear(r.CutsceneCameraPoint, Vector3{100 + 45 * std::cos(a), 200 + 45 * std::sin(a), 13}, "61");
        EXPECT_EQ(r.CutsceneCameraPitch, -20);
        EXPECT_EQ(r.CutsceneCameraYaw, 240);
        EXPECT_EQ(r.CutsceneCameraDistance, 45);
    }
    {
        // A dead object of the type counts as none.
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        QelObject& source = level.Add("ROOM1");
        // The only XGUNTAM here is dead, so code 61 starts no cutscene and leaves the player free.
        level.Add("ROOM1", 0, "XGUNTAM").Dead = true;
        r.SpecialEvent(source, 61);
        EXPECT_EQ(r.CutsceneKind, 0);
        EXPECT_FALSE(level.Player.Frozen);
    }
}

TEST(ScriptRuntimeSpecial, TheLastCutsceneFinishesTheGame) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    int finished = 0;
    // Counts emissions of GameFinished; code 81 must emit it exactly once.
    r.GameFinished.Connect([&] { ++finished; });
    QelObject& source = level.Add("ROOM1");
    r.SpecialEvent(source, 81);
    EXPECT_EQ(r.CutsceneKind, 81);
    EXPECT_EQ(r.CutsceneObject, &source);
    EXPECT_EQ(finished, 1);
    // Finishing the game does not start the end of the level.
    EXPECT_FALSE(r.Ending);
}

namespace {

// A runtime with the player character's copy of his position and velocity set, and a gun.
struct GunLevel {
    PlayRuntime level;
    // Declared after level, which must be constructed before Start is called on it.
    ScriptRuntime& r = level.Start();
    QelObject* gun = nullptr;

    // Sets the runtime's own copies of the player's position and velocity, not the player object.
    // The gun sits at (0, 100, 0), so a player at the origin lies straight along -y, at heading
    // 270.
    GunLevel(Vector3 vuzo, Vector3 velocity = {}) {
        r.CurrentArena = "ROOM1";
        r.VuzoPosition = vuzo;
        r.VuzoVelocity = velocity;
        gun = &level.Add("ROOM1");
        gun->Position = {0, 100, 0};
    }
    // Adds a ROOM1 object at the point, a candidate target in the gun's lane.
    QelObject& Lane(Vector3 at) {
        QelObject& o = level.Add("ROOM1");
        o.Position = at;
        return o;
    }
};

} // namespace

TEST(ScriptRuntimeSpecial, AGunOnThePlayersLineAimsAtHimOneTestInSeven) {
    // Standing still right below the gun: the first test passes with 10 in 70; when it fails
    // the gun turns to the object in its lane instead (2 degrees off the line).
    GunLevel t({0, 0, 0});
    // x = 100 tan 2° puts this object 2 degrees off the line from the gun at (0, 100, 0) to the
    // player at the origin.
    QelObject& lane = t.Lane({100 * std::tan(Engine::Radians(2)), 0, 1});
    const float laneHeading = t.gun->YawTo(lane.Position);
    constexpr int Trials = 7000;
    int atHim = 0;
    for (int i = 0; i < Trials; ++i) {
        ASSERT_TRUE(t.r.GunAim(*t.gun, 0, 0));
        // Trials that chose the lane object are skipped; every other trial must aim near 270,
        // straight at the player.
        if (t.gun->Yaw == laneHeading) continue;
        EXPECT_NEAR(t.gun->Yaw, 270, 0.25f);
        ++atHim;
    }
    // 7000 / 7 gives an expected 1000 trials at the player, with a tolerance of 150.
    EXPECT_NEAR(atHim, Trials / 7, 150);
}

TEST(ScriptRuntimeSpecial, AGunOffThePlayersLineTakesUpToFourObjectsOfItsLane) {
    // With the player at (300, 0, 0), he is off the gun's line, so only objects in the lane can be
    // chosen.
    GunLevel t({300, 0, 0});
    std::vector<float> headings;
    // Added in turn, each at the front of Objects: the last four added come first.
    for (int i = 0; i < 6; ++i) {
        // Six objects on y 0 and z 0, with x running from -2.5 to 2.5 in steps of 1.
        QelObject& o = t.Lane({static_cast<float>(i) - 2.5f, 0, 0});
        // Inserting at the front mirrors the order of Objects, so headings[0..3] are the last four
        // objects added.
        headings.insert(headings.begin(), t.gun->YawTo(o.Position));
    }
    t.Lane({0, 5, 0});                 // off the lane's y
    t.Lane({0, 0, 4});                 // off the lane's z
    t.Lane({0, 0, 0}).Dead = true;     // dead
    t.Lane({50, 0, 0});                // off the line
    t.level.Add("ROOM2").Position = {0, 0, 0}; // another arena
    std::set<float> chosen;
    // 400 trials are enough for each of the four candidates to be chosen at least once.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(t.r.GunAim(*t.gun, 0, 0));
        chosen.insert(t.gun->Yaw);
    }
    // Exactly the first four appear, so the two earliest-added lane objects are never taken.
    EXPECT_EQ(chosen, (std::set<float>(headings.begin(), headings.begin() + 4)));
}

TEST(ScriptRuntimeSpecial, AGunWithNothingToAimAtFiresAlongItsLineNowAndThen) {
    GunLevel t({300, 0, 0});
    // The only lane object is dead, so nothing qualifies as a target.
    t.Lane({0, 0, 0}).Dead = true;
    constexpr int Trials = 5000;
    int fired = 0;
    for (int i = 0; i < Trials; ++i) {
        if (t.r.GunAim(*t.gun, 0, 0)) ++fired;
        // Whether it fires or not, the gun turns to heading 270, along -y.
        EXPECT_EQ(t.gun->Yaw, 270);
    }
    // 29 in 100 of 5000 trials gives an expected 1450 shots, with a tolerance of 150.
    EXPECT_NEAR(fired, Trials * 29 / 100, 150);
}

TEST(ScriptRuntimeSpecial, PlacingNearThePlayerStepsBelowObjectsOnTheLine) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    r.VuzoPosition = {50, 0, 0};
    QelObject& obj = level.Add("ROOM1");
    obj.Position = {0, 7, 2};
    level.Add("ROOM1").Position = {38, 7, 9};
    level.Add("ROOM1").Position = {50, 7, 0};
    level.Add("ROOM1").Position = {26, 7.5f, 0}; // another line
    // Every draw of a stretch of no length lands at 50.
    r.PlaceNearVuzo(obj, 50, 50, 10);
    // Starting at x 50, the objects at 50 and 38 on obj's line (y 7) each push it 12 lower, to 26.
    // The object at 26 lies on y 7.5, so it does not block, and obj keeps its y of 7 and z of 2.
    EXPECT_EQ(obj.Position, (Vector3{26, 7, 2}));
}

TEST(ScriptRuntimeSpecial, TheCameraLooksUpAtATrackedObject) {
    struct Case {
        const char* name;
        const char* arena;
        float arenaPitch;
        float vuzoYaw;
        Vector3 at;
        std::int32_t mode;
        float height;
        float goal;
    };
    // The pitch to a point 5 above and 10 ahead, about -26.57 degrees; negative values look up.
    const float p5 = -Engine::Degrees(std::atan2(5.0f, 10.0f));
    // Mode 0 ignores the height given and uses the model's top (scale 2). Turned 60 degrees away,
    // the pitch is halved, since cos 60° is 0.5. When facing away or looking down, the pitch falls
    // back to the arena's own, and -30 is the steepest upward pitch allowed.
    const Case cases[] = {
        {"straight ahead", "ROOM1", 10, 0, {10, 0, 0}, 1, 5, p5},
        {"held at -30", "ROOM1", 10, 0, {10, 0, 0}, 1, 10, -30},
        {"the model's top", "ROOM1", 10, 0, {20, 0, 0}, 0, 99, -Engine::Degrees(std::atan2(7.0f, 20.0f))},
        {"turned 60 away", "ROOM1", 10, 60, {10, 0, 0}, 1, 5, p5 / 2},
        {"facing away", "ROOM1", 10, 180, {10, 0, 0}, 1, 5, 10},
        {"below him", "ROOM1", 10, 0, {10, 0, -5}, 1, 2, 10},
        {"no higher than the arena", "ROOM1", -20, 0, {10, 0, 0}, 1, 1, -20},
        {"an arena pitch below the range", "ROOM1", -40, 0, {10, 0, 0}, 1, 5, -40},
        {"no descriptor entry", "NOWHERE", 10, 180, {10, 0, 0}, 1, 5, 4},
    };
    for (const Case& c : cases) {
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        // The play layout's descriptor entries are its arenas' own; this one gives the pitch.
        r.Level.Dti.Arenas.insert(r.Level.Dti.Arenas.begin(), {"ROOM1", c.arenaPitch, {}});
        r.CurrentArena = c.arena;
        r.VuzoPosition = {0, 0, 0};
        r.VuzoYaw = c.vuzoYaw;
        QelObject& obj = level.Add("ROOM1");
        obj.Position = c.at;
        // Scale 2 is used only in mode 0, where the model's top decides the height.
        obj.Scale = c.mode == 0 ? 2.0f : 1.0f;
        auto model = std::make_shared<Formats::Model>();
        model->Bounds.Max.Z = 5;
        obj.Model = model;
        r.CameraTrack(obj, c.mode, c.height);
        EXPECT_NEAR(r.CameraTrackPitch, c.goal, 1e-3f) << c.name;
        // Every case leaves the track running for 2 ticks.
        EXPECT_EQ(r.CameraTrackTicks, 2) << c.name;
    }
}
