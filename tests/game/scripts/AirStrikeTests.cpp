// The air strike and its cockpit scene on the play layout: ROOM1 [x 0..40, y 0..40, z 0..16]
// is the current arena, the player character stands at (5, 5, 0), and the level program has
// a plane "X_STRIKE", a bomb "X_TOOTH" and the scene models "X_STRIKB" and "X_STRIKD" (parts
// "AWING", "lever02" and "PILOT", two camera points) whose animations lie in the sprite archive
// and in ROOM1. Every sound launch is recorded.
#include "game/scripts/AirStrike.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/ModelAnimation.h"
#include "formats/SharedBytes.h"
#include "game/flow/GameState.h"
#include "game/scripts/BezierPath.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/StrikeScene.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/game/scripts/HitLevel.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::AirStrike;
using Game::Scripts::BezierPath;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::StrikeScene;
using Tests::HitLevel;
using Mix = Game::Audio::SoundMixer;

namespace {

// Compared with ReleaseOffset: a bombing pass leaves it infinite, while a diving pass sets a
// finite offset before the target.
constexpr float Inf = std::numeric_limits<float>::infinity();
// Looking straight down: the roof at (35, 35, 16) is open sky from above, and the floor under
// ROOM1's ceiling is not.
constexpr Vector3 AirStrikeDown{0, 0, -1};

// What the level holds besides the room.
struct StrikeSetup {
    // Plane and Tooth decide whether X_STRIKE and X_TOOTH are put in the program. Called adds the
    // X_STRIKB animation to the sprite index, and Scripted adds the X_STRIKD animation to ROOM1.
    // The defaults give the full layout.
    bool Plane = true, Tooth = true, Called = true, Scripted = true;
    float Rate = 1;       // the scene animations' rate
    // Also the number of zero motion entries; with 0 frames no camera paths are built, which gives
    // the scene an empty animation.
    std::int32_t Frames = 60;
    // Passed unchanged into the play options; with Beta these pick which flight a call makes.
    std::optional<std::int32_t> LevelNumber;
    bool Beta = false;
};

// The camera points' paths: point k at frame f is (f, k, 1).
std::vector<std::vector<Vector3>> ScenePaths(std::int32_t frames) {
    // One path per camera point, matching the two ExtraPoints of the scene models. For example, 3
    // frames give path 0 = (0,0,1), (1,0,1), (2,0,1) and path 1 = (0,1,1), (1,1,1), (2,1,1).
    std::vector<std::vector<Vector3>> paths(2);
    for (int k = 0; k < 2; ++k)
        for (int f = 0; f < frames; ++f) paths[static_cast<std::size_t>(k)].push_back({static_cast<float>(f), static_cast<float>(k), 1});
    return paths;
}

// Builds the hit level from the setup, fills its program and animations, starts the runtime, then
// records sounds and places the player character.
struct StrikeLevel {
    // One recorded mixer launch; the signal's int argument is not kept.
    struct Launch {
        std::string Name;
        Mix::Start Start = Mix::Start::New;
        Mix::Place Place = Mix::Place::None;
        std::int32_t Voice = 0;
    };

    // Declared before r, so it is built first: Begin needs the finished level to fill and start.
    HitLevel l;
    ScriptRuntime& r;
    // Appended in launch order; tests clear it right before the step whose sounds they check.
    std::vector<Launch> launches;

    explicit StrikeLevel(const StrikeSetup& s = {})
        : l(Options(s)), r(Begin(l, s)) {
        // Connected in the body, after Begin has started the runtime, so sounds launched while
        // starting are not recorded.
        l.play.Play.Mixer.Launched.Connect([this](const std::string& name, Mix::Start start, Mix::Place place, int,
                                                  std::int32_t voice) { launches.push_back({name, start, place, voice}); });
        l.Place({5, 5, 0}, 0);
    }

    // Only the level number and the beta flag come from the setup; every other option keeps its
    // default.
    static Tests::PlayRuntimeOptions Options(const StrikeSetup& s) {
        Tests::PlayRuntimeOptions options;
        options.LevelNumber = s.LevelNumber;
        options.Beta = s.Beta;
        return options;
    }

    // Parts in the order AWING, lever02, PILOT, so PILOT owns bit 2 of HiddenParts (0b100). Point
    // 1, (-4, 0, 3), is what ReferencePoint(1) falls back to when the animation has no path for
    // it.
    static std::shared_ptr<const Formats::Model> SceneModel(const std::string& name) {
        Formats::Model m = *HitLevel::BoxModel({{"AWING", {{-3, -1, 0}, {3, 1, 1}}},
                                                {"lever02", {{0, 0, 1}, {0.5f, 0.5f, 2}}},
                                                {"PILOT", {{-0.5f, -0.5f, 1}, {0.5f, 0.5f, 3}}}});
        m.Name = name;
        m.ExtraPoints = {{1, 0, 2}, {-4, 0, 3}};
        return std::make_shared<const Formats::Model>(std::move(m));
    }

