// Random bytes as a WAV file: Parse yields null, samples taken from inside the file, or fails
// as a read past the end (a short format chunk).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "formats/Wav.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto wav = Wav::Parse(Bytes(data, size));
        if (wav && wav->Data.size() + 20 > size) __builtin_trap();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
