#pragma once
// The mouse cursor of the menus: the game's ARROW sprite from the text archive, enlarged by a
// whole number with the window, index 0 transparent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Format.h"

namespace Qel::Formats {
class Fti;
}

namespace Qel::Game::Menu {

class Ui;

class MenuCursor {
public:
    struct Image {
        std::vector<std::uint8_t> Rgba; // 4 bytes a pixel (R, G, B, A), rows from the top
        int Width = 0;
        int Height = 0;
        int HotX = 0;
        int HotY = 0;

        bool operator==(const Image&) const = default;
        std::string ToString() const {
            return Engine::Cat("Image { Rgba = ", Engine::ListText(Rgba), ", Width = ", Width, ", Height = ", Height,
                               ", HotX = ", HotX, ", HotY = ", HotY, " }");
        }
    };

    // Sets the cursor at the window's scale: min(width / 600, height / 360), truncated, at
    // least 1. Without an ARROW (or without a frame in it) the system cursor stays.
    static void Apply(Ui& ui);
    // Frame 0 of ARROW, scale times larger (a whole number, at least 1) in the colours of
    // SYS_PAL, the hotspot scaled and kept inside the image. None without an ARROW entry, with
    // no frame, a frame that does not decode or is empty, or one too large for a cursor.
    static std::optional<Image> Build(const Formats::Fti& texts, int scale);

    // The scale of Apply for a window size.
    static int ScaleOf(int width, int height);
};

} // namespace Qel::Game::Menu
