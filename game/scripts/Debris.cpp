/*
 * Simulates short-lived debris: sparks, triangles shattered from a group of facets, and the parts
 * of a broken-up object. Capacity pieces are allocated into Pool up front. Take moves one out,
 * allocating only when Pool is empty; the spawners fill it and push it onto Pieces, and Update
 * moves expired pieces back to Pool. Collision, fan lift, trails and facet lookup come from the
 * RayIn, FanLift, Trail and GroupFacets callbacks, each skipped when unset. All randomness comes
 * from the Random given to the constructor, which must outlive this object.
 */
#include "game/scripts/Debris.h"

#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/core/Random.h"
#include "formats/Model.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

using Engine::Quaternion;
using Engine::Radians;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// Gravity on pieces: 64 units per second squared at 30 ticks a second.
constexpr float Gravity = 0.071111f;
// The spin of sparks and broken-up parts.
constexpr float StartSpin = 0.0008544921875f;

// A value centred on 0: Next(32768) shifted down by half its bound.
float Centred(Engine::Random& random) {
    return static_cast<float>(random.Next(32768) - 16384);
}

// Whether bit part mod 32 of the hidden parts is set.
bool IsHidden(std::int32_t hiddenParts, std::size_t part) {
    // Part indices wrap at 32: part 33 tests bit 1.
    return ((static_cast<std::uint32_t>(hiddenParts) >> (part % 32)) & 1u) != 0;
}

} // namespace

// Vectors are cleared rather than freed, so the room reserved by the constructor survives reuse.
// Serial is left alone because Take assigns a new one.
void Debris::Piece::Reset() {
    Arena.clear();
    Names.reset();
    Materials.clear();
    Vertices.clear();
    Uvs.clear();
    ColourBase = ColourRange = TrailInterval = TrailCounter = Life = 0;
    Position = Velocity = PreviousPosition = {};
    Rotation = Spin = PreviousRotation = Engine::Quaternion::Identity();
    HasPrevious = false;
}

// Saves the pose from before this step's motion; Update calls this first on every piece.
void Debris::Piece::Remember() {
    HasPrevious = true;
    PreviousPosition = Position;
    PreviousRotation = Rotation;
}

Debris::Debris(Engine::Random& random) : random_(&random) {
    Pieces.reserve(Capacity);
    Pool.reserve(Capacity);
    // Every pooled piece is prepared the same way, so Take never needs to reserve.
    for (std::size_t i = 0; i < Capacity; ++i) {
        auto piece = std::make_unique<Piece>();
        // Room for a spark or a shattered triangle, so that they allocate nothing in play.
        piece->Vertices.reserve(SparkTriangles.size() * 3);
        piece->Uvs.reserve(SparkTriangles.size() * 3);
        piece->Materials.reserve(SparkTriangles.size());
        Pool.push_back(std::move(piece));
    }
}

bool Debris::HasPieces(const std::string& arena) const {
    for (const std::unique_ptr<Piece>& piece : Pieces)
        if (piece->Arena == arena) return true;
    return false;
}

// A pooled piece is Reset before reuse, and a fresh one starts blank. Either way it gets the next
// serial, so serials increase in the order pieces are taken.
std::unique_ptr<Debris::Piece> Debris::Take() {
    std::unique_ptr<Piece> piece;
    if (Pool.empty()) {
        piece = std::make_unique<Piece>();
    } else {
        piece = std::move(Pool.back());
        Pool.pop_back();
        piece->Reset();
    }
    piece->Serial = NextSerial++;
    return piece;
}

Quaternion Debris::RandomSpin(float scale) {
    const float yaw = Centred(*random_) * scale;
    const float pitch = Centred(*random_) * scale;
    const float roll = Centred(*random_) * scale;
    return Quaternion::CreateFromYawPitchRoll(Radians(yaw), Radians(pitch), Radians(roll));
}

