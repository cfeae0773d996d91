#pragma once
// The screen after the last level: the FLIC "MISC/FLIC/QELEND.FLC" with the sounds of
// "MISC/FINISH.BNI" started on given frames and a white flash near its end (held for a second
// at its peak), then the MVE "MISC/FLIC/QELBZK.MVE", then the main menu. Back ends it at once.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "game/flow/IScreen.h"
#include "game/menu/VideoPlayer.h"

namespace Qel::Formats {
class Bni;
}

namespace Qel::Game::Menu {

class Ui;

class EndMovie final : public Flow::IScreen {
public:
    static constexpr const char* Flic = "MISC/FLIC/QELEND.FLC";
    static constexpr const char* Movie = "MISC/FLIC/QELBZK.MVE";
    static constexpr const char* SoundsFile = "MISC/FINISH.BNI";
    static constexpr const char* Looping = "DOGSHIP";
    static constexpr int StopLoop = 188;  // the frame that stops the looping sound
    static constexpr int Peak = 233;      // the white frame, held for PeakHold seconds
    static constexpr float PeakHold = 1.0f;

    struct Cue {
        int Frame;
        const char* Sound;
    };
    static constexpr std::array<Cue, 6> Cues{
        {{1, "DOGSHIP"}, {129, "DROP"}, {133, "FLYBY"}, {186, "EXPLODE1"}, {194, "ENDEXP"}, {196, "EXPLODE1"}}};

    explicit EndMovie(Ui& ui);
    ~EndMovie() override;
    EndMovie(const EndMovie&) = delete;
    EndMovie& operator=(const EndMovie&) = delete;

    Flow::Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    std::vector<std::string> Status() const override;
    void Dispose() override;

    // The FLIC's cues, flash and hold for frame n.
    void OnFrame(int n);
    // The brightness of FLIC frame n: rising from 210 to white at 233, back to none at 260.
    static float Flash(int n);
    // Starts the archive's sound of that name (nothing without the archive or the entry).
    void Play(const std::string& name);
    // After the FLIC: the cues' voices stopped, no flash, and the MVE.
    void PlayMovie();

    VideoPlayer Player;
    std::unique_ptr<Formats::Bni> Sounds; // none when the archive is absent
    Engine::OrderedMap<std::string, int> Voices;
    Flow::Event Result = Flow::Event::None;

private:
    void Repaint();

    Ui& ui_;
    std::uint64_t frameHandler_ = 0;
    std::uint64_t flicEnd_ = 0;
    bool disposed_ = false;
};

} // namespace Qel::Game::Menu
