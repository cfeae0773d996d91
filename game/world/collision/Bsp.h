#pragma once
// Collision against the BSP world of one arena: boxes swept with slides, segments walked
// front to back, the ledge edge under a line, and the node that holds a triangle.
//
// The working state of a query lives in the object's fields; queries on one Bsp must therefore
// never overlap (a contact handler must not start another query on the same Bsp). The node
// walks keep their own stack, so a tree of any depth is walked without recursion; no query
// allocates unless the tree is deeper than the walks' fixed stack.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "formats/Arena.h"
#include "formats/BspNode.h"

namespace Qel::Game::Collision {

// One triangle that a sweep ran into: the node and triangle, the box centre at the contact,
// and whether it ended the sweep (false when the box slid on).
struct Contact {
    std::int32_t Node = -1;
    std::int32_t Triangle = -1;
    Engine::Vector3 Point;
    bool Final = false;

    bool operator==(const Contact&) const = default;
    std::string ToString() const {
        return Engine::Cat("Contact { Node = ", Node, ", Triangle = ", Triangle,
                           ", Point = ", Formats::VectorText(Point), ", Final = ", Final, " }");
    }
};

// Which triangles a segment counts.
enum class SegmentMode : std::int32_t {
    Any = 0,    // every triangle
    Floors = 1, // only planes with |normal z| >= 0.5, and of those the upward-facing triangles
};

// Which triangles a segment skips.
enum class Clip : std::int32_t {
    Default = 0,    // those without collision (flag 0x20)
    SkipHidden = 1, // also those that carry a bit of the arena's hidden mask
};

// A non-owning reference to something callable with a Contact; empty by default. It only
// borrows the callable, which must outlive the query it is passed to (a lambda written in
// the call does).
class ContactHandler {
public:
    ContactHandler() = default;
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, ContactHandler> &&
             std::is_invocable_v<std::remove_reference_t<F>&, const Contact&>)
        ContactHandler(F&& f) // NOLINT: converts from any handler
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, const Contact& c) {
              (*static_cast<std::remove_reference_t<F>*>(object))(c);
          }) {}

    explicit operator bool() const { return call_ != nullptr; }
    void operator()(const Contact& c) const { call_(object_, c); }

private:
    void* object_ = nullptr;
    void (*call_)(void*, const Contact&) = nullptr;
};

class Bsp {
public:
    // Triangles with this flag have no collision.
    static constexpr std::uint32_t Passable = 0x20;

    // Where a sweep stopped: the triangle and node that stopped it (-1 for none) and the box
    // centre at the stop (the end of the last pass when nothing stopped it).
    struct SweepResult {
        std::int32_t Triangle = -1;
        std::int32_t Node = -1;
        Engine::Vector3 End;
        bool operator==(const SweepResult&) const = default;
    };
    // The first triangle a segment crosses (-1 for none) and the crossing point (the
    // segment's end when there is none).
    struct SegmentResult {
        std::int32_t Triangle = -1;
        Engine::Vector3 Point;
        bool operator==(const SegmentResult&) const = default;
    };
    // A point on a triangle edge and the edge's vector (from its first corner to its second).
    struct EdgeResult {
        Engine::Vector3 Point;
        Engine::Vector3 Vector;
        bool operator==(const EdgeResult&) const = default;
    };

    // The arena must outlive this object; it is only read.
    explicit Bsp(const Formats::Arena& arena) : arena_(&arena) {}

    const Formats::Arena& Arena() const { return *arena_; }

    // Moves a box of the given half extents from centre `start` toward centre `end`, stopping
    // at the first triangle it would enter; after a hit it may slide along the plane for up
    // to `passes` further passes. The slide threshold bounds how steeply the whole move may
    // run into a plane and still slide (0.75: within 30 degrees of head-on stops). The
    // handler, when given, sees every contact in order.
    SweepResult SweepBox(Engine::Vector3 start, Engine::Vector3 end, Engine::Vector3 halfSize, int passes,
                         float slideThreshold, ContactHandler onContact = {});
    // The first triangle the segment crosses, walking the tree front to back.
    SegmentResult Segment(Engine::Vector3 from, Engine::Vector3 to, SegmentMode mode = SegmentMode::Any,
                          Clip clip = Clip::Default);
    // The edge of the triangle's plane that the line from a to b crosses, in x and y: of
    // the edges of the triangles that share the triangle's node and facing, the one crossed
    // farthest along a-b; none when no edge is crossed.
    std::optional<EdgeResult> Edge(std::int32_t triangle, Engine::Vector3 a, Engine::Vector3 b) const;
    // The first node whose front or back range holds the triangle; 0 when none does.
    std::int32_t NodeOf(std::int32_t triangle) const;

private:
    void Walk(std::int32_t node);
    void TestPlane(std::int32_t node, const Formats::BspNode& n, float ds, float r);
    void Slide(const Formats::BspNode& n, float u, float dn, float r);
    // The first triangle of the range that a box of halfSize_ centred at p overlaps; -1 when
    // none does.
    std::int32_t FirstOverlap(std::int32_t first, std::int32_t count, Engine::Vector3 p,
                              Engine::Vector3 normal) const;
    bool Overlaps(std::int32_t triangle, Engine::Vector3 p, Engine::Vector3 normal) const;

    std::int32_t SegmentWalk(std::int32_t node);
    std::int32_t TestCrossing(const Formats::BspNode& n, float df);
    std::int32_t FirstHolding(std::int32_t first, std::int32_t count, Engine::Vector3 p,
                              Engine::Vector3 normal) const;
    bool Holds(std::int32_t triangle, Engine::Vector3 p, Engine::Vector3 normal) const;

    const Formats::Arena* arena_;

    // The sweep's working state.
    float reach_ = 0;      // band half-width used to choose subtrees
    float slideLimit_ = 0; // squared length of the whole move times the slide threshold
    float nearest_ = 0;    // fraction of the pass's step at the nearest accepted hit
    std::int32_t hitTriangle_ = -1;
    std::int32_t hitNode_ = -1;
    std::uint32_t segmentMask_ = Passable; // flags that make a segment skip a triangle
    bool maySlide_ = false;
    bool slid_ = false;
    Engine::Vector3 start_, end_, step_, travel_, halfSize_, hitPoint_, slideEnd_;

    // The segment's working state.
    Engine::Vector3 from_, to_, crossing_;
    SegmentMode mode_ = SegmentMode::Any;
};

} // namespace Qel::Game::Collision
