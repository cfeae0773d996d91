/*
 * Drives one paletted Picture from a FLIC or an MVE source. At most one of flic_ and movie_ is
 * set, because both Play methods call Stop before loading. Update advances whichever source is
 * loaded: a FLIC by a fixed frame clock that Hold can freeze, an MVE by its microsecond frame time
 * and by the sound queued on Voice. Every decoded frame passes through ShowStill, which refreshes
 * Picture, the palette and LastFrame, and then FrameShown is raised. An end or a decoding error
 * met while advancing raises Finished through EndMovie; a first MVE frame that fails just makes
 * PlayMovie return false.
 */
#include "game/menu/VideoPlayer.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Mve.h"
#include "game/menu/ScreenView.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

namespace {

// The file under the data folder, or none when it is not there.
std::optional<std::filesystem::path> Existing(const Ui& ui, const std::string& path) {
    std::filesystem::path file = Formats::CaseInsensitivePath::Resolve(ui.Data.Root, path);
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into none instead of an
    // exception.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

} // namespace

VideoPlayer::VideoPlayer(Ui& ui) : ui_(ui) {}

VideoPlayer::~VideoPlayer() {
    Dispose();
}

void VideoPlayer::Damaged(const std::string& what) const {
    std::cerr << "Movie " << path_ << " is damaged: " << what << '\n';
}

void VideoPlayer::EndMovie() {
    flic_.reset();
    movie_.reset();
    Finished();
}

bool VideoPlayer::Play(const std::string& path) {
    const auto file = Existing(ui_, path);
    if (!file) return false;
    // Stop runs only after the file is found, so asking for a missing movie leaves the current one
    // playing.
    Stop();
    path_ = path;
    try {
        flic_ = Formats::Flc::Load(*file);
    } catch (const Engine::IoError& e) {
        // A load error still returns true: the movie counts as started and ends at once, raising
        // Finished. A load that returns none gives false instead.
        Damaged(e.what());
        EndMovie();
        return true;
    } catch (const std::out_of_range& e) {
        Damaged(e.what());
        EndMovie();
        return true;
    }
    if (!flic_) return false;
    FrameSize = FlicSize;
    flicClock_ = 0;
    // If the FLIC has no first frame, ShowNext ends it here and raises Finished.
    ShowNext();
    return true;
}

void VideoPlayer::ShowNext() {
    if (!flic_) return;
    bool shown = false;
    try {
        shown = flic_->NextFrame();
    } catch (const std::out_of_range& e) {
        Damaged(e.what());
    }
    // A decoding error leaves shown false, so a damaged frame ends the movie the same way running
    // out of frames does.
    if (!shown) {
        EndMovie();
        return;
    }
    ShowStill(flic_->Width, flic_->Height, flic_->Pixels, flic_->Palette);
    FrameShown(flic_->FrameIndex);
}

void VideoPlayer::Update(float seconds) {
    if (movie_) {
        UpdateMovie(seconds);
        return;
    }
    if (!flic_) return;
    // While Hold is positive the clock does not advance, so the held frame is not followed by a
    // burst of catch-up frames.
    if (Hold > 0) {
        Hold -= seconds;
        return;
    }
    flicClock_ += seconds;
    // The loop catches up after a long update. For example, 0.1 s shows two frames (0.068 s) and
    // leaves 0.032 s on the clock. It stops if the movie ends, or if a FrameShown handler sets
    // Hold.
    while (flic_ && Hold <= 0 && flicClock_ >= FlicFrameTime) {
        flicClock_ -= FlicFrameTime;
        ShowNext();
    }
}

bool VideoPlayer::PlayMovie(const std::string& path) {
    const auto file = Existing(ui_, path);
    if (!file) return false;
    Stop();
    path_ = path;
    try {
        movie_ = Formats::Mve::Load(*file);
    } catch (const Engine::IoError& e) {
        Damaged(e.what());
        // Unlike Play, an I/O error here returns false and does not raise Finished.
        return false;
    }
    if (!movie_) return false;
    FrameSize = MovieSize;
    movieClock_ = 0;
    if (!NextMovieFrame()) {
        movie_.reset();
        return false;
    }
    // A FrameShown handler may call Stop, which clears movie_ before the sound starts.
    if (!movie_) return true; // a handler of the first frame stopped it
    // A movie without sound keeps Voice at 0, so PushSound and the sound check in UpdateMovie
    // ignore it.
    if (movie_->SampleRate > 0) Voice = ui_.Audio.PlayStream(movie_->SampleRate, 1.0f);
    PushSound();
    return true;
}

void VideoPlayer::UpdateMovie(float seconds) {
    // The clock is kept in microseconds, the unit of FrameTime.
    movieClock_ += static_cast<double>(seconds) * 1000000.0;
    while (movie_) {
        const double frameTime = static_cast<double>(movie_->FrameTime);
        // Without a voice nothing is ever queued: such a movie keeps to its frame time alone.
        const bool soundAhead = Voice == 0 || ui_.Audio.Queued(Voice) >= SoundAhead;
        // A frame is held back only while its time has not come and at least SoundAhead of sound
        // is queued. When the sound runs short, frames are taken early until the queue fills
        // again.
        if (movieClock_ < frameTime && soundAhead) break;
        // The clamp keeps a frame taken early for the sound from leaving the clock in debt.
        movieClock_ = std::max(0.0, movieClock_ - frameTime);
        if (!NextMovieFrame()) {
            EndMovie();
            break;
        }
        PushSound();
    }
}

bool VideoPlayer::NextMovieFrame() {
    if (!movie_) return false;
    try {
        if (!movie_->NextFrame()) return false;
    } catch (const std::out_of_range& e) {
        Damaged(e.what());
        return false;
    }
    ShowStill(movie_->Width, movie_->Height, movie_->Pixels, movie_->Palette);
    FrameShown(movie_->FrameNumber);
    return true;
}

void VideoPlayer::PushSound() {
    if (!movie_ || movie_->Samples.empty() || Voice == 0) return;
    frames_.resize(movie_->Samples.size());
    // Channels 0 and 1 of each sample become one stereo frame. frames_ is a member so its storage
    // is reused from call to call.
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i] = {movie_->Samples[i][0], movie_->Samples[i][1]};
    ui_.Audio.Push(Voice, frames_);
}

