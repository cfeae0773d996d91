// The enhanced look's light of a level: the sky's colours, the arenas' lighting from their
// cover, the parallel table against a serial walk, and the frame's point lights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "formats/Arena.h"
#include "formats/Model.h"
#include "formats/QelData.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/LevelLight.h"
#include "game/world/level/LightSources.h"
#include "game/world/level/SkyLight.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Vector3;
using Engine::Render::Lighting;
using Engine::Render::PointLight;
using Engine::Render::PointLights;
using Engine::Render::Shadows;
using Game::Level::LevelLight;
using Game::Objects::QelObject;
namespace Sky = Game::Level::SkyLight;
namespace Look = Game::Level::EnhancedLook;
namespace LevelLightSources = Game::Level::LightSources;

namespace {

// Compares the three channels separately, each within the tolerance, so rounding in the traced
// sums below can differ per channel.
void ExpectNearLight(Vector3 got, Vector3 want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.X, want.X, tolerance);
    EXPECT_NEAR(got.Y, want.Y, tolerance);
    EXPECT_NEAR(got.Z, want.Z, tolerance);
}

// Writes palette entry i as an opaque colour; entry i occupies bytes 4i to 4i+3 of Rgba, so entry
// 20 sits at bytes 80 to 83.
void SetColour(Formats::Palette& p, int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto at = static_cast<std::size_t>(4 * i);
    p.Rgba[at] = r;
    p.Rgba[at + 1] = g;
    p.Rgba[at + 2] = b;
    p.Rgba[at + 3] = 255;
}

// A panorama of wrap width 2 (stored 6 wide) and 3 rows: red above the horizon row 1, three
// green pixels and one red below; the four repeated columns are white and must not count.
Formats::Dti SkyDti() {
    Formats::Dti dti;
    SetColour(dti.Palette, 1, 255, 0, 0);
    SetColour(dti.Palette, 2, 0, 255, 0);
    SetColour(dti.Palette, 9, 255, 255, 255);
    SetColour(dti.Palette, 20, 51, 102, 204);
    SetColour(dti.Palette, 21, 0, 0, 255);
    // TopColour and BottomColour are the palette fallbacks that the horizon tests use when one
    // side of the horizon has no rows.
    dti.TopColour = 20;
    dti.BottomColour = 21;
    dti.WrapWidth = 2;
    dti.HorizonRow = 1;
    auto sky = std::make_shared<Formats::Texture>();
    sky->Width = 6;
    sky->Height = 3;
    // Only the first two columns of each row count: row 0 is 1 1 (red), row 1 is 2 1 and row 2 is
    // 2 2, so the ground rows hold three green pixels and one red.
    sky->Pixels = {1, 1, 9, 9, 9, 9, //
                   2, 1, 9, 9, 9, 9, //
                   2, 2, 9, 9, 9, 9};
    dti.Sky = sky;
    return dti;
}

// The game winds a face clockwise as seen from the side it faces.
void AddTriangle(Formats::Arena& a, Vector3 p0, Vector3 p1, Vector3 p2) {
    // Each triangle gets three fresh vertices, so its indices start at the current vertex count;
    // Materials and TriangleFlags grow by one per triangle to stay aligned with the indices.
    const auto base = static_cast<std::int32_t>(a.Vertices.size());
    a.Vertices.insert(a.Vertices.end(), {p0, p1, p2});
    a.Indices.insert(a.Indices.end(), {base, base + 1, base + 2});
    a.Materials.push_back(0);
    a.TriangleFlags.push_back(0);
}
// The Floor corners run (0,0), (0,2), (2,2), a right triangle with legs 2; Ceiling swaps the last
// two corners, which reverses the winding so that the same area faces the other way.
void Floor(Formats::Arena& a, float z = 0) { AddTriangle(a, {0, 0, z}, {0, 2, z}, {2, 2, z}); } // area 2, up
void Ceiling(Formats::Arena& a, float z = 10) { AddTriangle(a, {0, 0, z}, {2, 2, z}, {0, 2, z}); } // area 2, down

// Floors stack at heights 0, 1, 2 and ceilings at 10, 11; each adds area 2 facing up or down, and
// only those totals feed the cover test.
std::shared_ptr<Formats::Arena> ArenaOf(std::string name, int floors, int ceilings) {
    auto a = std::make_shared<Formats::Arena>();
    a->Name = std::move(name);
    for (int i = 0; i < floors; ++i) Floor(*a, static_cast<float>(i));
    for (int i = 0; i < ceilings; ++i) Ceiling(*a, 10 + static_cast<float>(i));
    return a;
}

} // namespace

