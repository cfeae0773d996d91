// Random bytes as a GIF file: Parse yields null, a picture of the screen's size, or fails as a
// read past the end or as bad data. Screens above 1 M pixels are passed over (the reader would
// allocate them as asked).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Gif.h"

using namespace Qel::Formats;

static std::size_t U16(const std::uint8_t* p) {
    return p[0] | (std::size_t{p[1]} << 8);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 12 && U16(data + 6) * U16(data + 8) > (std::size_t{1} << 20))
        return 0;
    try {
        const auto gif = Gif::Parse(std::vector<std::uint8_t>(data, data + size));
        if (gif && gif->Pixels.size() != static_cast<std::size_t>(gif->Width) * static_cast<std::size_t>(gif->Height))
            __builtin_trap();
    } catch (const std::out_of_range&) {
    } catch (const Qel::Engine::FormatError&) {
    }
    return 0;
}
