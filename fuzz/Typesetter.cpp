// Random bytes as a briefing page: every text lays out, its lines keep no more bytes than it has.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/menu/Typesetter.h"

using Qel::Game::Menu::Typesetter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Typesetter::Page page = Typesetter::Layout(std::span<const std::uint8_t>(data, size), 12);
    std::size_t kept = 0;
    for (const Typesetter::Line& line : page.Lines)
        kept += line.Text.size();
    if (page.Lines.empty() || kept > size) __builtin_trap();
    return 0;
}
