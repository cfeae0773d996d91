#pragma once
// Display modes: window sizes, fullscreen modes, the setup the settings ask for, and the lists
// the options menu offers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Records.h"

namespace Qel::Engine {

enum class Fullscreen { Off = 0, Desktop = 1, Exclusive = 2 };

// A size in window units; text form "1280x960".
struct Resolution {
    int Width = 0;
    int Height = 0;

    bool operator==(const Resolution&) const = default;
    std::string ToString() const;
    // Two parts split at "x", each plain decimal digits greater than 0.
    static std::optional<Resolution> TryParse(std::string_view text);
};

// A display mode: size and refresh rate in Hz.
struct ScreenMode {
    int Width = 0;
    int Height = 0;
    float Refresh = 0;

    Resolution Size() const { return {Width, Height}; }
    // Two NaN refresh rates count as equal.
    bool operator==(const ScreenMode& o) const {
        return Width == o.Width && Height == o.Height && FloatEq(Refresh, o.Refresh);
    }
    // "ScreenMode { Width = 1920, Height = 1080, Refresh = 60, Size = 1920x1080 }"
    std::string ToString() const;
};

// What the settings ask of the display.
struct DisplaySetup {
    Fullscreen Mode = Fullscreen::Off;
    Resolution Windowed;                 // the window's size when Mode is Off
    std::optional<Resolution> Exclusive; // the exclusive mode's size; none means the desktop's

    bool operator==(const DisplaySetup&) const = default;
};

class Resolutions {
public:
    // The standard window sizes, smallest first.
    static const std::vector<Resolution>& Standard();
    // The standard sizes that fit the usable bounds plus the current size, without
    // duplicates, ordered by area and then by width.
    static std::vector<Resolution> Windowed(Resolution bounds, Resolution current);
    // Of each size the mode with the highest refresh rate (the first on ties), ordered by area
    // and then by width.
    static std::vector<ScreenMode> Exclusive(const std::vector<ScreenMode>& modes);
    // The element delta places after current, wrapping both ways; the first element when
    // current is not in the list; current itself for an empty list.
    template <class T> static T Step(const std::vector<T>& list, const T& current, int delta) {
        if (list.empty()) return current;
        std::ptrdiff_t n = static_cast<std::ptrdiff_t>(list.size());
        std::ptrdiff_t i = 0;
        while (i < n && !(list[static_cast<std::size_t>(i)] == current))
            ++i;
        if (i == n) return list.front();
        std::ptrdiff_t j = ((i + delta) % n + n) % n;
        return list[static_cast<std::size_t>(j)];
    }
};

} // namespace Qel::Engine

template <> struct std::hash<Qel::Engine::ScreenMode> {
    std::size_t operator()(const Qel::Engine::ScreenMode& m) const noexcept {
        return Qel::Engine::HashAll(m.Width, m.Height, m.Refresh);
    }
};
