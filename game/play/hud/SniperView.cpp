/*
 * Draws what sniping adds to a frame. Draw renders the runtime's rounds in flight as models. Only
 * in sniper mode it then refills the reused Cameras vector and hands the overlay a SniperHud whose
 * spans point into that vector and into the inventory. It also draws each watching round's camera
 * and the clip's rounds as canvas insets placed by the overlay's layout. DrawStrike separately
 * advances the strike scene and returns its view while the scene plays.
 */
#include "game/play/hud/SniperView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "game/play/FrameBlend.h"
#include "game/play/hud/HudView.h"
#include "game/play/player/CameraMath.h"
#include "game/play/player/Scope.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/StrikeScene.h"
#include "game/world/level/LevelData.h"
#include "game/world/objects/ObjectView.h"

namespace Qel::Game::Hud {

using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Render::CanvasRect;
using Engine::Render::Renderer;
using Player::CameraMath;
using RoundCamera = Scripts::SniperRounds::RoundCamera;

namespace {

constexpr float Degrees = 180 / Engine::Pi;
constexpr Vector3 WorldUp{0, 0, 1};

// The direction of v, or the fallback when v has no length (or is no number).
Vector3 DirectionOr(Vector3 v, Vector3 fallback) {
    const float length = v.Length();
    // A NaN length fails the > 0 test, so it falls back too.
    if (!(length > 0) || !std::isfinite(length)) return fallback;
    const Vector3 d = v / length;
    return std::isfinite(d.X) && std::isfinite(d.Y) && std::isfinite(d.Z) ? d : fallback;
}

float Mix(float a, float b, float f) {
    return a + (b - a) * f;
}

} // namespace

SniperView::SniperView(Engine::Render::Renderer& renderer, Objects::ObjectView& objects,
                       Level::LevelData& level, Hud::HudView& hud)
    : Renderer(&renderer), ObjectView(&objects), LevelData(&level), HudView(&hud) {
    Cameras.reserve(RoundWindowCount);
}

void SniperView::Draw(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, const Play::FrameBlend& blend,
                      float seconds) {
    // Without frame blending the factor is 1; every round transform and round camera of the frame
    // uses it.
    const float factor = blend.Enabled ? blend.ObjectFraction : 1.0f;
    auto& rounds = runtime.Rounds;
    for (Objects::QelObject* visual : rounds.Visuals()) {
        if (visual == nullptr) continue;
        ObjectView->Draw(*visual, LookOf(visual->Arena), rounds.TransformOf(*visual, factor),
                         *visual->PoseParts());
    }
    SniperOverlay& overlay = HudView->SniperOverlay;
    // Outside sniper mode the overlay still gets its update, with no state, and no inset is drawn.
    if (!vuzo.SniperMode) {
        overlay.Update(seconds, std::nullopt);
        return;
    }
    // Cameras was reserved for three entries, so refilling it never reallocates; the span handed
    // to the overlay points into it until the next frame's clear.
    Cameras.clear();
    for (std::int32_t slot = 0; slot < RoundWindowCount; ++slot)
        Cameras.push_back(rounds.Camera(slot, factor));
    const auto& inventory = vuzo.Inventory;
    overlay.Update(seconds, SniperHud{inventory.Ammo(), Cameras, blend.ScopeZoom, inventory.SelectedAmmo,
                                      Aim(vuzo, runtime)});

    const auto [scale, offset] = SniperOverlay::Placement(Renderer->AspectRatio() * Renderer::CanvasHeight);
    for (std::size_t i = 0; i < Cameras.size() && i < SniperOverlay::RoundWindows.size(); ++i)
        DrawRoundCamera(Cameras[i], OnCanvas(SniperOverlay::RoundWindows[i], scale, offset));
    DrawClip(vuzo, runtime, blend.ScopeClipTime,
             OnCanvas({0, 0, SniperOverlay::WindowWidth, SniperOverlay::WindowHeight}, scale, offset));
}

std::optional<Engine::Render::View> SniperView::DrawStrike(Scripts::ScriptRuntime& runtime, StrikeSkip skip,
                                                           float seconds) {
    Scripts::StrikeScene* scene = runtime.CurrentStrikeScene.get();
    if (scene == nullptr || !scene->Playing) return std::nullopt;
    // Skipping ends the scene without updating it and gives no view this frame.
    if (skip == StrikeSkip::Skip) {
        scene->Skip();
        return std::nullopt;
    }
    scene->Update(seconds);
    // The scene may have ended, or been let go by the runtime, during its update.
    if (runtime.CurrentStrikeScene.get() != scene || !scene->Playing) return std::nullopt;
    const auto [eye, target] = scene->Camera();
    // When eye and target coincide the previous forward is kept.
    StrikeForward = DirectionOr(target - eye, StrikeForward);
    if (const Objects::QelObject* plane = scene->SceneObject.get())
        ObjectView->Draw(*plane, LookOf(plane->Arena), plane->Transform(), *plane->PoseParts());
    const float aspect = Renderer->AspectRatio();
    const float fieldOfView = CameraMath::KeepWidth(Scripts::StrikeScene::FieldOfView(), aspect);
    return CameraMath::View(eye, StrikeForward, UpOf(StrikeForward), fieldOfView, aspect, SceneNear,
                            SceneFar);
}

StrikeAim SniperView::Aim(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime) {
    // The target is sought only with kind 5 selected and a scope ClipTime of exactly 0.
    if (vuzo.Inventory.SelectedAmmo != SniperOverlay::StrikeAmmo || vuzo.Scope.ClipTime != 0)
        return StrikeAim::Off;
    const Vector3 eye = Player::Scope::Eye(vuzo.Position, vuzo.Facing(), vuzo.Scope.Pitch);
    const Vector3 direction = Player::Scope::Direction(vuzo.Yaw, vuzo.Scope.Pitch);
    return runtime.Strike.FindTarget(eye, direction) ? StrikeAim::Clear : StrikeAim::Blocked;
}

CanvasRect SniperView::OnCanvas(const CanvasRect& rect, float scale, float offset) {
    const auto origin = SniperOverlay::Origin;
    // Adds Origin to reach layout space, scales both axes and shifts only x: with scale 0.75 and
    // offset 0, round window 0 {72, 10, 140, 70} lands at (69, 52.5), 105 x 52.5 in size.
    return {(origin.X + rect.X) * scale + offset, (origin.Y + rect.Y) * scale, rect.Width * scale,
            rect.Height * scale};
}

void SniperView::DrawRoundCamera(const RoundCamera& camera, const CanvasRect& rect) {
    if (camera.Shot != Scripts::SniperRounds::Shot::Watching) return;
    if (!(rect.Width > 0) || !(rect.Height > 0)) return;
    const float aspect = rect.Width / rect.Height;
    // Turns the 90-degree horizontal field into a vertical one: a 140 x 70 window has aspect 2,
    // and 2 atan(tan 45 degrees / 2) is about 53.1 degrees.
    const float half = RoundFieldOfView / 2 / Degrees;
    const float fieldOfView = 2 * std::atan(std::tan(half) / aspect) * Degrees;
    const Vector3 forward = DirectionOr(camera.Forward, {1, 0, 0});
    Renderer->BeginInset(
        CameraMath::View(camera.Position, forward, UpOf(forward), fieldOfView, aspect, SceneNear, SceneFar),
        rect, Renderer::InsetContent::Scene, Renderer::InsetLayer::Under);
    Renderer->EndInset();
}

void SniperView::DrawClip(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, float clipOffset,
                          const CanvasRect& rect) {
    // Clamped so it always indexes ClipModels.
    const auto selected =
        static_cast<std::size_t>(std::clamp<std::int32_t>(vuzo.Inventory.SelectedAmmo, 0, 5));
    auto model = runtime.FindModel(runtime.CurrentArena, ClipModels[selected]);
    if (!model || !(rect.Width > 0) || !(rect.Height > 0)) return;
    const float fieldOfView = 2 * std::atan(ClipTangent) * Degrees;
    bool begun = false;
    const Objects::Look& look = LookOf(runtime.CurrentArena);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(ClipRounds.size()); ++i) {
        // Only rounds below the scope's round count are drawn, three at most.
        if (i >= vuzo.Scope.Rounds) continue;
        const float t = static_cast<float>(i) + clipOffset;
        // A key position of exactly 0, of 3 or beyond, or NaN is not drawn: with offset 0, round 0
        // is hidden and rounds 1 and 2 sit on keys 1 and 2.
        if (t == 0 || !(t < static_cast<float>(ClipKeys.size() - 1))) continue;
        // The inset is begun only when a round is drawn, so EndInset runs only when it was begun.
        if (!begun) {
            // The camera sits at the origin looking along -y, toward the keys at y = -242, with -z
            // as up.
            Renderer->BeginInset(CameraMath::View({0, 0, 0}, {0, -1, 0}, {0, 0, -1}, fieldOfView,
                                                  rect.Width / rect.Height, ClipNear, ClipFar),
                                 rect, Renderer::InsetContent::Own, Renderer::InsetLayer::Over);
            begun = true;
        }
        Objects::QelObject& round = ClipRounds[static_cast<std::size_t>(i)];
        const ClipPose pose = ClipPlace(t);
        round.Model = model;
        round.Flags = Objects::QelObject::FlagRolling;
        round.RollingBasis = pose.Rotation;
        round.Position = pose.Position;
        round.Scale = pose.Scale;
        ObjectView->Draw(round, look, round.Transform(), *round.PoseParts());
    }
    if (begun) Renderer->EndInset();
}

