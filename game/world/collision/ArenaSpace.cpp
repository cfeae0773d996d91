/*
 * Keeps the level's arenas sorted by the volume of their vertex bounding boxes, and answers
 * collision queries by choosing which arenas to test. That is the solid override when it is set,
 * else the arenas whose grown box holds the query's points, smallest first. Move turns feet into a
 * box centre, slides in the first chosen arena and sweeps straight through the others only while
 * nothing has been hit. The overload with solids then clips horizontal motion against object boxes
 * and redoes the arena move. Floor, FloorCrossing and Sight probe the same kind of selection, and
 * Sunk and Bottom read arena geometry for height corrections.
 */
#include "game/world/collision/ArenaSpace.h"

#include <algorithm>
#include <cmath>

namespace Qel::Game::Collision {

using Engine::Vector3;

Vector3 ArenaSpace::Result::Normal() const {
    // No arena or no node means nothing stopped the move, so the normal is straight up.
    if (!Bsp || Node < 0) return Vector3::UnitZ();
    return Bsp->Arena().Nodes[static_cast<std::size_t>(Node)].Normal;
}

void ArenaSpace::Add(const Formats::Arena& arena) {
    if (arena.Vertices.empty()) return;
    for (const Entry& e : entries_) {
        // Sameness is by address: two equal arenas at different addresses are both added.
        if (&e.Bsp->Arena() == &arena) return;
    }
    Entry entry{std::make_unique<Bsp>(arena), arena.Vertices.front(), arena.Vertices.front(), 0};
    for (const Vector3& v : arena.Vertices) {
        entry.Min = Vector3::Min(entry.Min, v);
        entry.Max = Vector3::Max(entry.Max, v);
    }
    Vector3 size = entry.Max - entry.Min;
    // A flat arena, with one side 0, has volume 0 and sorts before any solid one.
    entry.Volume = size.X * size.Y * size.Z;
    // upper_bound inserts after equal volumes, so ties keep their adding order.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.Volume,
                               [](float volume, const Entry& e) { return volume < e.Volume; });
    entries_.insert(at, std::move(entry));
    // The working lists never hold an arena twice, so they never need to grow in a query.
    solid_.reserve(entries_.size());
    moveArenas_.reserve(entries_.size());
    probeArenas_.reserve(entries_.size());
}

void ArenaSpace::SetSolid(std::span<const std::string> names) {
    // Cleared first, so an empty list ends the override and names that match nothing leave no
    // trace.
    solid_.clear();
    for (const std::string& name : names) {
        for (const Entry& e : entries_) {
            if (e.Bsp->Arena().Name == name) {
                solid_.push_back(e.Bsp.get());
                break;
            }
        }
    }
}

bool ArenaSpace::Contains(const Entry& entry, Vector3 p) {
    // Bounds are inclusive and grown by Margin; for a box spanning X 0 to 10, X 11.5 is inside and
    // 12.5 is not.
    return entry.Min.X - Margin <= p.X && p.X <= entry.Max.X + Margin && entry.Min.Y - Margin <= p.Y &&
           p.Y <= entry.Max.Y + Margin && entry.Min.Z - Margin <= p.Z && p.Z <= entry.Max.Z + Margin;
}

void ArenaSpace::AddAt(Vector3 point, std::vector<Bsp*>& list) const {
    for (const Entry& e : entries_) {
        // The check is needed because the two-point ArenasFor adds around both ends into one list.
        if (Contains(e, point) && std::find(list.begin(), list.end(), e.Bsp.get()) == list.end())
            list.push_back(e.Bsp.get());
    }
}

Bsp* ArenaSpace::First(Vector3 point) const {
    for (const Entry& e : entries_) {
        if (Contains(e, point)) return e.Bsp.get();
    }
    return nullptr;
}

std::vector<Bsp*>& ArenaSpace::ArenasFor(std::vector<Bsp*>& list, Vector3 a) {
    // The override is returned as it is; the points are ignored and the list is not touched.
    if (!solid_.empty()) return solid_;
    list.clear();
    AddAt(a, list);
    return list;
}

std::vector<Bsp*>& ArenaSpace::ArenasFor(std::vector<Bsp*>& list, Vector3 a, Vector3 b) {
    if (!solid_.empty()) return solid_;
    list.clear();
    AddAt(a, list);
    AddAt(b, list);
    return list;
}

ArenaSpace::Result ArenaSpace::Move(Vector3 feet, Vector3 delta, Motion motion, float slideThreshold) {
    const Shape& shape = BoxOf(motion);
    // For example, the Ground box is centred 2.5 + 0.5 = 3 above the feet, and the Air box 2.51
    // above.
    Vector3 centre = feet + Vector3{0, 0, shape.HalfSize.Z + shape.Lift};
    const std::vector<Bsp*>& arenas = ArenasFor(moveArenas_, feet, feet + delta);
    // With no arena around, the move is free: it reaches feet + delta with no hit.
    if (arenas.empty()) return Result{nullptr, -1, -1, feet + delta};

    Bsp* last = arenas.front();
    Bsp::SweepResult sweep = last->SweepBox(centre, centre + delta, shape.HalfSize, 4, slideThreshold);
    // The further arenas take the straight way to where the first one let the box go.
    for (std::size_t i = 1; sweep.Triangle == -1 && i < arenas.size(); ++i) {
        last = arenas[i];
        sweep = last->SweepBox(centre, sweep.End, shape.HalfSize, 0, slideThreshold);
    }
    // The end is turned back from box centre to feet by the same offset.
    return Result{sweep.Triangle != -1 ? last : nullptr, sweep.Triangle, sweep.Node,
                  feet + (sweep.End - centre)};
}