void Debris::Start(Piece& piece, const std::string& arena, float speed) {
    piece.Arena = arena;
    const float x = Centred(*random_);
    const float y = Centred(*random_);
    const auto z = static_cast<float>(random_->Next(32768) - 2048);
    // z is Next(32768) - 2048 rather than centred, so pieces mostly rise. x and y scale to about
    // -1..1 times speed, and z to about -0.125..1.875.
    piece.Velocity = Vector3{x, y, z} / 16384.0f * speed;
    piece.Spin = RandomSpin(StartSpin);
    // Shifting right by 9 turns Next(32768) into 0..63, so life runs 60 to 123 ticks.
    piece.Life = (random_->Next(32768) >> 9) + 60;
    // When Next(4) is 0 the piece leaves a trail every 1 or 2 ticks.
    if (random_->Next(4) == 0) piece.TrailInterval = random_->Next(2) + 1;
}

void Debris::Shatter(const std::string& arena, std::int32_t group, float life, float size, float speed,
                     Vector3 origin, Vector3 direction) {
    const std::shared_ptr<const Group> g = GroupFacets ? GroupFacets(arena, group) : nullptr;
    // Without a lookup, or with an empty group, nothing shatters.
    if (!g || g->Facets.empty()) return;
    Vector3 lo = g->Facets.front().A, hi = lo;
    for (const Facet& f : g->Facets)
        for (Vector3 c : {f.A, f.B, f.C}) {
            lo = Vector3::Min(lo, c);
            hi = Vector3::Max(hi, c);
        }
    Shot shot;
    shot.Arena = arena;
    shot.Names = g->Names;
    // The split test below compares the squared cross product (four times the squared area) with
    // (size / 2)^2, so splitting stops once the area is at most size / 4. For a size of 8 that
    // means an area of at most 2.
    shot.SizeSq = (size / 2) * (size / 2);
    shot.Life = life;
    shot.Speed = speed;
    const float length = direction.Length();
    shot.Direction = length > 0 ? direction / length : Vector3{};
    shot.Origin = origin;
    // ReachSq is the squared distance to the farthest corner of the group's bounding box. Every
    // piece's centroid lies inside that box, so the falloff f below stays within 0..1.
    shot.ReachSq = Vector3::Max(Vector3::Abs(lo - origin), Vector3::Abs(hi - origin)).LengthSquared();
    for (const Facet& f : g->Facets) Split({f.A, f.B, f.C}, {f.UvA, f.UvB, f.UvC}, f.Material, shot);
}

// Returns i where the edge from corners[i] to corners[(i + 1) % 3] is longest; on a tie the
// earlier edge wins.
std::size_t Debris::Longest(const std::array<Vector3, 3>& corners) {
    std::size_t best = 0;
    float bestSq = Vector3::DistanceSquared(corners[0], corners[1]);
    for (std::size_t i = 1; i < 3; ++i) {
        const float sq = Vector3::DistanceSquared(corners[i], corners[(i + 1) % 3]);
        if (sq > bestSq) {
            best = i;
            bestSq = sq;
        }
    }
    return best;
}

