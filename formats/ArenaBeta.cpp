// The beta demo's world files, read into the game's arena type.
#include "engine/core/Text.h"
#include "formats/Arena.h"
#include "formats/BetaDemo.h"

namespace Qel::Formats {

Arena Arena::ParseBetaWorld(std::string name, Bytes bytes) {
    constexpr std::int32_t BetaNameLength = 16;
    constexpr std::int32_t BetaNodeSize = 36;
    Arena arena;
    arena.Name = std::move(name);
    // The demo's worlds hold nodes that do not hold: counted as stored, then mended so that
    // the arena loads all the same and no walk leaves its arrays.
    arena.ReadWorld(bytes, 0, BetaNameLength, BetaNodeSize);
    arena.StoredBadNodes = BetaDemo::CheckNodes(arena);
    arena.MendWorld();
    arena.ValidateWorld();
    for (std::string& material : arena.MaterialNames) material = Engine::ToUpperAscii(material);
    return arena;
}

} // namespace Qel::Formats
