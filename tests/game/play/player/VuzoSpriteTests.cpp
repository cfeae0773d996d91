#include <gtest/gtest.h>

#include "game/play/player/VuzoSprite.h"

using Qel::Game::Player::VuzoSprite;

TEST(VuzoSprite, InFrontPullsTowardTheFloorDepth) {
    EXPECT_EQ(VuzoSprite::InFront(10.0f, std::nullopt), 1.0f);
    EXPECT_FLOAT_EQ(VuzoSprite::InFront(10.0f, 5.0f), 0.49f);
    EXPECT_EQ(VuzoSprite::InFront(10.0f, 20.0f), 1.0f);  // a floor behind the sprite: no pull
    EXPECT_FLOAT_EQ(VuzoSprite::InFront(10.0f, 0.5f), 0.1f); // at most to a tenth
}
