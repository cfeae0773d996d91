// The sniper scope's target and the bullet holes that shots leave in the textures of objects.
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Arena.h"
#include "formats/Model.h"
#include "formats/Texture.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::Vector2;
using Engine::Vector3;
using Formats::Model;
using Formats::Texture;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;
using Tests::SyntheticGame;

namespace {

// A model without parts whose box is the cube of the half size around its origin.
std::shared_ptr<const Model> Cube(float half) {
    auto model = std::make_shared<Model>();
    model->Bounds = {{-half, -half, -half}, {half, half, half}};
    return model;
}

// A runtime with the player character in sniper mode at the middle of ROOM1, looking along +x
// level with the scope's eye.
struct ScopeLevel {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    Vector3 eye;

    ScopeLevel() {
        r.CurrentArena = "ROOM1";
        level.Player.Position = SyntheticGame::RoomCentre(1);
        level.Player.Yaw = 0;
        level.Player.SniperMode = true;
        eye = level.Player.Position + Vector3{0, 0, 4};
    }
    // An object whose box centre lies at the offset from the eye.
    QelObject& Target(Vector3 offset, float half = 1, const std::string& arena = "ROOM1") {
        QelObject& o = level.Add(arena);
        o.Position = eye + offset;
        o.Model = Cube(half);
        return o;
    }
};

} // namespace

TEST(ScriptRuntimeSniper, TheScopeLocksOnTheNearestTargetInItsSquare) {
    struct Target {
        Vector3 offset;
        float half = 1;
        std::int32_t flags = 0;
        bool dead = false;
        bool model = true;
        const char* arena = "ROOM1";
    };
    struct Case {
        const char* name;
        std::vector<Target> targets; // in Objects order
        std::int32_t chosen;         // -1: none
        bool sniper = true;
    };
    const Case cases[] = {
        {"the scope off", {{{10, 0, 0}}}, -1, false},
        {"the nearer of two", {{{15, 0, 0}}, {{8, 0, 0}}}, 1},
        {"a tie keeps the first", {{{8, 0, 0}}, {{8, 0, 0}}}, 0},
        {"not a dead one", {{{8, 0, 0}, 1, 0, true}, {{15, 0, 0}}}, 1},
        {"not one without a model", {{{8, 0, 0}, 1, 0, false, false}, {{15, 0, 0}}}, 1},
        {"not a not-solid one", {{{8, 0, 0}, 1, QelObject::FlagNotSolid}, {{15, 0, 0}}}, 1},
        {"not a not-target one", {{{8, 0, 0}, 1, QelObject::FlagNotTarget}, {{15, 0, 0}}}, 1},
        {"not one of another arena", {{{8, 0, 0}, 1, 0, false, true, "HALL1"}, {{15, 0, 0}}}, 1},
        {"beside the lock square", {{{10, 3, 0}}}, -1},
        {"a wide box reaching into the square", {{{10, 3, 0}, 4}}, 0},
        {"behind the eye", {{{-10, 0, 0}}}, -1},
    };
    for (const Case& c : cases) {
        ScopeLevel t;
        t.level.Player.SniperMode = c.sniper;
        std::vector<QelObject*> made(c.targets.size());
        // Each added object goes to the front of Objects: add them back to front.
        for (std::size_t i = c.targets.size(); i-- > 0;) {
            const Target& target = c.targets[i];
            QelObject& o = t.Target(target.offset, target.half, target.arena);
            o.Flags = target.flags;
            o.Dead = target.dead;
            if (!target.model) o.Model = nullptr;
            made[i] = &o;
        }
        t.r.SniperTarget = &t.level.Add("ROOM1");
        t.level.Player.Scope.MinZoom = 0.1f;
        t.r.UpdateSniperTarget();
        EXPECT_EQ(t.r.SniperTarget, c.chosen < 0 ? nullptr : made[static_cast<std::size_t>(c.chosen)]) << c.name;
        if (c.chosen < 0) {
            EXPECT_EQ(t.level.Player.Scope.MinZoom, 0.25f) << c.name;
        }
    }
}

TEST(ScriptRuntimeSniper, TheSmallestZoomFollowsTheLockedBoxFromThePlayersFeet) {
    ScopeLevel t;
    t.Target({20, 0, 0});
    t.r.UpdateSniperTarget();
    ASSERT_NE(t.r.SniperTarget, nullptr);
    // A box 2 high (counted as 10) whose centre is 20 ahead of the eye and 4 above the feet.
    EXPECT_NEAR(t.level.Player.Scope.MinZoom, 10 * 0.375f / std::sqrt(20.0f * 20 + 4 * 4), 1e-6f);

    // The tick finds the target too, and loses it when the scope goes off.
    t.r.RunTick();
    EXPECT_NE(t.r.SniperTarget, nullptr);
    t.level.Player.SniperMode = false;
    t.r.RunTick();
    EXPECT_EQ(t.r.SniperTarget, nullptr);
    EXPECT_EQ(t.level.Player.Scope.MinZoom, 0.25f);
}

