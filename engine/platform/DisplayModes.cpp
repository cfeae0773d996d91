/*
 * Parses and formats sizes and builds the option lists of sizes. The windowed list is the standard
 * sizes that fit the bounds plus the current size. The exclusive list keeps one mode per size, the
 * one with the highest refresh rate. Both lists share one ordering, area first and then width,
 * applied with a stable sort so that equal keys keep their input order.
 */
#include "engine/platform/DisplayModes.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Format.h"

namespace Qel::Engine {
namespace {

// Accepts only ASCII digits and stops as soon as the running value passes INT32_MAX, so the long
// long never overflows. Zero is rejected, so "1280" gives 1280, while "", "+5", "0" and
// "2147483648" give none.
std::optional<int> PositiveDigits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return std::nullopt;
    }
    if (v <= 0) return std::nullopt;
    return static_cast<int>(v);
}

// Multiplies in long long so that large sizes such as 46341x46341 do not overflow int.
long long Area(int w, int h) {
    return static_cast<long long>(w) * h;
}

// Works for any type with Width and Height fields. For example, 1280x960 (1,228,800) comes before
// 1600x900 (1,440,000), and 1200x1200 comes before 1600x900 because their areas are equal and its
// width is smaller.
template <class T> bool ByAreaThenWidth(const T& a, const T& b) {
    long long aa = Area(a.Width, a.Height), ab = Area(b.Width, b.Height);
    if (aa != ab) return aa < ab;
    return a.Width < b.Width;
}

} // namespace

std::string Resolution::ToString() const {
    return Cat(Width, "x", Height);
}

// Exactly one lowercase 'x' is required, so "1280x960x2", "1280X960" and "1280 960" all give none.
// Signs, spaces and zero parts fail in PositiveDigits.
std::optional<Resolution> Resolution::TryParse(std::string_view text) {
    std::size_t x = text.find('x');
    if (x == std::string_view::npos || text.find('x', x + 1) != std::string_view::npos) return std::nullopt;
    auto w = PositiveDigits(text.substr(0, x));
    auto h = PositiveDigits(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return Resolution{*w, *h};
}

std::string ScreenMode::ToString() const {
    return Cat("ScreenMode { Width = ", Width, ", Height = ", Height, ", Refresh = ", Refresh,
               ", Size = ", Size().ToString(), " }");
}

const std::vector<Resolution>& Resolutions::Standard() {
    // Built on the first call; the returned reference stays valid for the rest of the program.
    static const std::vector<Resolution> sizes = {
        {640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 960},  {1600, 900},
        {1600, 1200}, {1920, 1080}, {1920, 1440}, {2560, 1440}, {3840, 2160},
    };
    return sizes;
}

std::vector<Resolution> Resolutions::Windowed(Resolution bounds, Resolution current) {
    std::vector<Resolution> list;
    for (const Resolution& r : Standard())
        if (r.Width <= bounds.Width && r.Height <= bounds.Height) list.push_back(r);
    // The current size is added only when it is not already one of the fitting standard sizes, and
    // it is added even when it exceeds the bounds.
    if (std::find(list.begin(), list.end(), current) == list.end()) list.push_back(current);
    // For example, bounds and current of 1366x768 give 640x480, 800x600, 1024x768, 1280x720, then
    // 1366x768 (1,049,088 after 921,600).
    std::stable_sort(list.begin(), list.end(), ByAreaThenWidth<Resolution>);
    return list;
}

std::vector<ScreenMode> Resolutions::Exclusive(const std::vector<ScreenMode>& modes) {
    std::vector<ScreenMode> best;
    // The first mode seen for each size is kept and is replaced only by a strictly higher refresh
    // rate, so on a tie the earlier mode stays.
    for (const ScreenMode& m : modes) {
        auto same =
            std::find_if(best.begin(), best.end(), [&](const ScreenMode& b) { return b.Size() == m.Size(); });
        if (same == best.end())
            best.push_back(m);
        else if (m.Refresh > same->Refresh)
            *same = m;
    }
    std::stable_sort(best.begin(), best.end(), ByAreaThenWidth<ScreenMode>);
    return best;
}

} // namespace Qel::Engine
