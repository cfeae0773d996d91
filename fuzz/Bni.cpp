// Random bytes as a picture archive: every entry read as an image and as a sprite animation
// with all its frames either decodes or fails as out of range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/Bni.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Bni bni(std::vector<std::uint8_t>(data, data + size));
        std::vector<std::string> names;
        for (const auto& entry : bni.Index.Entries)
            names.push_back(entry.first);
        for (const auto& name : names) {
            try {
                auto image = bni.GetImage(name);
                if (image->Pixels.size() != static_cast<std::size_t>(image->Width) * image->Height)
                    __builtin_trap();
            } catch (const std::out_of_range&) {
            }
            try {
                auto animation = bni.GetAnimation(name);
                for (int i = 0; i < animation->FrameCount && i < 64; ++i) {
                    try {
                        const auto& frame = animation->GetFrame(i);
                        const auto& image = *frame.Image;
                        if (image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height)
                            __builtin_trap();
                    } catch (const std::out_of_range&) {
                    }
                }
            } catch (const std::out_of_range&) {
            }
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
