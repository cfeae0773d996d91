#include "game/play/hud/HudView.h"

#include "formats/Fti.h"

namespace Qel::Game::Hud {

bool Messages::Push(const std::string& name, std::int32_t flags, float time) {
    return texts_ && PushText(texts_->GetTextBytes(name), flags, time);
}

bool Messages::PushText(std::span<const std::uint8_t> text, std::int32_t, float) {
    return !text.empty();
}

void Messages::Update(float) {}

HudView::HudView(Engine::Render::Renderer&, Formats::Bni&, const Formats::Palette&, const Formats::Fti& texts,
                 Mods::ModImages*)
    : Messages(&texts) {}

void HudView::Enter(const Formats::Palette&) {}

} // namespace Qel::Game::Hud