ArenaSpace::Result ArenaSpace::Move(Vector3 feet, Vector3 delta, Motion motion, float slideThreshold,
                                    std::span<const Solid> solids) {
    Result first = Move(feet, delta, motion, slideThreshold);
    if (solids.empty()) return first;
    const Shape& shape = BoxOf(motion);
    Vector3 centre = feet + Vector3{0, 0, shape.HalfSize.Z + shape.Lift};
    // The object boxes are walked from the start centre to the centre matching the first move's
    // end.
    std::optional<Vector3> stop = Solids::Walk(centre, first.End - feet + centre, shape.HalfSize, solids);
    if (!stop) return first;
    // Object boxes stop horizontal motion only: rising and falling come from the first move.
    Result second = Move(feet, {stop->X - centre.X, stop->Y - centre.Y, 0}, motion, slideThreshold);
    second.End.Z = first.End.Z;
    return second;
}

float ArenaSpace::Sunk(const Result& result, Vector3 feet) {
    if (!result.Bsp || result.Node < 0) return 0;
    const Formats::BspNode& node = result.Bsp->Arena().Nodes[static_cast<std::size_t>(result.Node)];
    Vector3 normal = node.Normal;
    float d = node.D;
    // The plane is flipped to face up, with D negated so it stays the same plane.
    if (normal.Z < 0) {
        normal = -normal;
        d = -d;
    }
    // A normal Z below 0.5 is a plane more than 60 degrees from level (cos 60° = 0.5).
    if (normal.Z < 0.5f) return 0;
    const Shape& air = AirBox;
    Vector3 centre = feet + Vector3{0, 0, air.HalfSize.Z + air.Lift};
    // r is the box's reach along the normal and dist the centre's signed distance. For the floor z
    // = 0 and feet at z -1: centre 1.51, r 2.5, sunk 0.99.
    float r = std::fabs(normal.X * air.HalfSize.X) + std::fabs(normal.Y * air.HalfSize.Y) +
              air.HalfSize.Z * normal.Z;
    float dist = Vector3::Dot(normal, centre) + d;
    float sunk = (r - dist) / normal.Z;
    return sunk > 0 ? sunk : 0;
}

void ArenaSpace::Touching(Vector3 feet, std::span<const Solid> solids,
                          std::vector<Objects::QelObject*>& owners) {
    const Shape& ground = GroundBox;
    // 3 is the Ground box's usual centre height, 2.5 + 0.5 above the feet.
    Solids::Touching(feet + Vector3{0, 0, 3.0f}, ground.HalfSize, solids, owners);
}

std::optional<Vector3> ArenaSpace::Floor(Vector3 from, Vector3 to) {
    // Fills moveArenas_ directly, so the override is skipped; this shares the list with Move.
    moveArenas_.clear();
    AddAt(from, moveArenas_);
    AddAt(to, moveArenas_);
    std::optional<Vector3> best;
    float bestDistance = 0;
    for (Bsp* bsp : moveArenas_) {
        Bsp::SegmentResult hit = bsp->Segment(from, to, SegmentMode::Floors, Clip::Default);
        if (hit.Triangle < 0) continue;
        float distance = Vector3::Distance(from, hit.Point);
        // Every arena is tried, and the hit nearest to `from` wins.
        if (!best || distance < bestDistance) {
            best = hit.Point;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<ArenaSpace::Surface> ArenaSpace::FloorCrossing(Vector3 from, Vector3 to) {
    // Unlike Floor, the first arena with a hit wins, smallest first, even if a later one crosses
    // nearer.
    for (Bsp* bsp : ArenasFor(probeArenas_, from)) {
        Bsp::SegmentResult hit = bsp->Segment(from, to, SegmentMode::Floors, Clip::Default);
        if (hit.Triangle >= 0) return Surface{bsp, hit.Triangle, hit.Point};
    }
    return std::nullopt;
}

std::optional<ArenaSpace::SightStop> ArenaSpace::Sight(Vector3 from, Vector3 to, Vector3 halfExtents) {
    for (Bsp* bsp : ArenasFor(probeArenas_, from)) {
        Bsp::SweepResult sweep = bsp->SweepBox(from, to, halfExtents, 0, 0);
        // A hit without a node is not reported, and the search goes on in the next arena.
        if (sweep.Triangle >= 0 && sweep.Node >= 0)
            return SightStop{sweep.End, bsp->Arena().Nodes[static_cast<std::size_t>(sweep.Node)]};
    }
    return std::nullopt;
}

std::optional<float> ArenaSpace::Bottom(Vector3 point) const {
    const Bsp* reference = solid_.empty() ? First(point) : solid_.front();
    std::optional<float> bottom;
    for (const Entry& e : entries_) {
        // The reference arena counts even when the point lies outside its box.
        if (e.Bsp.get() != reference && !Contains(e, point)) continue;
        if (!bottom || e.Min.Z < *bottom) bottom = e.Min.Z;
    }
    return bottom;
}

} // namespace Qel::Game::Collision
