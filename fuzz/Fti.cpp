// Random bytes as a text archive: every entry's text and bytes can be read.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/Fti.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Fti fti(std::vector<std::uint8_t>(data, data + size));
        for (const auto& [name, entry] : fti.Index.Entries) {
            auto bytes = fti.GetTextBytes(name);
            auto text = fti.GetText(name, std::nullopt);
            if (!text || bytes.size() > static_cast<std::size_t>(entry.Size) || text->size() > bytes.size()) {
                __builtin_trap();
            }
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
