// Decodes arbitrary bytes as a PNG: only the codec's own refusals may come out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Qel::Formats::Png::Image image = Qel::Formats::Png::Decode(std::span(data, size));
        if (image.Rgba.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4)
            __builtin_trap();
    } catch (const Qel::Engine::FormatError&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
