/*
 * Fills the renderer's point lights for one frame, clearing the previous frame's first and adding
 * them in a fixed order.
 */
#include "game/world/level/LightSources.h"

#include <algorithm>
#include <cmath>

#include "game/world/objects/QelObject.h"

namespace Qel::Game::Level {

using Engine::Vector3;

float LightSources::Flicker(std::int32_t tick, std::int32_t index) {
    const double c = static_cast<double>(tick) * 1.3 + static_cast<double>(index) * 2.1;
    // The product of the two sines lies between -1 and 1, so the bracket lies between 0 and 1 and
    // the result between 0.7 and 1. At tick 0 and index 0 both sines are 0, which gives 0.85.
    return static_cast<float>(1 - (std::sin(c * 0.37 + index) * std::sin(c) * 0.5 + 0.5) * 0.3);
}

void LightSources::Gather(Engine::Render::PointLights& lights, const Scene& scene) {
    lights.Count = 0;
    if (scene.MuzzleFlash)
        lights.Add({scene.PlayerPosition + Vector3{0, 0, 3.5f}, MuzzleFlashColour, MuzzleFlashRadius});

    for (const auto& round : scene.SniperVisuals)
        if (round) lights.Add({round->Position, SniperRoundColour, SniperRoundRadius});

    for (const auto& object : scene.Objects) {
        if (!object || object->Dead || object->EffectFrames <= 0) continue;
        // Fades from full colour to none as EffectTime runs up to EffectFrames: 15 of 60 frames
        // gives 0.75.
        const float e =
            std::clamp(1 - object->EffectTime / static_cast<float>(object->EffectFrames), 0.0f, 1.0f);
        lights.Add({object->Position, CountdownColour * e, std::max(1.0f, object->Scale) * 60});
    }

    for (std::size_t i = 0; i < scene.BoxObjects.size(); ++i) {
        const auto& object = scene.BoxObjects[i];
        if (!object || object->Dead || !object->Visible || !object->Model || object->Model->Name != "FIRE") continue;
        const Formats::Box& bounds = object->Model->Bounds;
        // Four times the model's wider horizontal side: a 3 by 2 box gives 12, which the max below
        // raises to 20.
        const float size = 4 * std::max(bounds.Max.X - bounds.Min.X, bounds.Max.Y - bounds.Min.Y);
        lights.Add({object->Position, FireColour * Flicker(scene.Tick, static_cast<std::int32_t>(i)),
                    std::max(20.0f, size)});
    }
}

} // namespace Qel::Game::Level
