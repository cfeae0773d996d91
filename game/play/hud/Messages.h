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
    explicit Messages(const Formats::Fti* texts = nullptr) : texts_(texts) {}

    // Pushes the archive's text of that name; false when it is empty or absent.
    bool Push(const std::string& name, std::int32_t flags, float time);
    // False for an empty text, else true.
    bool PushText(std::span<const std::uint8_t> text, std::int32_t flags, float time);
    void Update(float seconds);

private:
    const Formats::Fti* texts_;
};

} // namespace Qel::Game::Hud
