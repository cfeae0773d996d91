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

struct alignas(64) Wide {
    char Bytes[64];
};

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
        {"operator new", [] { ::operator delete(::operator new(48)); }, 1, 48},
        {"operator new[]", [] { ::operator delete[](::operator new[](100)); }, 1, 100},
        {"nothrow", [] { ::operator delete(::operator new(10, std::nothrow)); }, 1, 10},
        {"over-aligned", [] { delete new Wide; }, 1, 64},
        {"a vector's growth", [] {
             std::vector<int> v;
             v.reserve(10);
             v.reserve(30);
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
    void* held = ::operator new(8);
    AllocationCounter counter;
    ::operator delete(held);
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_EQ(counter.Bytes(), 0);
}

TEST(AllocationCounter, CountsItsOwnThreadAndNotAnothers) {
    std::latch started(1), done(1);
    long otherCount = -1;
    std::int64_t otherBytes = -1;
    std::int64_t otherTotal = -1;
    std::thread other([&] {
        started.wait();
        AllocationCounter counter;
        ::operator delete(::operator new(1 << 20));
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
    EXPECT_GE(otherTotal, 1 << 20);
}

TEST(AllocationCounter, SeesAllocationsOnlyWithinItsSpan) {
    void* before = ::operator new(16);
    long seen;
    {
        AllocationCounter c;
        void* p = ::operator new(16);
        ::operator delete(p);
        auto q = std::make_unique<std::array<double, 8>>();
        seen = c.Count();
    }
    ::operator delete(before);
    EXPECT_EQ(seen, 2);
}

TEST(AllocationCounter, ANestedCounterCountsItsOwnSpanAndLeavesTheOuterOneOn) {
    AllocationCounter outer;
    auto a = std::make_unique<int>(1);
    long inner;
    {
        AllocationCounter c;
        auto b = std::make_unique<int>(2);
        inner = c.Count();
    }
    auto d = std::make_unique<int>(3);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer.Count(), 3);
}