    // Both scene models are always set; tests that need one missing erase it after the start. Both
    // scene kinds read animations built from the same spec.
    static ScriptRuntime& Begin(HitLevel& l, const StrikeSetup& s) {
        Formats::Cmi& program = l.play.Play.Program;
        if (s.Plane) program.Models.set("X_STRIKE", HitLevel::BoxModel({{"BODY", {{-2, -2, 0}, {2, 2, 1}}}}));
        if (s.Tooth) program.Models.set("X_TOOTH", HitLevel::BoxModel({{"BODY", {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}}}}));
        program.Models.set("X_STRIKB", SceneModel("X_STRIKB"));
        program.Models.set("X_STRIKD", SceneModel("X_STRIKD"));
        Tests::AnimationSpec spec;
        spec.Speed = s.Rate;
        spec.FrameCount = s.Frames;
        spec.Motion.assign(static_cast<std::size_t>(s.Frames), Vector3{});
        if (s.Frames > 0) spec.Paths = ScenePaths(s.Frames);
        // The called scene's animation goes into the sprite index as raw bytes, while the scripted
        // one is parsed and put into ROOM1's own animations.
        if (s.Called) l.play.Play.Sprites.Index.Add("X_STRIKB", Tests::AnimationBytes(spec));
        if (s.Scripted) {
            auto animation = std::make_shared<const Formats::ModelAnimation>(
                Formats::ModelAnimation::Parse("X_STRIKD", Formats::ShareBytes(Tests::AnimationBytes(spec)), 0));
            l.play.Play.Level.ArenaNamed("ROOM1")->Animations.try_add("X_STRIKD", animation);
        }
        // The reference kept in StrikeLevel::r is the runtime this start returns.
        return l.Start();
    }

    AirStrike& Strike() { return r.Strike; }
    // Calls the strike down onto ROOM1's roof at (35, 35, 16) from above it.
    bool CallOnRoof() { return r.Strike.Call({35, 35, 40}, AirStrikeDown); }
    // Launch names in the order they were recorded.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Launch& launch : launches) names.push_back(launch.Name);
        return names;
    }
    // Filters the runtime's objects by type name, so the order is that of r.Objects, which lists
    // the newest first.
    std::vector<QelObject*> Teeth() const {
        std::vector<QelObject*> teeth;
        for (QelObject* o : r.Objects)
            if (o->TypeName == "X_TOOTH") teeth.push_back(o);
        return teeth;
    }
};

// The setup changed by the function.
template <class F> StrikeSetup Changed(F change) {
    StrikeSetup s;
    change(s);
    return s;
}
// Sets only the level number and beta flag; every model and animation stays present.
StrikeSetup InLevel(std::int32_t level, bool beta = false) {
    return Changed([&](StrikeSetup& s) {
        s.LevelNumber = level;
        s.Beta = beta;
    });
}

// Checks each axis on its own and tags the failure with what, so a loop can tell which vector
// failed.
void AirStrikeExpectNear(Vector3 a, Vector3 b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

} // namespace

// The path

TEST(BezierPath, FivePointsGive257SamplesFromTheFirstPointToTheLastMeasuredAlongThem) {
    // Four spans of 64 samples plus the shared end give 4 × 64 + 1 = 257 samples.
    const std::array<Vector3, 5> points{{{0, 0, 0}, {10, 5, 0}, {20, 0, 4}, {30, -5, 0}, {40, 0, 0}}};
    const BezierPath path(points);
    ASSERT_EQ(path.Points().size(), 257u);
    ASSERT_EQ(path.Lengths().size(), 257u);
    EXPECT_EQ(path.Points().front(), points[0]);
    EXPECT_EQ(path.Points().back(), points[4]);
    // The curve passes through every point, one span of 64 samples apart.
    for (std::size_t i = 0; i < points.size(); ++i) AirStrikeExpectNear(path.Points()[i * 64], points[i], 1e-4f, "point " + std::to_string(i));
    // Running sum of the sample-to-sample distances; each Lengths entry must equal the sum up to
    // its sample.
    float sum = 0;
    for (std::size_t i = 1; i < path.Points().size(); ++i) {
        sum += Vector3::Distance(path.Points()[i - 1], path.Points()[i]);
        EXPECT_NEAR(path.Lengths()[i], sum, 1e-3f) << i;
    }
    EXPECT_EQ(path.Lengths().front(), 0);
    EXPECT_NEAR(path.Length(), sum, 1e-3f);
    // Longer than the straight 40 from x 0 to x 40 because the curve swings in y and z.
    EXPECT_GT(path.Length(), 40);

    // Offsets are clamped: below 0 gives the first point, past the length the last, and NaN the
    // first.
    EXPECT_EQ(path.Sample(-5), points[0]);
    EXPECT_EQ(path.Sample(path.Length() + 5), points[4]);
    EXPECT_EQ(path.Sample(std::nanf("")), points[0]);
    EXPECT_EQ(path.Sample(path.Lengths()[100]), path.Points()[100]);
    // Between two samples the point moves linearly.
    const float a = path.Lengths()[100], b = path.Lengths()[101];
    AirStrikeExpectNear(path.Sample(a + 0.25f * (b - a)), Vector3::Lerp(path.Points()[100], path.Points()[101], 0.25f), 1e-4f,
               "a quarter of the way");

    // A point on the curve gives back its offset; one off the curve its nearest.
    for (const float offset : {0.0f, 3.3f, path.Length() / 2, path.Length() - 1, path.Length()})
        EXPECT_NEAR(path.ClosestOffset(path.Sample(offset)), offset, 1e-3f) << offset;
    // A point before the start maps to offset 0, and one beyond the end to the full length.
    EXPECT_EQ(path.ClosestOffset({-10, 0, 0}), 0);
    EXPECT_NEAR(path.ClosestOffset({60, 0, 0}), path.Length(), 1e-3f);
}