void Debris::Split(const std::array<Vector3, 3>& c, const std::array<Vector2, 3>& uv, std::int32_t material,
                   const Shot& shot) {
    // Once Pieces is full, every remaining half is dropped.
    if (Pieces.size() >= Capacity) return;
    if (Vector3::Cross(c[1] - c[0], c[1] - c[2]).LengthSquared() > shot.SizeSq) {
        // The longest edge is cut at its midpoint, and both halves keep the opposite corner k.
        const std::size_t i = Longest(c), j = (i + 1) % 3, k = (i + 2) % 3;
        const Vector3 m = (c[i] + c[j]) / 2.0f;
        // Below the corners' float precision the midpoint lands on a corner and one half
        // would be the whole triangle again: such a triangle becomes one piece instead.
        if (!(m == c[i]) && !(m == c[j])) {
            const Vector2 muv = (uv[i] + uv[j]) / 2.0f;
            Split({c[i], m, c[k]}, {uv[i], muv, uv[k]}, material, shot);
            Split({m, c[j], c[k]}, {muv, uv[j], uv[k]}, material, shot);
            return;
        }
    }
    std::unique_ptr<Piece> piece = Take();
    piece->Arena = shot.Arena;
    piece->Names = shot.Names;
    // Vertices are stored relative to the centroid, so the piece's Rotation turns it about its own
    // centre.
    piece->Position = (c[0] + c[1] + c[2]) / 3.0f;
    piece->Materials.push_back(material);
    for (std::size_t n = 0; n < 3; ++n) {
        piece->Vertices.push_back(c[n] - piece->Position);
        piece->Uvs.push_back(uv[n]);
    }
    const Vector3 away = piece->Position - shot.Origin;
    // f falls from 1 at the origin to 0 at the reach: with ReachSq 100, a piece 5 units away gets
    // 0.75.
    const float f = shot.ReachSq > 0 ? 1.0f - away.LengthSquared() / shot.ReachSq : 1.0f;
    // With a direction every piece flies that way, scaled by f. Without one, pieces blow outward
    // from the origin, and a piece exactly on the origin goes straight up, since its outward
    // vector would be zero.
    if (!(shot.Direction == Vector3{}))
        piece->Velocity = shot.Direction * shot.Speed * f;
    else if (piece->Position == shot.Origin)
        piece->Velocity = {0, 0, f * shot.Speed};
    else
        piece->Velocity = Vector3::Normalize(away) * shot.Speed * f;
    piece->Spin = RandomSpin(f * 0.000854492f);
    // Life is given in seconds and becomes ticks at 30 a second, rounded half to even: 1.5 s gives
    // 45.
    piece->Life = Engine::SaturatingInt(Engine::RoundHalfEven(shot.Life * 30.0f));
    Pieces.push_back(std::move(piece));
}

void Debris::Spark(const std::string& arena, Vector3 position, std::int32_t count, float size,
                   std::int32_t colourBase, std::int32_t colourRange, float speed, Launch launch) {
    for (std::int32_t n = 0; n < count && Pieces.size() < Capacity; ++n) {
        std::unique_ptr<Piece> piece = Take();
        piece->ColourBase = colourBase;
        piece->ColourRange = colourRange;
        // Centred / 32768 lies in -0.5..0.5, so a spark's scale e is 0.5 to 1.5 times size.
        const float e = (Centred(*random_) / 32768.0f + 1.0f) * size;
        for (std::size_t j = 0; j < SparkCorners.size(); ++j) {
            const float x = Centred(*random_);
            const float y = Centred(*random_);
            const float z = Centred(*random_);
            // Each corner is jittered slightly before scaling; corners_ is scratch space reused by
            // every spark.
            corners_[j] = (SparkCorners[j] + Vector3{x, y, z} * 0.00002f) * e;
        }
        for (const std::array<std::size_t, 3>& triangle : SparkTriangles)
            for (std::size_t corner : triangle) piece->Vertices.push_back(corners_[corner]);
        const float x = Centred(*random_);
        const float y = Centred(*random_);
        const float z = Centred(*random_);
        // The start is scattered up to about 1 unit across and 0.5 up or down.
        piece->Position = position + Vector3{x / 16384.0f, y / 16384.0f, z / 32768.0f};
        Start(*piece, arena, speed);
        // Start still runs for Stay, so spin, life and trail are chosen; only motion and scatter
        // are undone.
        if (launch == Launch::Stay) {
            piece->Velocity = {};
            piece->Position = position;
        }
        // Sparks scaled below 1 leave no trail.
        if (e < 1) piece->TrailInterval = 0;
        Pieces.push_back(std::move(piece));
    }
}