void VideoPlayer::ShowStill(int width, int height, std::span<const std::uint8_t> indices,
                            std::span<const std::uint8_t> rgb) {
    // A picture of the same size only gets new indices; a new size builds a new picture.
    if (Picture && Picture->Width == width && Picture->Height == height)
        Picture->SetIndices(indices);
    else
        Picture.emplace(ui_.Renderer, width, height, indices, rgb);
    // A palette shorter than 768 bytes leaves the remaining colours black; a longer one is cut
    // off.
    Palette.fill(0);
    std::copy_n(rgb.begin(), std::min(rgb.size(), Palette.size()), Palette.begin());
    // Only the picture gets the brightened colours; Palette and LastFrame keep the unbrightened
    // ones.
    Picture->SetPalette(Brightened(Palette));
    Still still;
    still.Indices.assign(indices.begin(), indices.end());
    still.Palette = Palette;
    still.Width = width;
    still.Height = height;
    LastFrame = std::move(still);
}

std::vector<std::uint8_t> VideoPlayer::Brightened(std::span<const std::uint8_t> rgb) const {
    std::vector<std::uint8_t> out(rgb.begin(), rgb.end());
    // The negated test also returns the palette unchanged when Brightness is NaN.
    if (!(Brightness > 0)) return out;
    // For example, Brightness 0.5 gives 127.5, which rounds half-even to 128; each byte then gains
    // 128 and is capped at 255.
    const int add = static_cast<int>(Engine::RoundHalfEven(std::min(Brightness, 1.0f) * 255.0f));
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(std::min(255, b + add));
    return out;
}

void VideoPlayer::Draw() {
    if (!Picture) return;
    // The view is laid out for the frame size only while the picture draws, then set back to the
    // whole layout.
    ui_.View.Layout(ScreenView::Fit::Whole, FrameSize);
    // The offset centres the picture in the frame size. For example, a 320 x 200 FLIC in 600 x 360
    // is placed at (140, 80).
    Picture->Draw(ui_.View, (FrameSize - Picture->Size()) / 2.0f);
    ui_.View.Layout(ScreenView::Fit::Whole);
}

void VideoPlayer::Stop() {
    flic_.reset();
    movie_.reset();
    // Stop releases the voice; Picture and LastFrame are left as they are.
    if (Voice != 0) ui_.Audio.Stop(Voice);
    Voice = 0;
}

} // namespace Qel::Game::Menu
