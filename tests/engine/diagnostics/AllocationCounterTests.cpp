/*
 * Tests AllocationCounter, which counts the heap allocations made on its own thread, and their
 * bytes, from its construction until each query. Cases cover each operator new form, a vector's
 * growth, frees that count nothing, isolation between threads, the limits of a counter's span and
 * nesting. Each allocation goes through KeepAllocation, so the allocation stays in the program and
 * the counter sees it.
 */
#include "engine/diagnostics/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using Qel::Engine::Diagnostics::AllocationCounter;

namespace {

// The 64-byte alignment exceeds the default new alignment, so new Wide takes the aligned operator
// new, whose allocations must be counted too.
struct alignas(64) Wide {
    char Bytes[64];
};

// Stores where the optimiser cannot see the allocation unused: a compiler may leave out a
// new/delete pair whose memory nothing reads, and the counter must see every allocation here.
void* volatile keptAllocation = nullptr;
template <class T>
T* KeepAllocation(T* p) {
    keptAllocation = p;
    return p;
}

} // namespace

TEST(AllocationCounter, CountsEachFormOfAllocationWithItsBytes) {
    struct Case {
        const char* what;
        void (*allocate)();
        long count;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0, 0},
        {"operator new", [] { ::operator delete(KeepAllocation(::operator new(48))); }, 1, 48},
        {"operator new[]", [] { ::operator delete[](KeepAllocation(::operator new[](100))); }, 1, 100},
        {"nothrow", [] { ::operator delete(KeepAllocation(::operator new(10, std::nothrow))); }, 1, 10},
        {"over-aligned", [] { delete KeepAllocation(new Wide); }, 1, 64},
        {"a vector's growth", [] {
             // With 4-byte int, reserve(10) allocates 40 bytes and reserve(30) allocates 120 more:
             // 2 allocations and 160 bytes.
             std::vector<int> v;
             v.reserve(10);
             KeepAllocation(v.data());
             v.reserve(30);
             KeepAllocation(v.data());
         },
         2, 160},
        {"freeing counts nothing", [] {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllocationCounter counter;
        c.allocate();
        EXPECT_EQ(counter.Count(), c.count);
        EXPECT_EQ(counter.Bytes(), c.bytes);
    }
    // This block is allocated before the counter and freed inside its span, so freeing adds
    // nothing.
    void* held = KeepAllocation(::operator new(8));
    AllocationCounter counter;
    ::operator delete(held);
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_EQ(counter.Bytes(), 0);
}

TEST(AllocationCounter, CountsItsOwnThreadAndNotAnothers) {
    // The latches order the threads: the other thread allocates only after this thread's counter
    // and its snapshot of before exist, and this thread checks only after that allocation is done.
    // So the megabyte surely falls inside this span.
    std::latch started(1), done(1);
    long otherCount = -1;
    std::int64_t otherBytes = -1;
    std::int64_t otherTotal = -1;
    std::thread other([&] {
        started.wait();
        AllocationCounter counter;
        ::operator delete(KeepAllocation(::operator new(1 << 20)));
        otherCount = counter.Count();
        otherBytes = counter.Bytes();
        otherTotal = AllocationCounter::ThreadBytes();
        done.count_down();
    });
    {
        AllocationCounter mine;
        const std::int64_t before = AllocationCounter::ThreadBytes();
        started.count_down();
        done.wait();
        EXPECT_EQ(mine.Count(), 0) << "the other thread's megabyte is not this thread's";
        EXPECT_EQ(mine.Bytes(), 0);
        EXPECT_EQ(AllocationCounter::ThreadBytes(), before);
    }
    other.join();
    EXPECT_EQ(otherCount, 1);
    EXPECT_EQ(otherBytes, 1 << 20);
    // ThreadBytes is a running total for the thread, so it holds at least the megabyte.
    EXPECT_GE(otherTotal, 1 << 20);
}

TEST(AllocationCounter, SeesAllocationsOnlyWithinItsSpan) {
    void* before = KeepAllocation(::operator new(16));
    long seen;
    {
        AllocationCounter c;
        // A 16-byte new and one make_unique fall inside the span, giving 2. The allocation made
        // before the span and its later free count nothing.
        void* p = KeepAllocation(::operator new(16));
        ::operator delete(p);
        auto q = std::make_unique<std::array<double, 8>>();
        KeepAllocation(q.get());
        seen = c.Count();
    }
    ::operator delete(before);
    EXPECT_EQ(seen, 2);
}

TEST(AllocationCounter, ANestedCounterCountsItsOwnSpanAndLeavesTheOuterOneOn) {
    AllocationCounter outer;
    auto a = std::make_unique<int>(1);
    KeepAllocation(a.get());
    long inner;
    {
        AllocationCounter c;
        auto b = std::make_unique<int>(2);
        KeepAllocation(b.get());
        inner = c.Count();
    }
    auto d = std::make_unique<int>(3);
    KeepAllocation(d.get());
    EXPECT_EQ(inner, 1);
    // The outer counter sees a, b and d, while the inner one sees only b. Destroying the inner
    // counter does not stop the outer.
    EXPECT_EQ(outer.Count(), 3);
}