SniperView::ClipPose SniperView::ClipPlace(float t) {
    // A key position past the last key (or no number) is held at the ends of the table.
    const float last = static_cast<float>(ClipKeys.size() - 1);
    // NaN and negative t fail t > 0 and are held at key 0.
    const float at = t > 0 ? std::min(t, last) : 0.0f;
    // k stops at 2 so that k + 1 is the last key: t = 3 gives k = 2 and f = 1. At t = 1.5, f is
    // 0.5, giving scale 9 and position (-189.5, -242, 126).
    const auto k = std::min(static_cast<std::size_t>(at), ClipKeys.size() - 2);
    const float f = at - static_cast<float>(k);
    const ClipKey& a = ClipKeys[k];
    const ClipKey& b = ClipKeys[k + 1];
    ClipPose pose;
    pose.Scale = Mix(a.Scale, b.Scale, f);
    pose.Position = a.Position + (b.Position - a.Position) * f;
    pose.Rotation =
        Objects::QelObject::RotationOf(Mix(a.A3, b.A3, f), Mix(a.A2, b.A2, f), Mix(a.A1, b.A1, f));
    return pose;
}

const Objects::Look& SniperView::LookOf(const std::string& arena) {
    // std::unordered_map keeps its elements in place as it grows, so returned references stay
    // valid when later arenas are added.
    if (auto it = Looks.find(arena); it != Looks.end()) return it->second;
    return Looks.emplace(arena, LevelData->LookOf(arena)).first->second;
}

Vector3 SniperView::UpOf(Vector3 forward) {
    Vector3 right = Vector3::Cross(forward, WorldUp);
    // For a forward along world z, or NaN, the cross product is unusable, so right becomes +x.
    if (!(right.LengthSquared() > 1e-12f)) right = {1, 0, 0};
    // Forward +x gives right (0, -1, 0) and up (0, 0, 1).
    return DirectionOr(Vector3::Cross(right, forward), WorldUp);
}

} // namespace Qel::Game::Hud
