/*
 * Tests the player's sprite: which animation and frame each state and clock value shows, and how
 * many frames each animation has, with added animations taking the place of the archive's. Draw
 * turns a frame into a body of two quads of constant screen size, split just above the feet. The
 * lower quad is pulled toward the eye by InFront and Nearer so that it does not sink into a floor,
 * and a muzzle flash adds a second mesh drawn after the body. Every frame texture is made when the
 * sprite is built, with mods asked to prefetch and replace frames, so archive entries must be put
 * in place before Make, and drawing creates nothing.
 */
#include <gtest/gtest.h>

#include "game/play/player/VuzoSprite.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/SpriteAnimation.h"
#include "game/tools/mods/ModImages.h"
#include "game/world/collision/ArenaSpace.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/fixtures/SyntheticGame.h"

using Qel::Game::Player::VuzoSprite;

TEST(VuzoSprite, InFrontPullsTowardTheFloorDepth) {
    // With no floor depth there is no pull. Otherwise the factor is floor / depth * 0.98, here 5 /
    // 10 * 0.98 = 0.49, capped at 1 and floored at 0.1.
    EXPECT_EQ(VuzoSprite::InFront(10.0f, std::nullopt), 1.0f);
    EXPECT_FLOAT_EQ(VuzoSprite::InFront(10.0f, 5.0f), 0.49f);
    EXPECT_EQ(VuzoSprite::InFront(10.0f, 20.0f), 1.0f);  // a floor behind the sprite: no pull
    EXPECT_FLOAT_EQ(VuzoSprite::InFront(10.0f, 0.5f), 0.1f); // at most to a tenth
}

TEST(VuzoSprite, CountsTheFramesOfEachStatesAnimationWithAddedOnesFirst) {
    Qel::Tests::SyntheticGame game(Qel::Tests::SyntheticGameSize::Play());
    Qel::Tests::PlayFixture play(game);
    Qel::Tests::NullRenderer headless;
    VuzoSprite sprite(*headless.Renderer, play.Sprites, play.Level.Dti.Palette, Qel::Engine::Render::Shading::Original,
                      nullptr);
    using State = Qel::Game::Player::Vuzo::State;
    EXPECT_EQ(sprite.FrameCount(State::Run), 26);
    EXPECT_EQ(sprite.FrameCount(State::Dead), 10); // K_BANG, as Knocked
    EXPECT_EQ(sprite.FrameCount(State::HelmetOff), 8);
    EXPECT_EQ(sprite.FrameCount("K_SURF"), 0); // not in the archive
    // A state value past the last one has no animation and so no frames.
    EXPECT_EQ(sprite.FrameCount(static_cast<State>(26)), 0);

    // An added animation takes the place of the archive's; none is ignored.
    auto idle = play.Sprites.GetAnimation("K_IDLE");
    // A copy of K_IDLE renamed K_RUN replaces the archive's K_RUN, so Run now counts K_IDLE's
    // eight frames.
    auto run = std::make_shared<Qel::Formats::SpriteAnimation>(*idle);
    run->Name = "K_RUN";
    sprite.Add(run);
    // A null animation is ignored.
    sprite.Add(nullptr);
    EXPECT_EQ(sprite.FrameCount(State::Run), 8);
    EXPECT_EQ(sprite.FrameCount(State::Idle), 8);
}

namespace {

using Qel::Engine::Vector3;
using Qel::Engine::Render::DrawCommand;
using Qel::Engine::Render::Shading;
using Qel::Engine::Render::Vertex;
using Qel::Formats::SpriteAnimation;
using Qel::Game::Player::Vuzo;
using Qel::Tests::SpriteFrame;
using State = Vuzo::State;

// A frame of one colour.
SpriteFrame VuzoSpriteFrame(int width, int height, int hotspotX, int hotspotY) {
    // Every pixel is palette index 70.
    return {width, height, hotspotX, hotspotY,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), std::uint8_t{70})};
}

