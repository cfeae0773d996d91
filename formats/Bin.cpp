/*
 * Out-of-line parts of the byte reads: the message of the exception thrown for a read that does
 * not fit, and the decoder of fixed-length name fields.
 */
#include "formats/Bin.h"

#include <stdexcept>

#include "engine/core/Format.h"

namespace Qel::Formats::Bin {

void OutOfRange(Bytes data, std::int64_t offset, std::int64_t width) {
    const auto size = static_cast<std::int64_t>(data.size());
    throw std::out_of_range(Engine::Cat("Read of ", width, " bytes at offset ", offset,
                                        " is outside the data (", size, " bytes)."));
}

std::string Ascii(Bytes data, std::int64_t offset, std::int64_t maxLength) {
    // A negative offset throws here, since Fits rejects any offset below 0 even at width 0; an
    // offset at or past the end is not checked, so the loop runs zero times and the result is
    // empty.
    if (offset < 0) Check(data, offset, 0);
    std::string text;
    const auto size = static_cast<std::int64_t>(data.size());
    for (std::int64_t i = offset; i < size && i - offset < maxLength; ++i) {
        std::uint8_t b = data[static_cast<std::size_t>(i)];
        if (b == 0) break;
        text += b > 127 ? '?' : static_cast<char>(b);
    }
    return text;
}

} // namespace Qel::Formats::Bin
