// Random bytes as a sound table at byte 20 and at byte 4: entries either copy out and decode as
// sprite animations or fail as out of range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/Sni.h"

using namespace Qel::Formats;

// Each pass gets its own copy of the input, so one pass cannot change the bytes the other reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The try sits inside the loop, so a table at byte 20 that fails as out of range still leaves
    // the table at byte 4 to be tried.
    for (int table : {20, 4}) {
        try {
            Sni sni(std::vector<std::uint8_t>(data, data + size), table);
            for (const auto& [name, entry] : sni.Entries) {
                // Every listed entry must start inside the input and have a non-negative length,
                // even one whose bytes cannot be read.
                if (entry.Offset < 0 || static_cast<std::size_t>(entry.Offset) > size || entry.Length < 0)
                    __builtin_trap();
                try {
                    // A read must either fail as out of range or return exactly Length bytes.
                    if (sni.GetBytes(entry).size() != static_cast<std::size_t>(entry.Length))
                        __builtin_trap();
                } catch (const std::out_of_range&) {
                }
                try {
                    if (auto animation = sni.GetAnimation(name)) {
                        // At most 16 frames are decoded for each animation, which bounds the work
                        // when FrameCount is huge.
                        for (int i = 0; i < animation->FrameCount && i < 16; ++i) {
                            try {
                                animation->GetFrame(i);
                            } catch (const std::out_of_range&) {
                            }
                        }
                    }
                } catch (const std::out_of_range&) {
                }
            }
        } catch (const std::out_of_range&) {
        }
    }
    return 0;
}
