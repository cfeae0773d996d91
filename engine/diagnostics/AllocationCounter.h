#pragma once
// Counts what the calling thread allocates. The program replaces the global allocation functions
// with ones that add every allocation, and its size in bytes, to totals kept per thread
// (AllocationCounter.cpp, linked into every program that links the engine); a counter reads the
// growth of its own thread's totals since it was made, so a test proves that a path allocates
// nothing and the performance log reads the bytes the game thread allocated.
#include <cstdint>

namespace Qel::Engine::Diagnostics {

namespace AllocationCounting {
// The calling thread's totals since it started; kept by the replacement allocation functions.
inline thread_local std::int64_t Allocations = 0;
inline thread_local std::int64_t Bytes = 0;
// Defined beside the replacement functions: true once they are linked.
bool Linked();
} // namespace AllocationCounting

class AllocationCounter {
public:
    AllocationCounter() : allocations_(AllocationCounting::Allocations), bytes_(AllocationCounting::Bytes) {
        static_cast<void>(AllocationCounting::Linked());
    }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // The allocations of this thread since the counter was made.
    long Count() const { return static_cast<long>(AllocationCounting::Allocations - allocations_); }
    // The bytes those allocations asked for.
    std::int64_t Bytes() const { return AllocationCounting::Bytes - bytes_; }

    // The calling thread's totals since it started.
    static std::int64_t ThreadAllocations() { return AllocationCounting::Allocations; }
    static std::int64_t ThreadBytes() { return AllocationCounting::Bytes; }

private:
    std::int64_t allocations_;
    std::int64_t bytes_;
};

} // namespace Qel::Engine::Diagnostics
