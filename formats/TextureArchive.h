#pragma once
// A named texture table: u32 count, then 24-byte entries (8-byte name, s32 flags, u32 colour
// value, f32 unused, u32 picture offset counted from a base). Flags -1 mark a flat colour;
// any of the upper 16 bits an animated texture (0x20000: delta-coded); otherwise a plain one.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/OrderedMap.h"
#include "formats/Bin.h"
#include "formats/Texture.h"

namespace Qel::Formats {

class TextureArchive {
public:
    static constexpr int EntrySize = 24;
    // The index that stands in for index 0 of plain textures under the opaque rule.
    static constexpr std::uint8_t OpaqueIndex = 16;

    // Name -> texture, in the order the names first appear. The textures belong to whoever
    // holds the table (the level stamps bullet holes into their pixels).
    Engine::OrderedMap<std::string, std::shared_ptr<Texture>> Textures;
    // Name -> palette index of a flat colour entry.
    Engine::OrderedMap<std::string, std::int32_t> Colours;

    // Reads the table at base + skip; picture offsets count from base. upperCaseNames turns
    // every name to upper case as read; opaque replaces index 0 of plain textures whose flags
    // lack bit 0 by OpaqueIndex. A later entry of a name replaces an earlier one in its
    // dictionary. Throws std::out_of_range when the table or a picture lies outside the bytes.
    static TextureArchive Parse(Bytes bytes, std::int64_t base, std::int64_t skip, bool upperCaseNames,
                                bool opaque);
};

} // namespace Qel::Formats
