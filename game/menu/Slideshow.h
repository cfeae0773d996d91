#pragma once
// After the title's attract movie: its last frame (5 s), then the GIF slides "MISC/QELS_001.GIF",
// "MISC/QELS_002.GIF", ... (the first 4 s, every other 2 s) and back to the last frame, shown
// through the movie's player.
#include <optional>
#include <string>
#include <vector>

#include "game/menu/VideoPlayer.h"

namespace Qel::Game::Menu {

class Ui;

class Slideshow {
public:
    Slideshow(Ui& ui, VideoPlayer& player);

    // The slide file of number k (1 for the first).
    static std::string SlideName(int k);
    // Seconds a state stays: the last frame 5, the first slide 4, every other 2.
    static float Duration(int state);

    // Keeps the player's last frame as state 0 and runs; loads the slides the first time.
    void Start();
    // Reads the slides in order up to the first that is absent or not a picture.
    void Load();
    void Update(float seconds);
    // The next state, shown.
    void Next();
    // On any press or mouse motion: the first slide ends at the next update, any other stays.
    void Reset();

    std::vector<VideoPlayer::Still> Slides;
    float Clock = 0;
    int State = 0; // 0: the movie's last frame; k >= 1: slide k
    bool Running = false;
    std::optional<VideoPlayer::Still> Saved; // the movie's last frame

private:
    Ui& ui_;
    VideoPlayer& player_;
};

} // namespace Qel::Game::Menu
