#include "game/world/collision/Bsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace Qel::Game::Collision {

using Engine::Vector3;
using Formats::BspNode;

namespace {

constexpr float NoHit = 5000.0f;
constexpr float HitLimit = 100.0f;

float Distance(const BspNode& n, Vector3 p) {
    return Vector3::Dot(n.Normal, p) + n.D;
}

// Whether a triangle, corners relative to the box centre and projected onto two axes (a the
// first, b the second), overlaps the rectangle [-h1, h1] x [-h2, h2].
bool Overlaps2D(const float (&a)[3], const float (&b)[3], float h1, float h2) {
    int codes[3];
    for (int i = 0; i < 3; ++i) {
        int code = 0;
        if (a[i] < -h1) code |= 1;
        if (a[i] > h1) code |= 2;
        if (b[i] < -h2) code |= 4;
        if (b[i] > h2) code |= 8;
        if (code == 0) return true;
        codes[i] = code;
    }
    if ((codes[0] & codes[1] & codes[2]) != 0) return false;

    float lo = std::numeric_limits<float>::max();
    float hi = -std::numeric_limits<float>::max();
    auto take = [&](float v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (int e = 0; e < 3; ++e) {
        int g = e, q = (e + 1) % 3;
        if (std::fabs(a[g]) <= h1) take(b[g]);
        for (float m : {-h1, h1}) {
            if ((a[g] - m) * (a[q] - m) < 0) take(b[g] + (m - a[g]) * (b[q] - b[g]) / (a[q] - a[g]));
        }
    }
    return hi >= lo && h2 >= lo && hi >= -h2;
}

// The fraction along s1-s2, in x and y, at which it meets the line through t1 and t2; -1 when
// the lines are parallel or the fraction falls outside [0, 1].
float CrossingOf(Vector3 s1, Vector3 s2, Vector3 t1, Vector3 t2) {
    float sx = s2.X - s1.X, sy = s2.Y - s1.Y;
    float tx = t2.X - t1.X, ty = t2.Y - t1.Y;
    float denominator = sx * ty - sy * tx;
    if (denominator == 0) return -1;
    float f = ((t1.X - s1.X) * ty - (t1.Y - s1.Y) * tx) / denominator;
    if (!(f >= 0 && f <= 1)) return -1;
    return f;
}

bool InRange(std::int32_t triangle, std::int32_t first, std::int32_t count) {
    return triangle >= first && triangle < first + count;
}

// A node being walked and how far its visit has come.
struct WalkFrame {
    std::int32_t Node;
    std::int32_t Stage;
};

// The walks' stack: a fixed array deep enough for the game's worlds, growing on the heap only
// for deeper trees, so that no ordinary query allocates and no depth exhausts the call stack.
class NodeStack {
public:
    bool Empty() const { return size_ == 0; }
    WalkFrame& Top() { return size_ <= Fixed ? fixed_[size_ - 1] : deep_[size_ - 1 - Fixed]; }
    void Push(WalkFrame frame) {
        if (size_ < Fixed)
            fixed_[size_] = frame;
        else if (size_ - Fixed < deep_.size())
            deep_[size_ - Fixed] = frame;
        else
            deep_.push_back(frame);
        ++size_;
    }
    void Pop() { --size_; }

private:
    static constexpr std::size_t Fixed = 128;
    std::array<WalkFrame, Fixed> fixed_;
    std::vector<WalkFrame> deep_;
    std::size_t size_ = 0;
};

} // namespace

// Sweep.

Bsp::SweepResult Bsp::SweepBox(Vector3 start, Vector3 end, Vector3 halfSize, int passes, float slideThreshold,
                               ContactHandler onContact) {
    SweepResult result{-1, -1, start};
    if (arena_->Nodes.empty() || arena_->Vertices.empty()) return result;
    // A negative count would make no pass at all and let the box through everything.
    passes = std::max(passes, 0);

    start_ = start;
    end_ = end;
    halfSize_ = halfSize;
    travel_ = end - start;
    slideLimit_ = travel_.LengthSquared() * slideThreshold;
    reach_ = 2 * (std::fabs(halfSize.X) + std::fabs(halfSize.Y) + std::fabs(halfSize.Z));
    slid_ = true;
    nearest_ = NoHit;
    hitTriangle_ = -1;
    hitNode_ = -1;

    while (passes >= 0 && slid_) {
        maySlide_ = passes != 0;
        slid_ = false;
        nearest_ = NoHit;
        hitTriangle_ = -1;
        step_ = end_ - start_;
        Walk(0);
        if (slid_) {
            if (onContact) onContact(Contact{hitNode_, hitTriangle_, hitPoint_, false});
            start_ = hitPoint_;
            end_ = slideEnd_;
        } else if (hitTriangle_ != -1) {
            if (onContact) onContact(Contact{hitNode_, hitTriangle_, hitPoint_, true});
        }
        --passes;
    }

    if (nearest_ >= HitLimit) {
        result.End = end_;
        return result;
    }
    result.End = hitPoint_;
    result.Node = hitNode_;
    result.Triangle = hitTriangle_;
    return result;
}

void Bsp::Walk(std::int32_t root) {
    // Depth-first with an explicit stack, in the order of the plain recursion: the positive
    // side, the negative side, the node's own plane, then on into a side that only the end of
    // the pass comes near (that last step replaces the frame, as a loop would).
    NodeStack stack;
    stack.Push({root, 0});
    while (!stack.Empty()) {
        WalkFrame& frame = stack.Top();
        const BspNode& n = arena_->Nodes[static_cast<std::size_t>(frame.Node)];
        const float ds = Distance(n, start_);
        if (frame.Stage == 0) {
            frame.Stage = 1;
            if (ds >= -reach_ && n.Positive >= 0) {
                stack.Push({n.Positive, 0});
                continue;
            }
        }
        if (frame.Stage == 1) {
            frame.Stage = 2;
            if (ds <= reach_ && n.Negative >= 0) {
                stack.Push({n.Negative, 0});
                continue;
            }
        }

        float r = std::fabs(n.Normal.X * halfSize_.X) + std::fabs(n.Normal.Y * halfSize_.Y) +
                  std::fabs(n.Normal.Z * halfSize_.Z);
        float de = Distance(n, end_);
        int a = (ds >= -reach_ ? 1 : 0) + (ds <= reach_ ? 2 : 0);
        int b = (de >= -reach_ ? 1 : 0) + (de <= reach_ ? 2 : 0);
        bool toward = (ds < 0 && de >= ds) || (ds >= 0 && de <= ds);
        if (toward && (a | b) == 3) TestPlane(frame.Node, n, ds, r);

        int c = (a ^ b) & b;
        const std::int32_t next = (c & 1) != 0 ? n.Positive : (c & 2) != 0 ? n.Negative : BspNode::None;
        if (next >= 0)
            frame = {next, 0};
        else
            stack.Pop();
    }
}

void Bsp::TestPlane(std::int32_t i, const BspNode& n, float ds, float r) {
    float off = std::clamp(ds, -r, r);
    float dn = Vector3::Dot(step_, n.Normal);
    if (dn == 0) return;
    float u = -(ds - off) / dn;
    if (u > nearest_ || u > 1 || u < 0) return;
    hitPoint_ = start_ + step_ * u;

    std::int32_t first = ds < 0 ? n.BackFirst : n.FrontFirst;
    std::int32_t count = ds < 0 ? n.BackCount : n.FrontCount;
    std::int32_t triangle = FirstOverlap(first, count, hitPoint_, n.Normal);
    if (triangle < 0) {
        // Once more where the box centre reaches the plane.
        float u2 = std::min(1.0f, -ds / dn);
        triangle = FirstOverlap(first, count, start_ + step_ * u2, n.Normal);
        if (triangle < 0) return;
        u = u2;
    }
    hitTriangle_ = triangle;
    hitNode_ = i;
    if (maySlide_) Slide(n, u, dn, r);
    nearest_ = u;
}

void Bsp::Slide(const BspNode& n, float u, float dn, float r) {
    float g = Vector3::Dot(travel_, n.Normal);
    if (g * g > slideLimit_) {
        slid_ = false;
        slideEnd_ = hitPoint_;
        return;
    }
    slid_ = true;
    float a = (1 - u) * dn;
    bool wall = (n.Normal.Z >= 0 && n.Normal.Z < 0.75f && dn <= 0) ||
                (n.Normal.Z > -0.75f && n.Normal.Z <= 0 && dn >= 0);
    Vector3 p =
        wall ? Vector3{end_.X - n.Normal.X * a, end_.Y - n.Normal.Y * a, end_.Z} : end_ - n.Normal * a;

    // Push out of the plane's band with a little clearance.
    float clearance = r + 0.01f;
    float dist = Distance(n, p);
    if (std::fabs(dist) <= clearance) {
        float s = dist >= 0 ? clearance - dist : -dist - clearance;
        Vector3 push = n.Normal * s;
        if (wall) push.Z = 0;
        p += push;
    }
    slideEnd_ = p;
}

std::int32_t Bsp::FirstOverlap(std::int32_t first, std::int32_t count, Vector3 p, Vector3 normal) const {
    for (std::int32_t t = first; t < first + count; ++t) {
        if ((arena_->TriangleFlags[static_cast<std::size_t>(t)] & Passable) != 0) continue;
        if (Overlaps(t, p, normal)) return t;
    }
    return -1;
}

bool Bsp::Overlaps(std::int32_t triangle, Vector3 p, Vector3 normal) const {
    Vector3 c[3];
    for (int k = 0; k < 3; ++k) {
        auto index = arena_->Indices[static_cast<std::size_t>(triangle) * 3 + static_cast<std::size_t>(k)];
        c[k] = arena_->Vertices[static_cast<std::size_t>(index)] - p;
    }
    // For each axis the normal leans along, the projection onto the other two: (y, z) for x,
    // (z, x) for y, (x, y) for z.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (std::fabs(normal[axis]) < 0.1f) continue;
        std::size_t first = (axis + 1) % 3, second = (axis + 2) % 3;
        float a[3] = {c[0][first], c[1][first], c[2][first]};
        float b[3] = {c[0][second], c[1][second], c[2][second]};
        if (!Overlaps2D(a, b, halfSize_[first], halfSize_[second])) return false;
    }
    return true;
}

