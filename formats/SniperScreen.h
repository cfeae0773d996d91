#pragma once
// The two sniper-scope pictures of the sprite archive: "SNIPERS1", the scope frame (640 x 480
// raw indices), and "SNIPERS2", the scope mask (600 x 360 indices, run-length coded).
#include <cstdint>
#include <vector>

#include "formats/Bin.h"
#include "formats/Bni.h"
#include "formats/Texture.h"

namespace Qel::Formats {

class SniperScreen {
public:
    static constexpr int FrameWidth = 640;
    static constexpr int FrameHeight = 480;
    static constexpr int MaskWidth = 600;
    static constexpr int MaskHeight = 360;

    // "SNIPERS1": a copy of 640 x 480 bytes from the entry's position. Throws
    // KeyNotFoundError when absent, std::out_of_range when the file ends before them.
    static Texture Frame(const Bni& sprites);
    // "SNIPERS2": the mask decoded from 4 bytes into the entry.
    static Texture Mask(const Bni& sprites);
    // Decodes 600 x 360 mask indices from the position: u16 words, 0xFF00 ends, 0xFF01..0xFFFF
    // a literal of (w & 0xFF) bytes, 0x8000..0xFEFF a skip of (w & 0x0FFF), below 0x8000 a
    // literal of 4w bytes. Stops when fewer than 2 bytes remain.
    static std::vector<std::uint8_t> DecodeMask(Bytes data, std::int64_t position);
};

} // namespace Qel::Formats
