// Random bytes as a sprite animation at byte 0: every frame number below the count decodes or
// fails as out of range, and numbers outside it are refused.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "formats/SpriteAnimation.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        SpriteAnimation animation("S", ShareBytes(std::vector<std::uint8_t>(data, data + size)), 0);
        for (int i = 0; i < animation.FrameCount && i < 64; ++i) {
            try {
                const auto& frame = animation.GetFrame(i);
                if (&animation.GetFrame(i) != &frame) __builtin_trap();
            } catch (const std::out_of_range&) {
            }
        }
        try {
            animation.GetFrame(animation.FrameCount);
            __builtin_trap();
        } catch (const std::out_of_range&) {
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