// Segment.

Bsp::SegmentResult Bsp::Segment(Vector3 from, Vector3 to, SegmentMode mode, Clip clip) {
    SegmentResult result{-1, to};
    segmentMask_ = clip == Clip::SkipHidden ? (arena_->HiddenMask | Passable) : Passable;
    if (arena_->Nodes.empty()) return result;
    from_ = from;
    to_ = to;
    mode_ = mode;
    std::int32_t triangle = SegmentWalk(0);
    if (triangle >= 0) result = {triangle, crossing_};
    return result;
}

std::int32_t Bsp::SegmentWalk(std::int32_t root) {
    // Front to back with an explicit stack, in the order of the plain recursion: the near side
    // first; a segment that only touches the node's plane goes back to the parent; otherwise
    // the plane, then the far side in place of the node. The first hit ends the whole walk.
    NodeStack stack;
    stack.Push({root, 0});
    while (!stack.Empty()) {
        WalkFrame& frame = stack.Top();
        const BspNode& n = arena_->Nodes[static_cast<std::size_t>(frame.Node)];
        const float df = Distance(n, from_);
        if (frame.Stage == 0) {
            frame.Stage = 1;
            const std::int32_t nearChild = df < 0 ? n.Negative : n.Positive;
            if (nearChild >= 0) {
                stack.Push({nearChild, 0});
                continue;
            }
        }
        const float dt = Distance(n, to_);
        // A segment that only touches the plane, or starts on it, goes no further here.
        if (df * dt >= 0) {
            stack.Pop();
            continue;
        }
        std::int32_t hit = TestCrossing(n, df);
        if (hit >= 0) return hit;
        const std::int32_t farChild = df < 0 ? n.Positive : n.Negative;
        if (farChild >= 0)
            frame = {farChild, 0};
        else
            stack.Pop();
    }
    return -1;
}

