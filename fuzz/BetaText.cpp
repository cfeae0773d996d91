// Random text as the beta demo's settings, arena list, placement and teleport files: each reads
// or fails as a missing line or token (or, for an arena name that could leave its folder, as
// bad data), without hanging on the line counts it reads.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/BetaDemo.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)BetaDemo::ParseSettings(text);
    } catch (const std::out_of_range&) {
    }
    std::vector<std::string> names;
    try {
        names = BetaDemo::ParseArenaNames(text);
        for (const std::string& name : names) {
            if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) __builtin_trap();
        }
    } catch (const std::out_of_range&) {
    } catch (const Qel::Engine::FormatError&) {
    }
    try {
        (void)BetaDemo::ParseRecords(text, names);
    } catch (const std::out_of_range&) {
    }
    (void)BetaDemo::ParseTeleports(text);
    return 0;
}
