// Plays arbitrary bytes as an MVE movie: only the reader's out-of-range error may come out,
// and every shown frame must fit its buffers.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/Mve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto movie = Qel::Formats::Mve::Load(std::vector<std::uint8_t>(data, data + size));
    if (!movie) return 0;
    try {
        for (int i = 0; i < 10000 && movie->NextFrame(); ++i) {
            const auto pixels = static_cast<std::size_t>(movie->Width) * static_cast<std::size_t>(movie->Height);
            if (movie->Pixels.size() != pixels || movie->Current.size() != pixels) __builtin_trap();
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
