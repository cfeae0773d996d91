#pragma once
// Where the external upscaler's release archive is fetched from, and the SHA-256 it must have.
#include <string>

#include "engine/core/Format.h"

namespace Qel::Game::HdTextures {

struct UpscalerSource {
    std::string Url{};
    std::string Sha256{}; // 64 lower-case hexadecimal digits; empty when none is known

    bool operator==(const UpscalerSource&) const = default;
    std::string ToString() const { return Engine::Cat("UpscalerSource { Url = ", Url, ", Sha256 = ", Sha256, " }"); }

    // The built-in source. The upscaler driver fills in its location and digest; until then it
    // names none.
    static UpscalerSource Default() { return {}; }
};

} // namespace Qel::Game::HdTextures
