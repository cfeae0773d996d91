// Random bytes as an FLC movie: sides above the limit are refused as out of range; every frame
// decodes inside the picture or fails as a read past the end; a rewind starts over. Pictures
// within the limit but above 1 M pixels are passed over, to keep the runs fast.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "formats/Bin.h"
#include "formats/Flc.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto u16 = [&](std::int64_t offset) -> std::size_t { return Bin::U16(Bytes(data, size), offset); };
    if (size >= 12 && u16(8) <= Flc::MaxSide && u16(10) <= Flc::MaxSide &&
        u16(8) * u16(10) > (std::size_t{1} << 20))
        return 0;
    std::optional<Flc> flc;
    try {
        flc = Flc::Parse(std::vector<std::uint8_t>(data, data + size));
    } catch (const std::out_of_range&) {
        if (u16(8) <= Flc::MaxSide && u16(10) <= Flc::MaxSide) __builtin_trap();
        return 0;
    }
    if (!flc) return 0;
    if (flc->Width > Flc::MaxSide || flc->Height > Flc::MaxSide) __builtin_trap();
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