TEST(SkyLight, MeansAboveAndBelowTheHorizonWithoutTheRepeatedColumns) {
    const Formats::Dti dti = SkyDti();
    // Palette 20 holds 51, 102, 204, which is 0.2, 0.4, 0.8 of 255, and Linear raises each channel
    // to the power 2.2; Luminance weights the channels by 0.2126, 0.7152 and 0.0722.
    ExpectNearLight(Sky::Linear(dti.Palette, 20), {std::pow(0.2f, 2.2f), std::pow(0.4f, 2.2f), std::pow(0.8f, 2.2f)});
    EXPECT_FLOAT_EQ(Sky::Luminance({1, 2, 3}), 0.2126f + 2 * 0.7152f + 3 * 0.0722f);

    // The sky mean takes row 0's two red pixels, giving (1,0,0); the ground mean over rows 1 and 2
    // has three green and one red, giving (0.25,0.75,0); counting the white columns would pull
    // both towards white.
    const auto [sky, ground] = Sky::Of(dti);
    ExpectNearLight(sky, {1, 0, 0});
    ExpectNearLight(ground, {0.25f, 0.75f, 0});
    // Rows 0 to 3, end excluded, take all six counted pixels, three red and three green.
    ExpectNearLight(Sky::Mean(dti, 0, 3), {0.5f, 0.5f, 0});
    ExpectNearLight(Sky::Mean(dti, 1, 1), {0, 0, 0}); // no rows: nothing divided by zero
}

TEST(SkyLight, HorizonAtEitherEndFallsBackToThePaletteColours) {
    struct Case {
        std::uint32_t horizon;
        Vector3 sky, ground;
    } cases[] = {
        {0, {std::pow(0.2f, 2.2f), std::pow(0.4f, 2.2f), std::pow(0.8f, 2.2f)}, {0.5f, 0.5f, 0}},
        {3, {0.5f, 0.5f, 0}, {0, 0, 1}},
        {1000, {0.5f, 0.5f, 0}, {0, 0, 1}},
    };
    // At horizon 0 there are no sky rows, so the sky falls back to the linearised TopColour while
    // the ground averages all three rows; at horizon 3 there are no ground rows, so the ground
    // takes BottomColour 21 (pure blue); 1000 acts like 3.
    for (const Case& c : cases) {
        Formats::Dti dti = SkyDti();
        dti.HorizonRow = c.horizon;
        const auto [sky, ground] = Sky::Of(dti);
        SCOPED_TRACE(c.horizon);
        ExpectNearLight(sky, c.sky);
        ExpectNearLight(ground, c.ground);
    }
    // An empty panorama (no rows) takes both from the palette.
    Formats::Dti empty;
    SetColour(empty.Palette, 3, 255, 255, 255);
    empty.TopColour = 3;
    // With no rows, both sides fall back to the palette; only TopColour is set, and the ground
    // comes out black.
    const auto [sky, ground] = Sky::Of(empty);
    ExpectNearLight(sky, {1, 1, 1});
    ExpectNearLight(ground, {0, 0, 0});
}

TEST(EnhancedLook, SunDirectionAndTintOfABlackSky) {
    ExpectNearLight(Look::SunDirection(), {-0.3289899f, 0.4698463f, -0.8191520f}, 1e-6f);
    // Sun(90, 0) points straight along +Z.
    ExpectNearLight(Look::Sun(90, 0), {0, 0, 1}, 1e-6f);
    // Black, or a colour too dark to scale up, tints to plain white instead of being divided by a
    // near-zero luminance.
    EXPECT_EQ(Look::Tint({0, 0, 0}, 0.3f), Vector3(1, 1, 1));
    EXPECT_EQ(Look::Tint({0.00001f, 0.00001f, 0.00001f}, 0.3f), Vector3(1, 1, 1));
    // The hue at luminance 1, pulled towards white.
    EXPECT_NEAR(Sky::Luminance(Look::Tint({0.1f, 0.02f, 0.3f}, 0.4f)), 1.0f, 1e-5f);
}

