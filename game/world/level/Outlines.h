#pragma once
// The line segments drawn along the flagged edges of flat-coloured triangles (flag 0x800000,
// with 0x100000, 0x200000 and 0x400000 choosing the edges 0-1, 1-2 and 2-0). In the lit look
// an edge shared by two coplanar triangles of the same batch is left out.
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Arena.h"

namespace Qel::Game::Level {

class Outlines {
public:
    static constexpr std::uint32_t HasOutlines = 0x800000;

    // Two positions per segment, in triangle then edge order.
    static std::vector<Engine::Vector3> Of(const Formats::Arena& arena, std::span<const std::int32_t> triangles,
                                           bool lit);
    // Edges (by vertex indices) that a later triangle of the list shares with the first one
    // that had them, when the two are coplanar facing either way.
    static std::unordered_set<std::uint64_t> InnerEdges(const Formats::Arena& arena,
                                                        std::span<const std::int32_t> triangles);
    static Engine::Vector3 Normal(const Formats::Arena& arena, std::int32_t triangle);
    // The smaller index in the low 32 bits, the larger in the high 32 bits.
    static std::uint64_t Key(std::int32_t a, std::int32_t b);
};

} // namespace Qel::Game::Level
