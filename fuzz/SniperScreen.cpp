// Random bytes as a scope mask: the decoder always yields 600 x 360 indices or fails as out of
// range, and never writes past them.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "formats/SniperScreen.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        if (SniperScreen::DecodeMask(Bytes(data, size), 0).size() != 216000u) __builtin_trap();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
