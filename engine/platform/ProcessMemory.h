#pragma once
// The process's memory figures: the bytes the allocator has handed out and not yet taken back,
// and the resident set. Both read without allocating; 0 where the platform gives no figure.
#include <cstdint>

namespace Qel::Engine::Platform {

std::int64_t HeapBytesInUse();
std::int64_t ResidentBytes();

} // namespace Qel::Engine::Platform
