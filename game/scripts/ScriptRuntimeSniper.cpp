// The sniper rifle: the object the scope locks on, the trigger, and the holes its rounds leave
// in the textures of the objects they strike.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Math.h"
#include "formats/Bni.h"
#include "formats/Box.h"
#include "formats/Model.h"
#include "formats/Texture.h"
#include "formats/TextureArchive.h"
#include "game/play/player/Scope.h"
#include "game/scripts/BulletHoles.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Scripts {

using Engine::Vector2;
using Engine::Vector3;
using Player::Scope;

namespace {

// The scope's widest smallest zoom, when nothing is locked.
constexpr float FreeMinZoom = 0.25f;

// The rectangle on the sniper screen spanned by the box's centre and those of its corners that
// lie in front of the eye; none when the centre does not.
std::optional<std::pair<Vector2, Vector2>> ScreenRectangle(const Formats::Box& box, Vector3 eye, Vector3 direction,
                                                           float zoom) {
    // Returns none when the centre does not project. Corners that do not project are skipped, so
    // the rectangle may cover only part of the box.
    const std::optional<Vector2> centre = Scope::ToScreen(eye, direction, zoom, (box.Min + box.Max) / 2.0f);
    if (!centre) return std::nullopt;
    Vector2 low = *centre, high = *centre;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose Max or Min for X, Y and Z. For example, i = 5 gives (Max.X,
        // Min.Y, Max.Z), and i = 0 to 7 yields all eight corners.
        const Vector3 corner{(i & 1) ? box.Max.X : box.Min.X, (i & 2) ? box.Max.Y : box.Min.Y,
                             (i & 4) ? box.Max.Z : box.Min.Z};
        if (const std::optional<Vector2> p = Scope::ToScreen(eye, direction, zoom, corner)) {
            low = {std::min(low.X, p->X), std::min(low.Y, p->Y)};
            high = {std::max(high.X, p->X), std::max(high.Y, p->Y)};
        }
    }
    return std::pair{low, high};
}

std::shared_ptr<Formats::Texture> InTable(const Formats::TextureArchive& archive, const std::string& name) {
    const std::shared_ptr<Formats::Texture>* found = archive.Textures.find(name);
    // Null when the table has no texture of that name.
    return found != nullptr ? *found : nullptr;
}

} // namespace

// Ammunition 5 calls the strike along the scope's direction. Any other value fires a round with
// the yaw wrapped by Wrap360 and the current sniper target. The shot is counted only when
// something was fired.
bool ScriptRuntime::FireSniper(std::int32_t ammunition) {
    const Vector3 eye = Scope::Eye(Vuzo.Position, Vuzo.Facing(), Vuzo.Scope.Pitch);
    const bool fired =
        ammunition == 5
            ? Strike.Call(eye, Scope::Direction(Vuzo.Yaw, Vuzo.Scope.Pitch))
            : Rounds.Fire(ammunition, eye, ScriptMath::Wrap360(Vuzo.Yaw), Vuzo.Scope.Pitch, SniperTarget);
    if (fired) Stats.SniperShots += 1;
    return fired;
}

void ScriptRuntime::UpdateSniperTarget() {
    // The target and the smallest zoom are reset on every call. Outside sniper mode they stay
    // reset.
    SniperTarget = nullptr;
    Scope& scope = Vuzo.Scope;
    scope.MinZoom = FreeMinZoom;
    if (!Vuzo.SniperMode) return;
    const Vector3 eye = Scope::Eye(Vuzo.Position, Vuzo.Facing(), scope.Pitch);
    const Vector3 direction = Scope::Direction(Vuzo.Yaw, scope.Pitch);
    float nearest = std::numeric_limits<float>::infinity();
    Formats::Box locked;
    for (QelObject* o : Objects) {
        if (o->Dead || o->Arena != CurrentArena || !o->Model) continue;
        // Objects flagged as not solid or not a target are never locked.
        if ((o->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) != 0) continue;
        const Formats::Box box = GetWorldBounds(*o);
        const auto rectangle = ScreenRectangle(box, eye, direction, scope.Zoom);
        if (!rectangle || !Scope::Locks(rectangle->first, rectangle->second)) continue;
        // The nearest candidate wins, measured from the box's centre to the eye. A tie keeps the
        // earlier object in Objects.
        const float distance = Vector3::Distance((box.Min + box.Max) / 2.0f, eye);
        if (distance < nearest) {
            nearest = distance;
            SniperTarget = o;
            locked = box;
        }
    }
    if (SniperTarget != nullptr)
        scope.MinZoom = Scope::LockLimit(locked.Max.Z - locked.Min.Z,
                                         Vector3::Distance(Vuzo.Position, (locked.Min + locked.Max) / 2.0f));
}

