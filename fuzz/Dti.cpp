// Random bytes as a level descriptor: it parses or fails as a read past the end.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/Dti.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Dti dti = Dti::Parse(std::vector<std::uint8_t>(data, data + size));
        const auto pixels = static_cast<std::size_t>(dti.Sky->Width) * static_cast<std::size_t>(dti.Sky->Height);
        if (dti.Sky->Pixels.size() != pixels || pixels > size) __builtin_trap();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
