#pragma once
// The queue of short texts shown in the middle of the screen: at most four wait, one is shown
// at a time in up to two lines of at most 35 bytes, optionally growing in and shrinking out.
// Texts are byte strings in the game's 8-bit character set.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Qel::Formats {
class Fti;
}

namespace Qel::Game::Hud {

class FontView;

class Messages {
public:
    struct Message {
        // One or two lines.
        std::vector<std::vector<std::uint8_t>> Lines;
        // Bit 0: shown with a pause that grows the text in and shrinks it out; bit 1: pushed to
        // the front of the queue.
        std::int32_t Flags = 0;
        // Seconds shown.
        float Time = 0;
        bool operator==(const Message&) const = default;
    };

    // Splits a text into lines: a backslash followed by the letter n.
    static constexpr std::array<std::uint8_t, 2> Separator{0x5C, 0x6E};
    static constexpr std::size_t LineLength = 35;
    static constexpr std::size_t Waiting = 4;

    // Over the text archive (texts by name) and the two fonts; none of them is owned, and a
    // missing one leaves its part undone (no texts to push by name, nothing drawn).
    Messages(const Formats::Fti* texts, const FontView* bigFont, const FontView* smallFont);

    const Formats::Fti* Texts;
    const FontView* BigFont;
    const FontView* SmallFont;
    std::deque<Message> Queue;
    std::optional<Message> Current;
    float TimeLeft = 0;
    float Pause = 0; // 0 to 0.5 seconds

    // Pushes the archive's text of that name; false when it is empty or absent.
    bool Push(const std::string& name, std::int32_t flags, float time);
    // Queues the text; false, and nothing queued, for an empty one.
    bool PushText(std::span<const std::uint8_t> text, std::int32_t flags, float time);
    // Once per drawn frame, before Draw.
    void Update(float dt);
    // The current message centred on a canvas of that width.
    void Draw(float canvasWidth) const;
};

} // namespace Qel::Game::Hud
