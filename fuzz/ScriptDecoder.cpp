// Random bytes as a level program's code: every decode either yields an instruction that ends
// inside the code (the same object when asked again) or fails as a read past the end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "formats/scripts/ScriptDecoder.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto code = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    ScriptDecoder decoder(code);
    const int end = static_cast<int>(size);
    for (int pc = 0; pc < end && pc < 512; ++pc) {
        try {
            const Instruction* instruction = decoder.Decode(pc);
            if (!instruction) continue;
            if (instruction->Pc != pc || instruction->Next <= pc || instruction->Next > end) __builtin_trap();
            if (decoder.Decode(pc) != instruction) __builtin_trap();
            (void)ScriptDecoder::Targets(*instruction);
        } catch (const std::out_of_range&) {
        }
    }
    try {
        std::vector<int> entries = {0};
        if (decoder.Preload(entries) > end) __builtin_trap();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