namespace {

std::shared_ptr<Texture> ScriptRuntimeSniperFilled(const std::string& name, std::int32_t size, std::uint8_t index) {
    auto t = std::make_shared<Texture>();
    t->Name = name;
    t->Width = size;
    t->Height = size;
    t->Pixels.assign(static_cast<std::size_t>(size * size), index);
    return t;
}

std::shared_ptr<const Texture> Image(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> pixels) {
    auto t = std::make_shared<Texture>();
    t->Width = width;
    t->Height = height;
    t->Pixels = std::move(pixels);
    return t;
}

std::uint8_t ScriptRuntimeSniperAt(const Texture& t, std::int32_t x, std::int32_t y) {
    return t.Pixels[static_cast<std::size_t>(y * t.Width + x)];
}

// A model of two parts alike, an 8 x 8 square in the plane x = 0 from y -4 to 4 and z 0 to 8
// with texture coordinates of 2 texels a unit: "SKIN" of the texture "HOLEY", "PLATE" of the
// flat colour "FLAT".
std::shared_ptr<Model> TargetModel() {
    auto model = std::make_shared<Model>();
    model->Name = "TARGET";
    model->Materials = {"HOLEY", "FLAT"};
    for (std::int32_t material : {0, 1}) {
        Model::Part part;
        part.Name = material == 0 ? "SKIN" : "PLATE";
        part.Vertices = Formats::ShareVertices({{0, -4, 0}, {0, 4, 0}, {0, 4, 8}, {0, -4, 8}});
        part.Indices = {0, 1, 2, 0, 2, 3};
        part.Materials = {material, material};
        part.Uvs = {{0, 0}, {16, 0}, {16, 16}, {0, 0}, {16, 16}, {0, 16}};
        model->Parts.push_back(std::move(part));
    }
    return model;
}

// The play layout with "HOLEY" in ROOM1's table (1s) and in the level's (2s), "ONLYHALL" in
// HALL1's alone, "FLAT" a flat colour of ROOM1, and the hole images set; a shot object turned
// 90 degrees and scaled 2 in ROOM1.
struct HoleLevel {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    std::shared_ptr<Texture> room = ScriptRuntimeSniperFilled("HOLEY", 32, 1);
    std::shared_ptr<Texture> levels = ScriptRuntimeSniperFilled("HOLEY", 32, 2);
    std::shared_ptr<Texture> hall = ScriptRuntimeSniperFilled("ONLYHALL", 32, 3);
    std::vector<const Texture*> stamped;
    QelObject* obj = nullptr;

    HoleLevel() {
        r.Level.ArenaNamed("ROOM1")->Textures.Textures.set("HOLEY", room);
        r.Level.ArenaNamed("ROOM1")->Textures.Colours.set("FLAT", 70);
        r.Level.Textures.Textures.set("HOLEY", levels);
        r.Level.ArenaNamed("HALL1")->Textures.Textures.set("ONLYHALL", hall);
        // A 2 x 2 hole with one clear texel, and a 1 x 1 one without gore.
        r.Sprites.Images["BHOLE"] = Image(2, 2, {5, 0, 6, 7});
        r.Sprites.Images["BHOLE2"] = Image(1, 1, {9});
        r.TextureStamped.Connect([this](const Texture& t) { stamped.push_back(&t); });
        obj = &level.Add("ROOM1");
        obj->Model = TargetModel();
        obj->Position = {20, 20, 1};
        obj->Yaw = 90;
        obj->Scale = 2;
    }
    // Shoots the part at the point of the model's own space.
    void Shoot(std::int32_t part, Vector3 local) {
        obj->ShotPart = part;
        obj->ShotPoint = obj->Position + Game::Scripts::ScriptMath::RotatedZ(local * obj->Scale, obj->Yaw);
        r.StampBulletHole(*obj);
    }
};

} // namespace

