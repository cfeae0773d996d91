// Random bytes as the fall sequence's archive: every entry read as a haze layer and as a pickup
// list either succeeds or fails as out of range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/Fall3d.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Fall3d fall(ArchiveIndex::Read(std::vector<std::uint8_t>(data, data + size), 12));
        for (const auto& [name, entry] : fall.Index.Entries) {
            try {
                if (fall.Haze(name).size() != 108000u) __builtin_trap();
            } catch (const std::out_of_range&) {
            }
            if (fall.Pickups(name).size() > static_cast<std::size_t>(entry.Size) / 12) __builtin_trap();
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
