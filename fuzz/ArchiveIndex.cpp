// Random bytes as an archive with 8- and 12-byte names: the index either fails as out of range
// or holds only entries inside the file, and every one of them can be copied out.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/ArchiveIndex.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int nameLength : {8, 12}) {
        try {
            auto index = ArchiveIndex::Read(std::vector<std::uint8_t>(data, data + size), nameLength);
            for (const auto& [name, entry] : index.Entries) {
                if (entry.Offset < 0 || entry.Size < 0 ||
                    static_cast<std::size_t>(entry.Offset) + static_cast<std::size_t>(entry.Size) > size) {
                    __builtin_trap();
                }
                if (index.GetBytes(name).size() != static_cast<std::size_t>(entry.Size)) __builtin_trap();
            }
        } catch (const std::out_of_range&) {
        }
    }
    return 0;
}
