#pragma once
// The level's music: one track per arena, the incoming track fading in while the outgoing
// one fades out twice as fast, and an optional looped ambience per arena. Going back to the
// arena of the track that is fading out fades it back in without restarting it.
#include <cstdint>
#include <string>

#include "engine/core/OrderedMap.h"

namespace Qel::Game::Audio {

class SoundMixer;

class LevelMusic {
public:
    using NameTable = Engine::OrderedMap<std::string, std::string>;

    // The played track when none is named for an arena.
    static constexpr const char* DefaultTrack = "CORRIDOR";

    struct Track {
        std::string Name;       // empty for the empty track
        std::int32_t Voice = 0; // 0 when none
        float Volume = 0;       // game scale
    };

    // The tracks by arena name, as the level program gives them.
    LevelMusic(SoundMixer& mixer, NameTable tracks);

    // The player entered an arena: at the start of the level and whenever it changes.
    void Enter(const std::string& arena);
    // Once per game step.
    void Update(float seconds);
    // The arena's track, or "CORRIDOR" when it has none.
    std::string TrackOf(const std::string& arena) const;

    // Ambience sound by arena name; empty unless the level screen sets it.
    NameTable Ambience;

    SoundMixer& Mixer() const { return mixer_; }
    const NameTable& Tracks() const { return tracks_; }
    const Track& Incoming() const { return incoming_; }
    const Track& Outgoing() const { return outgoing_; }
    const std::string& CurrentArena() const { return currentArena_; }
    const std::string& CurrentAmbience() const { return currentAmbience_; }
    std::int32_t AmbienceVoice() const { return ambienceVoice_; }

private:
    void Switch(const std::string& music);
    void PlayAmbience(const std::string& name);

    SoundMixer& mixer_;
    NameTable tracks_;
    Track incoming_;
    Track outgoing_;
    std::string currentArena_;
    std::string currentAmbience_;
    std::int32_t ambienceVoice_ = 0;
};

} // namespace Qel::Game::Audio