TEST(ScriptRuntimeSniper, AnArenasTexturesComeFromItsOwnTableTheLevelsThenEveryArenas) {
    HoleLevel t;
    struct Case {
        const char* arena;
        const char* name;
        const Texture* want;
    };
    const Case cases[] = {
        {"ROOM1", "HOLEY", t.room.get()},        {"HALL1", "HOLEY", t.levels.get()},
        {"ROOM1", "ONLYHALL", t.hall.get()},     {"NOWHERE", "HOLEY", t.levels.get()},
        {"NOWHERE", "ONLYHALL", nullptr},        {"ROOM1", "FLAT", nullptr},
        {"ROOM1", "MISSING", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.r.ArenaTexture(c.arena, c.name).get(), c.want) << c.arena << " " << c.name;
}

TEST(ScriptRuntimeSniper, AShotIntoATexturedPartStampsItsTextureOnce) {
    HoleLevel t;
    // Off the square by 0.3 along its normal; the point has weights 3/8, 3/8 and 1/4 on the
    // first triangle: texel (10, 4).
    t.Shoot(1, {0.3f, 1, 2});
    ASSERT_EQ(t.stamped.size(), 1u);
    EXPECT_EQ(t.stamped[0], t.room.get());
    EXPECT_EQ(ScriptRuntimeSniperAt(*t.room, 9, 3), 5);
    EXPECT_EQ(ScriptRuntimeSniperAt(*t.room, 10, 3), 1) << "the clear texel";
    EXPECT_EQ(ScriptRuntimeSniperAt(*t.room, 9, 4), 6);
    EXPECT_EQ(ScriptRuntimeSniperAt(*t.room, 10, 4), 7);
    std::size_t changed = 0;
    for (std::uint8_t p : t.room->Pixels) changed += p != 1;
    EXPECT_EQ(changed, 3u);
    EXPECT_EQ(t.levels->Pixels, std::vector<std::uint8_t>(32 * 32, 2)) << "the level's own stays clean";

    // With gore off the other hole; in an arena the level lacks, the level's texture.
    t.r.GoreOption = 0;
    t.Shoot(1, {0, -3, 7});
    ASSERT_EQ(t.stamped.size(), 2u);
    EXPECT_EQ(ScriptRuntimeSniperAt(*t.room, 2, 14), 9);
    t.obj->Arena = "NOWHERE";
    t.Shoot(1, {0, -3, 7});
    ASSERT_EQ(t.stamped.size(), 3u);
    EXPECT_EQ(t.stamped[2], t.levels.get());
    EXPECT_EQ(ScriptRuntimeSniperAt(*t.levels, 2, 14), 9);
}

TEST(ScriptRuntimeSniper, ShotsThatFindNoTexturedTriangleStampNothing) {
    struct Case {
        const char* name;
        std::int32_t part;
        std::function<void(HoleLevel&)> setup;
    };
    const Case cases[] = {
        {"the flat-colour part", 2, nullptr},
        {"a hidden part", 1, [](HoleLevel& t) { t.obj->HiddenParts = 1; }},
        {"a part past the model", 3, nullptr},
        {"part 0", 0, nullptr},
        {"a negative part", -1, nullptr},
        {"no model", 1, [](HoleLevel& t) { t.obj->Model = nullptr; }},
        {"a part without vertices",
         1,
         [](HoleLevel& t) {
             auto model = TargetModel();
             model->Parts[0].Vertices = Formats::ShareVertices({});
             t.obj->Model = model;
         }},
        {"corners past the vertices",
         1,
         [](HoleLevel& t) {
             auto model = TargetModel();
             model->Parts[0].Indices = {0, 1, 4, -1, 2, 3};
             t.obj->Model = model;
         }},
        {"materials past the list",
         1,
         [](HoleLevel& t) {
             auto model = TargetModel();
             model->Parts[0].Materials = {2, -1};
             t.obj->Model = model;
         }},
        {"texture coordinates missing",
         1,
         [](HoleLevel& t) {
             auto model = TargetModel();
             model->Parts[0].Uvs.resize(2);
             t.obj->Model = model;
         }},
        {"no hole image",
         1,
         [](HoleLevel& t) {
             t.r.Sprites.Images.erase("BHOLE");
             t.r.Sprites.Index.Entries.erase("BHOLE");
         }},
    };
    for (const Case& c : cases) {
        HoleLevel t;
        if (c.setup) c.setup(t);
        t.Shoot(c.part, {0, 1, 2});
        EXPECT_TRUE(t.stamped.empty()) << c.name;
        EXPECT_EQ(t.room->Pixels, std::vector<std::uint8_t>(32 * 32, 1)) << c.name;
        EXPECT_EQ(t.levels->Pixels, std::vector<std::uint8_t>(32 * 32, 2)) << c.name;
    }
}
