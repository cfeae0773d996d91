#pragma once
// The game's side of sound: named sounds of the level started as voices of the audio device,
// the game's volume scale of 0 to 32767 and its loudness law, and positional voices placed
// once a frame relative to the listener: distance attenuation, a Doppler pitch from the change
// of distance, stereo pan, and a gain law of its own while the player looks through the
// sniper scope.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/Sound.h"
#include "engine/core/Math.h"
#include "engine/core/Signal.h"
#include "game/world/audio/ISoundSource.h"

namespace Qel::Engine {
class AudioDevice;
}

namespace Qel::Game::Audio {

class SoundMixer {
public:
    // How a launch treats voices of the same sound already playing.
    enum class Start : std::int32_t {
        New = 0,     // always start a voice
        Restart = 1, // first stop every voice of the same sound
        Once = 2,    // do nothing while a voice of the same sound exists
    };
    // Where a voice sounds from. Any value other than 0, 1 and 2 acts as Follow.
    enum class Place : std::int32_t {
        None = 0,     // not positional
        Fixed = 1,    // at a fixed point
        Attached = 2, // at an offset from a source object, turned with its heading
        Follow = 3,   // wherever a function says
    };
    // Any value other than Loop acts as Once.
    enum class Repeat : std::int32_t { Once = 0, Loop = 1 };

    // A playable sound and its volume in the game scale 0 to 32767.
    struct Entry {
        Engine::SoundRef Sound;
        std::int32_t Volume = 0;
        bool operator==(const Entry&) const = default;
        std::string ToString() const;
    };

    using LookupFunction = std::function<std::optional<Entry>(const std::string&)>;
    using FollowFunction = std::function<Engine::Vector3()>;

    // One started sound.
    class Voice {
    public:
        std::string Name; // as launched
        const ISoundSource* Source = nullptr;
        FollowFunction Follow;
        std::int32_t Id = 0; // the device's voice id
        std::int32_t Volume = 0;
        SoundMixer::Place Place = SoundMixer::Place::None;
        float LastDistance = -1; // at the last 3-D update; -1 before the first
        Engine::Vector3 Point;   // the fixed position, or the offset from the source

        // Point when fixed; for an attached voice the source's position plus Point turned by
        // the source's heading; otherwise what Follow returns.
        Engine::Vector3 Position() const;
    };

    SoundMixer(Engine::AudioDevice& device, LookupFunction lookup);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Starts the named sound on the device's bus (0 effects, 1 music) and returns the voice
    // id; 0 and no voice when the name is unknown, Once finds a voice of that name, the
    // device is full, or a place lacks what it follows (Attached without a source, Follow
    // without a function). Every call raises Launched, also one that starts nothing.
    std::int32_t Launch(const std::string& name, Start start, Place place, Engine::Vector3 point,
                        const ISoundSource* source, FollowFunction follow, Repeat repeat, int bus);

    // Whether a voice of that exact name is listed (also one whose sound has just ended and
    // that Update has not yet found).
    bool IsPlaying(const std::string& name) const;
    bool IsVoicePlaying(std::int32_t id) const;
    // The first listed voice with that id, or null.
    Voice* VoiceOf(std::int32_t id) const;
    // Stops every voice of that name.
    void Stop(const std::string& name);
    void StopVoice(std::int32_t id);
    // A voice that is not positional takes the volume at once, a positional one at its next
    // placement.
    void SetVolume(std::int32_t id, std::int32_t volume);
    // Only for voices that are not positional; positional ones keep their Doppler pitch.
    void SetPitch(std::int32_t id, float pitch);

    // The linear gain of a game volume: -25 dB at 0 rising linearly in decibels to 1 at
    // 32767; volumes outside that range are clamped into it.
    static float Gain(float volume);
    // The attenuation of a source at (x, y, z) in the scope's axes (right, up, forward) at
    // the given zoom: 0 behind the scope, fading with the angle off the line of sight.
    static float ScopeGain(Engine::Vector3 source, float zoom);

    // Once a frame after the listener state is written: forgets voices whose sound ended and
    // places the positional ones.
    void Update(float seconds);

    Engine::AudioDevice& Device() const { return device_; }
    const LookupFunction& Lookup() const { return lookup_; }
    // In start order.
    const std::vector<std::unique_ptr<Voice>>& Voices() const { return voices_; }
    const std::vector<std::unique_ptr<Voice>>& VoicePool() const { return pool_; }
    // Looping copies of sounds that do not loop by themselves, by launched name.
    const std::unordered_map<std::string, Engine::SoundRef>& LoopCopies() const { return loopCopies_; }

    // Raised by every Launch after it has run: the name, start, place and bus as asked, and the
    // voice id it returns (0 when no voice started). Voices lists only the live voices; this
    // is where a caller records every sound that was asked for.
    Engine::Signal<const std::string&, Start, Place, int, std::int32_t> Launched;

    // The listener, written by the level screen every frame before Update.
    Engine::Vector3 ListenerPosition;
    Engine::Vector3 ListenerRight{1, 0, 0};
    Engine::Vector3 ScopeForward{0, 1, 0};
    Engine::Vector3 ScopeUp{0, 0, 1};
    // Above 0 only while the player looks through the sniper scope with the scope gain on.
    float ScopeZoom = 0;

private:
    std::int32_t StartVoice(const std::string& name, Start start, Place place, Engine::Vector3 point,
                            const ISoundSource* source, FollowFunction follow, Repeat repeat, int bus);
    void Update3D(Voice& voice, float seconds);
    void Forget(std::size_t index);

    Engine::AudioDevice& device_;
    LookupFunction lookup_;
    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<std::unique_ptr<Voice>> pool_;
    std::unordered_map<std::string, Engine::SoundRef> loopCopies_;
};

} // namespace Qel::Game::Audio
