// The beta demo's world files, read into the game's arena type.
#include "engine/core/Text.h"
#include "formats/Arena.h"

namespace Qel::Formats {

Arena Arena::ParseBetaWorld(std::string name, Bytes bytes) {
    constexpr std::int32_t BetaNameLength = 16;
    constexpr std::int32_t BetaNodeSize = 36;
    Arena arena;
    arena.Name = std::move(name);
    arena.ParseWorld(bytes, 0, BetaNameLength, BetaNodeSize);
    for (std::string& material : arena.MaterialNames) material = Engine::ToUpperAscii(material);
    return arena;
}

} // namespace Qel::Formats
