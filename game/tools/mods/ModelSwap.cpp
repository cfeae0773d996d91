#include "game/tools/mods/ModelSwap.h"

#include <algorithm>

namespace Qel::Game::Mods {

void ModelSwap::Pose(std::span<const std::span<const Engine::Vector3>> parts, std::int32_t hidden) {
    std::size_t count = std::min({Meshes.size(), Fits.size(), Poses.size(), parts.size()});
    for (std::size_t i = 0; i < count; ++i) {
        if (!Meshes[i]) continue;
        if ((static_cast<std::uint32_t>(hidden) >> (i % 32)) & 1u) continue;
        Poses[i] = Fits[i].Fit(parts[i]);
    }
}

} // namespace Qel::Game::Mods
