// Random bytes as an arena file: every arena of the index either parses (its world checked)
// or fails as a read past the end or as bad data.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Mto.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Mto mto(std::vector<std::uint8_t>(data, data + size));
        int parsed = 0;
        for (const auto& name : mto.ArenaNames()) {
            if (++parsed > 16) break;
            try {
                auto arena = mto.GetArena(name);
                const auto vertices = static_cast<std::int32_t>(arena->Vertices.size());
                for (std::int32_t index : arena->Indices) {
                    if (index < 0 || index >= vertices) __builtin_trap();
                }
                for (const auto& [modelName, model] : arena->Models) {
                    for (const auto& [animationName, animation] : arena->Animations) {
                        try {
                            (void)animation->Bake(*model);
                        } catch (const std::out_of_range&) {
                        } catch (const Qel::Engine::FormatError&) {
                        }
                    }
                }
            } catch (const std::out_of_range&) {
            } catch (const Qel::Engine::FormatError&) {
            }
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
