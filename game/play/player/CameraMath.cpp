/*
 * Builds the renderer's view of a frame from an eye point, a direction and a projection. View
 * checks the field of view and depths, then makes a standard perspective. ScopeView derives its
 * own up vector and uses ScopeProjection's off-centre frustum. Both end in Fill, which joins the
 * look-at to the projection and fills the view's camera record. KeepWidth stands apart: callers
 * apply it to the field of view before calling View.
 */
#include "game/play/player/CameraMath.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/Format.h"
#include "game/play/player/Scope.h"

namespace Qel::Game::Player {

using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Render::View;

namespace {

constexpr float Pi = 3.1415927f;
constexpr float ScopeHeight = 480;

// Each test is written negated, so a NaN distance fails it and throws too.
void CheckDepths(float nearPlane, float farPlane) {
    if (!(nearPlane > 0))
        throw std::invalid_argument(
            Engine::Cat("Camera near distance ", nearPlane, " is not greater than zero"));
    if (!(farPlane > 0))
        throw std::invalid_argument(
            Engine::Cat("Camera far distance ", farPlane, " is not greater than zero"));
    if (!(nearPlane < farPlane))
        throw std::invalid_argument(
            Engine::Cat("Camera near distance ", nearPlane, " is not less than the far distance ", farPlane));
}

View Fill(Vector3 eye, Vector3 forward, Vector3 up, const Matrix4x4& projection, float nearPlane) {
    View view;
    // The look-at target is one forward step past the eye, so forward only needs a direction, not
    // unit length.
    view.ViewProjection = Matrix4x4::CreateLookAt(eye, eye + forward, up) * projection;
    view.Position = eye;
    view.HasCamera = true;
    view.Camera.Forward = forward;
    view.Camera.Up = up;
    view.Camera.Projection = projection;
    view.Camera.Near = nearPlane;
    // Computed after the camera fields are set, since SkyDirections is called on that camera.
    view.ClipToDirection = view.Camera.SkyDirections();
    return view;
}

} // namespace

float CameraMath::KeepWidth(float fieldOfView, float aspect) {
    if (aspect >= 4.0f / 3.0f || aspect <= 0) return fieldOfView;
    float half = fieldOfView * Pi / 180 / 2;
    // Widens the half angle by 4:3 over the aspect; for 71.5 degrees at aspect 1, tan(35.75°) ≈
    // 0.72, times 4/3 gives 0.96, and twice its arctangent is about 87.7 degrees.
    return 2 * std::atan(std::tan(half) * (4.0f / 3.0f) / aspect) * 180 / Pi;
}

View CameraMath::View(Vector3 eye, Vector3 forward, Vector3 up, float fieldOfView, float aspect,
                      float nearPlane, float farPlane) {
    float radians = fieldOfView * Pi / 180;
    // The range is checked in radians after conversion; a NaN field of view fails as well.
    if (!(radians > 0 && radians < Pi))
        throw std::invalid_argument(
            Engine::Cat("Camera field of view ", fieldOfView, " is outside the open range 0 to 180 degrees"));
    CheckDepths(nearPlane, farPlane);
    Matrix4x4 projection = Matrix4x4::CreatePerspectiveFieldOfView(radians, aspect, nearPlane, farPlane);
    return Fill(eye, forward, up, projection, nearPlane);
}

View CameraMath::ScopeView(Vector3 eye, Vector3 forward, float zoom, float aspect, float nearPlane,
                           float farPlane) {
    Matrix4x4 projection = ScopeProjection(zoom, aspect, nearPlane, farPlane);
    // The inner cross product is horizontal and square to forward; crossing it with forward gives
    // the part of world z square to forward.
    Vector3 up = Vector3::Normalize(Vector3::Cross(Vector3::Cross(forward, Vector3(0, 0, 1)), forward));
    return Fill(eye, forward, up, projection, nearPlane);
}

Matrix4x4 CameraMath::ScopeProjection(float zoom, float aspect, float nearPlane, float farPlane) {
    CheckDepths(nearPlane, farPlane);
    // One picture unit measured at the near plane: a focal length of Scale / zoom units maps onto
    // the near distance.
    float s = zoom * nearPlane / Scope::Scale;
    float w = aspect * (ScopeHeight / 2) * s;
    float top = Scope::Centre.Y * s;
    // The frustum runs Centre.Y units above the axis and the rest of the 480 below it, so it is
    // symmetric only when Centre.Y is 240.
    float bottom = -(ScopeHeight - Scope::Centre.Y) * s;
    return Matrix4x4::CreatePerspectiveOffCenter(-w, w, bottom, top, nearPlane, farPlane);
}

} // namespace Qel::Game::Player
