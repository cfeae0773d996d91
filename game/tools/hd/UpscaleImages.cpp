/*
 * Prepares game frames for the external upscaler and turns its output back into frames of the
 * wanted size. Input calls Bleed, which fills transparent pixels pass by pass through Mean, then
 * tiles the bled frame with Wrap into a border. Output averages g x g boxes of the upscaled image
 * with Box to drop the border and any extra scale, and rebuilds alpha with Cover unless AllOpaque
 * shows the frame is fully opaque. Pixels and CheckSize validate sizes before indexing begins.
 */
#include "game/tools/hd/UpscaleImages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Numbers.h"

namespace Qel::Game::HdTextures {
namespace {

// w x h pixels of 4 bytes, sizes positive and the product within reason.
std::size_t Pixels(int w, int h, const char* what) {
    // Each side must be 1 to 65536; zero or negative sizes are refused here, before any division
    // or modulo by them.
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536)
        throw std::invalid_argument(std::string(what) + ": size " + std::to_string(w) + " x " + std::to_string(h));
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

void CheckSize(std::span<const std::uint8_t> rgba, int w, int h, const char* what) {
    if (rgba.size() != Pixels(w, h, what) * 4)
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(rgba.size()) + " bytes for " +
                                    std::to_string(w) + " x " + std::to_string(h) + " pixels");
}

int Wrap(int v, int n) {
    // The C++ remainder keeps the sign of v, so negatives are shifted into range: Wrap(-1, 4) is
    // -1 % 4 = -1, giving 3. This makes the border repeat the frame as a tile even when b exceeds
    // w.
    const int m = v % n;
    return m < 0 ? m + n : m;
}

} // namespace

std::vector<std::uint8_t> UpscaleImages::Input(std::span<const std::uint8_t> frame, int w, int h, int b) {
    if (b < 0 || b > 65536) throw std::invalid_argument("UpscaleImages.Input: border " + std::to_string(b));
    // Bleed checks w and h first, so Wrap below never takes a remainder by zero.
    const std::vector<std::uint8_t> bled = Bleed(frame, w, h);
    const int ow = w + 2 * b, oh = h + 2 * b;
    std::vector<std::uint8_t> out(Pixels(ow, oh, "UpscaleImages.Input") * 4);
    for (int y = 0; y < oh; ++y) {
        // With w = 4 and b = 2, output column 0 reads source column Wrap(-2, 4) = 2 and column 6
        // reads Wrap(4, 4) = 0.
        const std::size_t row = static_cast<std::size_t>(Wrap(y - b, h)) * static_cast<std::size_t>(w);
        for (int x = 0; x < ow; ++x) {
            const std::size_t from = (row + static_cast<std::size_t>(Wrap(x - b, w))) * 4;
            std::copy_n(bled.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        out.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * ow + x) * 4));
        }
    }
    return out;
}

std::vector<std::uint8_t> UpscaleImages::Bleed(std::span<const std::uint8_t> rgba, int w, int h) {
    CheckSize(rgba, w, h, "UpscaleImages.Bleed");
    std::vector<std::uint8_t> copy(rgba.begin(), rgba.end());
    const std::size_t n = copy.size() / 4;
    std::vector<std::uint8_t> known(n);
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < n; ++i) {
        // Only alpha 0 counts as transparent; any other alpha, however faint, keeps its colour and
        // serves as a source.
        known[i] = copy[i * 4 + 3] != 0;
        if (!known[i]) pending.push_back(i);
    }
    std::vector<std::size_t> collected;
    while (!pending.empty()) {
        collected.clear();
        for (std::size_t i : pending)
            if (Mean(copy, known, static_cast<int>(i % static_cast<std::size_t>(w)), static_cast<int>(i / static_cast<std::size_t>(w)), w, h))
                collected.push_back(i);
        // No pixel gained a colour this pass: the rest touch no known pixel, as in a fully
        // transparent frame, and keep their original colour.
        if (collected.empty()) break;
        // Marked only now: the colours of this pass feed the next one, not each other.
        for (std::size_t i : collected) known[i] = 1;
        std::erase_if(pending, [&](std::size_t i) { return known[i] != 0; });
    }
    // Every alpha becomes 255, including pixels the bleed never reached.
    for (std::size_t i = 0; i < n; ++i) copy[i * 4 + 3] = 255;
    return copy;
}

bool UpscaleImages::Mean(std::span<std::uint8_t> rgba, std::span<const std::uint8_t> known, int x, int y, int w, int h) {
    const std::size_t pixels = Pixels(w, h, "UpscaleImages.Mean");
    if (rgba.size() != pixels * 4 || known.size() != pixels || x < 0 || y < 0 || x >= w || y >= h)
        throw std::invalid_argument("UpscaleImages.Mean: pixel or buffers out of the image");
    int sum[3] = {0, 0, 0}, count = 0;
    const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& [nx, ny] : neighbours) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const std::size_t i = static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) + static_cast<std::size_t>(nx);
        if (!known[i]) continue;
        for (int c = 0; c < 3; ++c) sum[c] += rgba[i * 4 + static_cast<std::size_t>(c)];
        ++count;
    }
    if (count == 0) return false;
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    // The mean rounds to nearest, halves up: neighbours 10 and 13 give (23 + 1) / 2 = 12.
    for (int c = 0; c < 3; ++c) rgba[at + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    return true;
}

