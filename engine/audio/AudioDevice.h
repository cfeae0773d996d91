#pragma once
// The program's software mixer: up to 64 voices playing in-memory sounds or pushed streams,
// mixed once a frame on the main thread into 44,100 Hz float stereo, the music bus through an
// optional low-pass filter, bus levels and master volume applied, peaks limited, and the
// result queued on an SDL audio stream. There is no audio callback: Update keeps about 60 ms
// queued. Without a stream (muted, or SDL audio could not start) it mixes by elapsed time and
// discards the result, so voices still advance and end; a WAV capture records the mix in
// either mode.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio/Limiter.h"
#include "engine/audio/Sound.h"
#include "engine/audio/StereoFrame.h"

namespace Qel::Engine {

namespace Sdl {
struct SDL_AudioStream;
}
class WavCapture;

class AudioDevice {
public:
    static constexpr int OutputRate = 44100;
    static constexpr int QueueTarget = 2646; // frames, 60 ms
    static constexpr int MaxVoices = 64;
    static constexpr int MusicBus = 1;

    // Not muted: starts SDL's audio subsystem and opens the default playback device as a
    // float stereo 44,100 Hz stream. Muted, or when either step fails: no stream, silently.
    explicit AudioDevice(bool muted);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Starts a voice; its id, or 0 when 64 voices are playing (or there is no sound).
    int Play(SoundRef sound, float volume, float rate, float pan, int bus);
    // Changes a playing voice; an unknown id is ignored.
    void Set(int id, float volume, float rate, float pan);
    // Ends one voice and returns it to the pool; an id that is not playing changes nothing.
    void Stop(int id);
    // Ends every voice, streams included.
    void StopAll();
    bool IsActive(int id) const;
    std::size_t PlayingCount() const { return playing_.size(); }

    // A voice for pushed stereo frames at the given rate; 0 when no voice is free.
    int PlayStream(int rate, float volume);
    // Appends frames to a stream voice's queue; ignored for an unknown id or a sound voice.
    void Push(int id, std::span<const StereoFrame> frames);
    // Seconds still queued on a stream voice; 0 for an unknown id or a sound voice.
    float Queued(int id) const;

    // Mixes and queues the next stretch of sound; once a frame.
    void Update(float seconds);

    // Starts capturing the mix to a WAV file (ending a capture already running); throws
    // IoError when the file cannot be created.
    void Record(const std::filesystem::path& path);
    void EndRecording();
    // Ends the capture, destroys the stream and quits SDL's audio subsystem; once.
    void Dispose();

    // The SDL stream, or null in the muted behaviour.
    Sdl::SDL_AudioStream* Stream() const { return stream_; }

    // [0] effects, [1] music.
    std::array<float, 2> Levels{1.0f, 1.0f};
    float MasterVolume = 1.0f;
    bool MusicFilter = true;

private:
    struct Voice {
        SoundRef Sound;
        double Position = 0;
        int Bus = 0;
        float Volume = 0;
        float Rate = 1;
        float Pan = 0;
        bool HasQueue = false;
        int StreamRate = 0;
        std::vector<StereoFrame> Queue; // frames from QueueHead on are still due
        std::size_t QueueHead = 0;
    };
    struct Entry {
        int Id;
        Voice* Item;
    };

    Voice* Find(int id) const;
    void Release(std::size_t entry);
    // Mixes n frames of a sound voice; false once it has ended.
    static bool MixSound(Voice& v, float* out, std::size_t n);
    static void MixStream(Voice& v, float* out, std::size_t n);

    std::vector<Voice> voices_;       // the 64 voices, made once
    std::vector<Voice*> pool_;        // free voices
    std::vector<Entry> playing_;      // playing voices by id, in the order they started
    int nextId_ = 1;
    std::vector<float> main_;
    std::vector<float> music_;
    std::array<float, 2> filterState_{0.0f, 0.0f};
    Limiter limiter_{OutputRate};
    Sdl::SDL_AudioStream* stream_ = nullptr;
    bool audioStarted_ = false;
    double due_ = 0;
    std::unique_ptr<WavCapture> capture_;
    bool disposed_ = false;
};

} // namespace Qel::Engine
