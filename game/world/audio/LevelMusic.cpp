/*
 * Crossfades the level's music between arenas and switches a looped ambience voice through the
 * sound mixer. Enter picks the arena's track and ambience. Switch moves the current track to the
 * outgoing slot and launches the new one at volume 0. Update raises the incoming volume, lowers
 * the outgoing one and stops it once it falls below zero. Volumes reach the mixer only in Update,
 * so a new track stays at volume 0 until the next Update.
 */
#include "game/world/audio/LevelMusic.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "engine/core/Numbers.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Audio {

namespace {

// A full fade-in takes 8.7 s; a fade-out half that.
constexpr float FadeIn = 3764.7058f;
// At 7529.4 per second, a fade from 32767 to zero takes about 4.35 s.
constexpr float FadeOut = 7529.4116f;
constexpr float FullVolume = 32767.0f;
constexpr int EffectsBus = 0;
constexpr int MusicBus = 1;

} // namespace

LevelMusic::LevelMusic(SoundMixer& mixer, NameTable tracks) : mixer_(mixer), tracks_(std::move(tracks)) {}

std::string LevelMusic::TrackOf(const std::string& arena) const {
    const std::string* music = tracks_.find(arena);
    // An arena missing from the table, or mapped to "", plays the default track.
    return music && !music->empty() ? *music : DefaultTrack;
}

void LevelMusic::Enter(const std::string& arena) {
    // Entering the current arena again changes nothing, so repeated calls do not restart the
    // fades.
    if (arena.empty() || arena == currentArena_) return;
    currentArena_ = arena;
    Switch(TrackOf(arena));
    // Without an ambience table the current ambience keeps playing; with one, an arena absent from
    // it stops the ambience.
    if (!Ambience.empty()) {
        const std::string* ambience = Ambience.find(arena);
        PlayAmbience(ambience ? *ambience : std::string());
    }
}

void LevelMusic::Switch(const std::string& music) {
    if (music == incoming_.Name) return;
    // The swap keeps the voice and volume, so that track rises again from its faded level while
    // the one just started fades out.
    if (music == outgoing_.Name) {
        std::swap(incoming_, outgoing_); // fades back in from where it is
        return;
    }
    // Only one track can fade out at a time, so a third switch stops the oldest at once.
    if (outgoing_.Voice != 0) mixer_.StopVoice(outgoing_.Voice);
    outgoing_ = incoming_;
    const std::int32_t id = mixer_.Launch(music, SoundMixer::Start::New, SoundMixer::Place::None, {}, nullptr,
                                          nullptr, SoundMixer::Repeat::Once, MusicBus);
    // A failed launch gives voice 0, but the name is kept, so a later switch to the same name
    // returns early.
    incoming_ = Track{music, id, 0.0f};
    if (id != 0) std::cout << "Music: " << music << '\n';
}

void LevelMusic::PlayAmbience(const std::string& name) {
    if (name == currentAmbience_) return;
    mixer_.StopVoice(ambienceVoice_);
    currentAmbience_ = name;
    ambienceVoice_ = name.empty() ? 0
                                  : mixer_.Launch(name, SoundMixer::Start::New, SoundMixer::Place::None, {},
                                                  nullptr, nullptr, SoundMixer::Repeat::Loop, EffectsBus);
}

void LevelMusic::Update(float seconds) {
    incoming_.Volume = std::min(FullVolume, incoming_.Volume + seconds * FadeIn);
    outgoing_.Volume -= seconds * FadeOut;
    if (outgoing_.Volume < 0 && !outgoing_.Name.empty()) {
        mixer_.StopVoice(outgoing_.Voice);
        outgoing_ = Track{};
    }
    // Voice 0 means no voice, so no volume is sent for it.
    if (incoming_.Voice != 0) mixer_.SetVolume(incoming_.Voice, Engine::SaturatingInt(incoming_.Volume));
    if (outgoing_.Voice != 0) mixer_.SetVolume(outgoing_.Voice, Engine::SaturatingInt(outgoing_.Volume));
}

} // namespace Qel::Game::Audio
