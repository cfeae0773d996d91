/*
 * Brings a model in front of the arena floor on screen by scaling its transform about the eye, by
 * the smallest factor that VuzoSprite::InFront gives over its box probes that the floor hides.
 */
#include "game/world/objects/FloorPull.h"

#include <algorithm>

#include "game/play/player/VuzoSprite.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Objects {

using Engine::Matrix4x4;
using Engine::Vector3;

Matrix4x4 FloorPull::Of(const QelObject& object, const Matrix4x4& transform, Vector3 eye, Vector3 forward,
                        Collision::ArenaSpace& space) {
    if (!object.Model) return transform;
    const Vector3 min = object.Model->Bounds.Min;
    const Vector3 max = object.Model->Bounds.Max;
    const float reach = (Engine::Transform(min, transform) - Engine::Transform(max, transform)).Length();
    float f = 1.0f;
    for (int i = 0; i < 18; ++i) {
        // Probe i sits at fractions (i%3/2, i/3%3/2, i/9) of the box, so i = 4 is the bottom
        // face's centre (0.5, 0.5, 0) and i = 17 is the top corner (1, 1, 1).
        const Vector3 grid{static_cast<float>(i % 3) / 2.0f, static_cast<float>((i / 3) % 3) / 2.0f,
                           static_cast<float>(i / 9)};
        const Vector3 p = Engine::Transform(min + (max - min) * grid, transform);
        auto crossing = space.FloorCrossing(eye, p);
        if (!crossing) continue;
        const Vector3 c = crossing->Point;
        if ((p - c).Length() > reach) continue;
        const float d = Vector3::Dot(p - eye, forward);
        if (d <= 0.001f) continue;
        f = std::min(f, Player::VuzoSprite::InFront(d, Vector3::Dot(c - eye, forward)));
    }
    if (f == 1.0f) return transform;
    // Translating by -eye, scaling, then translating back keeps the eye fixed.
    return transform * Matrix4x4::CreateTranslation(-eye) * Matrix4x4::CreateScale(f) *
           Matrix4x4::CreateTranslation(eye);
}

} // namespace Qel::Game::Objects
