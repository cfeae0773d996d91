#pragma once
// The title's intro picture: INTRO1A of the title archive (two 768-byte RGB palettes, then a
// 600 x 360 picture in a run-length code), faded in from black, cross-faded from its first
// palette to its second and faded out in five timed steps. A press ends it at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/menu/PalettedImage.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Formats {
class Bni;
}

namespace Qel::Game::Menu {

class Ui;

class IntroSplash {
public:
    static constexpr const char* Entry = "INTRO1A";
    static constexpr int Width = 600, Height = 360;
    static constexpr std::size_t PictureBytes = 216000;
    static constexpr std::size_t PaletteBytes = 768;
    static constexpr std::size_t HeaderBytes = 2 * PaletteBytes;

    using Colours = std::array<std::uint8_t, PaletteBytes>;
    struct StepEntry {
        float Duration; // seconds
        int From, To;   // palettes blended over the step
    };
    // Fade in, hold, cross-fade, hold, fade out; palette 0 is black.
    static constexpr std::array<StepEntry, 5> Steps{{{1, 0, 1}, {3, 1, 1}, {2, 1, 2}, {3, 2, 2}, {1, 2, 0}}};

    // Without INTRO1A of at least the two palettes the splash is done at once.
    IntroSplash(Ui& ui, const Formats::Bni& archive);

    // The run-length code: 0 ends the picture; c >= 128 copies the 256 - c bytes that follow;
    // 1..127 writes the next byte c times. At most `count` bytes are written, the rest stay 0;
    // data that ends inside a stretch or after a run code ends the picture there.
    static std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> data, std::size_t count);
    // Each byte ((256 - w) a + w b) >> 8 with w = round(t x 256), ties to even.
    static Colours Blend(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, float t);

    // Ends at any press; else advances the step clock and the steps.
    void Update(const Engine::Input& input, float seconds);
    // Draws the picture at (0, 0) under the step's blended palette.
    void Draw();
    bool Done() const { return done_; }

    std::array<Colours, 3> Palettes{};
    std::optional<PalettedImage> Picture;
    int StepIndex = 0;
    float StepClock = 0;

private:
    Ui& ui_;
    bool done_ = false;
};

} // namespace Qel::Game::Menu