std::int32_t Bsp::TestCrossing(const BspNode& n, float df) {
    bool floors = mode_ == SegmentMode::Floors;
    if (floors && std::fabs(n.Normal.Z) < 0.5f) return -1;
    Vector3 d = to_ - from_;
    float along = Vector3::Dot(n.Normal, d);
    float t = along == 0 ? 1.0f : -df / along;
    Vector3 p = from_ + d * t;

    std::int32_t hit;
    if (floors) {
        hit = n.Normal.Z >= 0.5f ? FirstHolding(n.FrontFirst, n.FrontCount, p, n.Normal)
                                 : FirstHolding(n.BackFirst, n.BackCount, p, n.Normal);
    } else {
        hit = FirstHolding(n.FrontFirst, n.FrontCount, p, n.Normal);
        if (hit < 0) hit = FirstHolding(n.BackFirst, n.BackCount, p, n.Normal);
    }
    if (hit >= 0) crossing_ = p;
    return hit;
}

std::int32_t Bsp::FirstHolding(std::int32_t first, std::int32_t count, Vector3 p, Vector3 normal) const {
    for (std::int32_t t = first; t < first + count; ++t) {
        if (Holds(t, p, normal)) return t;
    }
    return -1;
}

bool Bsp::Holds(std::int32_t triangle, Vector3 p, Vector3 normal) const {
    if ((arena_->TriangleFlags[static_cast<std::size_t>(triangle)] & segmentMask_) != 0) return false;
    // Drop the axis the normal is largest on.
    Vector3 n = Vector3::Abs(normal);
    std::size_t uAxis, vAxis;
    if (n.X >= n.Y && n.X >= n.Z) {
        uAxis = 1;
        vAxis = 2;
    } else if (n.Y >= n.Z) {
        uAxis = 0;
        vAxis = 2;
    } else {
        uAxis = 0;
        vAxis = 1;
    }
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        auto index = arena_->Indices[static_cast<std::size_t>(triangle) * 3 + static_cast<std::size_t>(k)];
        Vector3 c = arena_->Vertices[static_cast<std::size_t>(index)] - p;
        u[k] = c[uAxis];
        v[k] = c[vAxis];
    }
    bool inside = false;
    for (int e = 0; e < 3; ++e) {
        int a = e, b = (e + 1) % 3;
        if ((v[a] >= 0) != (v[b] >= 0)) {
            float x = -v[a] * (u[b] - u[a]) / (v[b] - v[a]) + u[a];
            if (x > 0) inside = !inside;
        }
    }
    return inside;
}

