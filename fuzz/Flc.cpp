// Random bytes as an FLC movie: every frame decodes inside the picture or fails as a read past
// the end; a rewind starts over. Pictures above 1 M pixels are passed over (the reader would
// allocate them as asked).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/Flc.h"

using namespace Qel::Formats;

static std::size_t U16(const std::uint8_t* p) {
    return p[0] | (std::size_t{p[1]} << 8);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 12 && U16(data + 8) * U16(data + 10) > (std::size_t{1} << 20))
        return 0;
    auto flc = Flc::Parse(std::vector<std::uint8_t>(data, data + size));
    if (!flc) return 0;
    for (int pass = 0; pass < 2; ++pass) {
        try {
            for (int frame = 0; frame < 1000 && flc->NextFrame(); ++frame) {
                if (flc->FrameIndex != frame + 1) __builtin_trap();
            }
        } catch (const std::out_of_range&) {
        }
        if (flc->Pixels.size() != static_cast<std::size_t>(flc->Width) * static_cast<std::size_t>(flc->Height))
            __builtin_trap();
        flc->Rewind();
    }
    return 0;
}
