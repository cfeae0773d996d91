// Reads arbitrary bytes as a settings file: every text gives settings, and their own text reads
// back to equal settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/flow/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto settings = Qel::Game::Flow::Settings::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!(Qel::Game::Flow::Settings::Parse(settings.Format()) == settings)) __builtin_trap();
    return 0;
}
