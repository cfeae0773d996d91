#include "game/tools/mods/ModelSwap.h"

#include <algorithm>

namespace Qel::Game::Mods {

void ModelSwap::Pose(const Formats::Pose& pose, std::int32_t hidden) {
    std::size_t count = std::min({Meshes.size(), Fits.size(), Poses.size(), pose.size()});
    for (std::size_t i = 0; i < count; ++i) {
        if (!Meshes[i] || !pose[i]) continue;
        if ((static_cast<std::uint32_t>(hidden) >> (i % 32)) & 1u) continue;
        Poses[i] = Fits[i].Fit(*pose[i]);
    }
}

} // namespace Qel::Game::Mods
