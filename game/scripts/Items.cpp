#include "game/scripts/Items.h"

#include <iostream>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/Bni.h"
#include "formats/ModelAnimation.h"

namespace Qel::Game::Scripts {

void Items::UseItem() {
    (void)runtime_;
}

bool Items::CanUse(Player::Inventory::Item) const {
    return true;
}

void Items::TriggerBomb() {}

void Items::UpdateTwisters() {}

void Items::UpdateThrown(Objects::QelObject&) {}

std::vector<Items::AnimationRef> Items::Animations() {
    return {};
}

Items::AnimationRef Items::GetAnimation(const std::string& name) {
    if (auto it = animations_.find(name); it != animations_.end()) return it->second;
    AnimationRef animation;
    if (sprites_) {
        if (const auto* entry = sprites_->Index.Entries.find(name)) {
            try {
                animation = std::make_shared<const Formats::ModelAnimation>(
                    Formats::ModelAnimation::Parse(name, sprites_->Index.Data, entry->Offset));
            } catch (const std::out_of_range& e) {
                std::cerr << "item animation " << name << ": " << e.what() << "\n";
            } catch (const Engine::FormatError& e) {
                std::cerr << "item animation " << name << ": " << e.what() << "\n";
            }
        }
    }
    animations_.emplace(name, animation);
    return animation;
}

} // namespace Qel::Game::Scripts
