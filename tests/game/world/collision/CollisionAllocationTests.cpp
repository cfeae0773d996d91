// Proves that the collision queries allocate nothing.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Model.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"
#include "game/world/collision/Solids.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"

using Qel::Engine::Vector3;
using Qel::Formats::Arena;
using Qel::Formats::Box;
using Qel::Game::Collision::Bsp;
using Qel::Game::Collision::Contact;
using Qel::Game::Collision::SegmentMode;
using Qel::Game::Collision::Solid;
using Qel::Game::Collision::Solids::Footing;
using Qel::Game::Objects::QelObject;
namespace Solids = Qel::Game::Collision::Solids;

// Runs 300 random rounds of Bsp, ArenaSpace and Solids queries inside an AllocationCounter scope,
// with all setup that may allocate done before the counter exists.
TEST(CollisionAllocations, QueriesAllocateNothing) {
    const int n = 6;
    Arena hall = Qel::Tests::AutoWorld("HALL", Qel::Tests::PillarHall(n, n));
    Arena room = Qel::Tests::BoxRoom("ROOM", {0, 0, 0}, {12, 12, 10});
    Qel::Game::Collision::ArenaSpace space;
    space.Add(hall);
    space.Add(room);
    Bsp bsp(hall);

    // The model's one part is a flat square at z = 1, so the lift has a surface that
    // Solids::Platform can answer through.
    auto model = std::make_shared<Qel::Formats::Model>();
    Qel::Formats::Model::Part part;
    part.Vertices = Qel::Formats::ShareVertices({{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}});
    part.Indices = {0, 1, 2, 0, 2, 3};
    part.Materials = {0, 0};
    model->Parts.push_back(std::move(part));
    QelObject lift, crate;
    lift.Model = model;
    lift.Position = {20, 20, 0};
    std::vector<Solid> solids{
        {Box{{19, 19, 0}, {21, 21, 1}}, &lift, Footing::Floor, 0},
        {Box{{10, 10, 0}, {12, 12, 2}}, &crate, Footing::Platform, 0},
        {Box{{30, 10, 0}, {31, 20, 6}}, nullptr, Footing::Wall, 0},
    };
    // The object's pose cache is filled on first use, not by the collision.
    ASSERT_TRUE(Solids::Platform({20, 20, 1}, 0, solids).has_value());

    // Both lists are reserved before counting, so appends within that capacity in the loop add
    // nothing to the count.
    std::vector<Bsp*> list;
    list.reserve(4);
    std::vector<QelObject*> owners;
    owners.reserve(4);
    // The names are built before the counter starts, since making strings may allocate.
    const std::string names[] = {"ROOM", "HALL"};
    // A fixed seed gives every run the same points and moves.
    Qel::Engine::Random random(7);
    const float size = 8.0f * n;

    long count;
    int hits = 0;
    {
        // Only allocations made while this counter is alive are counted.
        Qel::Engine::Diagnostics::AllocationCounter c;
        // Contacts go into a fixed ring of 8 so the callback itself never allocates: contacts++ %
        // 8 wraps, and the ninth contact overwrites slot 0.
        std::array<Contact, 8> last{};
        int contacts = 0;
        for (int i = 0; i < 300; ++i) {
            // With NextSingle in [0, 1), points span the 48 by 48 hall (size = 8 * 6) at heights
            // 0.5 to 4.5.
            Vector3 p{random.NextSingle() * size, random.NextSingle() * size, 0.5f + random.NextSingle() * 4};
            // Moves span -10 to 10 in x and y, and -2.8 to 1.2 in z, so most of them go down.
            Vector3 d{(random.NextSingle() - 0.5f) * 20, (random.NextSingle() - 0.5f) * 20,
                      (random.NextSingle() - 0.7f) * 4};
            auto s = bsp.SweepBox(p, p + d, {0.6f, 0.6f, 2.5f}, 4, 0.75f, [&](const Contact& k) {
                last[static_cast<std::size_t>(contacts++ % 8)] = k;
            });
            hits += s.Triangle >= 0;
            hits += bsp.Segment(p, p - Vector3{0, 0, 20}, SegmentMode::Floors).Triangle >= 0;
            // Edge and NodeOf both take the sweep's hit triangle, so they run only on a hit.
            if (s.Triangle >= 0) {
                hits += bsp.Edge(s.Triangle, p, p + d).has_value();
                hits += bsp.NodeOf(s.Triangle) >= 0;
            }

            // Every third round names both arenas, the others pass an empty span, so both settings
            // are counted.
            space.SetSolid(i % 3 == 0 ? std::span<const std::string>(names) : std::span<const std::string>());
            auto r = space.Move(p, d, i % 2 ? Qel::Game::Collision::ArenaSpace::Motion::Air : Qel::Game::Collision::ArenaSpace::Motion::Ground, 0.75f);
            hits += r.Bsp != nullptr;
            hits += Qel::Game::Collision::ArenaSpace::Sunk(r, r.End) > 0;
            hits += r.Normal().Z > 0.5f;
            // The same move with the solids list, covering that path through the space.
            hits += space.Move(p, d, Qel::Game::Collision::ArenaSpace::Motion::Ground, 0.5f, solids).Bsp != nullptr;
            hits += space.Floor(p + Vector3{0, 0, 5}, p - Vector3{0, 0, 20}).has_value();
            hits += space.FloorCrossing(p + Vector3{0, 0, 5}, p - Vector3{0, 0, 20}).has_value();
            hits += space.Sight(p, p + d * 3, {0.1f, 0.1f, 0.1f}).has_value();
            hits += space.Bottom(p).has_value();
            hits += space.First(p) != nullptr;
            list.clear();
            space.AddAt(p, list);

            hits += Solids::Walk(p, p + d, {0.6f, 0.6f, 2.5f}, solids).has_value();
            // d * 0.05 stays within 0.5 of the lift's centre (20, 20), inside its box from 19 to
            // 21.
            hits += Solids::Platform({20 + d.X * 0.05f, 20 + d.Y * 0.05f, 1}, 0, solids).has_value();
            owners.clear();
            Qel::Game::Collision::ArenaSpace::Touching(p, solids, owners);
            Solids::Touching(p, {1, 1, 1}, solids, owners);
        }
        // Read inside the block, before the counter is destroyed at the closing brace.
        count = c.Count();
    }
    EXPECT_EQ(count, 0);
    // The queries did real work.
    EXPECT_GT(hits, 1000);
}
