/*
 * Mixes the program's voices on the calling thread. Play and PlayStream take a voice from a fixed
 * pool and list it in playing_ under a new id, which Set, Stop, Push and Queued use to find it
 * again. Update works out how many frames are due, adds each playing voice into the main or music
 * buffer, blends the buses, limits the peaks and hands the mix to the capture and the SDL stream.
 * Voices that end while mixing go back to the pool.
 */
#include "engine/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/audio/WavCapture.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Sdl.h"

namespace Qel::Engine {
namespace {

// One-pole low-pass at 6 kHz: c = e^(-2 pi 6000 / 44100).
const float MusicFilterKeep = std::exp(-0.8548552f);

} // namespace

// The 64 voices are made once and never resized, so the Voice pointers in pool_ and playing_ stay
// valid; filling the pool back to front makes the first Play take voices_[0].
AudioDevice::AudioDevice(bool muted) : voices_(MaxVoices) {
    pool_.reserve(MaxVoices);
    for (auto it = voices_.rbegin(); it != voices_.rend(); ++it) pool_.push_back(&*it);
    playing_.reserve(MaxVoices);
    if (muted) return;
    const Sdl::Api* sdl = Sdl::TryLoad();
    if (!sdl || !sdl->SDL_InitSubSystem(Sdl::SDL_INIT_AUDIO)) return;
    // Set before the stream opens, so Dispose quits the subsystem even when opening the device
    // fails.
    audioStarted_ = true;
    const Sdl::SDL_AudioSpec spec{Sdl::SDL_AUDIO_F32LE, 2, OutputRate};
    stream_ = sdl->SDL_OpenAudioDeviceStream(Sdl::SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (stream_) sdl->SDL_ResumeAudioStreamDevice(stream_);
}

AudioDevice::~AudioDevice() {
    // Exceptions from Dispose, such as a failed capture finish, stop here.
    try {
        Dispose();
    } catch (...) {
    }
}

AudioDevice::Voice* AudioDevice::Find(int id) const {
    for (const Entry& e : playing_)
        if (e.Id == id) return e.Item;
    return nullptr;
}

// Erasing shifts later entries down one place, so callers looping by index must not step past the
// slot they released.
void AudioDevice::Release(std::size_t entry) {
    Voice* v = playing_[entry].Item;
    v->Sound.reset();
    v->Queue.clear();
    v->QueueHead = 0;
    v->HasQueue = false;
    pool_.push_back(v);
    playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(entry));
}

int AudioDevice::Play(SoundRef sound, float volume, float rate, float pan, int bus) {
    // Ids start at 1 and only grow, so 0 means no voice.
    if (!sound || playing_.size() >= static_cast<std::size_t>(MaxVoices) || pool_.empty()) return 0;
    Voice* v = pool_.back();
    pool_.pop_back();
    v->Sound = std::move(sound);
    v->Volume = volume;
    v->Rate = rate;
    v->Pan = pan;
    v->Bus = bus;
    v->Position = 0;
    v->HasQueue = false;
    v->StreamRate = 0;
    v->Queue.clear();
    v->QueueHead = 0;
    const int id = nextId_++;
    playing_.push_back({id, v});
    return id;
}

void AudioDevice::Set(int id, float volume, float rate, float pan) {
    if (Voice* v = Find(id)) {
        v->Volume = volume;
        v->Rate = rate;
        v->Pan = pan;
    }
}

void AudioDevice::Stop(int id) {
    for (std::size_t i = 0; i < playing_.size(); ++i)
        if (playing_[i].Id == id) {
            Release(i);
            return;
        }
}

void AudioDevice::StopAll() {
    while (!playing_.empty()) Release(playing_.size() - 1);
}

bool AudioDevice::IsActive(int id) const {
    return Find(id) != nullptr;
}

int AudioDevice::PlayStream(int rate, float volume) {
    // A silent looping sound just so Play accepts the voice; once HasQueue is set, Update mixes it
    // through MixStream and never releases it there.
    auto silence = std::make_shared<Sound>();
    silence->Samples = {0.0f, 0.0f};
    silence->Channels = 2;
    silence->Rate = rate;
    silence->Loop = true;
    const int id = Play(std::move(silence), volume, 1.0f, 0.0f, 0);
    if (id != 0) {
        Voice* v = Find(id);
        v->HasQueue = true;
        v->StreamRate = rate;
    }
    return id;
}

void AudioDevice::Push(int id, std::span<const StereoFrame> frames) {
    Voice* v = Find(id);
    if (!v || !v->HasQueue) return;
    // Drop what has been played before growing the queue.
    if (v->QueueHead > 0 && v->QueueHead >= v->Queue.size() / 2) {
        v->Queue.erase(v->Queue.begin(), v->Queue.begin() + static_cast<std::ptrdiff_t>(v->QueueHead));
        v->QueueHead = 0;
    }
    v->Queue.insert(v->Queue.end(), frames.begin(), frames.end());
}

float AudioDevice::Queued(int id) const {
    const Voice* v = Find(id);
    if (!v || !v->HasQueue) return 0.0f;
    // Frames still due over the stream's rate: 22,050 left at 44,100 Hz is 0.5 seconds.
    return static_cast<float>(v->Queue.size() - v->QueueHead) / static_cast<float>(v->StreamRate);
}

bool AudioDevice::MixSound(Voice& v, float* out, std::size_t n) {
    const Sound& s = *v.Sound;
    const std::int64_t frames = s.Frames();
    if (frames <= 0) return false; // nothing to play: ends at once, looping or not
    // Source frames per output frame: a 22,050 Hz sound at rate 1 steps 0.5, so each source frame
    // spans two output frames.
    double step = static_cast<double>(v.Rate) * s.Rate / OutputRate;
    if (!(step >= 0.0 && std::isfinite(step))) step = 0.0; // negative or NaN: the voice holds still
    // Pan lowers only the far side: pan 0.2 gives 10^-1 = 0.1 of Volume on the left, pan 1 gives
    // 10^-5, pan 0 leaves both sides at Volume.
    const float far = std::pow(10.0f, -5.0f * std::fabs(v.Pan));
    const float leftGain = v.Volume * (v.Pan > 0 ? far : 1.0f);
    const float rightGain = v.Volume * (v.Pan < 0 ? far : 1.0f);
    const bool stereo = s.Channels == 2;
    const float* samples = s.Samples.data();
    const auto count = static_cast<double>(frames);
    double pos = v.Position;
    for (std::size_t i = 0; i < n; ++i) {
        if (pos >= count) {
            if (!s.Loop) {
                v.Position = pos;
                return false;
            }
            // With 100 frames and pos at 250, the voice resumes at frame 50.
            pos = std::fmod(pos, count); // a step longer than the sound still lands inside it
        }
        const auto t = static_cast<std::int64_t>(pos);
        const float frac = static_cast<float>(pos - static_cast<double>(t));
        std::int64_t u = t + 1;
        // The interpolation neighbour wraps to frame 0 on a loop and repeats the last frame
        // otherwise, keeping both indexes below frames.
        if (u >= frames) u = s.Loop ? 0 : t;
        float left, right;
        if (stereo) {
            const float l0 = samples[2 * t], r0 = samples[2 * t + 1];
            left = l0 + (samples[2 * u] - l0) * frac;
            right = r0 + (samples[2 * u + 1] - r0) * frac;
        } else {
            const float m0 = samples[t];
            left = right = m0 + (samples[u] - m0) * frac;
        }
        out[2 * i] += left * leftGain;
        out[2 * i + 1] += right * rightGain;
        pos += step;
    }
    v.Position = pos;
    return true;
}

void AudioDevice::MixStream(Voice& v, float* out, std::size_t n) {
    // Nearest-frame resampling: at 22,050 Hz the step is 0.5, so each queued frame fills two
    // output frames; at 88,200 Hz it is 2 and every other frame is skipped.
    const double step = static_cast<double>(v.StreamRate) / OutputRate;
    for (std::size_t i = 0; i < n; ++i) {
        if (v.QueueHead >= v.Queue.size()) break;
        const StereoFrame& f = v.Queue[v.QueueHead];
        out[2 * i] += f.Left * v.Volume;
        out[2 * i + 1] += f.Right * v.Volume;
        v.Position += step;
        while (v.Position >= 1.0 && v.QueueHead < v.Queue.size()) {
            v.Position -= 1.0;
            ++v.QueueHead;
        }
    }
    if (v.QueueHead >= v.Queue.size()) {
        v.Queue.clear();
        v.QueueHead = 0;
    }
}

void AudioDevice::Update(float seconds) {
    std::int64_t n;
    const Sdl::Api* sdl = stream_ ? Sdl::TryLoad() : nullptr;
    if (!stream_) {
        // Without a stream, whole frames come from elapsed time and the fraction stays in due_:
        // 1/60 s gives 735 frames.
        due_ += static_cast<double>(seconds) * OutputRate;
        n = SaturatingInt(due_);
        due_ -= static_cast<double>(n);
    } else {
        // Tops the stream up to QueueTarget frames: with 8,000 bytes (1,000 frames) queued, 1,646
        // are mixed.
        n = QueueTarget - sdl->SDL_GetAudioStreamQueued(stream_) / 8;
        due_ = 0;
    }
    if (n < 1) return;
    const std::size_t samples = 2 * static_cast<std::size_t>(n);
    if (main_.size() < samples) main_.resize(samples);
    if (music_.size() < samples) music_.resize(samples);
    std::fill_n(main_.begin(), samples, 0.0f);
    std::fill_n(music_.begin(), samples, 0.0f);

    const auto frames = static_cast<std::size_t>(n);
    // i advances only when the voice stays, since Release moves the next entry into slot i.
    for (std::size_t i = 0; i < playing_.size();) {
        Voice& v = *playing_[i].Item;
        if (v.HasQueue) {
            MixStream(v, main_.data(), frames);
        } else if (!MixSound(v, v.Bus == MusicBus ? music_.data() : main_.data(), frames)) {
            Release(i);
            continue;
        }
        ++i;
    }

    const float effects = Levels[0] * MasterVolume;
    const float music = MasterVolume * Levels[1];
    const float blend = 1.0f - MusicFilterKeep;
    for (std::size_t i = 0; i < samples; i += 2) {
        float left = music_[i], right = music_[i + 1];
        if (MusicFilter) {
            // One-pole low-pass: the state moves blend of the way towards each input sample and
            // carries over between Updates, so consecutive mixes join smoothly.
            filterState_[0] += (left - filterState_[0]) * blend;
            filterState_[1] += (right - filterState_[1]) * blend;
            left = filterState_[0];
            right = filterState_[1];
        }
        main_[i] = main_[i] * effects + left * music;
        main_[i + 1] = main_[i + 1] * effects + right * music;
    }

    const std::span<float> mixed(main_.data(), samples);
    // Limited before the capture and the stream, so the WAV holds exactly what is queued.
    limiter_.Process(mixed);
    if (capture_) capture_->Write(mixed);
    if (stream_) sdl->SDL_PutAudioStreamData(stream_, mixed.data(), static_cast<int>(samples * sizeof(float)));
}

void AudioDevice::Record(const std::filesystem::path& path) {
    EndRecording();
    capture_ = std::make_unique<WavCapture>(path);
}

void AudioDevice::EndRecording() {
    if (!capture_) return;
    // capture_ is emptied before Finish, so a throwing Finish still leaves no capture and a second
    // EndRecording does nothing.
    std::unique_ptr<WavCapture> capture = std::move(capture_);
    capture->Finish();
}

void AudioDevice::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    std::exception_ptr failure;
    try {
        EndRecording();
    } catch (...) {
        // A capture failure is held until SDL is torn down, then rethrown.
        failure = std::current_exception();
    }
    if (const Sdl::Api* sdl = audioStarted_ ? Sdl::TryLoad() : nullptr) {
        if (stream_) sdl->SDL_DestroyAudioStream(stream_);
        sdl->SDL_QuitSubSystem(Sdl::SDL_INIT_AUDIO);
    }
    stream_ = nullptr;
    audioStarted_ = false;
    if (failure) std::rethrow_exception(failure);
}

} // namespace Qel::Engine