TEST(BezierPath, OnePointIsAPathOfLengthZeroAtIt) {
    const std::array<Vector3, 1> one{{{3, 4, 5}}};
    const BezierPath path(one);
    EXPECT_EQ(path.Points().size(), 1u);
    EXPECT_EQ(path.Length(), 0);
    EXPECT_EQ(path.Sample(7), (Vector3{3, 4, 5}));
    EXPECT_EQ(path.ClosestOffset({9, 9, 9}), 0);
    // Two equal points: every sample is the point and every offset 0.
    const std::array<Vector3, 2> same{{{1, 1, 1}, {1, 1, 1}}};
    // Two points form one span of 64 + 1 = 65 samples, all equal, so every segment length is 0.
    const BezierPath still(same);
    EXPECT_EQ(still.Points().size(), 65u);
    EXPECT_EQ(still.Length(), 0);
    EXPECT_EQ(still.Sample(2), (Vector3{1, 1, 1}));
    EXPECT_EQ(still.ClosestOffset({5, 5, 5}), 0);
}

// Targets and calls

TEST(AirStrike, OnlyAPointUnderOpenSkyIsATargetAndAnythingElseBlowsARaspberry) {
    StrikeLevel t;
    // On the roof, seen from above it.
    const auto roof = t.Strike().FindTarget({35, 35, 40}, AirStrikeDown);
    ASSERT_TRUE(roof.has_value());
    AirStrikeExpectNear(*roof, {35, 35, 16}, 1e-3f, "the roof");
    // The floor under the ceiling, and nothing within 5000.
    EXPECT_FALSE(t.Strike().FindTarget({20, 20, 8}, AirStrikeDown));
    EXPECT_FALSE(t.Strike().FindTarget({20, 20, 100}, {0, 0, 1}));
    // The roof is 5084 below this eye, past the reach of 5000.
    EXPECT_FALSE(t.Strike().FindTarget({35, 35, 5100}, AirStrikeDown)) << "the roof lies beyond 5000";

    // Each failed target gives exactly one RASPBER with Restart and no placement, and leaves
    // neither a plane nor a scene. An eye above 50 looks up, any lower eye looks down.
    for (const Vector3 eye : {Vector3{20, 20, 8}, Vector3{20, 20, 100}}) {
        t.launches.clear();
        EXPECT_FALSE(t.Strike().Call(eye, eye.Z > 50 ? Vector3{0, 0, 1} : AirStrikeDown));
        ASSERT_EQ(t.launches.size(), 1u);
        EXPECT_EQ(t.launches[0].Name, "RASPBER");
        EXPECT_EQ(t.launches[0].Start, Mix::Start::Restart);
        EXPECT_EQ(t.launches[0].Place, Mix::Place::None);
        EXPECT_EQ(t.Strike().Plane, nullptr);
        EXPECT_EQ(t.r.CurrentStrikeScene, nullptr);
    }

    // While a strike is active, both a repeat call and a call with no target fail silently,
    // without the RASPBER a missing target alone gives.
    t.launches.clear();
    ASSERT_TRUE(t.CallOnRoof());
    ASSERT_TRUE(t.Strike().IsActive());
    const std::vector<std::string> none;
    t.launches.clear();
    EXPECT_FALSE(t.CallOnRoof()) << "the plane is still up";
    EXPECT_FALSE(t.Strike().Call({20, 20, 8}, AirStrikeDown));
    EXPECT_EQ(t.Names(), none);
}

TEST(AirStrike, ClearPointIsTheFirstPointTheTargetSeesElseNineTenthsOfTheWay) {
    StrikeLevel t;
    // A floor point under the ceiling, used as the target, so the points in between are seen only
    // once they are below z 16.
    const Vector3 floor{20, 20, 0};
    // From 60 above the floor down to it, in steps of 5.4: the first point under the ceiling
    // (16) is the ninth, at 11.4.
    AirStrikeExpectNear(t.Strike().ClearPoint({20, 20, 60}, floor, floor), {20, 20, 11.4f}, 1e-4f, "the first clear point");
    // From the outer end: above the roof every point is seen.
    AirStrikeExpectNear(t.Strike().ClearPoint({0, 0, 50}, {20, 20, 50}, {20, 20, 16}), {1.8f, 1.8f, 50}, 1e-4f, "seen at once");
    // None of the ten is seen from the floor: 0.1 from + 0.9 toward.
    AirStrikeExpectNear(t.Strike().ClearPoint({20, 20, 300}, {20, 20, 100}, floor), {20, 20, 120}, 1e-3f, "none clear");
}

