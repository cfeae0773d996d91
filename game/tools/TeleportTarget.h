#pragma once
// Where the ride test puts the player character first: an arena and a position in it.
#include <string>
#include <string_view>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "engine/core/Records.h"
#include "formats/BspNode.h"

namespace Qel::Game::Tools {

struct TeleportTarget {
    std::string Arena{};
    Engine::Vector3 Position{};

    // Reads "arena,x,y,z": the arena as written, then decimals that must all parse; the first
    // three are the position, further ones are ignored. Throws std::invalid_argument naming
    // what is wrong and the text.
    static TeleportTarget Parse(std::string_view text);

    bool operator==(const TeleportTarget&) const = default;
    std::string ToString() const {
        return Engine::Cat("TeleportTarget { Arena = ", Arena, ", Position = ", Formats::VectorText(Position), " }");
    }
};

} // namespace Qel::Game::Tools

template <> struct std::hash<Qel::Game::Tools::TeleportTarget> {
    std::size_t operator()(const Qel::Game::Tools::TeleportTarget& t) const noexcept {
        return Qel::Engine::HashAll(t.Arena, t.Position.X, t.Position.Y, t.Position.Z);
    }
};
