// Random bytes as a GIF file: Parse yields null, a picture of the screen's size, or fails as a
// read past the end or as bad data (screens above the limit among it). Screens within the
// limit but above 1 M pixels are passed over, to keep the runs fast.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Bin.h"
#include "formats/Gif.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto u16 = [&](std::int64_t offset) -> std::size_t { return Bin::U16(Bytes(data, size), offset); };
    if (size > 12 && u16(6) <= Gif::MaxSide && u16(8) <= Gif::MaxSide &&
        u16(6) * u16(8) > (std::size_t{1} << 20))
        return 0;
    try {
        const auto gif = Gif::Parse(std::vector<std::uint8_t>(data, data + size));
        if (gif && (gif->Width > Gif::MaxSide || gif->Height > Gif::MaxSide)) __builtin_trap();
        if (gif && gif->Pixels.size() != static_cast<std::size_t>(gif->Width) * static_cast<std::size_t>(gif->Height))
            __builtin_trap();
    } catch (const std::out_of_range&) {
    } catch (const Qel::Engine::FormatError&) {
    }
    return 0;
}