// A diving level marks the strike used, gives a finite release offset and hides the pilot bit
// (0b100) of the scene plane. A bombing level does none of these and can be called again once its
// plane is gone.
TEST(AirStrike, TheLevelsPlaceInTheCampaignDecidesTheFlightAndWhetherTheStrikeIsUsedUp) {
    struct Case {
        const char* name;
        std::int32_t level;
        bool beta;
        bool dives;
    };
    const Case cases[] = {
        {"first (7)", 7, false, false}, {"third (3)", 3, false, false}, {"fourth (4)", 4, false, false},
        {"fifth (8)", 8, false, true},  {"sixth (5)", 5, false, true},  {"beta demo (1)", 1, true, false},
    };
    for (const Case& c : cases) {
        StrikeLevel t(InLevel(c.level, c.beta));
        t.r.CurrentArena = "ROOM1";
        ASSERT_TRUE(t.CallOnRoof()) << c.name;
        EXPECT_EQ(t.Strike().Used, c.dives) << c.name;
        EXPECT_EQ(std::isinf(t.Strike().ReleaseOffset), !c.dives) << c.name;
        ASSERT_NE(t.r.CurrentStrikeScene, nullptr) << c.name;
        EXPECT_EQ(t.r.CurrentStrikeScene->SceneObject->HiddenParts, c.dives ? 0b100 : 0) << c.name;
        // The plane gone, the strike is called again.
        t.r.Remove(*t.Strike().Plane);
        t.Strike().Update(1);
        EXPECT_EQ(t.Strike().Plane, nullptr) << c.name;
        t.launches.clear();
        EXPECT_EQ(t.CallOnRoof(), !c.dives) << c.name;
        EXPECT_EQ(t.Names(), c.dives ? std::vector<std::string>{"RASPBER"} : std::vector<std::string>{}) << c.name;
    }
}

TEST(AirStrike, AStrikeUsedUpInTheFifthLevelStaysUsedWhenTheLevelBeginsAgainAfterADeath) {
    Game::Flow::GameState state;
    {
        StrikeLevel t(InLevel(8));
        // The fresh campaign state's flag lets this first call through, as the successful call
        // shows.
        t.Strike().Used = state.StrikeUsed;
        ASSERT_TRUE(t.CallOnRoof());
        // The death: the play screen copies the flag into the campaign state.
        state.StrikeUsed = t.Strike().Used;
    }
    EXPECT_TRUE(state.StrikeUsed);
    // A new level in which the flag is restored from the campaign state, so the call gives a
    // raspberry and no plane.
    StrikeLevel again(InLevel(8));
    again.Strike().Used = state.StrikeUsed;
    EXPECT_FALSE(again.CallOnRoof());
    EXPECT_EQ(again.Names(), std::vector<std::string>{"RASPBER"});
    EXPECT_EQ(again.Strike().Plane, nullptr);
}

// The flight

