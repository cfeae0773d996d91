#pragma once
// Where the external upscaler's release archive is fetched from, and the SHA-256 it must have.
#include <string>
#include <string_view>

#include "engine/core/Format.h"
#include "engine/core/Text.h"

namespace Qel::Engine::Upscale {

struct UpscalerSource {
    std::string Url{};    // http or https URL, "file:" URL or plain file path
    std::string Sha256{}; // 64 lower-case hexadecimal digits; empty when none is known

    bool operator==(const UpscalerSource&) const = default;
    std::string ToString() const { return Cat("UpscalerSource { Url = ", Url, ", Sha256 = ", Sha256, " }"); }

    // The built-in source: the upscaler's Linux release archive, as its project's front page
    // links it. No checksum of it is published there, so the digest stays empty and installing
    // asks for upscaler_sha256 rather than running a download nobody has checked.
    static UpscalerSource Default() {
        return {"https://github.com/xinntao/Real-ESRGAN/releases/download/v0.2.5.0/"
                "realesrgan-ncnn-vulkan-20220424-ubuntu.zip",
                ""};
    }
    // The source the settings name: an empty URL takes the default one, an empty digest takes
    // the default digest only with the default URL; digests are lower-cased.
    static UpscalerSource Of(std::string_view url, std::string_view sha256) {
        UpscalerSource source = Default();
        if (!url.empty()) {
            source.Url = std::string(url);
            source.Sha256.clear();
        }
        if (!sha256.empty()) source.Sha256 = ToLowerAscii(sha256);
        return source;
    }
};

} // namespace Qel::Engine::Upscale

namespace Qel::Game::HdTextures {
// The HD texture run names the source of its upscaler among its own options.
using Engine::Upscale::UpscalerSource;
} // namespace Qel::Game::HdTextures
