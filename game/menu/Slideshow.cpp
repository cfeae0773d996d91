/*
 * Cycles a still movie frame and a numbered series of GIF stills through the shared VideoPlayer.
 * Start keeps the player's last frame as Saved and loads the stills once. Update adds to Clock and
 * calls Next when the current state's duration has passed. Next moves State round the ring 0, 1,
 * ..., N and hands the matching picture to the player.
 */
#include "game/menu/Slideshow.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Gif.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

Slideshow::Slideshow(Ui& ui, VideoPlayer& player) : ui_(ui), player_(player) {}

std::string Slideshow::SlideName(int k) {
    return "MISC/QELS_" + Engine::FormatPadded(k, 3) + ".GIF";
}

float Slideshow::Duration(int state) {
    return state == 0 ? 5.0f : state == 1 ? 4.0f : 2.0f;
}

void Slideshow::Start() {
    Saved = player_.LastFrame;
    Running = true;
    Clock = 0;
    if (Slides.empty()) Load();
}

void Slideshow::Load() {
    // The loop has no upper bound: it stops at the first missing or unreadable number, so slides
    // after a gap in the numbering are never read.
    for (int k = 1;; ++k) {
        const std::string name = SlideName(k);
        const std::filesystem::path file = Formats::CaseInsensitivePath::Resolve(ui_.Data.Root, name);
        std::error_code ec;
        // The error_code overload reports an unreadable path as false instead of throwing.
        if (!std::filesystem::is_regular_file(file, ec)) return;
        std::optional<Formats::Gif> gif;
        try {
            gif = Formats::Gif::Load(file);
        } catch (const std::exception& e) { // FormatError, std::out_of_range, IoError
            std::cerr << "Slide " << name << " is damaged: " << e.what() << '\n';
            // A damaged slide ends loading, and the slides read before it stay.
            return;
        }
        if (!gif) return;
        VideoPlayer::Still slide;
        slide.Indices = std::move(gif->Pixels);
        slide.Palette = gif->Palette;
        slide.Width = gif->Width;
        slide.Height = gif->Height;
        Slides.push_back(std::move(slide));
    }
}

void Slideshow::Update(float seconds) {
    // With no slides the state never changes, so the movie's last frame stays on screen.
    if (!Running || Slides.empty()) return;
    Clock += seconds;
    if (Clock >= Duration(State)) Next();
}

void Slideshow::Next() {
    Clock = 0;
    // The ring has one state more than there are slides. With 3 slides, state 3 becomes (3 + 1) %
    // 4 = 0, which is the saved frame again.
    State = (State + 1) % (static_cast<int>(Slides.size()) + 1);
    if (State >= 1) {
        const VideoPlayer::Still& slide = Slides[static_cast<std::size_t>(State - 1)];
        player_.ShowStill(slide.Width, slide.Height, slide.Indices, slide.Palette);
    } else if (Saved) {
        player_.ShowStill(Saved->Width, Saved->Height, Saved->Indices, Saved->Palette);
    }
}

void Slideshow::Reset() {
    // Setting Clock to the full 4 s makes the next Update reach the duration and call Next. Any
    // other state starts its time over.
    Clock = State == 1 ? Duration(1) : 0.0f;
}

} // namespace Qel::Game::Menu
