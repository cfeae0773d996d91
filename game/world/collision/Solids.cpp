/*
 * Implements the queries against script-object boxes. Entry clips a segment against a box in x and
 * y. Walk runs that clip against each blocking solid, grown by the moving box's half extents, and
 * shortens the move. Platform keeps the highest surface found in a vertical window under a point.
 * Touching appends the owners of nearby solids to the caller's list without clearing it; once that
 * list is long, it removes duplicates through a per-thread hash table. The solids are only read.
 */
#include "game/world/collision/Solids.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/core/Format.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Collision {

using Engine::Vector3;

std::string Solid::ToString() const {
    return Engine::Cat("Solid { Box = ", Box.ToString(),
                       ", Owner = ", Owner ? Owner->TypeName : std::string("null"),
                       ", Footing = ", Solids::FootingName(Footing), ", Part = ", Part, " }");
}

namespace Solids {

// The slab method on x and y only, clipping the segment's fraction range [0, 1] on each axis. For
// example, a = (0, 0), b = (10, 0) and a box spanning x 4..6, y -1..1: x gives 0.4..0.6; y is flat
// and inside; the result is {0.4, axis 0}.
std::optional<Entering> Entry(Vector3 a, Vector3 b, Vector3 min, Vector3 max) {
    float tmin = 0, tmax = 1;
    int axis = -1;
    for (int k = 0; k < 2; ++k) {
        auto i = static_cast<std::size_t>(k);
        float d = b[i] - a[i];
        if (d == 0) {
            // A flat axis must lie strictly between the faces, so a segment running along a face
            // misses.
            if (!(a[i] > min[i] && a[i] < max[i])) return std::nullopt;
            continue;
        }
        float t1 = (min[i] - a[i]) / d;
        float t2 = (max[i] - a[i]) / d;
        float nearer = std::min(t1, t2), farther = std::max(t1, t2);
        // The second test lets a segment that starts exactly on a face (nearer == 0) still count
        // as entering. One that starts inside keeps axis -1 and is rejected below.
        if (nearer > tmin || (nearer == tmin && axis < 0)) {
            tmin = nearer;
            axis = k;
        }
        tmax = std::min(tmax, farther);
        // Equal bounds mean the segment only grazes an edge or corner, which is not an entry.
        if (tmin >= tmax) return std::nullopt;
    }
    if (axis < 0) return std::nullopt;
    return Entering{tmin, axis};
}

std::optional<Vector3> Walk(Vector3 start, Vector3 end, Vector3 halfExtents, std::span<const Solid> solids) {
    std::optional<Vector3> current;
    for (const Solid& solid : solids) {
        if (solid.Footing == Footing::Floor) continue;
        // Vertical overlap is judged at the start height only; the move's z change is not checked.
        if (!(solid.Box.Min.Z - halfExtents.Z <= start.Z && start.Z <= solid.Box.Max.Z + halfExtents.Z))
            continue;
        Vector3 min = solid.Box.Min - halfExtents;
        Vector3 max = solid.Box.Max + halfExtents;
        // A box that starts inside may move out.
        if (start.X > min.X && start.X < max.X && start.Y > min.Y && start.Y < max.Y) continue;

        // Each later box clips the already shortened move, so the result only moves nearer the
        // start.
        Vector3 target = current ? *current : end;
        std::optional<Entering> entry = Entry(start, target, min, max);
        if (!entry) continue;
        Vector3 v = start + (target - start) * entry->Fraction;
        auto axis = static_cast<std::size_t>(entry->Axis);
        // Steps back 0.01 against the direction of travel on the entry axis, leaving the centre
        // just outside the grown box.
        v[axis] -= target[axis] - start[axis] > 0 ? 0.01f : -0.01f;
        // Only the first blocking box gets the slide; later ones just cut the straight line from
        // start to current.
        if (!current) {
            // Slide along the face: the other axes go all the way.
            for (std::size_t k = 0; k < 3; ++k) {
                if (k != axis) v[k] = end[k];
            }
        }
        current = v;
    }
    return current;
}

std::optional<Support> Platform(Vector3 point, float lowerLimit, std::span<const Solid> solids) {
    float top = point.Z + 3;
    float low = std::min(lowerLimit, point.Z - 3);
    std::optional<Support> best;
    for (const Solid& solid : solids) {
        if (solid.Footing == Footing::Wall) continue;
        const Formats::Box& box = solid.Box;
        if (!(box.Min.X <= point.X && point.X <= box.Max.X && box.Min.Y <= point.Y && point.Y <= box.Max.Y &&
              box.Min.Z <= top && box.Max.Z >= low))
            continue;
        std::optional<float> height;
        if (solid.Owner && solid.Owner->Model) {
            // An owner with a model answers along a vertical segment through its posed part, from
            // top down to low.
            height = static_cast<const ISurface&>(*solid.Owner)
                         .Floor(solid.Part, {point.X, point.Y, top}, {point.X, point.Y, low});
        } else if (top >= box.Max.Z) {
            height = box.Max.Z;
        }
        if (!height || *height < low) continue;
        // The strict comparison keeps the first of equal heights.
        if (!best || *height > best->Height) best = Support{solid.Owner, *height};
    }
    return best;
}

namespace {

// The owners already in a Touching list, as an open-addressed table of pointers (null marks a
// free slot; a null owner has its own flag). Kept per thread and only cleared between calls, so
// it allocates only when it has to grow.
class OwnerSet {
public:
    // The size is a power of two, at least 16 and at least twice `most`, so the load stays at half
    // or less. For example, most 20 gives 64. Slots only grows; Used views its first size entries.
    void Reset(std::size_t most) {
        std::size_t size = 16;
        while (size < most * 2) size *= 2;
        if (Slots.size() < size) Slots.resize(size);
        Used = std::span(Slots).first(size);
        std::fill(Used.begin(), Used.end(), nullptr);
        HasNull = false;
    }