TEST(AirStrike, ABombingPassDropsNineTeethThreeTicksApartAndLeavesAtTheEndOfItsPath) {
    StrikeLevel t;
    ASSERT_TRUE(t.CallOnRoof());
    AirStrike& s = t.Strike();
    ASSERT_NE(s.Plane, nullptr);
    QelObject& plane = *s.Plane;
    ASSERT_TRUE(s.Path.has_value());
    // P0: 50 behind the player as seen from the target, 30 above the room's top (16).
    const float away = 50 / std::sqrt(2.0f);
    AirStrikeExpectNear(plane.Position, {5 - away, 5 - away, 46}, 1e-3f, "P0");
    EXPECT_EQ(plane.Position, s.Path->Points().front());
    EXPECT_EQ(plane.Health, 65000);
    EXPECT_EQ(plane.Flags, 0x85E20);
    EXPECT_EQ(plane.Arena, "ROOM1");
    // It leaves at its cruising height, mirrored through the point over the target.
    AirStrikeExpectNear(s.Path->Points().back(), {70 - (5 - away), 70 - (5 - away), 46}, 1e-3f, "P4");
    // TargetOffset is the path offset nearest the point (35, 35, 48) above the target.
    EXPECT_NEAR(s.TargetOffset, s.Path->ClosestOffset({35, 35, 48}), 1e-4f);
    AirStrikeExpectNear(s.Path->Sample(s.TargetOffset), {35, 35, 48}, 0.05f, "over the target");
    EXPECT_EQ(s.ReleaseOffset, Inf);
    // The called scene starts with the strike, and no snapshot may be taken while either is
    // running.
    EXPECT_TRUE(t.r.CurrentStrikeScene->Playing);
    EXPECT_FALSE(t.r.CanSnapshot());

    t.launches.clear();
    // Tick indices at which TeethDropped grew; each tick may add at most one tooth.
    std::vector<int> dropTicks;
    int tick = 0;
    for (; tick < 200 && s.IsActive(); ++tick) {
        const std::int32_t before = s.TeethDropped;
        t.r.RunTick();
        EXPECT_LE(s.TeethDropped - before, 1) << "tick " << tick;
        if (s.TeethDropped > before) dropTicks.push_back(tick);
        if (s.IsActive()) {
            EXPECT_EQ(plane.Position, s.Path->Sample(s.Travelled)) << "tick " << tick;
        }
        // The plane heads along the path (whose ends, close to their neighbours, swing out).
        if (s.Travelled > 20 && s.Travelled < s.Path->Length() - 20) {
            EXPECT_NEAR(plane.Yaw, 45, 0.5f) << "tick " << tick;
        }
    }
    ASSERT_EQ(dropTicks.size(), 9u);
    for (std::size_t i = 1; i < dropTicks.size(); ++i) EXPECT_EQ(dropTicks[i] - dropTicks[i - 1], 3) << i;
    // The plane went at the first tick that reached the path's length.
    EXPECT_TRUE(plane.Dead);
    EXPECT_GE(s.Travelled, s.Path->Length());
    EXPECT_LT(s.Travelled - 5, s.Path->Length());
    EXPECT_EQ(tick, static_cast<int>(std::ceil(s.Path->Length() / 5)));
    // The pointer is cleared only on the tick after the plane died.
    t.r.RunTick();
    EXPECT_EQ(s.Plane, nullptr);
    EXPECT_EQ(s.TeethDropped, 9);

    const std::vector<QelObject*> teeth = t.Teeth();
    std::vector<StrikeLevel::Launch> drops;
    // DROP launches in drop order, one per tooth, each New and following its tooth.
    for (const auto& launch : t.launches)
        if (launch.Name == "DROP") drops.push_back(launch);
    ASSERT_EQ(teeth.size(), 9u);
    ASSERT_EQ(drops.size(), 9u);
    for (std::size_t i = 0; i < drops.size(); ++i) {
        EXPECT_EQ(drops[i].Start, Mix::Start::New) << i;
        EXPECT_EQ(drops[i].Place, Mix::Place::Follow) << i;
    }
    // Objects lists the newest first.
    for (std::size_t i = 0; i < teeth.size(); ++i) {
        const QelObject& tooth = *teeth[teeth.size() - 1 - i];
        EXPECT_EQ(tooth.ThrownKind, 5) << i;
        EXPECT_EQ(tooth.Flags & 0x818A6, 0x818A6) << i;
        EXPECT_EQ(tooth.Friction, 0) << i;
        EXPECT_EQ(tooth.LoopSound, drops[i].Voice) << i;
    }
    EXPECT_TRUE(t.r.CanSnapshot());
    // The items run the teeth as grenades: each goes off where it lands.
    for (int i = 0; i < 150 && !t.Teeth().empty(); ++i) t.r.RunTick();
    EXPECT_TRUE(t.Teeth().empty());
    for (const QelObject* tooth : teeth) EXPECT_TRUE(tooth->Dead);
}

TEST(AirStrike, EachToothStartsAtThePlaneFallingStraightDown) {
    StrikeLevel t;
    ASSERT_TRUE(t.CallOnRoof());
    AirStrike& s = t.Strike();
    QelObject& plane = *s.Plane;
    // Jumps the pass to the point over the target; a single update with no time then drops every
    // tooth due up to there.
    s.Travelled = s.TargetOffset;
    s.Update(0);
    ASSERT_EQ(s.TeethDropped, 5) << "five are due over the target";
    const std::vector<QelObject*> teeth = t.Teeth();
    ASSERT_EQ(teeth.size(), 5u);
    for (const QelObject* tooth : teeth) {
        EXPECT_EQ(tooth->Position, plane.Position);
        EXPECT_EQ(tooth->Yaw, plane.Yaw);
        EXPECT_EQ(tooth->ItemTicks, 900);
        EXPECT_EQ(tooth->Velocity, (Vector3{0, 0, -5}));
        EXPECT_EQ(tooth->Arena, "ROOM1");
    }
}

