#pragma once
// The arena file of a level: an index of named arena blocks, each parsed when first asked for
// and then kept.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "formats/Arena.h"
#include "formats/SharedBytes.h"

namespace Qel::Formats {

class Mto {
public:
    static constexpr std::int64_t IndexStart = 20;

    SharedBytes Data = ShareBytes({});
    // (arena name, stored offset) in file order.
    std::vector<std::pair<std::string, std::uint32_t>> Index;
    Engine::OrderedMap<std::string, std::shared_ptr<Arena>> Arenas;

    // An empty file, filled by Add.
    Mto() = default;
    // Reads the index; parses no arena. Throws std::out_of_range when it runs past the end.
    explicit Mto(SharedBytes bytes);
    explicit Mto(std::vector<std::uint8_t> bytes) : Mto(ShareBytes(std::move(bytes))) {}

    std::vector<std::string> ArenaNames() const;
    bool Has(const std::string& name) const;
    // The arena of the first index entry with exactly that name, parsed on first use. An
    // unknown name throws NoMatchError.
    std::shared_ptr<Arena> GetArena(const std::string& name);
    // Appends (name, 0) to the index and keeps the arena.
    void Add(std::shared_ptr<Arena> arena);
};

} // namespace Qel::Formats
