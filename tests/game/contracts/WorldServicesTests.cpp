// What level play relies on of the world and no world test pins: the numbers of a launch's
// start, place and repeat, which the scripts pass as they are.
#include <gtest/gtest.h>

#include "game/world/audio/SoundMixer.h"

using Qel::Game::Audio::SoundMixer;

TEST(SoundMixer, LaunchOptionsKeepTheirNumbers) {
    EXPECT_EQ(static_cast<int>(SoundMixer::Start::New), 0);
    EXPECT_EQ(static_cast<int>(SoundMixer::Start::Restart), 1);
    EXPECT_EQ(static_cast<int>(SoundMixer::Start::Once), 2);
    EXPECT_EQ(static_cast<int>(SoundMixer::Place::None), 0);
    EXPECT_EQ(static_cast<int>(SoundMixer::Place::Fixed), 1);
    EXPECT_EQ(static_cast<int>(SoundMixer::Place::Attached), 2);
    EXPECT_EQ(static_cast<int>(SoundMixer::Place::Follow), 3);
    EXPECT_EQ(static_cast<int>(SoundMixer::Repeat::Once), 0);
    EXPECT_EQ(static_cast<int>(SoundMixer::Repeat::Loop), 1);
}
