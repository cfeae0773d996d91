#pragma once
// A level's named sounds: a name is looked up in the level's sound tables from the most
// specific to the most general, then among the sounds embedded in its arenas, decoded once
// and cached with its volume and loop flag for the life of the level (misses included). The
// same tables hold sprite animations, which the bank hands out too.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "formats/Arena.h"
#include "formats/QelData.h"
#include "formats/Sni.h"
#include "formats/SpriteAnimation.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Formats {
class BetaDemo;
}

namespace Qel::Game::Audio {

class SoundBank {
public:
    using Entry = SoundMixer::Entry;
    using SoundBytes = Engine::OrderedMap<std::string, std::vector<std::uint8_t>>;

    // The tables are searched from the last to the first; no arena sounds is an empty table.
    explicit SoundBank(std::vector<Formats::Sni> sources,
                       std::optional<SoundBytes> arenaSounds = std::nullopt);

    // Level n's tables, "TRAVERSE/TRAVERSE.SNI", then "TRAVERSE/LEVELn/LEVELnS.SNI" and
    // "TRAVERSE/LEVELn/LEVELnO.SNI", with the sounds embedded in the arenas. A table that
    // cannot be read throws IoError, a damaged one the table reader's error.
    static SoundBank ForLevel(const Formats::QelData& data, std::int32_t level,
                              std::span<const std::shared_ptr<Formats::Arena>> arenas = {});
    // Beta level (level - 960)'s tables as the beta demo's converter supplies them; no arena
    // sounds.
    static SoundBank ForBeta(const Formats::BetaDemo& beta, std::int32_t level);

    // The cached answer, else Load's, cached also when there is none.
    std::optional<Entry> Get(const std::string& name);
    // The uncached lookup: the newest table with a sound entry of that exact name decides (a
    // WAV that does not parse there gives none, older tables are not tried); without one, the
    // arena sound of that name, at full volume and not looping.
    std::optional<Entry> Load(const std::string& name) const;
    // Fills the cache with every sound of every table and every arena sound.
    void Preload();
    // The sprite animation of that name in the newest table that has one, or null; not cached.
    std::shared_ptr<Formats::SpriteAnimation> Animation(const std::string& name) const;

    // The arenas' embedded sounds by name; the first arena that embeds a name wins.
    static SoundBytes ArenaSounds(std::span<const std::shared_ptr<Formats::Arena>> arenas);

    const std::vector<Formats::Sni>& Sources() const { return sources_; }
    const std::unordered_map<std::string, std::optional<Entry>>& Cache() const { return cache_; }
    const SoundBytes& ArenaSounds() const { return arenaSounds_; }

private:
    std::vector<Formats::Sni> sources_;
    std::unordered_map<std::string, std::optional<Entry>> cache_;
    SoundBytes arenaSounds_;
};

} // namespace Qel::Game::Audio
