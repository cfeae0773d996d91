// Random bytes as a beta level program: its tables and converted paths read or fail as a read
// past the end; every converted path lies after the original bytes; the beta decoder decodes
// the reachable code with the path map or fails the same way, and animations at the entry
// offsets parse or fail as the animation reader's errors.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Cmi.h"
#include "formats/scripts/ScriptDecoder.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Cmi cmi(std::vector<std::uint8_t>(data, data + size), Cmi::BetaMode);
        for (const auto& [path, converted] : cmi.PathMap) {
            if (converted < static_cast<int>(size) || converted >= static_cast<int>(cmi.Data->size())) __builtin_trap();
        }
        ScriptDecoder decoder = ScriptDecoder::For(cmi);
        for (std::int32_t entry : cmi.EntryPoints) {
            try {
                const Instruction* instruction = decoder.Decode(entry);
                if (instruction && instruction->Next <= entry) __builtin_trap();
            } catch (const std::out_of_range&) {
            }
            try {
                (void)cmi.GetBetaAnimation(entry);
            } catch (const std::out_of_range&) {
            } catch (const Qel::Engine::FormatError&) {
            }
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