// The near object is 6 from the landing point at (20, 20); the far one is 90 away, beyond the
// blast's 80.
TEST(AirStrike, ADivingPlaneLeavesItsPathFallsAndExplodesOnlyOnContact) {
    StrikeLevel t(InLevel(8));
    QelObject& near = t.l.Add({26, 20, 0}, "XNEAR");
    QelObject& far = t.l.Add({20, 20 + 90, 0}, "XFAR");
    near.Health = far.Health = 1000;
    ASSERT_TRUE(t.CallOnRoof());
    AirStrike& s = t.Strike();
    QelObject& plane = *s.Plane;
    ASSERT_LT(s.ReleaseOffset, s.TargetOffset);
    // The release lies halfway between the offset of sample 64 (the end of the first span) and the
    // target offset.
    EXPECT_NEAR(s.ReleaseOffset, (s.Path->ClosestOffset(s.Path->Points()[64]) + s.TargetOffset) / 2, 1e-3f);
    // The dive's exit stays mirrored through the point over the target (48).
    EXPECT_NEAR(s.Path->Points().back().Z, 50, 1e-4f);
    EXPECT_EQ(t.r.CurrentStrikeScene->SceneObject->HiddenParts, 0b100);

    int ticks = 0;
    // Updates until the dive leaves its path, at most 100 times.
    while (!s.Crashing && ticks < 100) {
        s.Update(1);
        ++ticks;
    }
    ASSERT_TRUE(s.Crashing);
    EXPECT_GE(s.Travelled, s.ReleaseOffset);
    // The crash begins on the first update whose travel reaches the release offset, less than one
    // 5-unit step past it, with no tooth dropped before it.
    EXPECT_LT(s.Travelled - 5, s.ReleaseOffset);
    EXPECT_EQ(s.TeethDropped, 0);
    EXPECT_EQ(plane.Flags & 6, 6) << "gravity and collisions";
    // 150 is 30 times the 5 per update that the pass moves along its path.
    EXPECT_NEAR(plane.Velocity.Length(), 150, 1) << "the path's speed, per second";

    // Far from anything it keeps falling.
    plane.Position = plane.PreviousPosition = {2000, 2000, 500};
    float rise = plane.Velocity.Z;
    for (int i = 0; i < 30; ++i) {
        s.Update(1);
        t.r.Motion.Update(plane);
        ASSERT_FALSE(plane.Dead) << i;
        EXPECT_LT(plane.Velocity.Z, rise) << i;
        rise = plane.Velocity.Z;
    }
    EXPECT_LT(plane.Position.Z, 490);
    EXPECT_TRUE(s.IsActive());
    EXPECT_FALSE(t.r.CanSnapshot());

    // Dropped into the room it lands on the floor and explodes at the next tick.
    plane.Position = plane.PreviousPosition = {20, 20, 8};
    // Zeroed speed and cleared contact flags, so only the landing on the floor counts as contact.
    plane.Velocity = {};
    plane.ContactFlags = 0;
    t.launches.clear();
    for (int i = 0; i < 60 && !plane.Dead; ++i) {
        s.Update(1);
        if (!plane.Dead) t.r.Motion.Update(plane);
    }
    ASSERT_TRUE(plane.Dead);
    const Vector3 at = plane.Position;
    EXPECT_NEAR(at.X, 20, 0.01f);
    EXPECT_NEAR(at.Y, 20, 0.01f);
    EXPECT_LT(at.Z, 1);
    // 450 within 80 on the objects, 67 on the player character (at most 15 of it).
    const float q = Vector3::DistanceSquared(at + Vector3{0, 0, 1}, near.Position + Vector3{0, 0, 2}) - 6;
    const auto expected = static_cast<std::int32_t>(std::lround((1 - std::sqrt(std::max(0.0f, q)) / 80) * 450));
    EXPECT_EQ(near.Health, 1000 - expected);
    EXPECT_GT(expected, 300);
    EXPECT_EQ(far.Health, 1000);
    EXPECT_LT(t.l.play.Player.Health, 100);
    // The plane's own health is untouched; it died from the contact, not from damage.
    EXPECT_EQ(plane.Health, 65000);
    bool exploded = false;
    for (const auto& launch : t.launches) exploded = exploded || (launch.Name == "EXPLODE" && launch.Place == Mix::Place::Fixed);
    EXPECT_TRUE(exploded);
    // One more update after the explosion clears the plane, and snapshots are allowed again.
    s.Update(1);
    EXPECT_EQ(s.Plane, nullptr);
    EXPECT_TRUE(t.r.CanSnapshot());
}

TEST(AirStrike, WithoutThePlaneOrTheBombModelsNothingIsSpawnedAndNothingFaults) {
    {
        // Without the plane model the call still succeeds but nothing flies, so the strike is not
        // active and may be called again.
        StrikeLevel t(Changed([](StrikeSetup& s) { s.Plane = false; }));
        EXPECT_TRUE(t.CallOnRoof());
        EXPECT_EQ(t.Strike().Plane, nullptr);
        EXPECT_FALSE(t.Strike().IsActive());
        for (int i = 0; i < 5; ++i) t.r.RunTick();
        EXPECT_TRUE(t.CallOnRoof()) << "a bombing strike may be called again";
    }
    {
        // Without the bomb model the pass still counts nine drops, yet spawns no teeth and
        // launches no DROP sounds.
        StrikeLevel t(Changed([](StrikeSetup& s) { s.Tooth = false; }));
        ASSERT_TRUE(t.CallOnRoof());
        for (int i = 0; i < 100 && t.Strike().IsActive(); ++i) t.r.RunTick();
        EXPECT_FALSE(t.Strike().IsActive());
        EXPECT_EQ(t.Strike().TeethDropped, 9);
        EXPECT_TRUE(t.Teeth().empty());
        for (const auto& launch : t.launches) EXPECT_NE(launch.Name, "DROP");
    }
}

// The scene

