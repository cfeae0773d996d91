// Reads arbitrary bytes as a "mod.txt": the decoded text is valid UTF-8, and the record it
// gives reads back equal from its own written form.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Text.h"
#include "game/tools/mods/ModInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qel::Game::Mods::ModInfo;
    const std::string text = ModInfo::Text(std::span<const std::uint8_t>(data, size));
    for (std::size_t at = 0; at < text.size();) {
        const Qel::Engine::CodePoint c = Qel::Engine::DecodeUtf8(text, at);
        if (!c.Valid) __builtin_trap();
        at += c.Length;
    }
    const ModInfo info = ModInfo::Parse("fuzz", text);
    if (!(ModInfo::Parse("fuzz", info.Format()) == info)) __builtin_trap();
    return 0;
}
