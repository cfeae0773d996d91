/*
 * Builds a level's sound bank from its sound tables and the sounds embedded in its arenas, and
 * turns a sound name into a playable mixer entry. ForLevel reads the tables from the most general
 * to the most specific. Load and Animation then walk them backwards, so the level's own tables
 * override the shared one. Get puts a per-name cache in front of Load. Decode and GetBytes both
 * turn an out_of_range into no sound, so a damaged entry acts like a miss and never throws to the
 * caller.
 */
#include "game/world/audio/SoundBank.h"

#include <stdexcept>
#include <utility>

#include "engine/audio/Sound.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/FileErrors.h"
#include "engine/core/Format.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Wav.h"

namespace Qel::Game::Audio {

namespace {

// The top of the game volume scale; arena sounds carry no volume of their own and get this.
constexpr std::int32_t FullSoundVolume = 32767;
// The bit of an entry's Flags that makes its sound loop.
constexpr std::int32_t LoopFlag = 1;

// The WAV as a sound, or none when it does not parse.
std::optional<SoundMixer::Entry> Decode(Formats::Bytes bytes, bool loop, std::int32_t volume) {
    std::optional<Formats::Wav> wav;
    // A truncated WAV can make the parser throw, while other bad ones come back empty; both end as
    // no sound.
    try {
        wav = Formats::Wav::Parse(bytes);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    if (!wav) return std::nullopt;
    return SoundMixer::Entry{
        Engine::Sound::FromPcm(wav->Data, wav->Channels, wav->SampleRate, wav->BitsPerSample, loop), volume};
}

Formats::Sni ReadTable(const Formats::QelData& data, const std::string& relative) {
    const std::string path = Formats::CaseInsensitivePath::Resolve(data.Root, relative);
    return Engine::NamingFile(relative, [&] {
        return Formats::Sni(Engine::ReadAllBytes(path), Formats::Sni::GameTablePosition);
    });
}

} // namespace

SoundBank::SoundBank(std::vector<Formats::Sni> sources, std::optional<SoundBytes> arenaSounds)
    : sources_(std::move(sources)), arenaSounds_(arenaSounds ? std::move(*arenaSounds) : SoundBytes{}) {}

SoundBank SoundBank::ForLevel(const Formats::QelData& data, std::int32_t level,
                              std::span<const std::shared_ptr<Formats::Arena>> arenas) {
    const std::string stem = Engine::Cat("TRAVERSE/LEVEL", level, "/LEVEL", level);
    std::vector<Formats::Sni> sources;
    // The order matters: later tables win in Load and Animation, so LEVELnO beats LEVELnS, which
    // beats TRAVERSE.
    sources.push_back(ReadTable(data, "TRAVERSE/TRAVERSE.SNI"));
    sources.push_back(ReadTable(data, stem + "S.SNI"));
    sources.push_back(ReadTable(data, stem + "O.SNI"));
    return SoundBank(std::move(sources), ArenaSounds(arenas));
}

std::optional<SoundBank::Entry> SoundBank::Get(const std::string& name) {
    // A cached nullopt also returns here, so a name that has no sound is searched only once.
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    std::optional<Entry> entry = Load(name);
    cache_.emplace(name, entry);
    return entry;
}

std::optional<SoundBank::Entry> SoundBank::Load(const std::string& name) const {
    for (auto source = sources_.rbegin(); source != sources_.rend(); ++source) {
        const Formats::Sni::Entry* found = nullptr;
        // A linear, case-sensitive scan; the first entry of the name in a table is the one used.
        for (const auto& [entryName, entry] : source->Entries) {
            if (entryName == name) {
                found = &entry;
                break;
            }
        }
        // A name that is missing, or is not a sound in this table, falls through to older tables;
        // a failed decode below does not.
        if (!found || !source->IsSound(*found)) continue;
        std::vector<std::uint8_t> bytes;
        try {
            bytes = source->GetBytes(*found);
        } catch (const std::out_of_range&) {
            return std::nullopt; // runs past its file: as damaged as a WAV that does not parse
        }
        // Only bit 0 of Flags decides looping; for example, Flags 3 loops and Flags 2 does not.
        return Decode(bytes, (found->Flags & LoopFlag) != 0, found->Volume);
    }
    // Only reached when no table has a sound entry of this name.
    if (const auto* bytes = arenaSounds_.find(name)) return Decode(*bytes, false, FullSoundVolume);
    return std::nullopt;
}

void SoundBank::Preload() {
    for (const Formats::Sni& source : sources_)
        for (const auto& [name, entry] : source.Entries)
            if (source.IsSound(entry)) Get(name);
    // Names already cached from the tables hit the cache here, so each name is decoded once, and
    // the newest table wins whatever order Preload visits them in.
    for (const auto& [name, bytes] : arenaSounds_)
        Get(name);
}

std::shared_ptr<Formats::SpriteAnimation> SoundBank::Animation(const std::string& name) const {
    for (auto source = sources_.rbegin(); source != sources_.rend(); ++source)
        if (auto animation = source->GetAnimation(name)) return animation;
    return nullptr;
}

SoundBank::SoundBytes SoundBank::ArenaSounds(std::span<const std::shared_ptr<Formats::Arena>> arenas) {
    SoundBytes sounds;
    for (const auto& arena : arenas) {
        if (!arena) continue;
        // try_add leaves a name that is already present untouched, which is what lets the earliest
        // arena win.
        for (const auto& [name, bytes] : arena->Blobs)
            sounds.try_add(name, bytes);
    }
    return sounds;
}

} // namespace Qel::Game::Audio
