/*
 * Plays the end sequence. The constructor reads the sound archive and starts the FLIC. The FLIC's
 * FrameShown signal drives the cues, the flash and the hold through OnFrame. Its Finished signal,
 * or a FLIC that fails to start, moves on to the MVE through PlayMovie. The MVE's end, or Back,
 * sets Result to the menu, and Frame returns Result every frame.
 */
#include "game/menu/EndMovie.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

namespace {

std::unique_ptr<Formats::Bni> ReadSounds(const Ui& ui) {
    const std::filesystem::path file = Formats::CaseInsensitivePath::Resolve(ui.Data.Root, EndMovie::SoundsFile);
    std::error_code ec;
    // No archive just means no sounds. The error_code overload keeps an unusable path from
    // throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    try {
        return std::make_unique<Formats::Bni>(Engine::ReadAllBytes(file));
    } catch (const std::exception& e) { // IoError, or an index that runs past the file
        std::cerr << "Sounds " << EndMovie::SoundsFile << " are damaged: " << e.what() << '\n';
        return nullptr;
    }
}

} // namespace

EndMovie::EndMovie(Ui& ui) : Player(ui), Sounds(ReadSounds(ui)), ui_(ui) {
    // The handler ids are kept so that PlayMovie disconnects exactly these two handlers.
    frameHandler_ = Player.FrameShown.Connect([this](int n) { OnFrame(n); });
    flicEnd_ = Player.Finished.Connect([this] { PlayMovie(); });
    // A FLIC that cannot start goes straight to the MVE.
    if (!Player.Play(Flic)) PlayMovie();
}

EndMovie::~EndMovie() {
    Dispose();
}

float EndMovie::Flash(int n) {
    float x = 0;
    if (n >= 210 && n <= 232)
        x = static_cast<float>(n - 210) / 23.0f;
    else if (n >= 233 && n <= 260)
        x = static_cast<float>(260 - n) / 27.0f;
    // Rounds to a multiple of 1/255. For example, frame 221 gives 11/23 ≈ 0.478, times 255 is ≈
    // 121.96, which rounds to 122, so 122/255. Frames outside 210 .. 260 give 0.
    return Engine::RoundHalfEven(x * 255.0f) / 255.0f;
}

void EndMovie::Repaint() {
    if (Player.Picture) Player.Picture->SetPalette(Player.Brightened(Player.Palette));
}

void EndMovie::OnFrame(int n) {
    for (const Cue& cue : Cues)
        if (cue.Frame == n) Play(cue.Sound);
    if (n == StopLoop) {
        // Stops the voice last recorded under the looping name, if there is one.
        if (const int* voice = Voices.find(Looping)) ui_.Audio.Stop(*voice);
    }
    Player.Brightness = Flash(n);
    Repaint();
    // Frame 233 is where Flash gives 1, full white.
    if (n == Peak) Player.Hold = PeakHold;
}

void EndMovie::Play(const std::string& name) {
    if (!Sounds) return;
    Engine::SoundRef sound;
    // A name missing from the archive leaves sound empty, so voice 0 is recorded. The flag passed
    // is true only for the looping name.
    if (Sounds->Index.Entries.contains(name)) sound = Ui::SoundOf(Ui::BytesOf(*Sounds, name), name == Looping);
    const int voice = sound ? ui_.Audio.Play(sound, 1.0f, 1.0f, 0.0f, 0) : 0;
    // set replaces the voice of an earlier play of the same name. EXPLODE1 plays at 186 and again
    // at 196, so only the later voice is kept for stopping.
    Voices.set(name, voice);
}

void EndMovie::PlayMovie() {
    // The FLIC's frame numbers mean nothing to the MVE: its frames get no cues and no flash.
    Player.FrameShown.Disconnect(frameHandler_);
    Player.Finished.Disconnect(flicEnd_);
    // Stops every voice the cues recorded.
    for (const auto& entry : Voices) ui_.Audio.Stop(entry.second);
    Player.Brightness = 0;
    Repaint();
    // This handler is never disconnected; it only sets Result.
    Player.Finished.Connect([this] { Result = Flow::Event::Menu; });
    if (!Player.PlayMovie(Movie)) Result = Flow::Event::Menu;
}

Flow::Event EndMovie::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    ui_.View.Layout(ScreenView::Fit::Whole);
    // Back is checked before the update, so that frame still draws once and then returns Menu.
    if (ui_.Input.MenuPressed.contains(Engine::MenuKey::Back)) Result = Flow::Event::Menu;
    Player.Update(seconds);
    Player.Draw();
    ui_.Present(shot);
    return Result;
}

std::vector<std::string> EndMovie::Status() const {
    return {Player.Playing() ? "end movies" : "end movies: done"};
}

void EndMovie::Dispose() {
    // A guard so that the destructor, after an explicit Dispose, does not stop the player and the
    // audio a second time.
    if (disposed_) return;
    disposed_ = true;
    Player.Stop();
    ui_.Audio.StopAll();
}

} // namespace Qel::Game::Menu
