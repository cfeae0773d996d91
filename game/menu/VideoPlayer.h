#pragma once
// Plays a FLIC movie at one frame every 0.034 s, or an MVE movie paced by its frame time and by
// the sound queued on its stream voice, or shows a still picture, always through one paletted
// picture. Reports every movie frame shown and the end of a movie, and brightens the palette
// for flashes. A movie whose data breaks off ends there as if its frames were used up, with one
// line on the error stream.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/StereoFrame.h"
#include "engine/core/Math.h"
#include "engine/core/Signal.h"
#include "formats/Flc.h"
#include "game/menu/PalettedImage.h"

namespace Qel::Formats {
class Mve;
}

namespace Qel::Game::Menu {

class Ui;

class VideoPlayer {
public:
    static constexpr float FlicFrameTime = 0.034f;       // seconds a FLIC frame stays
    static constexpr float SoundAhead = 0.25f;           // seconds of movie sound kept queued
    static constexpr Engine::Vector2 FlicSize{600, 360}; // picture units a FLIC is laid out in
    static constexpr Engine::Vector2 MovieSize{640, 480}; // the same for an MVE
    static constexpr std::size_t PaletteBytes = 768;

    // A picture as shown: its indices, RGB palette and size.
    struct Still {
        std::vector<std::uint8_t> Indices;
        std::array<std::uint8_t, PaletteBytes> Palette{};
        int Width = 0;
        int Height = 0;
    };

    explicit VideoPlayer(Ui& ui);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Starts the FLIC at the path relative to the data folder and shows its first frame; false
    // when the file is absent or not a FLIC.
    bool Play(const std::string& path);
    // Starts the MVE at the path, shows its first frame and starts its sound; false when the
    // file is absent, not an MVE or without a first frame.
    bool PlayMovie(const std::string& path);
    // Shows a picture of w x h indices under the RGB palette (brightened by Brightness).
    void ShowStill(int width, int height, std::span<const std::uint8_t> indices, std::span<const std::uint8_t> rgb);
    // The FLIC's next frame, or the end of the movie.
    void ShowNext();
    void Update(float seconds);
    void UpdateMovie(float seconds);
    // The MVE's next frame shown; false at its end.
    bool NextMovieFrame();
    // Appends the MVE's decoded samples to the stream voice.
    void PushSound();
    // The palette with round(Brightness x 255) added to every byte (at most 255).
    std::vector<std::uint8_t> Brightened(std::span<const std::uint8_t> rgb) const;
    // Draws the frame picture, centred in the frame size scaled into the usable area.
    void Draw();
    // Drops the movie and stops its sound; the picture and the last frame stay.
    void Stop();
    bool Playing() const { return flic_.has_value() || movie_ != nullptr; }
    void Dispose() { Stop(); }

    std::optional<PalettedImage> Picture; // none until the first frame
    std::array<std::uint8_t, PaletteBytes> Palette{};
    float Hold = 0;       // seconds a FLIC stands still
    float Brightness = 0; // 0: none; 1: every colour white
    int Voice = 0;        // the MVE's stream voice
    Engine::Vector2 FrameSize = FlicSize;
    std::optional<Still> LastFrame;

    Engine::Signal<int> FrameShown; // the frame's number, 1 for the first
    Engine::Signal<> Finished;

private:
    void Damaged(const std::string& what) const;
    void EndMovie();

    Ui& ui_;
    std::optional<Formats::Flc> flic_;
    std::unique_ptr<Formats::Mve> movie_;
    std::string path_;     // the movie playing, for messages
    float flicClock_ = 0;  // seconds
    double movieClock_ = 0; // microseconds
    std::vector<Engine::StereoFrame> frames_;
};

} // namespace Qel::Game::Menu