std::shared_ptr<SpriteAnimation> AnimationOf(const std::string& name, const std::vector<SpriteFrame>& frames) {
    return std::make_shared<SpriteAnimation>(name, Qel::Formats::ShareBytes(Qel::Tests::SpriteAnimationBytes(frames)),
                                             0);
}

// The play layout's sprite archive, the player character and a sprite on the null GPU.
struct Scene {
    Qel::Tests::SyntheticGame game{Qel::Tests::SyntheticGameSize::Play()};
    Qel::Tests::PlayFixture play{game};
    Qel::Tests::NullRenderer headless;
    Vuzo vuzo{play.Space, play.Mixer};
    std::unique_ptr<VuzoSprite> sprite;

    // The archive's entries replaced before the sprite is made.
    void Put(const std::string& name, const std::vector<SpriteFrame>& frames) {
        // The sprite reads the archive when it is constructed, so Put has to come before Make.
        play.Sprites.Index.Add(name, Qel::Tests::SpriteAnimationEntry(frames));
    }
    VuzoSprite& Make(Shading shading = Shading::Original, Qel::Game::Mods::ModImages* mods = nullptr) {
        sprite = std::make_unique<VuzoSprite>(*headless.Renderer, play.Sprites, play.Level.Dti.Palette, shading, mods);
        return *sprite;
    }
    std::vector<DrawCommand>& Queue() { return headless.Renderer->Queue(); }
};

void VuzoSpriteExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
    EXPECT_NEAR(actual.X, expected.X, 1e-4f) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4f) << what;
    EXPECT_NEAR(actual.Z, expected.Z, 1e-4f) << what;
}

} // namespace

TEST(VuzoSprite, PicksTheFrameOfEachStateFromTheClock) {
    Scene s;
    s.Put("K_BCKUP", std::vector<SpriteFrame>(5, VuzoSpriteFrame(8, 8, 4, 0)));
    VuzoSprite& sprite = s.Make();
    sprite.Add(AnimationOf("K_LAND", {})); // an animation without frames
    struct Case {
        const char* Name;
        State Is;
        float Frame;
        bool Demo = false;
        std::optional<Vuzo::Pose> Override;
        bool ChuteClosed = false;
        std::string Animation;
        std::int32_t Shown;
    };
    // Run loops over its 26 frames: 30.5 floors to 30 and wraps to 4, and -3.2 floors to -4 and
    // wraps to 22. On a demo level a negative ForwardSpeed picks K_BCKUP's five frames, where 7
    // wraps to 2, and Jump clamps to its own range. Chute shows K_CHUTE below frame 5. From 5 on,
    // K_CHUTEC swings back and forth over its four frames with a period of 6: frame 5 gives 0, 8
    // gives 3, 9 gives 2 and 12 gives 1.
    const Case cases[] = {
        {"running loops forwards", State::Run, 30.5f, false, {}, false, "K_RUN", 4},
        {"and backwards", State::Run, -3.2f, false, {}, false, "K_RUN", 22},
        {"backing up on a demo level plays forwards", State::Run, 7, true, {}, false, "K_BCKUP", 2},
        {"a one-shot holds its last frame", State::Jump, 40, false, {}, false, "K_JUMP", 16},
        {"and its first before it starts", State::Jump, -2, false, {}, false, "K_JUMP", 0},
        {"the chute opening", State::Chute, 4.9f, false, {}, false, "K_CHUTE", 4},
        {"the sway starts", State::Chute, 5, false, {}, false, "K_CHUTEC", 0},
        {"the sway's end", State::Chute, 8, false, {}, false, "K_CHUTEC", 3},
        {"the sway back", State::Chute, 9, false, {}, false, "K_CHUTEC", 2},
        {"and forth again", State::Chute, 12, false, {}, false, "K_CHUTEC", 1},
        {"the helmet off from the last frame", State::HelmetOff, 0, false, {}, false, "K_HELM", 7},
        {"to the first", State::HelmetOff, 9, false, {}, false, "K_HELM", 0},
        {"the helmet on", State::HelmetOn, 2, false, {}, false, "K_HELM", 2},
        {"a pose with a negative frame", State::Run, 3, false, Vuzo::Pose{"K_IDLE", -1}, false, "K_IDLE", 7},
        {"a pose of an animation without frames", State::Run, 3, false, Vuzo::Pose{"K_NONE", 2}, false, "K_RUN", 3},
        {"the chute just closed", State::Fall, 1, false, {}, true, "K_CHUTE", 7},
        {"an animation without frames", State::Land, 3, false, {}, false, "K_LAND", 0},
    };
    for (const Case& c : cases) {
        s.vuzo.CurrentState = c.Is;
        s.vuzo.Frame = c.Frame;
        s.vuzo.BetaMoves = c.Demo;
        s.vuzo.ForwardSpeed = c.Demo ? -5.0f : 0.0f;
        s.vuzo.PoseOverride = c.Override;
        s.vuzo.ChuteJustClosed = c.ChuteClosed;
        // Pick returns the animation name and the frame shown. HelmetOff runs K_HELM backwards
        // from 7, and a pose frame of -1 means its last frame. A pose whose animation has no
        // frames falls back to the state's animation, and a chute just closed shows K_CHUTE's last
        // frame.
        EXPECT_EQ(sprite.Pick(s.vuzo), std::make_pair(c.Animation, c.Shown)) << c.Name;
    }

    // A sway of one frame holds it.
    sprite.Add(AnimationOf("K_CHUTEC", {VuzoSpriteFrame(8, 8, 4, 0)}));
    s.vuzo.PoseOverride.reset();
    s.vuzo.ChuteJustClosed = false;
    s.vuzo.CurrentState = State::Chute;
    for (float f : {5.0f, 6.0f, 11.0f}) {
        s.vuzo.Frame = f;
        EXPECT_EQ(sprite.Pick(s.vuzo), std::make_pair(std::string("K_CHUTEC"), 0)) << f;
    }
}

