#pragma once
// Where the external upscaler's release archive is fetched from, and the SHA-256 it must have.
#include <string>
#include <string_view>

#include "engine/core/Format.h"
#include "engine/core/Text.h"

namespace Qel::Game::HdTextures {

struct UpscalerSource {
    std::string Url{};
    std::string Sha256{}; // 64 lower-case hexadecimal digits; empty when none is known

    bool operator==(const UpscalerSource&) const = default;
    std::string ToString() const { return Engine::Cat("UpscalerSource { Url = ", Url, ", Sha256 = ", Sha256, " }"); }

    // The built-in source. The upscaler driver fills in its location and digest; until then it
    // names none.
    static UpscalerSource Default() { return {}; }
    // The source the settings name: an empty URL takes the default one, an empty digest takes
    // the default digest only with the default URL; digests are lower-cased.
    static UpscalerSource Of(std::string_view url, std::string_view sha256) {
        UpscalerSource source = Default();
        if (!url.empty()) {
            source.Url = std::string(url);
            source.Sha256.clear();
        }
        if (!sha256.empty()) source.Sha256 = Engine::ToLowerAscii(sha256);
        return source;
    }
};

} // namespace Qel::Game::HdTextures
