// Random bytes as the three palette layers: the level's colours, the system colours and an
// arena's colours (refused as an argument error when more than 192).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "formats/Palette.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    auto level = Palette::FromRgb(bytes).WithSystemColors(bytes);
    try {
        auto arena = level.WithArenaColors(bytes);
        if (size / 3 > 192) __builtin_trap();
        (void)arena;
    } catch (const std::invalid_argument&) {
        if (size / 3 <= 192) __builtin_trap();
    }
    return 0;
}