// Edges and nodes.

std::optional<Bsp::EdgeResult> Bsp::Edge(std::int32_t triangle, Vector3 a, Vector3 b) const {
    if (arena_->Nodes.empty()) return std::nullopt;
    const BspNode& n = arena_->Nodes[static_cast<std::size_t>(NodeOf(triangle))];
    bool front = InRange(triangle, n.FrontFirst, n.FrontCount);
    std::int32_t first = front ? n.FrontFirst : n.BackFirst;
    std::int32_t count = front ? n.FrontCount : n.BackCount;

    float best = -1;
    std::optional<EdgeResult> result;
    for (std::int32_t t = first; t < first + count; ++t) {
        if ((arena_->TriangleFlags[static_cast<std::size_t>(t)] & Passable) != 0) continue;
        Vector3 c[3];
        for (int k = 0; k < 3; ++k) {
            auto index = arena_->Indices[static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(k)];
            c[k] = arena_->Vertices[static_cast<std::size_t>(index)];
        }
        for (int e = 0; e < 3; ++e) {
            Vector3 p = c[e], q = c[(e + 1) % 3];
            float along = CrossingOf(a, b, p, q);
            float at = CrossingOf(p, q, a, b);
            if (along > best && at >= 0) {
                best = along;
                result = EdgeResult{p + (q - p) * at, q - p};
            }
        }
    }
    return result;
}

std::int32_t Bsp::NodeOf(std::int32_t triangle) const {
    const auto& nodes = arena_->Nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (InRange(triangle, nodes[i].FrontFirst, nodes[i].FrontCount) ||
            InRange(triangle, nodes[i].BackFirst, nodes[i].BackCount))
            return static_cast<std::int32_t>(i);
    }
    return 0;
}

} // namespace Qel::Game::Collision
