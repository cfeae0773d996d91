// Random text as a paths file: reading a key never fails, and a found value is never longer
// than the text it came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/LocalPaths.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"qel", "beta", ""}) {
        if (LocalPaths::Parse(text, key).size() > size) __builtin_trap();
    }
    (void)LocalPaths::Unquote(text);
    return 0;
}
