/*
 * Keeps an object's placement and animation state and derives its transforms, poses and boxes from
 * them. Interpolated transforms and frame pairs blend from the snapshot taken by Remember toward
 * the current state. Jumps, arena changes and alpha of 1 fall back to the current state.
 * AdvanceAnimation moves the frame and turns the frames it crosses into root motion added to Push.
 * Baked poses, rest poses and per-frame part boxes live in process-wide caches under two locks,
 * and every handed-out reference shares ownership of its cache entry.
 */
#include "game/world/objects/QelObject.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/core/Numbers.h"
#include "engine/core/Records.h"
#include "engine/core/Text.h"
#include "formats/ModelAnimation.h"

namespace Qel::Game::Objects {

using Engine::Matrix4x4;
using Engine::Vector3;

namespace {

// Degrees to radians as degrees x pi / 180, in that order, with the single-precision pi.
float ToRadians(float degrees) {
    return degrees * Engine::Pi / 180.0f;
}

// The angle at alpha between a previous and a current one, turning the shorter way.
float AngleAt(float previous, float current, float alpha) {
    // With previous 350, current 10 and alpha 0.5, the difference -340 becomes 20, giving 360 (the
    // heading 0) rather than 180.
    return previous + Engine::Remainder(current - previous, 360.0f) * alpha;
}

// Rounds to the nearest integer, halves to even, saturating.
std::int32_t Round(float v) {
    return Engine::SaturatingInt(Engine::RoundHalfEven(v));
}

bool HasFrames(const QelObject::AnimationRef& animation) {
    return animation && animation->FrameCount > 0;
}

// A frame index into a list of count entries (count > 0).
std::size_t FrameIndex(std::int32_t frame, std::size_t count) {
    // Clamps into range, so frame 7 with 5 entries gives 4 and frame -2 gives 0.
    if (frame <= 0) return 0;
    return static_cast<std::size_t>(frame) < count ? static_cast<std::size_t>(frame) : count - 1;
}

// The squared distance up to which an object counts as moved along rather than jumped
// (50 units, with a little room for rounding).
constexpr float BlendReachSquared = 2500.0005f;

// The caches of baked poses, rest poses and part boxes, shared by all objects. Their keys are
// models and animations by identity; every entry holds its model and animation, so that no
// key can be freed and its address reused while the entry lives. The pose lock guards the
// pose and rest caches, the bounds lock the bounds cache; the bounds lock is taken first when
// both are needed.
struct PairKey {
    // PartBounds uses a null animation here for the single rest-pose entry of a model.
    const Formats::Model* Model;
    const Formats::ModelAnimation* Animation;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    std::size_t operator()(const PairKey& k) const { return Engine::HashAll(k.Model, k.Animation); }
};

struct BakeEntry {
    QelObject::ModelRef Model;
    QelObject::AnimationRef Animation;
    // One pose per baked frame; the PoseRefs handed out point into this vector.
    std::vector<Formats::Pose> Frames;
};
struct RestEntry {
    QelObject::ModelRef Model;
    Formats::Pose Pose;
};
struct BoundsEntry {
    QelObject::ModelRef Model;
    QelObject::AnimationRef Animation;
    std::vector<PartBoxes> Frames;
};

struct Caches {
    std::mutex PoseLock;
    std::unordered_map<PairKey, BakedPoses, PairKeyHash> Poses;
    std::unordered_map<const Formats::Model*, PoseRef> Rests;
    std::mutex BoundsLock;
    std::unordered_map<PairKey, std::shared_ptr<const std::vector<PartBoxes>>, PairKeyHash> Bounds;
};

Caches& Shared() {
    // A function-local static, so it is built on first use, and the language makes that first
    // construction thread-safe.
    static Caches caches;
    return caches;
}

const PoseRef& EmptyPose() {
    // Handed to objects without a model, so callers always get a non-null pose.
    static const PoseRef empty = std::make_shared<const Formats::Pose>();
    return empty;
}

const Formats::SharedVertices& EmptyArray() {
    static const Formats::SharedVertices empty = Formats::ShareVertices({});
    return empty;
}

// A null or empty part has no box. Otherwise the box starts at the first vertex, so no infinity
// seeds are needed.
std::optional<Formats::Box> BoxOf(const Formats::SharedVertices& vertices) {
    if (!vertices || vertices->empty()) return std::nullopt;
    Formats::Box box{(*vertices)[0], (*vertices)[0]};
    for (Vector3 v : *vertices) {
        box.Min = Vector3::Min(box.Min, v);
        box.Max = Vector3::Max(box.Max, v);
    }
    return box;
}

bool IsHidden(std::int32_t hiddenParts, std::size_t part) {
    // The shift is done unsigned, and part 33 tests bit 1 like part 1.
    return ((static_cast<std::uint32_t>(hiddenParts) >> (part % 32)) & 1u) != 0;
}

} // namespace

Matrix4x4 QelObject::RotationOf(float roll, float pitch, float yaw) {
    // Under the row-vector convention roll about X applies first, then the negated pitch about Y,
    // then yaw about Z.
    return Matrix4x4::CreateRotationX(ToRadians(roll)) * Matrix4x4::CreateRotationY(ToRadians(-pitch)) *
           Matrix4x4::CreateRotationZ(ToRadians(yaw));
}

Matrix4x4 QelObject::Transform() const {
    Matrix4x4 rotation = (Flags & FlagRolling) != 0 ? RollingBasis : RotationOf(Roll, Pitch, Yaw);
    // Scale, then rotation, then translation, with Z raised by Lift().
    return Matrix4x4::CreateScale(Scale) * rotation *
           Matrix4x4::CreateTranslation(Position.X, Position.Y, Position.Z + Lift());
}

// Turning rolling on freezes the current Euler rotation as the basis. A second on keeps the basis
// already frozen, and off only clears the flag.
void QelObject::SetRolling(Rolling rolling) {
    if (rolling == Rolling::Off) {
        Flags &= ~FlagRolling;
        return;
    }
    if ((Flags & FlagRolling) != 0) return;
    Flags |= FlagRolling;
    RollingBasis = RotationOf(Roll, Pitch, Yaw);
}

void QelObject::Remember() {
    previousStep_ = Step{Arena, Animation, Yaw, Pitch, Roll, AnimationTime, Position};
}

bool QelObject::Blends(float alpha) const {
    // Written as !(alpha < 1) so a NaN alpha also takes the current state.
    if (!(alpha < 1.0f) || !previousStep_) return false;
    if (previousStep_->Arena != Arena) return false;
    // A move of 60 units gives 3600 > 2500.0005, so the object snaps instead of sliding.
    return Vector3::DistanceSquared(previousStep_->Position, Position) <= BlendReachSquared;
}

float QelObject::YawAt(float alpha) const {
    if (!Blends(alpha)) return Yaw;
    return AngleAt(previousStep_->Yaw, Yaw, alpha);
}

Matrix4x4 QelObject::TransformAt(float alpha) const {
    if (!Blends(alpha)) return Transform();
    const Step& previous = *previousStep_;
    // A rolling object keeps its frozen basis, so only its position is blended.
    Matrix4x4 rotation = (Flags & FlagRolling) != 0
                             ? RollingBasis
                             : RotationOf(AngleAt(previous.Roll, Roll, alpha), AngleAt(previous.Pitch, Pitch, alpha),
                                          AngleAt(previous.Yaw, Yaw, alpha));
    Vector3 at = Position * alpha + previous.Position * (1.0f - alpha);
    return Matrix4x4::CreateScale(Scale) * rotation * Matrix4x4::CreateTranslation(at.X, at.Y, at.Z + Lift());
}

std::optional<Collision::Solids::Footing> QelObject::Footing() const {
    using Collision::Solids::Footing;
    bool notSolid = (Flags & FlagNotSolid) != 0;
    bool notSolid2 = (Flags & FlagNotSolid2) != 0;
    bool platform = (Flags & FlagPlatform) != 0;
    // With neither not-solid flag set, the platform flag picks Platform or Wall. With only the
    // second flag set, a platform is Floor, and every other mix is not a footing.
    if (!notSolid && !notSolid2) return platform ? Footing::Platform : Footing::Wall;
    if (platform && !notSolid) return Footing::Floor;
    return std::nullopt;
}

float QelObject::DistanceTo(Vector3 point) const {
    return Vector3::Distance(Position, point);
}

Vector3 QelObject::TurnedByYaw(Vector3 v) const {
    float a = ToRadians(Yaw);
    float c = std::cos(a), s = std::sin(a);
    // Turns about Z counter-clockwise by yaw, so yaw 90 takes (1, 0, 0) to about (0, 1, 0).
    return {v.X * c - v.Y * s, v.X * s + v.Y * c, v.Z};
}

float QelObject::YawTo(Vector3 point) const {
    float degrees = std::atan2(point.Y - Position.Y, point.X - Position.X) * 180.0f / Engine::Pi;
    // The double fmod maps atan2's negative angles into [0, 360), so -90 becomes 270.
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
}

// Animation.

void QelObject::PlayAnimation(AnimationRef animation, Looping looping) {
    // The loop flag is set before the replay check, so replaying the running animation can still
    // change its looping.
    if (looping == Looping::Loop)
        Flags |= FlagLoop;
    else
        Flags &= ~FlagLoop;
    // The running, unfinished animation is not restarted, but a hold frame is dropped so it runs
    // on. An ended animation restarts from frame 0.
    if (animation && animation == Animation && AnimationEndFrame != AnimationEnded) {
        if (AnimationEndFrame >= 0) AnimationEndFrame = NoHoldFrame;
        return;
    }
    // A null or frameless animation counts as ended at once.
    AnimationEndFrame = HasFrames(animation) ? NoHoldFrame : AnimationEnded;
    Animation = std::move(animation);
    AnimationTime = 0;
    AnimationFrame = 0;
}

bool QelObject::IsAnimationDone() const {
    return !HasFrames(Animation) || AnimationEndFrame == AnimationEnded;
}

void QelObject::AdvanceAnimation(float dt) {
    if (!HasFrames(Animation) || AnimationEndFrame == AnimationEnded) return;
    if (AnimationEndFrame >= 0 && AnimationEndFrame == AnimationFrame) return;
    const Formats::ModelAnimation& animation = *Animation;
    const std::int32_t n = animation.FrameCount;
    const bool loop = (Flags & FlagLoop) != 0;

    AnimationTime += dt * AnimationRate * animation.Speed;
    // When this step's rounded time would reach or pass the hold frame, the time stops exactly on
    // it.
    if (AnimationEndFrame >= 0 && AnimationFrame < AnimationEndFrame && Round(AnimationTime) >= AnimationEndFrame)
        AnimationTime = static_cast<float>(AnimationEndFrame);
    // Without looping the time clamps at the last frame. With looping it wraps only at n, so with
    // n = 10 a time of 9.6 rounds to 10 and already shows frame 0.
    if (AnimationTime >= static_cast<float>(n - 1)) {
        if (!loop)
            AnimationTime = static_cast<float>(n - 1);
        else if (AnimationTime >= static_cast<float>(n))
            AnimationTime -= static_cast<float>(n);
    }

    // The remainder is taken toward zero's positive side, so that even a time run backwards
    // names a frame of the animation.
    const std::int32_t f = Engine::PositiveMod(Round(AnimationTime), n);
    if (f != AnimationFrame) {
        if ((Flags & FlagNoRootMotion) == 0) {
            // Counts the frames stepped over, wrapping: with n = 10, going from 8 to 1 crosses 3
            // frames (9, 0, 1).
            std::int64_t crossed = f > AnimationFrame ? std::int64_t{f} - AnimationFrame
                                                      : std::int64_t{f} + n - AnimationFrame;
            for (std::int64_t j = 1; j <= crossed; ++j) {
                auto m = static_cast<std::size_t>(Engine::PositiveMod(AnimationFrame + j, std::int64_t{n}));
                // Each crossed frame's motion is turned by yaw and divided by dt, so it enters
                // Push as a velocity for this step.
                if (m < animation.Motion.size()) Push += TurnedByYaw(animation.Motion[m]) / dt;
            }
        }
        AnimationFrame = f;
    }
    // A non-looping animation reaching its last frame ends, unless it is holding there.
    if (AnimationFrame == n - 1 && !loop && AnimationEndFrame != AnimationFrame) AnimationEndFrame = AnimationEnded;
}

std::optional<FramePair> QelObject::FramesAt(float alpha) const {
    if (!Blends(alpha) || !Model || !HasFrames(Animation) || previousStep_->Animation != Animation)
        return std::nullopt;
    const std::int32_t n = Animation->FrameCount;
    const float b = previousStep_->AnimationTime;
    const float c = AnimationTime;
    // A looping time that wrapped is unwrapped: with n = 10, b = 9.4 and c = 0.3, d is 10.3, and
    // alpha 0.5 blends to 9.85.
    float d = b > c && (Flags & FlagLoop) != 0 ? c + static_cast<float>(n) : c;
    // A time that went backwards without looping is not blended.
    if (b > d) return std::nullopt;
    // When the shown frame no longer matches the time, as while holding, no pair is given.
    if (Engine::PositiveMod(Round(c), n) != AnimationFrame) return std::nullopt;
    d = alpha * d + (1.0f - alpha) * b;
    const std::int32_t w = Engine::SaturatingInt(d);
    BakedPoses baked = Bake(Model, Animation);
    if (baked->size() < static_cast<std::size_t>(n)) return std::nullopt;
    // The two frames are d's integer part and the next one, both taken modulo n, weighted by the
    // fraction d - w.
    auto before = static_cast<std::size_t>(Engine::PositiveMod(std::int64_t{w}, std::int64_t{n}));
    auto after = static_cast<std::size_t>(Engine::PositiveMod(std::int64_t{w} + 1, std::int64_t{n}));
    // These references alias the baked vector and share its entry, so they stay valid after
    // ForgetPoses clears the cache.
    return FramePair{PoseRef(baked, &(*baked)[before]), PoseRef(baked, &(*baked)[after]),
                     d - static_cast<float>(w)};
}

// Poses.

PoseRef QelObject::PoseParts() const {
    if (!Model) return EmptyPose();
    if (!HasFrames(Animation)) return Rest(Model);
    BakedPoses baked = Bake(Model, Animation);
    if (baked->empty()) return Rest(Model);
    return PoseRef(baked, &(*baked)[FrameIndex(AnimationFrame, baked->size())]);
}

PoseRef QelObject::Pose() const {
    if (!Model) return EmptyPose();
    PoseRef pose = PoseParts();
    if (HiddenParts == 0) return pose;
    // The part list is copied, so the cached pose is not altered when hidden parts become empty
    // arrays.
    auto shown = std::make_shared<Formats::Pose>(*pose);
    for (std::size_t i = 0; i < shown->size(); ++i)
        if (IsHidden(HiddenParts, i)) (*shown)[i] = EmptyArray();
    return shown;
}

PoseRef QelObject::Rest(const ModelRef& model) {
    if (!model) return EmptyPose();
    Caches& caches = Shared();
    std::lock_guard lock(caches.PoseLock);
    // Built under the lock on first request, so each model's rest pose is made once.
    auto [it, added] = caches.Rests.try_emplace(model.get());
    if (added) {
        auto entry = std::make_shared<RestEntry>();
        entry->Model = model;
        for (const Formats::Model::Part& part : model->Parts) entry->Pose.push_back(part.Vertices);
        it->second = PoseRef(entry, &entry->Pose);
    }
    return it->second;
}

BakedPoses QelObject::Bake(const ModelRef& model, const AnimationRef& animation) {
    // Returned for a missing model or animation, and never stored in the cache.
    static const BakedPoses none = std::make_shared<const std::vector<Formats::Pose>>();
    if (!model || !animation) return none;
    Caches& caches = Shared();
    std::lock_guard lock(caches.PoseLock);
    PairKey key{model.get(), animation.get()};
    if (auto it = caches.Poses.find(key); it != caches.Poses.end()) return it->second;
    // Baked while the lock is held, so that a pair is baked once; a bake that fails stores
    // nothing.
    auto entry = std::make_shared<BakeEntry>();
    entry->Model = model;
    entry->Animation = animation;
    entry->Frames = animation->Bake(*model);
    BakedPoses baked(entry, &entry->Frames);
    caches.Poses.emplace(key, baked);
    return baked;
}

PartBoxes QelObject::PoseBoxes(const Formats::Pose& pose) {
    PartBoxes boxes;
    boxes.reserve(pose.size());
    for (const Formats::SharedVertices& part : pose) boxes.push_back(BoxOf(part));
    return boxes;
}

std::shared_ptr<const PartBoxes> QelObject::PartBounds() const {
    static const std::shared_ptr<const PartBoxes> none = std::make_shared<const PartBoxes>();
    if (!Model) return none;
    // An animation without frames is treated as none, so it shares the model's rest-pose boxes
    // entry.
    const AnimationRef& animation = HasFrames(Animation) ? Animation : nullptr;
    Caches& caches = Shared();
    std::shared_ptr<const std::vector<PartBoxes>> frames;
    {
        std::lock_guard lock(caches.BoundsLock);
        auto [it, added] = caches.Bounds.try_emplace(PairKey{Model.get(), animation.get()});
        if (added) {
            // A bake that throws erases the placeholder just inserted, so later calls do not find
            // an empty entry.
            try {
                auto entry = std::make_shared<BoundsEntry>();
                entry->Model = Model;
                entry->Animation = animation;
                if (animation) {
                    for (const Formats::Pose& pose : *Bake(Model, animation)) entry->Frames.push_back(PoseBoxes(pose));
                } else {
                    entry->Frames.push_back(PoseBoxes(*Rest(Model)));
                }
                it->second = std::shared_ptr<const std::vector<PartBoxes>>(entry, &entry->Frames);
            } catch (...) {
                caches.Bounds.erase(it);
                throw;
            }
        }
        frames = it->second;
    }
    // An entry whose bake produced no frames gives the shared empty box list.
    if (frames->empty()) return none;
    // The rest-pose entry holds one frame, so index 0 is used.
    std::size_t frame = animation ? FrameIndex(AnimationFrame, frames->size()) : 0;
    return std::shared_ptr<const PartBoxes>(frames, &(*frames)[frame]);
}

Formats::Box QelObject::PoseBounds() const {
    if (!Model) return Formats::Box{};
    return PoseBounds(*PartBounds());
}

Formats::Box QelObject::PoseBounds(const PartBoxes& boxes) const {
    if (!Model) return Formats::Box{};
    std::optional<Formats::Box> all;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::optional<Formats::Box>& box = boxes[i];
        if (!box || IsHidden(HiddenParts, i)) continue;
        if (!all)
            all = *box;
        else
            all = Formats::Box{Vector3::Min(all->Min, box->Min), Vector3::Max(all->Max, box->Max)};
    }
    // When every part is hidden or boxless, the model's stored bounds are returned.
    return all ? *all : Model->Bounds;
}

