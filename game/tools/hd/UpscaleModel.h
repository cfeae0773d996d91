#pragma once
// The model the external upscaler is told to use.
#include <string_view>

namespace Qel::Engine::Upscale {

enum class UpscaleModel { General = 0, Anime = 1 };

inline std::string_view ToString(UpscaleModel v) {
    switch (v) {
    case UpscaleModel::General: return "General";
    case UpscaleModel::Anime: return "Anime";
    }
    return {};
}

// The name the program knows the model by.
inline std::string_view ModelName(UpscaleModel v) {
    switch (v) {
    case UpscaleModel::General: return "realesrgan-x4plus";
    case UpscaleModel::Anime: return "realesr-animevideov3";
    }
    return {};
}

} // namespace Qel::Engine::Upscale