TEST(EnhancedLook, CoveredArenaHasNoSunAndNoShadows) {
    const Formats::Dti dti = SkyDti();
    // Down-facing area 2 is exactly half the up-facing area 4: covered.
    const Lighting l = Look::Lighting(dti, *ArenaOf("A", 2, 1));
    EXPECT_EQ(l.Shadows, Shadows::Off);
    EXPECT_EQ(l.Sun, Vector3(0, 0, 0));
    ExpectNearLight(l.Sky, {0.9136078f, 1.0408235f, 0.85f});
    ExpectNearLight(l.Ground, {0.6395255f, 0.7285765f, 0.595f});
    EXPECT_NEAR(l.Exposure, 1.2777778f, 1e-5f); // 1.15 / (1/3 x 0.7 + 2/3 x 1)
    // A covered arena still carries the default sun direction, the shadow distance of 300, and the
    // fixed glow and haze values.
    ExpectNearLight(l.SunDirection, Look::SunDirection(), 0);
    EXPECT_EQ(l.ShadowDistance, 300.0f);
    EXPECT_EQ(l.Glow, 0.0f);
    EXPECT_EQ(l.HazeColour, Engine::Vector4(0, 0, 1, 1)); // the bottom colour, not linearised
    EXPECT_EQ(l.HazeDensity, 0.0002f);

    // A little less ceiling and the sun comes out.
    const auto open = ArenaOf("B", 3, 1);
    // Three floors give area 6 against 2, a third rather than a half, so shadows switch on.
    EXPECT_EQ(Look::Lighting(dti, *open).Shadows, Shadows::On);
}

TEST(EnhancedLook, OpenArenaGetsASunTintedByTheSky) {
    const Formats::Dti dti = SkyDti();
    const Lighting l = Look::Lighting(dti, *ArenaOf("A", 1, 0));
    EXPECT_EQ(l.Shadows, Shadows::On);
    // The sun leans red because the panorama's sky mean is pure red.
    ExpectNearLight(l.Sun, {1.5892669f, 0.6189f, 0.6189f});
    ExpectNearLight(l.Sky, {1.2666604f, 0.42f, 0.42f});
    ExpectNearLight(l.Ground, {0.2895255f, 0.3785765f, 0.245f});
    EXPECT_NEAR(l.Exposure, 1.0715867f, 1e-5f);

    // Nothing that counts: open, f = 0.5 and facing 0, so the mix is half sky, half ground.
    const Lighting none = Look::Lighting(dti, *ArenaOf("E", 0, 0));
    // An arena with no area at all is treated as open.
    EXPECT_EQ(none.Shadows, Shadows::On);
    EXPECT_NEAR(none.Exposure, 1.15f / (0.5f * 0.6f + 0.5f * 0.35f), 1e-5f);
}

TEST(LevelLight, ParallelTableEqualsTheSerialLightingOfEachArena) {
    Tests::TempDir dir;
    Tests::WriteLevelTree(dir.Path(), Tests::SmallLevelTree());
    Formats::QelData data;
    data.Root = dir.Path().string();
    Game::Level::LevelData level(data, 3);
    const Formats::Dti sky = SkyDti();
    level.Dti.Palette = sky.Palette;
    level.Dti.Sky = sky.Sky;
    level.Dti.WrapWidth = sky.WrapWidth;
    level.Dti.HorizonRow = sky.HorizonRow;
    // Besides the tree's own arenas, 40 made-up arenas with 0 to 4 floors and 0 to 2 ceilings
    // cover covered, open and empty cases.
    for (int i = 0; i < 40; ++i) level.Arenas.push_back(ArenaOf("X" + std::to_string(i), i % 5, i % 3));

    // Each entry of the parallel table must equal the serial Look::Lighting of its arena, and a
    // second call must give the same table, so no result may depend on thread order.
    const auto table = LevelLight::Light(level);
    ASSERT_EQ(table.size(), level.Arenas.size());
    for (const auto& arena : level.Arenas) {
        SCOPED_TRACE(arena->Name);
        ASSERT_TRUE(table.contains(arena->Name));
        EXPECT_EQ(table.at(arena->Name), Look::Lighting(level.Dti, *arena));
    }
    EXPECT_EQ(LevelLight::Light(level), table);
}

