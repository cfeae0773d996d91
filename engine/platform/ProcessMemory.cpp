/*
 * Reports the process's heap use from glibc's malloc statistics and its resident size from
 * /proc/self/statm. Each function returns 0 where its source is missing or cannot be read, so 0
 * means unknown.
 */
#include "engine/platform/ProcessMemory.h"

#if defined(__linux__)
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace Qel::Engine::Platform {

std::int64_t HeapBytesInUse() {
#if defined(__linux__) && defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    // Bytes in allocated ordinary chunks plus bytes in blocks obtained by mmap.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

std::int64_t ResidentBytes() {
#if defined(__linux__)
    // /proc/self/statm: total and resident pages, then more; read into a small buffer.
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[128];
    // A single read, one byte short of the buffer, leaving room for the terminator written below.
    const ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    (void)std::strtoll(text, &end, 10);
    // The first field, the total size, is parsed only to move past it; no number means 0.
    if (end == text) return 0;
    const char* at = end;
    const long long resident = std::strtoll(at, &end, 10);
    if (end == at || resident < 0) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Resident pages times the page size, with 4096 used if sysconf fails: 1000 pages give 4096000
    // bytes.
    return static_cast<std::int64_t>(resident) * (page > 0 ? page : 4096);
#else
    return 0;
#endif
}

} // namespace Qel::Engine::Platform
