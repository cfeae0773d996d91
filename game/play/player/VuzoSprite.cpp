#include "game/play/player/VuzoSprite.h"

#include "engine/core/Numbers.h"
#include "formats/Bni.h"
#include "formats/SpriteAnimation.h"

namespace Qel::Game::Player {

VuzoSprite::VuzoSprite(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
                       Engine::Render::Shading shading, Mods::ModImages* mods)
    : renderer_(&renderer), sprites_(&sprites), palette_(&palette), shading_(shading), mods_(mods) {}

void VuzoSprite::Add(std::shared_ptr<Formats::SpriteAnimation> animation) {
    if (!animation) return;
    const std::string name = animation->Name;
    added_[name] = std::move(animation);
}

std::int32_t VuzoSprite::FrameCount(const std::string& name) const {
    if (auto it = added_.find(name); it != added_.end()) return it->second->FrameCount;
    if (const auto animation = sprites_->FindAnimation(name)) return animation->FrameCount;
    return 0;
}

std::int32_t VuzoSprite::FrameCount(Vuzo::State state) const {
    const auto index = static_cast<std::size_t>(state);
    if (index >= StateAnimations.size()) return 0;
    return FrameCount(std::string(StateAnimations[index]));
}

void VuzoSprite::Draw(const Vuzo&, Engine::Vector3, Engine::Vector3, Engine::Vector3, Engine::Vector3, float,
                      const Collision::ArenaSpace&) {}

float VuzoSprite::InFront(float depth, std::optional<float> floorDepth) {
    if (!floorDepth) return 1.0f;
    return Engine::Clamp(*floorDepth / depth * 0.98f, 0.1f, 1.0f);
}

} // namespace Qel::Game::Player
