/*
 * Builds and runs the flight through the stream after a level. The constructor reads the stream
 * archive and textures from the data folder, merges a palette, picks the companion model by the
 * level's campaign place, and creates the tube and flight from the screen's own random generator.
 * It then captures the mouse, starts the wind and logs the tube's shape. Each Frame turns keys
 * into steering, advances the flight, then plays and logs what that step put in Flight.Events and
 * Flight.Sounds before drawing; Dispose releases the mouse once.
 */
#include "game/flow/StreamScreen.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Flow {

namespace {

// The bus every sound of this screen is played on, the wind included.
constexpr int EffectsBus = 0;
// The health bonus's model for the first four places of the campaign order, Zaveri's after.
constexpr std::int32_t ZaveriFrom = 4;
// 64 RGB colours take 192 bytes, 256 take 768.
constexpr std::size_t SystemBytes = 192, PaletteBytes = 768;

// The name is resolved against the data root ignoring letter case, then the whole file is read.
std::vector<std::uint8_t> ReadData(const Menu::Ui& ui, const std::string& name) {
    return Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(ui.Data.Root, name));
}

// Places 0..3 give a Normal tube and 4 or more a Zaveri one; -1, outside the campaign, gives
// Normal.
StreamTube::Kind KindOf(std::int32_t position) {
    return position >= ZaveriFrom ? StreamTube::Kind::Zaveri : StreamTube::Kind::Normal;
}

const char* NameOf(StreamTube::Kind kind) { return kind == StreamTube::Kind::Zaveri ? "Zaveri" : "Normal"; }

// A clip is the named animation's frame count and speed as the view holds it.
Clip ClipOf(StreamView& view, const std::string& name) {
    const Formats::ModelAnimation& animation = view.AnimationOf(name);
    return {animation.FrameCount, animation.Speed};
}

Flight MakeFlight(const Menu::Ui& ui, StreamView& view, std::int32_t level, std::int32_t health,
                  WatcomRandom& random, const std::string& otherAnimation) {
    const std::int32_t position = StreamScreen::PositionOf(level);
    const Flow::Difficulty difficulty = ui.Settings.difficulty;
    const StreamTube::Kind kind = KindOf(position);
    // The tube index is the place clamped to 0..4, so a level outside the campaign (-1) builds
    // like place 0.
    StreamTube tube(std::clamp(position, 0, 4), difficulty, kind, random);
    // The same generator reference goes to the tube and then the flight, so the flight continues
    // the sequence the tube's construction left off.
    return Flight(std::move(tube), kind, difficulty, random, health, ClipOf(view, "KURTANIM"),
                  ClipOf(view, "BONESANIM"), ClipOf(view, otherAnimation));
}

} // namespace

std::int32_t StreamScreen::PositionOf(std::int32_t level) { return LevelFlow::PlaceOf(level); }

Formats::Palette StreamScreen::LoadPalette(const Formats::Fti& texts, const Formats::Bni& archive) {
    const std::vector<std::uint8_t> system = texts.Index.GetBytes("SYS_PAL");
    const std::vector<std::uint8_t> own = archive.Index.GetBytes("PAL");
    // Both sizes are checked before any copy, so the copies below stay inside both buffers.
    if (system.size() < SystemBytes)
        throw std::out_of_range("The front end's SYS_PAL holds fewer than 64 colours");
    if (own.size() < PaletteBytes) throw std::out_of_range("The stream's PAL holds fewer than 256 colours");
    std::vector<std::uint8_t> rgb(PaletteBytes);
    std::copy_n(system.begin(), SystemBytes, rgb.begin());
    // The stream's first 64 colours are replaced by the front end's: e.g. colour 10 comes from
    // SYS_PAL bytes 30..32, colour 100 from PAL bytes 300..302.
    std::copy(own.begin() + SystemBytes, own.begin() + PaletteBytes, rgb.begin() + SystemBytes);
    return Formats::Palette::FromRgb(rgb);
}

