#include "game/play/hud/SniperView.h"

namespace Qel::Game::Hud {

void SniperView::Draw(Player::Vuzo&, Scripts::ScriptRuntime&, const Play::FrameBlend&, float) {}

std::optional<Engine::Render::View> SniperView::DrawStrike(Scripts::ScriptRuntime&, StrikeSkip, float) {
    return std::nullopt;
}

} // namespace Qel::Game::Hud
