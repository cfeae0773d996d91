#pragma once
// What an HD texture run makes: the levels, the upscaler model, the enlargement and where the
// upscaler comes from.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Format.h"
#include "game/tools/hd/UpscaleModel.h"
#include "game/tools/hd/UpscalerSource.h"

namespace Qel::Game::HdTextures {

enum class HdModel { General = 0, Anime = 1 };

inline std::string_view ToString(HdModel v) {
    switch (v) {
    case HdModel::General: return "General";
    case HdModel::Anime: return "Anime";
    }
    return {};
}

struct HdOptions {
    std::vector<std::int32_t> Levels{}; // data folder numbers, processed in this order
    HdModel Model = HdModel::General;
    std::int32_t Scale = 2;
    UpscalerSource Source{};

    // Field by field; the levels by content.
    bool operator==(const HdOptions&) const = default;
    // The upscaler model that matches Model.
    Engine::Upscale::UpscaleModel Upscaler() const {
        return Model == HdModel::Anime ? Engine::Upscale::UpscaleModel::Anime : Engine::Upscale::UpscaleModel::General;
    }
    std::string ToString() const {
        return Engine::Cat("HdOptions { Levels = ", Engine::ListText(Levels), ", Model = ", HdTextures::ToString(Model),
                           ", Scale = ", Scale, ", Source = ", Source.ToString(),
                           ", Upscaler = ", Engine::Upscale::ToString(Upscaler()), " }");
    }

    // The six campaign levels, ascending.
    static const std::vector<std::int32_t>& AllLevels() {
        static const std::vector<std::int32_t> levels{3, 4, 5, 6, 7, 8};
        return levels;
    }
    // The allowed values of Scale.
    static const std::vector<std::int32_t>& Scales() {
        static const std::vector<std::int32_t> scales{2, 4};
        return scales;
    }
    static HdOptions Default() { return {AllLevels(), HdModel::General, 2, UpscalerSource::Default()}; }
};

} // namespace Qel::Game::HdTextures
