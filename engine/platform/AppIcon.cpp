#include "engine/platform/AppIcon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Qel::Engine {
namespace {

struct Rgba {
    std::uint8_t R, G, B, A;
};

// Coverage of a pixel by a shape given as a signed distance (negative inside), one pixel of
// soft edge.
float Cover(float distance) {
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

void Blend(std::uint8_t* p, Rgba c, float alpha) {
    float a = alpha * (c.A / 255.0f);
    float under = p[3] / 255.0f;
    float out = a + under * (1 - a);
    if (out <= 0) return;
    const std::uint8_t src[3] = {c.R, c.G, c.B};
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>(std::lround((src[i] * a + p[i] * under * (1 - a)) / out));
    p[3] = static_cast<std::uint8_t>(std::lround(out * 255));
}

} // namespace

std::vector<std::uint8_t> AppIcon::Pixels() {
    // A dark disc with a bright ring and a tail across its lower right: a round letter mark.
    constexpr Rgba disc{24, 40, 64, 255};
    constexpr Rgba ring{240, 168, 48, 255};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Size * Size * 4), 0);
    const float c = Size / 2.0f;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * Size + x) * 4)];
            float px = x + 0.5f - c, py = y + 0.5f - c;
            float r = std::sqrt(px * px + py * py);
            Blend(p, disc, Cover(r - 15.5f));
            Blend(p, ring, Cover(std::fabs(r - 9.0f) - 2.5f));
            // The tail: a short thick stroke from the ring outwards at 45 degrees.
            float along = (px + py) * 0.70710678f, across = (px - py) * 0.70710678f;
            if (along > 6.0f && along < 14.0f) Blend(p, ring, Cover(std::fabs(across) - 2.0f));
        }
    }
    return pixels;
}

Sdl::SDL_Surface* AppIcon::Load(const Sdl::Api& sdl) {
    Sdl::SDL_Surface* surface = sdl.SDL_CreateSurface(Size, Size, Sdl::SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    std::vector<std::uint8_t> pixels = Pixels();
    auto* dest = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < Size; ++y)
        std::memcpy(dest + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                    &pixels[static_cast<std::size_t>(y * Size * 4)], static_cast<std::size_t>(Size * 4));
    return surface;
}

} // namespace Qel::Engine
