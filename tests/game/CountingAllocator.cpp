// The counting replacement of the global allocation functions for all of qel_game_tests: every
// form allocates with malloc (or posix_memalign) and frees with free, and counts on the calling
// thread while an AllocationCounter is on, so that the other tests of the program are served
// as before. A second replacement in the program would not link.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>

#include "tests/fixtures/AllocationCounter.h"

namespace {

namespace Counting = Qel::Tests::AllocationCounting;

// Counts one allocation only while Counting::On is set, so allocations made outside a counter's
// span are never counted. A zero-byte request is raised to one byte so that malloc returns a
// distinct non-null pointer, as operator new must. On failure it returns null and leaves the
// throwing to OrThrow.
void* Allocate(std::size_t size) noexcept {
    if (Counting::On) ++Counting::Allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (Counting::On) ++Counting::Allocations;
    void* p = nullptr;
    // posix_memalign takes only alignments that are a multiple of sizeof(void*), so smaller
    // requests are raised. For example, align_val_t{4} with an 8-byte pointer gives max(4, 8) = 8.
    std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    // A nonzero result means failure and leaves p unspecified, so null is returned explicitly
    // instead of p.
    if (posix_memalign(&p, a, size == 0 ? 1 : size) != 0) return nullptr;
    return p;
}

// Turns a null result into std::bad_alloc for the throwing forms. The nothrow forms skip this and
// hand the null to their caller.
void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

// Always true. Because the definition lives in this file, any call to it links only when this
// replacement is part of the program.
bool Qel::Tests::AllocationCounting::Linked() {
    return true;
}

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
// Every delete form calls free, because every new form above allocates with malloc or
// posix_memalign, and free accepts both. The size and alignment arguments are therefore not
// needed, and deleting null does nothing. Frees are never counted.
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

TEST(AllocationCounter, SeesAllocationsOnlyWhileCounting) {
    // This allocation is made before the counter exists, so it is not counted even though it is
    // freed later.
    void* before = ::operator new(16);
    long seen;
    {
        Qel::Tests::AllocationCounter c;
        void* p = ::operator new(16);
        ::operator delete(p);
        auto q = std::make_unique<std::array<double, 8>>();
        // The explicit operator new(16) and make_unique's single allocation give 2. The delete
        // between them does not lower the count.
        seen = c.Count();
    }
    ::operator delete(before);
    EXPECT_EQ(seen, 2);
}

// The inner counter sees only b, giving 1. The outer counter sees a, b and d, giving 3, which
// shows counting stays on after the inner counter is destroyed.
TEST(AllocationCounter, ANestedCounterCountsItsOwnSpanAndLeavesTheOuterOneOn) {
    Qel::Tests::AllocationCounter outer;
    auto a = std::make_unique<int>(1);
    long inner;
    {
        Qel::Tests::AllocationCounter c;
        auto b = std::make_unique<int>(2);
        inner = c.Count();
    }
    auto d = std::make_unique<int>(3);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer.Count(), 3);
}