std::vector<std::uint8_t> UpscaleImages::Output(std::span<const std::uint8_t> up, int a, std::span<const std::uint8_t> frame,
                                                int w, int h, int b, int s, HdAlpha alpha) {
    CheckSize(frame, w, h, "UpscaleImages.Output");
    // The run scale must be a whole multiple of the wanted scale, both at most 16: a = 4 with s =
    // 2 is accepted, a = 4 with s = 3 is refused.
    if (s < 1 || s > 16 || a < s || a > 16 || a % s != 0)
        throw std::invalid_argument("UpscaleImages.Output: run scale " + std::to_string(a) + " for scale " + std::to_string(s));
    if (b < 0 || b > 65536) throw std::invalid_argument("UpscaleImages.Output: border " + std::to_string(b));
    const int upWidth = a * (w + 2 * b), upHeight = a * (h + 2 * b);
    CheckSize(up, upWidth, upHeight, "UpscaleImages.Output");
    // Each output pixel averages a g x g block; with a = 4 and s = 2, g = 2, and with a equal to
    // s, g = 1 and the pixel is copied unchanged.
    const int g = a / s;
    const bool opaque = AllOpaque(frame);
    const int ow = s * w, oh = s * h;
    std::vector<std::uint8_t> out(Pixels(ow, oh, "UpscaleImages.Output") * 4);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(ow) + static_cast<std::size_t>(x)) * 4;
            // a * b skips the upscaled border. With a = 4, b = 2 and g = 2, output pixel (0, 0)
            // averages upscaled pixels (8..9, 8..9).
            Box(up, upWidth, a * b + g * x, a * b + g * y, g, std::span<std::uint8_t, 3>(p, 3));
            // Maps the centre of the output pixel back into frame coordinates: with s = 2, x = 0
            // gives -0.25, which Cover clamps to 0, and x = 1 gives 0.25.
            const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(s) - 0.5f;
            const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(s) - 0.5f;
            // A fully opaque frame skips the sampling, and every output alpha is 255.
            p[3] = opaque ? 255 : Cover(frame, w, h, fx, fy, alpha);
        }
    return out;
}

bool UpscaleImages::AllOpaque(std::span<const std::uint8_t> rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

void UpscaleImages::Box(std::span<const std::uint8_t> img, int width, int left, int top, int g, std::span<std::uint8_t, 3> dest) {
    // The image height is taken as size / (width * 4), so the size must be a whole number of rows
    // and the box must fit inside them.
    if (width <= 0 || g <= 0 || left < 0 || top < 0 || left + g > width || img.size() % (static_cast<std::size_t>(width) * 4) != 0 ||
        static_cast<std::size_t>(top + g) > img.size() / (static_cast<std::size_t>(width) * 4))
        throw std::invalid_argument("UpscaleImages.Box: box outside the image");
    int sum[3] = {0, 0, 0};
    for (int y = top; y < top + g; ++y)
        for (int x = left; x < left + g; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) sum[c] += img[at + static_cast<std::size_t>(c)];
        }
    const int area = g * g;
    // The same half-up rounding as Mean, over g * g samples.
    for (int c = 0; c < 3; ++c) dest[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
}

std::uint8_t UpscaleImages::Cover(std::span<const std::uint8_t> frame, int w, int h, float x, float y, HdAlpha alpha) {
    CheckSize(frame, w, h, "UpscaleImages.Cover");
    // Clamped into the frame; a point that is not a number samples the first pixel.
    x = x >= 0 ? std::min(x, static_cast<float>(w - 1)) : 0.0f;
    y = y >= 0 ? std::min(y, static_cast<float>(h - 1)) : 0.0f;
    // After clamping, x1 and y1 stay on the last column or row at the edge, so the sample there
    // reduces to x0 and y0.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const int x1 = std::min(w - 1, x0 + 1), y1 = std::min(h - 1, y0 + 1);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const auto A = [&](int i, int j) {
        return static_cast<float>(frame[(static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * 4 + 3]);
    };
    // Bilinear blend of the four alphas. Between alpha 0 and 255 at fx = 0.5, fy = 0, it gives
    // 127.5.
    const float v = (A(x1, y1) * fx + A(x0, y1) * (1 - fx)) * fy + (A(x1, y0) * fx + A(x0, y0) * (1 - fx)) * (1 - fy);
    // Hard thresholds at 128, so 127.5 becomes 0; Soft rounds half to even, so the same value
    // becomes 128.
    if (alpha == HdAlpha::Hard) return v >= 128 ? 255 : 0;
    return static_cast<std::uint8_t>(Engine::Clamp(Engine::RoundHalfEven(v), 0.0f, 255.0f));
}

} // namespace Qel::Game::HdTextures
