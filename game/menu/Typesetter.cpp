/*
 * Splits a page of bytes into positioned lines. A backslash, an optional number and a code letter
 * end the line and start the next at a new x and y, add a pause, or switch the counting of typed
 * bytes on or off; every other byte is text. Position counts typed bytes plus pauses, each line's
 * Start is the position where it begins, and the page's Length is the final position.
 */
#include "game/menu/Typesetter.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/core/Format.h"

namespace Qel::Game::Menu {

namespace {

bool IsNumberByte(std::uint8_t b) {
    return (b >= '0' && b <= '9') || b == '-';
}

// A typing position that stays inside 32 bits however long the pauses.
std::int32_t Advance(std::int32_t position, std::int64_t by) {
    // Summing in 64 bits before clamping makes a huge pause saturate at the 32-bit limit instead
    // of wrapping.
    const std::int64_t sum = std::int64_t{position} + by;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

} // namespace

std::string Typesetter::Line::ToString() const {
    return Engine::Cat("Line { Text = ", std::string(Text.begin(), Text.end()), ", X = ", X, ", Y = ", Y,
                       ", Centred = ", Centred ? "True" : "False", ", Start = ", Start, " }");
}

Typesetter::Page Typesetter::Layout(std::span<const std::uint8_t> page, float startY) {
    Page result;
    Line current;
    current.Y = startY;
    std::int32_t position = 0;
    bool typed = true;

    // Lines are pushed even when empty; the next line's Start is the position reached so far.
    auto endLine = [&] {
        result.Lines.push_back(current);
        current.Text.clear();
        current.Start = position;
    };
    auto nextAt = [&](float x, float y, bool centred) {
        current.X = x;
        current.Y = y;
        current.Centred = centred;
    };

    std::size_t i = 0;
    while (i < page.size()) {
        const std::uint8_t b = page[i++];
        if (b != '\\') {
            current.Text.push_back(b);
            if (typed) position = Advance(position, 1);
            continue;
        }
        const std::size_t runStart = i;
        while (i < page.size() && IsNumberByte(page[i]))
            ++i;
        std::optional<std::int32_t> number;
        // Only a run that parses whole counts: "12-3" stops at the minus, fails the end check and
        // leaves the code's default, though the run is still consumed.
        if (i > runStart) {
            const char* first = reinterpret_cast<const char*>(page.data() + runStart);
            const char* last = reinterpret_cast<const char*>(page.data() + i);
            std::int32_t value = 0;
            auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc{} && end == last) number = value;
        }
        if (i >= page.size()) break; // no code letter at the end of the text
        const std::uint8_t code = page[i++];
        const float y = current.Y;
        switch (code) {
        case 'c':
            endLine();
            nextAt(static_cast<float>(number.value_or(300)), y, true);
            break;
        case 'n':
            endLine();
            // Example: on y 100 a bare n gives y 136 and "\12n" gives 148, so a bare n moves as
            // far as a bare y.
            nextAt(0, y + 36 + static_cast<float>(number.value_or(0)), false);
            break;
        case 'x':
            endLine();
            nextAt(static_cast<float>(number.value_or(0)), y, false);
            break;
        case 'y':
            endLine();
            nextAt(0, y + static_cast<float>(number.value_or(36)), false);
            break;
        case 'p':
            // Pauses count even while typing is off, and a negative number moves the position
            // back.
            position = Advance(position, number.value_or(0));
            break;
        case 'd':
            typed = true;
            break;
        case 'i':
            typed = false;
            break;
        default:
            break; // unknown: dropped with its backslash and number
        }
    }
    // The last line is always pushed, so Lines has at least one entry.
    result.Lines.push_back(current);
    result.Length = position;
    return result;
}

} // namespace Qel::Game::Menu
