// Random bytes as a beta demo world file: it loads mended (every child, range and corner inside
// its arrays, no cycle) or fails as a read past the end, and boxes and segments swept through
// it stay inside its arrays.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/Arena.h"
#include "game/world/collision/Bsp.h"

using namespace Qel::Formats;
using Qel::Engine::Vector3;
using Qel::Game::Collision::Bsp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Arena arena;
    try {
        arena = Arena::ParseBetaWorld("W", std::span(data, size));
    } catch (const std::out_of_range&) {
        return 0;
    }
    try {
        arena.ValidateWorld();
    } catch (const Qel::Engine::FormatError&) {
        __builtin_trap();
    }
    if (arena.StoredBadNodes < 0 || static_cast<std::size_t>(arena.StoredBadNodes) > arena.Nodes.size())
        __builtin_trap();
    Bsp bsp(arena);
    const Vector3 ends[] = {{0, 0, 0}, {100, -50, 20}, {-30, 80, -10}, {5, 5, 500}};
    for (const Vector3& a : ends)
        for (const Vector3& b : ends) {
            if (bsp.SweepBox(a, b, {0.6f, 0.6f, 2.5f}, 4, 0.75f).Triangle >= arena.TriangleCount()) __builtin_trap();
            const auto hit = bsp.Segment(a, b);
            if (hit.Triangle >= arena.TriangleCount()) __builtin_trap();
            if (hit.Triangle >= 0) (void)bsp.Edge(hit.Triangle, a, b);
        }
    return 0;
}
