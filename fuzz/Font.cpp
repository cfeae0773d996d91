// Random bytes as a bitmap font: it parses with every glyph's indices matching its size, or
// fails as out of range or as bad data.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/Font.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto font = Font::Parse(Bytes(data, size), 4);
        for (const auto& g : font.Glyphs) {
            if (g && g->Indices.size() != static_cast<std::size_t>((g->Ascent + g->Descent + 1) * g->Width)) {
                __builtin_trap();
            }
        }
        (void)font.Width(Bytes(data, size));
    } catch (const std::out_of_range&) {
    } catch (const Qel::Engine::FormatError&) {
    }
    return 0;
}
