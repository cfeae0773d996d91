// Quick save, quick load, the notices and the player's death on the play screen. Only their
// places exist so far: nothing is saved or loaded yet, and the player's death does not end the
// level.
#include "game/play/Viewer.h"

namespace Qel::Game::Play {

void Viewer::OnDied() {}

void Viewer::RestoreSnapshot(Flow::GameState&) {}

void Viewer::Notify(const std::string&) {}

Flow::Event Viewer::AskSnapshot(float, const std::optional<std::filesystem::path>&) {
    return Flow::Event::None;
}

void Viewer::OpenSnapshot() {}

void Viewer::QuickLoad() {}

bool Viewer::CanQuickLoad() {
    return false;
}

void Viewer::SaveSnapshot(const std::string&) {}

bool Viewer::SaveSlot(const std::string&) {
    return false;
}

} // namespace Qel::Game::Play
