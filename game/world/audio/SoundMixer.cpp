/*
 * Turns launch requests into audio-device voices and keeps each voice's state for placing it every
 * frame. StartVoice checks the place, looks the sound up and applies the Start rule. When a loop
 * is asked for, it swaps in a cached looping copy. It then plays the sound, records a Voice
 * (reusing one from the pool) and places it once. Update drops voices the device no longer reports
 * as active and places the rest through Update3D. Update3D combines distance or scope attenuation
 * with the voice's volume, a Doppler pitch and a pan. Forget parks finished voices in the pool.
 */
#include "game/world/audio/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "game/scripts/ScriptMath.h"

namespace Qel::Game::Audio {

using Engine::Vector2;
using Engine::Vector3;

namespace {

constexpr float MaxVolume = 32767.0f;
// The gain of volume 0, in decibels below full gain.
constexpr float VolumeRangeDb = 25.0f;
// World units per second of approach that add 1 to the pitch factor.
constexpr float DopplerUnits = 1100.0f;
// Pitch factors from Doppler are clamped into MinPitch to MaxPitch.
constexpr float MinPitch = 0.25f;
constexpr float MaxPitch = 3.0f;
// Full volume up to 20 units, none from 250 on.
constexpr float SilentDistance = 250.0f;
// The fade spans 20 to 250; for example, at distance 135 the attenuation is (250 - 135) / 230 =
// 0.5.
constexpr float FadeDistance = 230.0f;
// The scope's picture is taller than it is wide by this much.
constexpr float ScopeAspect = 1.3714286f;

// Any place value beyond Attached, including ones outside the enum, counts as following and so
// needs a follow function.
bool Follows(SoundMixer::Place place) {
    using P = SoundMixer::Place;
    return place != P::None && place != P::Fixed && place != P::Attached;
}

} // namespace

std::string SoundMixer::Entry::ToString() const {
    return Engine::Cat("Entry { Sound = ", Sound ? "Sound" : "", ", Volume = ", Volume, " }");
}

Vector3 SoundMixer::Voice::Position() const {
    if (Place == SoundMixer::Place::Fixed) return Point;
    if (Place == SoundMixer::Place::Attached) {
        // With no source, the offset is used as an absolute position.
        if (!Source) return Point;
        return Source->SoundPosition() + Scripts::ScriptMath::RotatedZ(Point, Source->SoundHeading());
    }
    // A voice that is not positional may have nothing to follow.
    return Follow ? Follow() : Point;
}

SoundMixer::SoundMixer(Engine::AudioDevice& device, LookupFunction lookup)
    : device_(device), lookup_(std::move(lookup)) {}

std::int32_t SoundMixer::Launch(const std::string& name, Start start, Place place, Vector3 point,
                                const ISoundSource* source, FollowFunction follow, Repeat repeat, int bus) {
    const std::int32_t id = StartVoice(name, start, place, point, source, std::move(follow), repeat, bus);
    Launched(name, start, place, bus, id);
    return id;
}

std::int32_t SoundMixer::StartVoice(const std::string& name, Start start, Place place, Vector3 point,
                                    const ISoundSource* source, FollowFunction follow, Repeat repeat,
                                    int bus) {
    // A voice with nothing to follow would have no position at its first placement.
    if (place == Place::Attached && !source) return 0;
    if (Follows(place) && !follow) return 0;

    // Without a lookup function, every name is unknown.
    const std::optional<Entry> entry = lookup_ ? lookup_(name) : std::nullopt;
    if (!entry) return 0;
    // Start values other than Once and Restart behave as New.
    if (start == Start::Once && IsPlaying(name)) return 0;
    // Done before Play, so the voice about to start is not itself stopped.
    if (start == Start::Restart) Stop(name);

    Engine::SoundRef sound = entry->Sound;
    // The looked-up sound is never changed; one looping copy per name is made on first need and
    // reused. Sounds that already loop are played as they are.
    if (repeat == Repeat::Loop && sound && !sound->Loop) {
        Engine::SoundRef& copy = loopCopies_[name];
        if (!copy) {
            auto looping = std::make_shared<Engine::Sound>(*sound);
            looping->Loop = true;
            copy = std::move(looping);
        }
        sound = copy;
    }

    // Starts at the unattenuated gain, pitch 1 and centre pan; a positional voice is corrected by
    // Update3D before returning.
    const int id = device_.Play(std::move(sound), Gain(static_cast<float>(entry->Volume)), 1.0f, 0.0f, bus);
    // The device answers 0 when it cannot play, and then no Voice is recorded.
    if (id == 0) return 0;

    std::unique_ptr<Voice> voice;
    // A pooled voice gets every field reassigned below, so nothing from its last use survives.
    if (!pool_.empty()) {
        voice = std::move(pool_.back());
        pool_.pop_back();
    } else {
        voice = std::make_unique<Voice>();
    }
    voice->Id = id;
    voice->Name = name;
    voice->Volume = entry->Volume;
    // -1 makes the first placement use pitch 1 and only record the distance.
    voice->LastDistance = -1;
    voice->Place = place;
    voice->Point = point;
    voice->Source = source;
    voice->Follow = std::move(follow);
    // Taken before the move; the Voice stays at the same heap address, so the reference stays
    // valid.
    Voice& placed = *voice;
    voices_.push_back(std::move(voice));

    if (place != Place::None) Update3D(placed, 0.0f);
    return id;
}

bool SoundMixer::IsPlaying(const std::string& name) const {
    return std::any_of(voices_.begin(), voices_.end(), [&](const auto& v) { return v->Name == name; });
}

bool SoundMixer::IsVoicePlaying(std::int32_t id) const {
    return id != 0 && VoiceOf(id) != nullptr;
}

SoundMixer::Voice* SoundMixer::VoiceOf(std::int32_t id) const {
    for (const auto& v : voices_)
        if (v->Id == id) return v.get();
    return nullptr;
}

void SoundMixer::Stop(const std::string& name) {
    // Walks backwards because Forget erases, which keeps the lower indices valid.
    for (std::size_t i = voices_.size(); i-- > 0;) {
        if (voices_[i]->Name != name) continue;
        device_.Stop(voices_[i]->Id);
        Forget(i);
    }
}

void SoundMixer::StopVoice(std::int32_t id) {
    // The device is told to stop even when no voice with that id is listed.
    device_.Stop(id);
    for (std::size_t i = voices_.size(); i-- > 0;)
        if (voices_[i]->Id == id) Forget(i);
}

void SoundMixer::SetVolume(std::int32_t id, std::int32_t volume) {
    Voice* voice = VoiceOf(id);
    if (!voice) return;
    voice->Volume = volume;
    // A positional voice only stores the volume, which Update3D reads; this call also resets pitch
    // to 1 and pan to centre.
    if (voice->Place == Place::None) device_.Set(id, Gain(static_cast<float>(volume)), 1.0f, 0.0f);
}

void SoundMixer::SetPitch(std::int32_t id, float pitch) {
    Voice* voice = VoiceOf(id);
    if (!voice || voice->Place != Place::None) return;
    // The pitch is not stored, so a later SetVolume sets it back to 1.
    device_.Set(id, Gain(static_cast<float>(voice->Volume)), pitch, 0.0f);
}

float SoundMixer::Gain(float volume) {
    const float v = Engine::Clamp(volume, 0.0f, MaxVolume);
    // For example, 32767 gives 10^0 = 1, 0 gives 10^-1.25 ≈ 0.056, and 16384 gives about -12.5 dB
    // ≈ 0.24.
    return std::pow(10.0f, (1.0f - v / MaxVolume) * -VolumeRangeDb / 20.0f);
}

float SoundMixer::ScopeGain(Vector3 source, float zoom) {
    if (source.Z <= 0) return 0.0f;
    Vector2 b = source.XY();
    Vector2 q;
    // Within 2 units of the axis, q stays zero and the source counts as dead centre.
    const float off = b.Length();
    if (off > 2) {
        b -= b * (2.0f / off); // the line of sight counts as 2 units wide
        // For example, XY (5, 0) at zoom 2 becomes (3, 0), then q = (3, 0).
        q = {b.X * 2 / zoom, b.Y * 2 * ScopeAspect / zoom};
    }
    // 1 until Z × zoom passes 300; for example, Z 300 at zoom 2 gives 0.5.
    const float near = std::min(1.0f, 300.0f / (source.Z * zoom));
    // With |q| 3 and Z 100, 1.3 - 0.03 = 1.27 clamps to 1, so sources near the axis play at full
    // scope gain.
    return Engine::Clamp(near * (1.3f - q.Length() / source.Z), 0.0f, 1.0f);
}

void SoundMixer::Update(float seconds) {
    // Ended voices are removed first, backwards, so the placing pass only sees live ones.
    for (std::size_t i = voices_.size(); i-- > 0;)
        if (!device_.IsActive(voices_[i]->Id)) Forget(i);
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        Voice& voice = *voices_[i];
        if (voice.Place != Place::None) Update3D(voice, seconds);
    }
}