TEST(VuzoSprite, NamesWhatItDraws) {
    std::vector<std::string> expected;
    // Drawn lists the state animations in their order without repeats, then five more names.
    for (std::string_view name : VuzoSprite::StateAnimations)
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.emplace_back(name);
    for (const char* name : {"K_CHUTEC", "K_MUZZF", "K_BCKUP", "K_SURF", "K_SURFJ"}) expected.emplace_back(name);
    EXPECT_EQ(VuzoSprite::Drawn(), expected);
    EXPECT_EQ(VuzoSprite::Drawn().size(), 29u); // "K_BANG" and "K_HELM" once each
    // A frame name joins the animation name and the index with an underscore.
    EXPECT_EQ(VuzoSprite::FrameName("K_RUN", 3), "K_RUN_3");
    EXPECT_EQ(VuzoSprite::FrameName("K_MUZZF", 12), "K_MUZZF_12");
}

TEST(VuzoSprite, PullsKeepToTheirClamps) {
    struct Case {
        float Depth;
        std::optional<float> Floor;
        float InFront, Nearer;
    };
    // Nearer is the smaller of InFront and a fixed pull of the feet two units toward the eye,
    // (depth - 2) / depth, which never goes below 0.5. At depth 10 that is 0.8; at depth 3 it
    // would be 1/3, so it stops at 0.5.
    const Case cases[] = {
        {10, std::nullopt, 1, 0.8f},   // no floor: the feet still 2 units nearer
        {10, 20, 1, 0.8f},             // a floor behind him: a ratio above 1 pulls nothing
        {10, 5, 0.49f, 0.49f},         // the floor's own pull is the nearer
        {10, 0.5f, 0.1f, 0.1f},        // at most to a tenth
        {3, std::nullopt, 1, 0.5f},    // below 4 units the feet come half way, no nearer
        {3, 2.5f, 2.5f / 3 * 0.98f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(VuzoSprite::InFront(c.Depth, c.Floor), c.InFront, 1e-6f) << c.Depth;
        EXPECT_NEAR(VuzoSprite::Nearer(c.Depth, c.Floor), c.Nearer, 1e-6f) << c.Depth;
    }
}

namespace {

// Vuzo standing 36 units ahead of the eye with a 90 degree field of view: one sprite pixel is
// 0.2 units. Nothing to collide with, so only the feet are pulled.
struct Standing : Scene {
    // An empty space has no floor, so InFront is 1 and only the fixed two-unit pull applies.
    Qel::Game::Collision::ArenaSpace empty;
    const Vector3 eye{0, 0, 0};
    const Vector3 forward{1, 0, 0};
    const Vector3 up{0, 0, 1};
    const Vector3 feet{36, 0, 0};

    // One pixel is tan(fov / 2) * 2 * depth / 360 units: tan 45 is 1, and 2 * 36 / 360 = 0.2.
    Standing() {
        // 20 x 110, hotspot (10, 4): the feet on row 105.
        Put("K_STILL", {VuzoSpriteFrame(20, 110, 10, 4)});
        Put("K_ROLLL", {VuzoSpriteFrame(20, 110, 10, 4)});
        // Two 8 x 6 muzzle frames with hotspot (4, 3), used by the flash test.
        Put("K_MUZZF", {VuzoSpriteFrame(8, 6, 4, 3), VuzoSpriteFrame(8, 6, 4, 3)});
        Make();
        vuzo.CurrentState = State::Still;
    }
    void Draw() { sprite->Draw(vuzo, feet, eye, forward, up, 90, empty); }
};

} // namespace

TEST(VuzoSprite, TheBodyIsAQuadOfConstantScreenSizeWithTheFeetPulledNearer) {
    Standing s;
    s.Queue().clear();
    s.Draw();
    const auto& body = s.sprite->Body;
    // The body is two quads, one above and one below the cut, each of two triangles.
    ASSERT_EQ(body.size(), 12u);
    // Right is -y. Pixel (x, y) lies at the feet + (x - 10) x (0, -0.2, 0) + (105 - y) x (0, 0, 0.2);
    // the cut is half a unit (2.5 pixels) above the feet row; below it the feet are pulled by
    // (36 - 2) / 36.
    const float near = 34.0f / 36.0f;
    // Row 0 lies 105 rows above the feet, so z 21, and the 20-pixel width spans y 2 to -2. The cut
    // sits at z 0.5. The bottom quad runs from the cut to 5 rows below the feet row, z -1, before
    // it is scaled toward the eye at the origin.
    const Vector3 top[6] = {{36, 2, 21}, {36, -2, 21}, {36, -2, 0.5f}, {36, 2, 21}, {36, -2, 0.5f}, {36, 2, 0.5f}};
    const Vector3 bottom[6] = {{36, 2, 0.5f}, {36, -2, 0.5f}, {36, -2, -1}, {36, 2, 0.5f}, {36, -2, -1}, {36, 2, -1}};
    // The cut lies 102.5 rows into the 110-row frame.
    const Qel::Engine::Vector2 uvTop[6] = {{0, 0}, {1, 0}, {1, 102.5f / 110}, {0, 0}, {1, 102.5f / 110}, {0, 102.5f / 110}};
    for (int i = 0; i < 6; ++i) {
        VuzoSpriteExpectNear(body[static_cast<std::size_t>(i)].Position, top[i], "top " + std::to_string(i));
        VuzoSpriteExpectNear(body[static_cast<std::size_t>(6 + i)].Position, bottom[i] * near, "bottom " + std::to_string(i));
        EXPECT_NEAR(body[static_cast<std::size_t>(i)].TexCoord.Y, uvTop[i].Y, 1e-6f) << i;
        EXPECT_EQ(body[static_cast<std::size_t>(i)].TexCoord.X, uvTop[i].X) << i;
        EXPECT_EQ(body[static_cast<std::size_t>(i)].Colour, 0xFFFFFFFFu);
    }
    // One draw of the body mesh with the frame's material.
    ASSERT_EQ(s.Queue().size(), 1u);
    const DrawCommand& c = s.Queue()[0];
    EXPECT_EQ(c.Mesh, s.sprite->BodyMesh);
    EXPECT_EQ(c.First, 0);
    EXPECT_EQ(c.Count, 12);
    EXPECT_EQ(c.Material.Texture, s.sprite->Textures.at({"K_STILL", 0}));
    EXPECT_EQ(c.Material.Palette, s.sprite->PaletteTexture);
    EXPECT_EQ(c.Material.Pass, Qel::Engine::Render::Pass::DoubleSided);
    EXPECT_EQ(c.Material.Shading, Shading::Original);
    EXPECT_EQ(c.World, Qel::Engine::Matrix4x4::Identity());
    EXPECT_TRUE(s.sprite->Muzzle.empty());

    // Twice as far he covers the same share of the screen.
    s.Queue().clear();
    // At 72 a pixel is 0.4 units, so every offset doubles, giving {72, 4, 42}.
    s.sprite->Draw(s.vuzo, {72, 0, 0}, s.eye, s.forward, s.up, 90, s.empty);
    VuzoSpriteExpectNear(s.sprite->Body[0].Position, {72, 4, 42}, "far");

    // Rolling left is drawn mirrored.
    s.vuzo.CurrentState = State::RollLeft;
    s.Queue().clear();
    s.Draw();
    // Mirrored, the left and right edges swap places.
    VuzoSpriteExpectNear(s.sprite->Body[0].Position, {36, -2, 21}, "mirrored");
    VuzoSpriteExpectNear(s.sprite->Body[1].Position, {36, 2, 21}, "mirrored");
}

TEST(VuzoSprite, TheMuzzleFlashIsASecondQuadAtItsOffsetsTowardTheCamera) {
    Standing s;
    // The flash is shown at frame 1, with pixel offsets 3 and 40 that enter the formula below.
    s.vuzo.Muzzle = {true, 1, 3, 40};
    s.Queue().clear();
    s.Draw();
    ASSERT_EQ(s.Queue().size(), 2u);
    const DrawCommand& flash = s.Queue()[1];
    EXPECT_EQ(flash.Mesh, s.sprite->MuzzleMesh);
    EXPECT_EQ(flash.Material.Texture, s.sprite->Textures.at({"K_MUZZF", 1}));
    // Above the feet row as a whole, one band of six: pixel (x, y) at the feet + 0.05 toward
    // the camera + (x - (4 - 3)) x (0, -0.2, 0) + ((3 - 40 + 101) - y) x (0, 0, 0.2).
    const auto& muzzle = s.sprite->Muzzle;
    ASSERT_EQ(muzzle.size(), 6u);
    EXPECT_EQ(flash.Count, 6);
    // For pixel (0, 0), y = -(0 - 1) * 0.2 = 0.2 and z = (64 - 0) * 0.2 = 12.8, at x 36 - 0.05.
    // Pixel (8, 6) gives y -1.4 and z 11.6.
    VuzoSpriteExpectNear(muzzle[0].Position, {35.95f, 0.2f, 12.8f}, "top left");
    VuzoSpriteExpectNear(muzzle[2].Position, {35.95f, -1.4f, 11.6f}, "bottom right");

    s.vuzo.Muzzle.Shown = false;
    s.Queue().clear();
    s.Draw();
    // With the flash hidden there is a single draw, and the muzzle mesh is left empty.
    EXPECT_EQ(s.Queue().size(), 1u);
    EXPECT_TRUE(s.sprite->Muzzle.empty());
}

TEST(VuzoSprite, NothingIsDrawnInSniperModeWhileHiddenOrBehindTheCamera) {
    struct Case {
        const char* Name;
        bool Sniper, Visible;
        Vector3 Feet;
    };
    for (const Case& c : {Case{"sniper mode", true, true, {36, 0, 0}}, Case{"hidden", false, false, {36, 0, 0}},
                          Case{"behind", false, true, {-36, 0, 0}}, Case{"at the eye's depth", false, true, {0, 5, 0}}}) {
        Standing s;
        s.vuzo.SniperMode = c.Sniper;
        s.vuzo.Visible = c.Visible;
        s.vuzo.Muzzle.Shown = true;
        s.Queue().clear();
        s.sprite->Draw(s.vuzo, c.Feet, s.eye, s.forward, s.up, 90, s.empty);
        EXPECT_TRUE(s.Queue().empty()) << c.Name;
        EXPECT_TRUE(s.sprite->Body.empty()) << c.Name;
    }
    // An animation without frames draws nothing either.
    Standing s;
    // Replacing K_STILL with an animation without frames leaves nothing to draw.
    s.sprite->Add(AnimationOf("K_STILL", {}));
    s.Queue().clear();
    s.Draw();
    EXPECT_TRUE(s.Queue().empty());
}

TEST(VuzoSprite, LookingSteeplyDownNoPartSinksBelowTheFloor) {
    Scene s;
    VuzoSprite& sprite = s.Make();
    s.vuzo.CurrentState = State::Still;
    // Standing on ROOM1's floor (z 0), seen from 20 units up and 6 back.
    const Vector3 feet{25, 15, 0};
    const Vector3 eye{19, 15, 20};
    // The eye looks at a point 2 above the feet from 6 back and 20 up, so the view is steep.
    const Vector3 forward = Vector3::Normalize(feet + Vector3{0, 0, 2} - eye);
    const Vector3 up = Vector3::Normalize(Vector3::Cross(Vector3::Cross(forward, {0, 0, 1}), forward));
    s.Queue().clear();
    sprite.Draw(s.vuzo, feet, eye, forward, up, 71.5f, s.play.Space);
    const auto& body = sprite.Body;
    ASSERT_FALSE(body.empty());
    // Unpulled, the seven rows under the feet row would lie below the floor.
    const float t = std::tan(71.5f * Qel::Engine::Pi / 360) * 2 * Vector3::Dot(feet - eye, forward) / 360;
    EXPECT_LT((feet + up * (-7 * t)).Z, 0.0f);
    // Against the real floor of play.Space, the pull keeps every vertex at or above z 0.
    for (std::size_t i = 0; i < body.size(); ++i) EXPECT_GE(body[i].Position.Z, -1e-4f) << i;
}

namespace {

// Mods that replace the first frame of "K_STILL" and record what they were asked to decode.
class StillMods final : public Qel::Game::Mods::ModImages {
public:
    std::vector<std::string> Prefetched;

    void Prefetch(const std::vector<std::pair<std::string, const Qel::Formats::Texture*>>& frames,
                  const Qel::Formats::Palette&) override {
        for (const auto& [name, texture] : frames) {
            EXPECT_NE(texture, nullptr) << name;
            Prefetched.push_back(name);
        }
    }
    std::optional<Qel::Game::HdTextures::HdImage> Find(Kind kind, std::string_view name, const Qel::Formats::Texture&,
                                                        const Qel::Formats::Palette&) override {
        EXPECT_EQ(kind, Kind::Textures);
        // Only K_STILL_0 gets a replacement image; every other frame keeps its palette colours.
        if (name != "K_STILL_0") return std::nullopt;
        return Qel::Game::HdTextures::HdImage{2, 3, 1, std::make_shared<const std::vector<std::uint8_t>>(24, 9)};
    }
};

} // namespace

TEST(VuzoSprite, EveryFrameIsMadeAtLoadAndModsReplaceTheSpriteLooksFrames) {
    Scene s;
    Qel::Engine::Render::NullGpu& gpu = *s.headless.Gpu;
    // The count is taken first, so only the textures this sprite makes are counted.
    const int before = gpu.CountOf("CreateTexture");
    StillMods mods;
    VuzoSprite& sprite = s.Make(Shading::Sprite, &mods);
    // One index texture per frame of the archive's animations, and the palette.
    std::size_t frames = 0;
    std::vector<std::string> names;
    for (const std::string& name : VuzoSprite::Drawn()) {
        const std::int32_t n = sprite.FrameCount(name);
        frames += static_cast<std::size_t>(n);
        for (std::int32_t i = 0; i < n; ++i) names.push_back(VuzoSprite::FrameName(name, i));
    }
    EXPECT_EQ(sprite.Textures.size(), frames);
    // One texture per frame, plus one for the palette.
    EXPECT_EQ(gpu.CountOf("CreateTexture") - before, static_cast<int>(frames) + 1);
    // Prefetch sees the frames in Drawn order, with each animation's frames in index order.
    EXPECT_EQ(mods.Prefetched, names);

    // The mod's pixels stand in for the first still frame's colours.
    const auto& colours = s.headless.Renderer->Colours();
    const auto still = sprite.MaterialOf("K_STILL", 0, *sprite.Animation("K_STILL")->GetFrame(0).Image);
    // The replacement is recorded under the key of K_STILL frame 0's material and carries the
    // mod's width of 2.
    ASSERT_TRUE(colours.Replacements.contains(Qel::Engine::Render::Renderer::KeyOf(still)));
    EXPECT_EQ(colours.Replacements.at(Qel::Engine::Render::Renderer::KeyOf(still)).Width, 2);
    const auto idle = sprite.MaterialOf("K_IDLE", 0, *sprite.Animation("K_IDLE")->GetFrame(0).Image);
    EXPECT_FALSE(colours.Replacements.contains(Qel::Engine::Render::Renderer::KeyOf(idle)));
    // The shading chosen at Make is carried into each material.
    EXPECT_EQ(still.Shading, Shading::Sprite);

    // An added animation is prefetched and made at once; drawing makes nothing.
    sprite.Add(AnimationOf("K_SURF", {VuzoSpriteFrame(8, 8, 4, 0), VuzoSpriteFrame(8, 8, 4, 0)}));
    // Add prefetches the new frames straight away.
    EXPECT_EQ(std::vector<std::string>(mods.Prefetched.end() - 2, mods.Prefetched.end()),
              (std::vector<std::string>{"K_SURF_0", "K_SURF_1"}));
    const int made = gpu.CountOf("CreateTexture");
    const int meshes = gpu.CountOf("CreateBuffer");
    Qel::Game::Collision::ArenaSpace empty;
    for (State state : {State::Still, State::Run, State::Chute, State::HelmetOff}) {
        s.vuzo.CurrentState = state;
        for (float f : {0.0f, 3.0f, 9.0f}) {
            s.vuzo.Frame = f;
            s.vuzo.Muzzle = {true, static_cast<std::int32_t>(f) % 4, 2, 50};
            sprite.Draw(s.vuzo, {36, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 71.5f, empty);
        }
    }
    // Drawing these states, frames and muzzle frames creates no textures and no buffers, because
    // the meshes are reused.
    EXPECT_EQ(gpu.CountOf("CreateTexture"), made);
    EXPECT_EQ(gpu.CountOf("CreateBuffer"), meshes);
    EXPECT_FALSE(s.headless.Renderer->Queue().empty());
}

TEST(VuzoSprite, AFrameThatDoesNotDecodeFailsTheLoad) {
    Scene s;
    std::vector<std::uint8_t> entry = Qel::Tests::SpriteAnimationEntry({VuzoSpriteFrame(8, 8, 4, 0), VuzoSpriteFrame(8, 8, 4, 0)});
    // Cutting six bytes leaves the second frame's rows short, so decoding it at construction
    // throws.
    entry.resize(entry.size() - 6); // the second frame's rows cut short
    s.play.Sprites.Index.Add("K_IDLE", entry);
    EXPECT_THROW(s.Make(), std::out_of_range);
}