TEST(StrikeScene, WithoutItsModelAnimationOrCameraPointsTheSceneEndsAtOnceAndTheStrikeStillFlies) {
    struct Case {
        const char* name;
        StrikeSetup setup;
        StrikeScene::Kind kind;
        std::string dropModel;
        bool noPoints;
    };
    // dropModel names the model erased after the start; noPoints cuts the model's camera points
    // down to one.
    const Case cases[] = {
        {"called without X_STRIKB", {}, StrikeScene::Kind::Called, "X_STRIKB", false},
        {"scripted without X_STRIKD", {}, StrikeScene::Kind::Scripted, "X_STRIKD", false},
        {"called without its animation", Changed([](StrikeSetup& s) { s.Called = false; }), StrikeScene::Kind::Called, "", false},
        {"scripted without its animation", Changed([](StrikeSetup& s) { s.Scripted = false; }), StrikeScene::Kind::Scripted, "", false},
        {"an animation of no frames", Changed([](StrikeSetup& s) { s.Frames = 0; }), StrikeScene::Kind::Called, "", false},
        {"one camera point", {}, StrikeScene::Kind::Called, "", true},
    };
    for (const Case& c : cases) {
        StrikeLevel t(c.setup);
        const std::string name = c.kind == StrikeScene::Kind::Called ? "X_STRIKB" : "X_STRIKD";
        if (!c.dropModel.empty()) t.r.Program.Models.erase(c.dropModel);
        if (c.noPoints) {
            // The program holds const shared models, so the model is copied, given a single point
            // and stored back under its name.
            Formats::Model m = *t.r.Program.Models.at(name);
            m.ExtraPoints.resize(1);
            t.r.Program.Models.set(name, std::make_shared<const Formats::Model>(std::move(m)));
        }
        // A scene of its own, apart from the runtime's. A scene that cannot play raises Finished
        // once, inside Play, and later Update and Skip do not raise it again.
        StrikeScene scene;
        int finished = 0;
        scene.Finished.Connect([&] { ++finished; });
        scene.Play(t.r, c.kind, StrikeScene::Plane::WithPilot);
        EXPECT_EQ(finished, 1) << c.name;
        EXPECT_FALSE(scene.Playing) << c.name;
        scene.Update(1);
        scene.Skip();
        EXPECT_EQ(finished, 1) << c.name;
        (void)scene.Camera();
        // A called strike still flies while the failed scene stays stopped.
        if (c.kind == StrikeScene::Kind::Called) {
            EXPECT_TRUE(t.CallOnRoof()) << c.name;
            EXPECT_TRUE(t.Strike().IsActive()) << c.name;
            EXPECT_FALSE(t.r.CurrentStrikeScene->Playing) << c.name;
        }
    }
}

TEST(StrikeScene, AtRateOneSixtyFramesLastTwoSecondsWhileThePlaneTurnsNinetyDegrees) {
    for (const auto kind : {StrikeScene::Kind::Called, StrikeScene::Kind::Scripted}) {
        StrikeLevel t;
        t.r.PlayStrikeScene(kind, StrikeScene::Plane::WithPilot);
        ASSERT_NE(t.r.CurrentStrikeScene, nullptr);
        StrikeScene& scene = *t.r.CurrentStrikeScene;
        ASSERT_TRUE(scene.Playing);
        const QelObject& plane = *scene.SceneObject;
        const std::string name = kind == StrikeScene::Kind::Called ? "X_STRIKB" : "X_STRIKD";
        EXPECT_EQ(plane.TypeName, name);
        EXPECT_EQ(plane.Model, t.r.Program.Models.at(name));
        EXPECT_EQ(plane.Arena, "ROOM1");
        EXPECT_EQ(plane.Animation, scene.Animation);
        EXPECT_EQ(plane.HiddenParts, 0);
        EXPECT_EQ(scene.Animation->FrameCount, 60);
        EXPECT_EQ(std::find(t.r.Objects.begin(), t.r.Objects.end(), &plane), t.r.Objects.end())
            << "the scene's plane is not a script object";
        int finished = 0;
        scene.Finished.Connect([&] { ++finished; });
        // Each half second adds 15 frames and 22.5 degrees, so 60 frames and 90 degrees take two
        // seconds.
        for (int i = 1; i <= 3; ++i) {
            scene.Update(0.5f);
            EXPECT_TRUE(scene.Playing) << i;
            EXPECT_EQ(plane.AnimationFrame, 15 * i) << i;
            EXPECT_EQ(plane.Yaw, 22.5f * static_cast<float>(i)) << i;
        }
        scene.Update(0.5f);
        EXPECT_FALSE(scene.Playing);
        EXPECT_EQ(scene.SceneTime, 60);
        EXPECT_EQ(scene.SceneAngle, 90);
        EXPECT_EQ(finished, 1);
        // Skip and Update after the end change nothing: Finished stays at one and the angle stays
        // at 90.
        scene.Skip();
        scene.Update(1);
        EXPECT_EQ(finished, 1) << "the end is raised once";
        EXPECT_EQ(scene.SceneAngle, 90);
    }
}

TEST(StrikeScene, SkipEndsTheSceneOnce) {
    StrikeLevel t;
    t.r.PlayStrikeScene(StrikeScene::Kind::Called, StrikeScene::Plane::WithPilot);
    StrikeScene& scene = *t.r.CurrentStrikeScene;
    int finished = 0;
    scene.Finished.Connect([&] { ++finished; });
    scene.Update(0.25f);
    scene.Skip();
    // The second Skip does not raise Finished a second time.
    scene.Skip();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(scene.Playing);
}