TEST(LevelLight, UpdateGathersAndKeepsTheLightingOfAnArenaNotInTheTable) {
    Lighting inside;
    inside.Exposure = 2;
    const LevelLight light({{"HALL", inside}});
    PointLights lights;
    // A light left over from the previous frame; Update must replace the list, not append to it.
    lights.Add({{0, 0, 0}, {1, 1, 1}, 1}); // last frame's light
    std::optional<Lighting> current;

    LevelLightSources::Scene scene;
    scene.MuzzleFlash = true;
    // For a tabled arena, current takes that arena's entry and the lights are gathered again: the
    // muzzle flash alone gives a count of 1, so the stale light is gone.
    light.Update(lights, current, "HALL", scene);
    EXPECT_EQ(current, inside);
    EXPECT_EQ(lights.Count, 1);

    Lighting before;
    before.Exposure = 3;
    current = before;
    // An arena that is not in the table leaves current as it was, but the lights are still
    // gathered; the empty scene yields none.
    light.Update(lights, current, "NOWHERE", {});
    EXPECT_EQ(current, before);
    EXPECT_EQ(lights.Count, 0);
}

namespace {

std::shared_ptr<QelObject> ObjectAt(Vector3 position) {
    auto o = std::make_shared<QelObject>();
    o->Position = position;
    return o;
}

// A model named FIRE is what makes a box-list object a fire; the CRATE case below gives no light.
std::shared_ptr<QelObject> Fire(Vector3 position, const std::string& modelName = "FIRE") {
    auto model = std::make_shared<Formats::Model>();
    model->Name = modelName;
    model->Bounds = {{-1, -2, 0}, {2, 4, 9}}; // extents 3 and 6: size 24
    auto o = ObjectAt(position);
    o->Model = model;
    return o;
}

// The plain pointers of the owned objects, as the script runtime lists its objects.
std::vector<QelObject*> PointersOf(const std::vector<std::shared_ptr<QelObject>>& owned) {
    // The raw pointers stay valid only while the owning vector lives, and each test keeps it alive
    // through Gather.
    std::vector<QelObject*> pointers;
    for (const auto& o : owned) pointers.push_back(o.get());
    return pointers;
}

} // namespace

TEST(LightSources, GathersFlashRoundsCountdownsAndFiresInOrder) {
    const std::vector<std::shared_ptr<QelObject>> rounds{ObjectAt({1, 1, 1}), ObjectAt({2, 2, 2})};

    std::vector<std::shared_ptr<QelObject>> objects;
    // full has used none of its 30 frames, so it gives the whole countdown colour (20,11,4).
    auto full = ObjectAt({10, 0, 0});
    full->EffectFrames = 30;
    full->Scale = 0.5f; // radius at least 60
    // fading has used 30 of its 40 frames; the remaining 10/40 = 0.25 scales the colour, and scale
    // 2 doubles the radius from 60 to 120.
    auto fading = ObjectAt({11, 0, 0});
    fading->EffectFrames = 40;
    fading->EffectTime = 30;
    fading->Scale = 2;
    // spent is 12 frames into a 10-frame effect and gives no light; dead is skipped despite its
    // frames, and plain has no countdown.
    auto spent = ObjectAt({12, 0, 0});
    spent->EffectFrames = 10;
    spent->EffectTime = 12;
    auto dead = ObjectAt({13, 0, 0});
    dead->EffectFrames = 10;
    dead->Dead = true;
    auto plain = ObjectAt({14, 0, 0});
    objects = {full, fading, spent, dead, plain, Fire({15, 0, 0})}; // a fire of the level list gives no light

    // Of the box list, the hidden fire, the dead fire, the object without a model and the CRATE
    // give nothing; the fires at box indices 4 and 5 give light.
    auto hidden = Fire({20, 0, 0});
    hidden->Visible = false;
    auto deadFire = Fire({21, 0, 0});
    deadFire->Dead = true;
    auto small = Fire({23, 0, 0});
    // Copying the model lets small get its own bounds without changing the FIRE model that the
    // other fires share.
    auto tiny = std::make_shared<Formats::Model>(*small->Model);
    tiny->Bounds = {{0, 0, 0}, {1, 2, 1}}; // size 8: radius 20
    small->Model = tiny;
    const std::vector<std::shared_ptr<QelObject>> boxes{hidden, deadFire, ObjectAt({22, 0, 0}),
                                                        Fire({22, 1, 0}, "CRATE"), Fire({24, 0, 0}), small};

    PointLights lights;
    LevelLightSources::Scene scene;
    // The flash sits 3.5 above the player in Z, 7 + 3.5 = 10.5, as Items[0] expects.
    scene.PlayerPosition = {5, 6, 7};
    scene.MuzzleFlash = true;
    const auto roundList = PointersOf(rounds), objectList = PointersOf(objects), boxList = PointersOf(boxes);
    scene.SniperVisuals = roundList;
    scene.Objects = objectList;
    scene.BoxObjects = boxList;
    scene.Tick = 17;
    // The order is the flash, then the rounds, then the countdown objects, then the box fires: 1 +
    // 2 + 2 + 2 = 7.
    LevelLightSources::Gather(lights, scene);

    ASSERT_EQ(lights.Count, 7);
    EXPECT_EQ(lights.Items[0], (PointLight{{5, 6, 10.5f}, {6.0f, 4.5f, 2.4f}, 30}));
    EXPECT_EQ(lights.Items[1], (PointLight{{1, 1, 1}, {3.0f, 2.7f, 1.8f}, 15}));
    EXPECT_EQ(lights.Items[2], (PointLight{{2, 2, 2}, {3.0f, 2.7f, 1.8f}, 15}));
    EXPECT_EQ(lights.Items[3], (PointLight{{10, 0, 0}, {20, 11, 4}, 60}));
    ExpectNearLight(lights.Items[4].Colour, Vector3{20, 11, 4} * 0.25f);
    EXPECT_EQ(lights.Items[4].Radius, 120.0f);
    // The fires keep their index in the box list for their flicker.
    EXPECT_EQ(lights.Items[5], (PointLight{{24, 0, 0}, Vector3{3.0f, 1.5f, 0.45f} * LevelLightSources::Flicker(17, 4), 24}));
    EXPECT_EQ(lights.Items[6], (PointLight{{23, 0, 0}, Vector3{3.0f, 1.5f, 0.45f} * LevelLightSources::Flicker(17, 5), 20}));

    // No flash: the list starts with the rounds.
    scene.MuzzleFlash = false;
    // A second gather restarts the list from index 0, giving six items without the flash.
    LevelLightSources::Gather(lights, scene);
    EXPECT_EQ(lights.Count, 6);
    EXPECT_EQ(lights.Items[0].Position, Vector3(1, 1, 1));
}

