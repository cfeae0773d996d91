#include "game/tools/SniperTest.h"

#include <stdexcept>
#include <vector>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Tools {

Play::SniperSetup SniperTest::Setup(std::string_view text) {
    std::vector<float> numbers;
    for (const std::string& part : Engine::Split(text, ',')) {
        if (part.empty()) continue;
        auto v = Engine::ParseFloat(part);
        if (!v) throw std::invalid_argument(Engine::Cat("not a decimal number: '", part, "' in ", text));
        numbers.push_back(*v);
    }
    return {numbers.empty() ? 1.0f : numbers[0], numbers.size() < 2 ? 0.0f : numbers[1]};
}

void SniperTest::Step(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t) {
    if (Options.Strike && !StrikePlayed && t >= 1) {
        StrikePlayed = true;
        runtime.PlayStrikeScene(Scripts::StrikeScene::Kind::Called, *Options.Strike);
    }
    if (!Options.Sniper) return;
    if (!SniperSince) {
        if (!vuzo.OnGround || t < 0.5f) return;
        vuzo.EnterSniper();
        vuzo.Scope.Zoom = Options.Sniper->first;
        vuzo.Scope.Pitch = Options.Sniper->second;
        SniperSince = t;
    }
    const float s = t - *SniperSince;
    auto hold = [&](Engine::Key key, bool on) {
        if (on) input.TestHeld.insert(key);
        else input.TestHeld.erase(key);
    };
    hold(Engine::Key::ZoomIn, Options.Zoom > s);
    hold(Engine::Key::Fire, Options.Fire || (Options.SniperFire && 1 <= s && s < 1.1f));
}

} // namespace Qel::Game::Tools