// Members are built in declaration order: Archive before palette_ and View, Random before Flight
// so MakeFlight gets this screen's generator, and View before Flight because MakeFlight reads the
// clips from View.
StreamScreen::StreamScreen(Menu::Ui& ui, std::int32_t level, std::int32_t health, WatcomRandom random)
    : Ui(ui), Level(level), Random(random), Archive(ReadData(ui, ArchiveFile)),
      OtherModel(PositionOf(level) < ZaveriFrom ? "SWH150" : "GUNTA"),
      OtherAnimation(PositionOf(level) < ZaveriFrom ? "SWHANM" : "GUNTANIM"), palette_(LoadPalette(ui.Texts, Archive)),
      textures_(Formats::TextureArchive::Parse(ReadData(ui, TexturesFile), 4, 16, false, false)),
      mods_(ui.CanvasMods()), View(ui.Renderer, Archive, palette_, textures_, mods_.get()),
      Flight(MakeFlight(ui, View, level, health, Random, OtherAnimation)) {
    // Captured once everything has loaded, so a stream that fails to load leaves the mouse free.
    CaptureMouse(true);
    // The wind starts only when the archive has a WIND entry that decodes to a sound; its voice is
    // kept in WindVoice.
    if (Archive.Index.Entries.find("WIND"))
        if (const Engine::SoundRef wind = Menu::Ui::SoundOf(Menu::Ui::BytesOf(Archive, "WIND"), true))
            WindVoice = Ui.Audio.Play(wind, 1, 1, 0, EffectsBus);

    const StreamTube& tube = Flight.Tube;
    // The last built ring is End - 1; masking with SlotCount - 1 gives its slot in the tube's
    // circular arrays, which relies on SlotCount being a power of two.
    const Engine::Vector3 ring = tube.Centres[static_cast<std::size_t>((tube.End - 1) & (StreamTube::SlotCount - 1))];
    std::cout << "Stream after LEVEL" << Level << ": " << NameOf(Flight.Kind) << ", turn "
              << Engine::FormatFloat(tube.MaxTurn) << ", radius " << Engine::FormatFloat(tube.MinRadius) << '-'
              << Engine::FormatFloat(tube.MaxRadius) << ", " << Flight.Lights << " lights, ring " << tube.End - 1
              << " at " << Engine::FormatFixed(ring.X, 3) << ' ' << Engine::FormatFixed(ring.Y, 3) << ' '
              << Engine::FormatFixed(ring.Z, 3) << '\n';
}

StreamScreen::~StreamScreen() = default;

void StreamScreen::CaptureMouse(bool captured) {
    // In a hidden window both capturing and releasing are skipped.
    if (Ui.Window.Visibility() != Engine::Visibility::Hidden) Ui.Window.CaptureMouse(captured);
}

Steering StreamScreen::SteeringOf(const Engine::Input& input) {
    const auto held = [&](Engine::Key key) { return input.IsDown(key) ? 1 : 0; };
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    // Opposing keys cancel: TurnRight with StrafeLeft gives 0, while TurnRight with StrafeRight
    // gives 2, which sign turns into 1.
    const int side = held(Engine::Key::TurnRight) + held(Engine::Key::StrafeRight) -
                     (held(Engine::Key::TurnLeft) + held(Engine::Key::StrafeLeft));
    return {sign(side), sign(held(Engine::Key::Forward) - held(Engine::Key::Back))};
}

Event StreamScreen::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    Engine::Input& input = Ui.Input;
    // Back only marks the flight as ending; the flight finishes it, and this screen keeps running
    // until Flight.Ended.
    if (input.MenuPressed.contains(Engine::MenuKey::Back)) Flight.Ending = true;
    Flight.Update(seconds, SteeringOf(input));
    // Sounds and reports run after Update so they see the events and sounds of this very step.
    PlaySounds();
    Report();
    // Bones's animation replaces Kurt's once the flight sets Bones.
    View.Draw(Flight, Flight.Bones ? "BONESANIM" : "KURTANIM", OtherModel, OtherAnimation);
    Ui.Renderer.Present(View.ViewOf(Flight), Menu::Ui::Black, shot);
    if (!Flight.Ended) return Event::None;
    // Health below 1 at the end counts as a death and returns to the menu.
    return Flight.Health < 1 ? Event::Menu : Event::StreamEnded;
}

