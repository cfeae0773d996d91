#include <gtest/gtest.h>

#include "game/play/player/VuzoSprite.h"

#include <memory>

#include "formats/SpriteAnimation.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/fixtures/SyntheticGame.h"

using Qel::Game::Player::VuzoSprite;

TEST(VuzoSprite, InFrontPullsTowardTheFloorDepth) {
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
    EXPECT_EQ(sprite.FrameCount(static_cast<State>(26)), 0);

    // An added animation takes the place of the archive's; none is ignored.
    auto idle = play.Sprites.GetAnimation("K_IDLE");
    auto run = std::make_shared<Qel::Formats::SpriteAnimation>(*idle);
    run->Name = "K_RUN";
    sprite.Add(run);
    sprite.Add(nullptr);
    EXPECT_EQ(sprite.FrameCount(State::Run), 8);
    EXPECT_EQ(sprite.FrameCount(State::Idle), 8);
}
