/*
 * The variable-length reads of the cursor: each checks that the whole n-byte field lies inside the
 * data before copying it, then advances Position by n.
 */
#include "formats/BinReader.h"

namespace Qel::Formats {

std::string BinReader::Name(std::int32_t n) {
    Bin::Check(Data, Position, n);
    std::string text = Bin::Ascii(Data, Position, n);
    Skip(n);
    return text;
}

std::vector<std::uint8_t> BinReader::Buffer(std::int32_t n) {
    Bin::Check(Data, Position, n);
    auto first = Data.begin() + Position;
    std::vector<std::uint8_t> copy(first, first + n);
    Skip(n);
    return copy;
}

} // namespace Qel::Formats
