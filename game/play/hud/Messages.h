#pragma once
// The head-up display's queue of short messages. Only its shape exists yet: what is pushed
// is not shown.
#include <cstdint>
#include <span>
#include <string>

namespace Qel::Formats {
class Fti;
}

namespace Qel::Game::Hud {

class Messages {
public:
    // The text of that name of the font archive; false for an empty text.
    bool Push(const Formats::Fti& texts, const std::string& name, std::int32_t flags, float time);
    // False for an empty text, else true.
    bool PushText(std::span<const std::uint8_t> text, std::int32_t flags, float time);
    void Update(float seconds);
};

} // namespace Qel::Game::Hud
