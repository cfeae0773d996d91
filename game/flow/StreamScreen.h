#pragma once
// The screen of the stream after a finished level: it loads the stream's archive, palette and
// textures, builds the tube, the flight and the view, and each frame turns the player's keys
// into steering, advances the flight, plays its sounds (the wind loop, the wall scrape that
// never overlaps itself, at most eight of the flight's sounds at once), writes its report lines
// to the console and draws. It ends with Event::StreamEnded, or Event::Menu after a death;
// Back fades the stream out early.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/Sound.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/flow/Flight.h"
#include "game/flow/IScreen.h"
#include "game/flow/StreamView.h"
#include "game/flow/WatcomRandom.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Formats {
class Fti;
}
namespace Qel::Game::Menu {
class Ui;
}
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Flow {

class StreamScreen final : public IScreen {
public:
    static constexpr const char* ArchiveFile = "STREAM/STREAM.BNI";
    static constexpr const char* TexturesFile = "STREAM/STREAM.MTI";
    // At most this many of the flight's sounds play at once.
    static constexpr std::size_t MaxVoices = 8;

    // The stream after the level, with Vuzo's health at its end. A missing file or entry
    // throws the reader's error.
    StreamScreen(Menu::Ui& ui, std::int32_t level, std::int32_t health, WatcomRandom random);
    StreamScreen(const StreamScreen&) = delete;
    StreamScreen& operator=(const StreamScreen&) = delete;
    ~StreamScreen() override;

    // The level's place in the campaign order, -1 outside it.
    static std::int32_t PositionOf(std::int32_t level);
    // Colours 0..63 from the first 192 bytes of the front end's "SYS_PAL", 64..255 from bytes
    // 192..767 of the stream's "PAL"; std::out_of_range when either is shorter.
    static Formats::Palette LoadPalette(const Formats::Fti& texts, const Formats::Bni& archive);
    // Side from the turn and strafe keys, Climb from Forward and Back; each -1, 0 or 1.
    static Steering SteeringOf(const Engine::Input& input);

    Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    // "stream after LEVELn segment ... t ... speed ... health ...".
    std::vector<std::string> Status() const override;
    void Dispose() override;

    // The scrape on a wall hit, then the flight's sounds of the step.
    void PlaySounds();
    // The archive's sound of that name, none when absent or not a WAV; looked up once.
    Engine::SoundRef SoundOf(const std::string& name);
    // One console line per event of the step.
    void Report();

    Menu::Ui& Ui;
    std::int32_t Level = 0;
    // The generator the tube and the flight draw from.
    WatcomRandom Random;
    Formats::Bni Archive;
    std::string OtherModel;
    std::string OtherAnimation;

private:
    // The palette, textures and mod images outlive the view built over them.
    Formats::Palette palette_;
    Formats::TextureArchive textures_;
    std::shared_ptr<Mods::ModImages> mods_;

public:
    StreamView View;
    Flow::Flight Flight;
    std::map<std::string, Engine::SoundRef> SoundCache;
    std::vector<int> Voices;
    int HitVoice = 0;
    int WallHits = 0;
    int WindVoice = 0;

private:
    int Play(const std::string& name);
    // The mouse is captured only in a shown window.
    void CaptureMouse(bool captured);
    bool disposed_ = false;
};

} // namespace Qel::Game::Flow
