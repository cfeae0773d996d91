// Reads arbitrary bytes as a saved game: a save or none, and a save writes back to a text that
// reads as the same save.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/flow/SaveGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qel::Game::Flow::SaveGame;
    auto save = SaveGame::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!save) return 0;
    auto text = save->ToJson();
    if (!text) __builtin_trap(); // a snapshot read from a file is always an object
    auto again = SaveGame::Parse(*text);
    if (!again || again->Level != save->Level || again->Kind != save->Kind) __builtin_trap();
    return 0;
}