TEST(LightSources, UnderTheCapTheEarlierSourcesSurvive) {
    std::vector<std::shared_ptr<QelObject>> rounds;
    // 63 rounds plus the flash fill the 64-light cap exactly, so the countdown and the fire that
    // come later are dropped.
    for (int i = 0; i < 63; ++i) rounds.push_back(ObjectAt({static_cast<float>(i), 0, 0}));
    auto countdown = ObjectAt({0, 0, 0});
    countdown->EffectFrames = 5;
    const std::vector<std::shared_ptr<QelObject>> objects{countdown};
    const std::vector<std::shared_ptr<QelObject>> boxes{Fire({1, 1, 1})};

    PointLights lights;
    LevelLightSources::Scene scene;
    scene.MuzzleFlash = true;
    const auto roundList = PointersOf(rounds), objectList = PointersOf(objects), boxList = PointersOf(boxes);
    scene.SniperVisuals = roundList;
    scene.Objects = objectList;
    scene.BoxObjects = boxList;
    LevelLightSources::Gather(lights, scene);
    ASSERT_EQ(lights.Count, 64);
    EXPECT_EQ(lights.Items[0].Radius, 30.0f);
    EXPECT_EQ(lights.Items[63].Position, Vector3(62, 0, 0));
    for (const PointLight& l : lights.Items) EXPECT_NE(l.Colour, Vector3(20, 11, 4));
}

TEST(LightSources, FlickerStaysBetweenSevenTenthsAndOne) {
    // At tick 0 and index 0 the varying term is zero, leaving 0.85, the middle of the 0.7 to 1
    // band.
    EXPECT_NEAR(LevelLightSources::Flicker(0, 0), 0.85f, 1e-6f); // sin 0 x sin 0 = 0
    float low = 1, high = 0;
    // 2000 ticks over six indices must reach within 0.05 of each end, so the flicker spans most of
    // its range.
    for (int tick = 0; tick < 2000; ++tick) {
        for (int i = 0; i < 6; ++i) {
            const float f = LevelLightSources::Flicker(tick, i);
            low = std::min(low, f);
            high = std::max(high, f);
        }
    }
    EXPECT_GE(low, 0.7f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, 0.75f);
    EXPECT_GT(high, 0.95f);
    // The index shifts the phase, so two fires flicker differently on the same tick.
    EXPECT_NE(LevelLightSources::Flicker(5, 0), LevelLightSources::Flicker(5, 1));
}
