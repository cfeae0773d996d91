// Random bytes as a plain, a stacked and a delta-coded texture: each either decodes with
// Frames x Width x Height pixels or fails as out of range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "formats/Texture.h"

using namespace Qel::Formats;

namespace {

void CheckSize(const Texture& t) {
    if (t.Pixels.size() !=
        static_cast<std::size_t>(t.Frames) * static_cast<std::size_t>(t.Width) * t.Height) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    try {
        CheckSize(Texture::Parse("T", bytes, 0));
    } catch (const std::out_of_range&) {
    }
    for (std::int32_t flags : {0x10000, Texture::DeltaFlag}) {
        try {
            CheckSize(Texture::ParseAnimated("T", bytes, 0, flags));
        } catch (const std::out_of_range&) {
        }
    }
    return 0;
}