std::shared_ptr<Formats::Texture> ScriptRuntime::ArenaTexture(const std::string& arena, const std::string& name) const {
    // An arena that is not found falls back to the level's own texture table. A known arena
    // searches its archives in order and returns the first match.
    const Formats::Arena* found = Level.ArenaNamed(arena);
    if (found == nullptr) return InTable(Level.Textures, name);
    for (const Formats::TextureArchive* archive : Level.ArchivesOf(*found))
        if (std::shared_ptr<Formats::Texture> texture = InTable(*archive, name)) return texture;
    return nullptr;
}

void ScriptRuntime::StampBulletHole(QelObject& obj) {
    // ShotPart counts from 1; zero or less means no part was hit. For example, ShotPart 3 selects
    // Parts[2].
    if (!obj.Model || obj.ShotPart <= 0) return;
    const Formats::Model& model = *obj.Model;
    const auto index = static_cast<std::size_t>(obj.ShotPart - 1);
    if (index >= model.Parts.size()) return;
    const Objects::PoseRef pose = obj.Pose();
    // The pose must hold a non-empty entry for that part, since the nearest face is found in the
    // posed geometry.
    if (index >= pose->size() || !(*pose)[index] || (*pose)[index]->empty()) return;
    const Formats::Model::Part& part = model.Parts[index];

    // A material index outside the model's list names no texture.
    auto textureOf = [&](std::int32_t material) -> std::shared_ptr<Formats::Texture> {
        if (material < 0 || static_cast<std::size_t>(material) >= model.Materials.size()) return nullptr;
        return ArenaTexture(obj.Arena, model.Materials[static_cast<std::size_t>(material)]);
    };

    // The shot point is moved into the model's own frame: it is taken relative to the object's
    // position, turned back by its yaw about Z, and divided by its scale.
    const Vector3 local = ScriptMath::RotatedZ(obj.ShotPoint - obj.Position, -obj.Yaw) / obj.Scale;
    const std::optional<BulletHoles::Face> face = BulletHoles::Nearest(
        part, *(*pose)[index], local, [&](std::int32_t material) { return textureOf(material) != nullptr; });
    if (!face) return;
    const auto triangle = static_cast<std::size_t>(face->Triangle);
    // Each triangle has three UVs. Triangle 4, for example, needs indices 12 to 14, so Uvs must
    // hold at least 15.
    if (3 * triangle + 2 >= part.Uvs.size()) return;
    const std::shared_ptr<Formats::Texture> texture = textureOf(part.Materials[triangle]);
    // The hole image depends on the gore option. Nothing is stamped if either that image or the
    // texture is missing.
    const std::shared_ptr<const Formats::Texture> hole = Sprites.FindImage(GoreOption != 0 ? "BHOLE" : "BHOLE2");
    if (!texture || !hole) return;
    Vector2 uv;
    // The hit point's UV is the triangle's three UVs weighted by the face's barycentric weights.
    for (std::size_t k = 0; k < 3; ++k) uv += part.Uvs[3 * triangle + k] * face->Barycentric[k];
    BulletHoles::Stamp(*texture, uv, *hole);
    TextureStamped(*texture);
}

} // namespace Qel::Game::Scripts