// A throwaway object fills the bounds cache, and through it the pose caches, before the pair is
// first drawn.
void QelObject::Prepare(const ModelRef& model, const AnimationRef& animation) {
    QelObject object;
    object.Model = model;
    object.Animation = animation;
    object.PartBounds();
}

// Entries already handed out stay alive through their shared references. The two locks are taken
// one after the other, never together.
void QelObject::ForgetPoses() {
    Caches& caches = Shared();
    {
        std::lock_guard lock(caches.PoseLock);
        caches.Poses.clear();
        caches.Rests.clear();
    }
    std::lock_guard lock(caches.BoundsLock);
    caches.Bounds.clear();
}

// Parts and points.

int QelObject::FindPart(std::string_view name) const {
    if (!Model) return -1;
    for (std::size_t i = 0; i < Model->Parts.size(); ++i)
        if (Engine::EqualsIgnoreCase(Model->Parts[i].Name, name)) return static_cast<int>(i);
    return -1;
}

Vector3 QelObject::ReferencePoint(int i) const {
    if (!Model || i < 0 || static_cast<std::size_t>(i) >= Model->ExtraPoints.size()) return Position;
    auto index = static_cast<std::size_t>(i);
    Vector3 p = Model->ExtraPoints[index];
    // The animation's path for this point, when present, replaces the model's point at the current
    // frame.
    if (HasFrames(Animation) && index < Animation->Paths.size() && !Animation->Paths[index].empty()) {
        const std::vector<Vector3>& path = Animation->Paths[index];
        p = path[FrameIndex(AnimationFrame, path.size())];
    }
    // Only yaw and scale are applied, not pitch, roll or Lift().
    return TurnedByYaw(p * Scale) + Position;
}