TEST(StrikeScene, TheLonePlaneHidesEveryPartButItsOwnNamesInAnyCase) {
    Formats::Model model;
    const char* names[] = {"AWING", "canopy", "Lever", "LEVER01", "lever02", "LEVER03", "object", "PILOT", "", "LEVER04"};
    for (const char* name : names) model.Parts.push_back(HitLevel::BoxPart(name, {{0, 0, 0}, {1, 1, 1}}));
    // Bits 7, 8 and 9 are set, for "PILOT", the empty name and "LEVER04"; the seven parts before
    // them stay shown.
    EXPECT_EQ(StrikeScene::HiddenParts(model), 0b1110000000);
    // Parts past 32 take the bit of their number mod 32, as the drawing reads it.
    Formats::Model many;
    // Only part 33 is PILOT, and 33 mod 32 = 1 gives 0b10.
    for (int i = 0; i < 40; ++i) many.Parts.push_back(HitLevel::BoxPart(i == 33 ? "PILOT" : "AWING", {{0, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(StrikeScene::HiddenParts(many), 0b10);

    StrikeLevel t;
    // On the test model, whose parts are AWING, lever02 and PILOT, only PILOT's bit 2 is set.
    t.r.PlayStrikeScene(StrikeScene::Kind::Called, StrikeScene::Plane::Only);
    EXPECT_EQ(t.r.CurrentStrikeScene->SceneObject->HiddenParts, 0b100) << "only the pilot is hidden";
}

TEST(StrikeScene, TheCameraLooksFromPointOneToPointZeroTurnedWithThePlane) {
    StrikeLevel t;
    // The scripts' special event 51 plays the scene of "X_STRIKD" with the pilot.
    t.r.SpecialEvent(t.l.play.Add("ROOM1"), 51);
    ASSERT_NE(t.r.CurrentStrikeScene, nullptr);
    StrikeScene& scene = *t.r.CurrentStrikeScene;
    ASSERT_TRUE(scene.Playing);
    EXPECT_EQ(scene.SceneObject->TypeName, "X_STRIKD");
    EXPECT_EQ(scene.SceneObject->HiddenParts, 0);
    // Frame 0 of the paths: point 0 at (0, 0, 1), point 1 at (0, 1, 1).
    EXPECT_EQ(scene.Camera(), (std::pair<Vector3, Vector3>{{0, 1, 1}, {0, 0, 1}}));
    scene.Update(0.4f); // frame 12, turned 18 degrees
    // At frame 12 both paths are at x 12.
    EXPECT_EQ(scene.ReferencePoint(0), (Vector3{12, 0, 1}));
    EXPECT_EQ(scene.ReferencePoint(1), (Vector3{12, 1, 1}));
    // The eye is point 1 and the target point 0, each rotated about z by the scene angle.
    const auto [eye, target] = scene.Camera();
    AirStrikeExpectNear(eye, Game::Scripts::ScriptMath::RotatedZ({12, 1, 1}, 18), 1e-5f, "eye");
    AirStrikeExpectNear(target, Game::Scripts::ScriptMath::RotatedZ({12, 0, 1}, 18), 1e-5f, "target");
    // Rotating (12, 1) by 18 degrees gives x = 12 cos 18 − sin 18 ≈ 11.10.
    EXPECT_NEAR(eye.X, 12 * std::cos(Engine::Radians(18)) - std::sin(Engine::Radians(18)), 1e-4f);
    // Without a path the model's own point; with neither the origin.
    EXPECT_EQ(scene.ReferencePoint(2), (Vector3{}));
    // A copy of the animation keeping only path 0, so point 1 falls back to the model's (-4, 0,
    // 3).
    Formats::ModelAnimation bare = *scene.Animation;
    bare.Paths.resize(1);
    scene.Animation = std::make_shared<const Formats::ModelAnimation>(std::move(bare));
    EXPECT_EQ(scene.ReferencePoint(1), (Vector3{-4, 0, 3}));

    EXPECT_EQ(StrikeScene::FieldOfView(), static_cast<float>(2 * std::atan(0.10579618) * 180 / 3.14159265358979323846));
    EXPECT_NEAR(StrikeScene::FieldOfView(), 12.08f, 0.005f);
}

TEST(StrikeScene, ANegativeOrNaNRateReadsThePathsAtFrameZero) {
    for (const float rate : {-1.0f, std::nanf("")}) {
        StrikeLevel t(Changed([&](StrikeSetup& s) { s.Rate = rate; }));
        t.r.PlayStrikeScene(StrikeScene::Kind::Scripted, StrikeScene::Plane::WithPilot);
        StrikeScene& scene = *t.r.CurrentStrikeScene;
        ASSERT_TRUE(scene.Playing) << rate;
        scene.Update(1);
        // Point 0 stays at its frame 0 position for either rate.
        EXPECT_EQ(scene.ReferencePoint(0), (Vector3{0, 0, 1})) << rate;
        // A rate of −1 moves the frame back 30 per second; NaN leaves it at 0.
        EXPECT_EQ(scene.SceneObject->AnimationFrame, std::isnan(rate) ? 0 : -30) << rate;
        scene.Update(1);
        EXPECT_EQ(scene.Camera().first.Z, 1) << rate;
        scene.Skip();
        EXPECT_FALSE(scene.Playing);
    }
}
