#pragma once
// Turns a camera's eye and direction into the renderer's view of a frame: the ordinary
// perspective of the play screen's cameras and the sniper scope's off-centre perspective.
#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Game::Player {

class CameraMath {
public:
    // A vertical field of view (degrees) widened on windows narrower than 4:3 so that the 4:3
    // horizontal extent is kept; unchanged at 4:3 or wider and for an aspect of zero or less.
    static float KeepWidth(float fieldOfView, float aspect);

    // The view from `eye` along `forward` (not normalised) with the given up direction: a
    // right-handed look-at and a 0..1-depth perspective of the vertical field of view in degrees.
    // Far may be +infinity. Throws std::invalid_argument naming the field of view (outside the
    // open range 0..180), the near or the far distance (not above zero, near not below far).
    static Engine::Render::View View(Engine::Vector3 eye, Engine::Vector3 forward, Engine::Vector3 up,
                                     float fieldOfView, float aspect, float nearPlane, float farPlane);

    // The sniper scope's view: up derived square to `forward` and leaning toward world z (stored
    // as the view's up), projected by ScopeProjection.
    static Engine::Render::View ScopeView(Engine::Vector3 eye, Engine::Vector3 forward, float zoom,
                                          float aspect, float nearPlane, float farPlane);

    // The scope's off-centre perspective: a focal length of Scope::Scale / zoom picture units, the
    // picture 480 units high and aspect x 480 wide, its axis through the row of Scope::Centre
    // counted from the top.
    static Engine::Matrix4x4 ScopeProjection(float zoom, float aspect, float nearPlane, float farPlane);
};

} // namespace Qel::Game::Player