void Debris::BreakUp(const Objects::QelObject& object, const std::shared_ptr<const Formats::Model>& model) {
    if (!model) return;
    const Quaternion turn = Quaternion::CreateFromAxisAngle(Vector3::UnitZ(), Radians(object.Yaw)) *
                            Quaternion::CreateFromAxisAngle(Vector3::UnitX(), Radians(object.Roll));
    const Vector3 motion = object.Position - object.PreviousPosition;
    // The pieces share the model's material names and keep the model alive with them.
    const std::shared_ptr<const std::vector<std::string>> names(model, &model->Materials);
    for (const Formats::Model::Part& part : model->Parts) {
        if (Pieces.size() >= Capacity) return;
        // A part the object hides is not broken off; a part FindPart does not know (negative)
        // always is.
        const int shown = object.FindPart(part.Name);
        if (shown >= 0 && IsHidden(object.HiddenParts, static_cast<std::size_t>(shown))) continue;
        std::unique_ptr<Piece> piece = Take();
        piece->Names = names;
        const Formats::VertexArray& vertices = *part.Vertices;
        // The bound also stops at the last full triangle when the index list runs short.
        for (std::size_t t = 0; t < part.Materials.size() && 3 * t + 2 < part.Indices.size(); ++t) {
            // A corner index outside the part's vertices leaves its triangle out.
            bool inside = true;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::int32_t index = part.Indices[3 * t + k];
                inside = inside && index >= 0 && static_cast<std::size_t>(index) < vertices.size();
            }
            if (!inside) continue;
            piece->Materials.push_back(part.Materials[t]);
            for (std::size_t k = 0; k < 3; ++k) {
                piece->Vertices.push_back(
                    Engine::Rotate(vertices[static_cast<std::size_t>(part.Indices[3 * t + k])], turn));
                // A missing UV falls back to zero.
                piece->Uvs.push_back(3 * t + k < part.Uvs.size() ? part.Uvs[3 * t + k] : Vector2{});
            }
        }
        piece->Position = object.Position + Vector3{0, 0, 2};
        Start(*piece, object.Arena, 1.0f);
        // Adding the object's last movement lets the pieces carry on its momentum.
        piece->Velocity += motion;
        Pieces.push_back(std::move(piece));
    }
}

void Debris::Update(float ticks) {
    // Whole ticks for the integer counters, rounded half to even: 1.5 gives 2 and 2.5 gives 2.
    const std::int32_t whole = Engine::SaturatingInt(Engine::RoundHalfEven(ticks));
    // Walking backwards lets index n be erased without shifting pieces still to be visited.
    for (std::size_t n = Pieces.size(); n-- > 0;) {
        Piece& piece = *Pieces[n];
        piece.Remember();
        // Spin is applied once per call, whatever ticks is.
        piece.Rotation = Quaternion::Normalize(piece.Rotation * piece.Spin);
        Move(piece, ticks);
        piece.Life = Engine::ClampToInt(std::int64_t{piece.Life} - whole);
        if (piece.Life <= 0) {
            // The expired piece goes back to Pool, where Take will Reset it before reuse.
            Pool.push_back(std::move(Pieces[n]));
            Pieces.erase(Pieces.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        if (piece.TrailInterval != 0) {
            piece.TrailCounter += whole;
            // The counter adds whole ticks: with interval 2 and one tick per call, Trail fires on
            // every second call.
            if (piece.TrailCounter >= piece.TrailInterval) {
                piece.TrailCounter = 0;
                if (Trail) Trail(piece.Arena, piece.Position);
            }
        }
    }
}

void Debris::Move(Piece& piece, float ticks) {
    const Vector3 step = piece.Velocity * ticks;
    std::optional<RayHit> hit;
    // The ray is cast only when the piece actually moves and RayIn is set.
    if (!(step == Vector3{}) && RayIn) hit = RayIn(piece.Arena, piece.Position, piece.Position + step);
    // A hit within 0.001 units of the current position counts as no hit, and the full step is
    // taken.
    if (hit && Vector3::DistanceSquared(hit->Point, piece.Position) > 0.000001f) {
        piece.Position = hit->Point;
        // Removing 1.4 times the velocity's component along the normal sends the piece back along
        // the normal. Each bounce also costs 20 ticks of life, and gravity is skipped on that
        // step.
        piece.Velocity -= hit->Normal * (Vector3::Dot(piece.Velocity, hit->Normal) * 1.4f);
        piece.Life = Engine::ClampToInt(std::int64_t{piece.Life} - 20);
    } else {
        piece.Position += step;
        piece.Velocity.Z -= ticks * Gravity;
    }
    if (FanLift) {
        // FanLift works per second: the velocity is scaled up by 30 and the time down by 30, then
        // the result is scaled back to per-tick. NaN leaves the velocity unchanged.
        const float v = FanLift(piece.Arena, piece.Position, piece.Velocity.Z * 30.0f, ticks / 30.0f);
        if (!std::isnan(v)) piece.Velocity.Z = v / 30.0f;
    }
}

} // namespace Qel::Game::Scripts
