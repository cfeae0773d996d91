#pragma once
// The player's usable items as the level runs them: the item animations of the sprite archive
// and the live twisters of the tornado item, which the effects view draws.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/scripts/Twister.h"

namespace Qel::Formats {
class Bni;
class ModelAnimation;
} // namespace Qel::Formats

namespace Qel::Game::Scripts {

class Items {
public:
    using AnimationRef = std::shared_ptr<const Formats::ModelAnimation>;

    Items() = default;
    // sprites: the level's sprite archive, owned by the level (none: no item animations).
    explicit Items(const Formats::Bni* sprites) : sprites_(sprites) {}

    // The model animation of that name in the sprite archive, or none. Every answer is kept,
    // none included; an entry that does not parse as an animation is reported once on the
    // error stream and counts as none.
    AnimationRef GetAnimation(const std::string& name);

    // The live twisters, in the order they were made.
    std::vector<std::unique_ptr<Twister>> Twisters;

private:
    const Formats::Bni* sprites_ = nullptr;
    std::unordered_map<std::string, AnimationRef> animations_;
};

} // namespace Qel::Game::Scripts