// --- Sounds ---

Engine::SoundRef StreamScreen::SoundOf(const std::string& name) {
    // Misses are cached too, as an empty SoundRef, so each name is looked up in the archive at
    // most once.
    if (auto found = SoundCache.find(name); found != SoundCache.end()) return found->second;
    Engine::SoundRef sound;
    if (Archive.Index.Entries.find(name)) sound = Menu::Ui::SoundOf(Menu::Ui::BytesOf(Archive, name), false);
    SoundCache.emplace(name, sound);
    return sound;
}

int StreamScreen::Play(const std::string& name) {
    const Engine::SoundRef sound = SoundOf(name);
    // 0 stands for no voice when the sound is absent.
    return sound ? Ui.Audio.Play(sound, 1, 1, 0, EffectsBus) : 0;
}

void StreamScreen::PlaySounds() {
    const auto& events = Flight.Events;
    // A new scrape starts only when the previous one has stopped, so hits in consecutive steps do
    // not stack.
    if (std::find(events.begin(), events.end(), FlightEvent::WallHit) != events.end() &&
        !Ui.Audio.IsActive(HitVoice))
        HitVoice = Play("HITSIDE");
    // Finished voices are dropped first so the cap counts only voices still playing; sounds beyond
    // the cap in this step are skipped, not queued.
    std::erase_if(Voices, [&](int voice) { return !Ui.Audio.IsActive(voice); });
    for (const std::string& name : Flight.Sounds) {
        if (Voices.size() >= MaxVoices) break;
        Voices.push_back(Play(name));
    }
}

// --- Reports ---

void StreamScreen::Report() {
    // First, the oldest ring the tube still holds, is reported as the current segment.
    const int segment = Flight.Tube.First;
    for (const FlightEvent event : Flight.Events) {
        switch (event) {
        case FlightEvent::BonesCame:
            std::cout << "Stream: Bones comes at segment " << segment << ", health " << Flight.Health << ", "
                      << Engine::FormatFixed(Flight.Time, 1) << " s\n";
            break;
        case FlightEvent::VuzoDied:
            std::cout << "Stream: Vuzo died at segment " << segment << ", " << Engine::FormatFixed(Flight.Time, 1)
                      << " s\n";
            break;
        case FlightEvent::WallHit: {
            // The post-increment lets only the first hit of the whole stream print, while WallHits
            // keeps counting later ones.
            if (WallHits++ > 0) break;
            const Thing& f = Flight.Flyer;
            std::cout << "Stream: first wall hit at segment " << segment << ", t " << Engine::FormatFixed(f.T, 3)
                      << " x " << Engine::FormatFixed(f.X, 3) << " z " << Engine::FormatFixed(f.Z, 3) << " yaw "
                      << Engine::FormatFixed(f.Yaw, 2) << " speed " << Engine::FormatFixed(f.Speed, 3) << " health "
                      << Flight.Health << '\n';
            break;
        }
        case FlightEvent::BonusTaken:
            std::cout << "Stream: health bonus, health " << Flight.Health << '\n';
            break;
        case FlightEvent::Ended:
            // Health below 1 is reported as a death, matching the Event::Menu choice in Frame.
            std::cout << "Stream ended after LEVEL" << Level << ": " << (Flight.Health < 1 ? "Died" : "Survived")
                      << ", health " << Flight.Health << ", segment " << segment << ", "
                      << Engine::FormatFixed(Flight.Time, 1) << " s\n";
            break;
        }
    }
}

std::vector<std::string> StreamScreen::Status() const {
    return {"stream after LEVEL" + std::to_string(Level) + " segment " + std::to_string(Flight.Tube.First) + " t " +
            Engine::FormatFixed(Flight.Time, 1) + " speed " + Engine::FormatFixed(Flight.Flyer.Speed, 3) +
            " health " + std::to_string(Flight.Health)};
}

void StreamScreen::Dispose() {
    // The flag makes a second Dispose do nothing; the defaulted destructor does not release the
    // mouse itself.
    if (disposed_) return;
    disposed_ = true;
    CaptureMouse(false);
}

} // namespace Qel::Game::Flow
