// Proves that the collision queries allocate nothing: this file replaces the global allocation
// functions of the test program with ones that count, on the calling thread only and only while
// a test has switched counting on. They allocate with malloc and free with free, every form
// alike, so that the other tests of the program are served as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "formats/Model.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"
#include "game/world/collision/Solids.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

void* Allocate(std::size_t size) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (counting) ++allocations;
    void* p = nullptr;
    std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (posix_memalign(&p, a, size == 0 ? 1 : size) != 0) return nullptr;
    return p;
}

void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

// Counts the allocations of this thread while it lives.
class Counting {
public:
    Counting() {
        allocations = 0;
        counting = true;
    }
    ~Counting() { counting = false; }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;
    long Count() const { return allocations; }
};

} // namespace

void* operator new(std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

using Qel::Engine::Vector3;
using Qel::Formats::Arena;
using Qel::Formats::Box;
using Qel::Game::Collision::ArenaSpace;
using Qel::Game::Collision::Bsp;
using Qel::Game::Collision::Contact;
using Qel::Game::Collision::SegmentMode;
using Qel::Game::Collision::Solid;
using Qel::Game::Collision::Solids::Footing;
using Qel::Game::Objects::QelObject;
namespace Solids = Qel::Game::Collision::Solids;

TEST(CollisionAllocations, TheCounterSeesAllocationsOnlyWhileCounting) {
    void* before = ::operator new(16);
    long seen;
    {
        Counting c;
        void* p = ::operator new(16);
        ::operator delete(p);
        auto q = std::make_unique<std::array<double, 8>>();
        seen = c.Count();
    }
    ::operator delete(before);
    EXPECT_EQ(seen, 2);
}

TEST(CollisionAllocations, QueriesAllocateNothing) {
    const int n = 6;
    Arena hall = Qel::Tests::AutoWorld("HALL", Qel::Tests::PillarHall(n, n));
    Arena room = Qel::Tests::BoxRoom("ROOM", {0, 0, 0}, {12, 12, 10});
    ArenaSpace space;
    space.Add(hall);
    space.Add(room);
    Bsp bsp(hall);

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

    std::vector<Bsp*> list;
    list.reserve(4);
    std::vector<QelObject*> owners;
    owners.reserve(4);
    const std::string names[] = {"ROOM", "HALL"};
    Qel::Engine::Random random(7);
    const float size = 8.0f * n;

    long count;
    int hits = 0;
    {
        Counting c;
        std::array<Contact, 8> last{};
        int contacts = 0;
        for (int i = 0; i < 300; ++i) {
            Vector3 p{random.NextSingle() * size, random.NextSingle() * size, 0.5f + random.NextSingle() * 4};
            Vector3 d{(random.NextSingle() - 0.5f) * 20, (random.NextSingle() - 0.5f) * 20,
                      (random.NextSingle() - 0.7f) * 4};
            auto s = bsp.SweepBox(p, p + d, {0.6f, 0.6f, 2.5f}, 4, 0.75f, [&](const Contact& k) {
                last[static_cast<std::size_t>(contacts++ % 8)] = k;
            });
            hits += s.Triangle >= 0;
            hits += bsp.Segment(p, p - Vector3{0, 0, 20}, SegmentMode::Floors).Triangle >= 0;
            if (s.Triangle >= 0) {
                hits += bsp.Edge(s.Triangle, p, p + d).has_value();
                hits += bsp.NodeOf(s.Triangle) >= 0;
            }

            space.SetSolid(i % 3 == 0 ? std::span<const std::string>(names) : std::span<const std::string>());
            auto r = space.Move(p, d, i % 2 ? ArenaSpace::Motion::Air : ArenaSpace::Motion::Ground, 0.75f);
            hits += r.Bsp != nullptr;
            hits += ArenaSpace::Sunk(r, r.End) > 0;
            hits += r.Normal().Z > 0.5f;
            hits += space.Move(p, d, ArenaSpace::Motion::Ground, 0.5f, solids).Bsp != nullptr;
            hits += space.Floor(p + Vector3{0, 0, 5}, p - Vector3{0, 0, 20}).has_value();
            hits += space.FloorCrossing(p + Vector3{0, 0, 5}, p - Vector3{0, 0, 20}).has_value();
            hits += space.Sight(p, p + d * 3, {0.1f, 0.1f, 0.1f}).has_value();
            hits += space.Bottom(p).has_value();
            hits += space.First(p) != nullptr;
            list.clear();
            space.AddAt(p, list);

            hits += Solids::Walk(p, p + d, {0.6f, 0.6f, 2.5f}, solids).has_value();
            hits += Solids::Platform({20 + d.X * 0.05f, 20 + d.Y * 0.05f, 1}, 0, solids).has_value();
            owners.clear();
            ArenaSpace::Touching(p, solids, owners);
            Solids::Touching(p, {1, 1, 1}, solids, owners);
        }
        count = c.Count();
    }
    EXPECT_EQ(count, 0);
    // The queries did real work.
    EXPECT_GT(hits, 1000);
}
