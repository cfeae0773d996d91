// Random bytes as a level program: its tables read or fail as a read past the end, and every
// model it names parses or fails the same way or as bad data.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Cmi.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Cmi cmi(std::vector<std::uint8_t>(data, data + size));
        for (std::int32_t entry : cmi.EntryPoints) {
            if (entry == 0) __builtin_trap();
        }
        std::vector<std::string> names;
        for (const auto& [name, offset] : cmi.ModelOffsets) names.push_back(name);
        for (const auto& name : names) {
            try {
                (void)cmi.GetModel(name);
            } catch (const std::out_of_range&) {
            } catch (const Qel::Engine::FormatError&) {
            }
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