void SoundMixer::Update3D(Voice& voice, float seconds) {
    const Vector3 r = voice.Position() - ListenerPosition;
    // At least 1, so the pan division and the Doppler term never see zero.
    const float d = std::max(1.0f, r.Length());

    float pitch = 1.0f;
    // A shrinking distance raises the pitch; for example, 100 to 89 in 0.01 s gives 11 / 11 + 1 =
    // 2.
    if (voice.LastDistance >= 0 && seconds > 0)
        pitch = Engine::Clamp((voice.LastDistance - d) / (seconds * DopplerUnits) + 1.0f, MinPitch, MaxPitch);
    voice.LastDistance = d;

    // The pan is this sideways part over the distance, so it lies within -1 to 1.
    const float across = Vector3::Dot(r, ListenerRight);
    float attenuation;
    if (ScopeZoom > 0) {
        attenuation = ScopeGain({across, Vector3::Dot(r, ScopeUp), Vector3::Dot(r, ScopeForward)}, ScopeZoom);
    } else {
        attenuation = Engine::Clamp((SilentDistance - d) / FadeDistance, 0.0f, 1.0f);
    }
    // Attenuation scales the game volume before Gain, so a fully attenuated voice still plays at
    // -25 dB rather than silence.
    device_.Set(voice.Id, Gain(attenuation * static_cast<float>(voice.Volume)), pitch, across / d);
}

void SoundMixer::Forget(std::size_t index) {
    std::unique_ptr<Voice> voice = std::move(voices_[index]);
    voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
    // The pooled voice drops its source and follow function, so the pool holds no pointers to game
    // objects or captured state.
    voice->Source = nullptr;
    voice->Follow = nullptr;
    pool_.push_back(std::move(voice));
}

} // namespace Qel::Game::Audio
