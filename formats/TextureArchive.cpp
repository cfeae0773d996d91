/*
 * Reads a texture table into two name-keyed maps. Flat colours go to Colours. Pictures are parsed
 * by Texture::Parse or ParseAnimated at base plus their stored offset and kept as shared textures,
 * so one name can have both a colour and a texture.
 */
#include "formats/TextureArchive.h"

#include <algorithm>

#include "engine/core/Text.h"

namespace Qel::Formats {

TextureArchive TextureArchive::Parse(Bytes bytes, std::int64_t base, std::int64_t skip, bool upperCaseNames,
                                     bool opaque) {
    TextureArchive archive;
    const std::int64_t table = base + skip;
    const std::uint32_t count = Bin::U32(bytes, table);
    Bin::Check(bytes, table + 4, std::int64_t{EntrySize} * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t at = table + 4 + std::int64_t{EntrySize} * i;
        std::string name = Bin::Ascii(bytes, at, 8);
        if (upperCaseNames) name = Engine::ToUpperAscii(name);
        const std::int32_t flags = Bin::S32(bytes, at + 8);
        // A colour entry keeps only its value at byte 12 and has no picture to read.
        if (flags == -1) {
            archive.Colours.set(name, Bin::S32(bytes, at + 12));
            continue;
        }
        const std::int64_t picture = base + Bin::U32(bytes, at + 20);
        std::shared_ptr<Texture> texture;
        // Any bit in the upper half selects the animated layout. The whole flags word is passed
        // on, so ParseAnimated can test the delta bit itself.
        if ((static_cast<std::uint32_t>(flags) & 0xFFFF0000u) != 0) {
            texture = std::make_shared<Texture>(Texture::ParseAnimated(name, bytes, picture, flags));
        } else {
            texture = std::make_shared<Texture>(Texture::Parse(name, bytes, picture));
            // Under the opaque rule, index 0 becomes 16 unless flag bit 0 is set; animated
            // textures are never changed.
            if (opaque && (flags & 1) == 0) {
                std::replace(texture->Pixels.begin(), texture->Pixels.end(), std::uint8_t{0}, OpaqueIndex);
            }
        }
        archive.Textures.set(name, std::move(texture));
    }
    return archive;
}

} // namespace Qel::Formats
