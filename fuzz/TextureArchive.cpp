// Random bytes as a texture table the way levels keep them (base 4, skip 16, opaque) and the
// way the older data does (base 0, skip 0, upper-case names).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "formats/TextureArchive.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    for (bool level : {true, false}) {
        try {
            auto archive = TextureArchive::Parse(bytes, level ? 4 : 0, level ? 16 : 0, !level, level);
            for (const auto& [name, texture] : archive.Textures) {
                if (!texture || texture->Name != name ||
                    texture->Pixels.size() != static_cast<std::size_t>(texture->Frames) *
                                                  static_cast<std::size_t>(texture->Width) *
                                                  texture->Height) {
                    __builtin_trap();
                }
            }
        } catch (const std::out_of_range&) {
        }
    }
    return 0;
}