Vector3 QelObject::PartCenter(int i) const {
    if (i < 0 || !Model) return Position;
    auto index = static_cast<std::size_t>(i);
    PoseRef pose = PoseParts();
    if (index < pose->size()) {
        // The posed part's box centre goes through the full transform.
        if (std::optional<Formats::Box> box = BoxOf((*pose)[index]))
            return Engine::Transform((box->Min + box->Max) / 2.0f, Transform());
    }
    // Without a posed box, the part's stored bounds are turned by yaw only.
    if (index >= Model->Parts.size()) return Position;
    const Formats::Box& bounds = Model->Parts[index].Bounds;
    return TurnedByYaw((bounds.Min + bounds.Max) / 2.0f * Scale) + Position;
}

// Moves the segment into model space with the inverse transform and tests it against the posed
// triangles of the part. The nearest hit is mapped back, and its world Z is returned.
std::optional<float> QelObject::Floor(int part, Vector3 from, Vector3 to) const {
    if (part < 0 || !Model) return std::nullopt;
    auto index = static_cast<std::size_t>(part);
    PoseRef pose = PoseParts();
    if (index >= pose->size() || index >= Model->Parts.size() || !(*pose)[index]) return std::nullopt;
    const Matrix4x4 transform = Transform();
    Matrix4x4 inverse;
    // A transform that cannot be inverted, such as zero scale, gives no floor.
    if (!Matrix4x4::Invert(transform, inverse)) return std::nullopt;
    const Vector3 o = Engine::Transform(from, inverse);
    const Vector3 d = Engine::Transform(to, inverse) - o;

    const Formats::VertexArray& vertices = *(*pose)[index];
    const std::vector<std::int32_t>& indices = Model->Parts[index].Indices;
    const auto count = static_cast<std::int64_t>(vertices.size());
    std::optional<float> best;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::int32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
        std::optional<float> hit = Crossing(o, d, vertices[static_cast<std::size_t>(a)],
                                            vertices[static_cast<std::size_t>(b)], vertices[static_cast<std::size_t>(c)]);
        if (hit && (!best || *hit < *best)) best = hit;
    }
    if (!best) return std::nullopt;
    return Engine::Transform(o + d * *best, transform).Z;
}

// This is the Möller–Trumbore ray-triangle test. Taking the absolute determinant hits both faces,
// a near-zero determinant means the segment is parallel to the triangle, and limiting t to [0, 1]
// keeps hits between from and to.
std::optional<float> QelObject::Crossing(Vector3 o, Vector3 d, Vector3 a, Vector3 b, Vector3 c) {
    Vector3 e1 = b - a, e2 = c - a;
    Vector3 p = Vector3::Cross(d, e2);
    float det = Vector3::Dot(e1, p);
    if (std::fabs(det) < 1e-9f) return std::nullopt;
    Vector3 s = o - a;
    float u = Vector3::Dot(s, p) / det;
    Vector3 q = Vector3::Cross(s, e1);
    float v = Vector3::Dot(d, q) / det;
    float t = Vector3::Dot(e2, q) / det;
    if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > 1) return std::nullopt;
    return t;
}

} // namespace Qel::Game::Objects