    // True when the owner was not there yet.
    bool Insert(Objects::QelObject* owner) {
        // Null marks a free slot, so a null owner is tracked by a flag instead.
        if (owner == nullptr) return !std::exchange(HasNull, true);
        std::size_t mask = Used.size() - 1;
        // The shift drops the pointer's alignment bits; the multiply spreads the rest before
        // masking to a slot.
        std::size_t i = (reinterpret_cast<std::uintptr_t>(owner) >> 4) * 0x9E3779B97F4A7C15ull & mask;
        // Linear probing; a free slot always exists because the load stays at half or less.
        while (Used[i] != nullptr) {
            if (Used[i] == owner) return false;
            i = (i + 1) & mask;
        }
        Used[i] = owner;
        return true;
    }

private:
    std::vector<Objects::QelObject*> Slots;
    std::span<Objects::QelObject*> Used;
    bool HasNull = false;
};

} // namespace

void Touching(Vector3 centre, Vector3 halfExtents, std::span<const Solid> solids,
              std::vector<Objects::QelObject*>& owners) {
    // A short list is searched; a long one (a crowd of objects on one spot) goes through the
    // table, so the cost stays linear in the solids.
    constexpr std::size_t searched = 16;
    thread_local OwnerSet seen;
    bool tabled = false;
    Vector3 grow = halfExtents + Vector3(0.02f);
    for (const Solid& solid : solids) {
        Vector3 min = solid.Box.Min - grow;
        Vector3 max = solid.Box.Max + grow;
        if (!(min.X <= centre.X && centre.X <= max.X && min.Y <= centre.Y && centre.Y <= max.Y &&
              min.Z <= centre.Z && centre.Z <= max.Z))
            continue;
        // Switches to the table once the list reaches 16 entries. Sizing for the list plus every
        // solid covers all possible inserts.
        if (!tabled && owners.size() >= searched) {
            seen.Reset(owners.size() + solids.size());
            for (Objects::QelObject* owner : owners) seen.Insert(owner);
            tabled = true;
        }
        if (tabled ? seen.Insert(solid.Owner)
                   : std::find(owners.begin(), owners.end(), solid.Owner) == owners.end())
            owners.push_back(solid.Owner);
    }
}

} // namespace Solids

} // namespace Qel::Game::Collision
