/*
 * Generates an endless curved tube kept in circular arrays of SlotCount rings. Each Generate adds
 * ring End: a centre 10 units along the previous ring's Y axis, a basis turned by the current
 * angles, jittered points around it, and the colours and wall planes of the segment that ends
 * there, then random-walks the angles and radius for the next ring. Advance raises First and
 * generates one more ring, so the held window slides forward. Queries map a position t (ring
 * number plus fraction) to axis points, frames, placements and wall hits, and AddTriangles emits a
 * segment's visible faces.
 */
#include "game/flow/StreamTube.h"

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

#include <cmath>
#include <numbers>

namespace Qel::Game::Flow {

using Engine::Vector3;

namespace {

// The base turn limit per difficulty index; MaxTurn adds the tube index, e.g. index 2 at index-1
// difficulty gives 10.
constexpr float TurnBy[] = {6, 8, 10};

// The 64-entry colour ramp fades from RampStart through the eight keys, eight steps each.
constexpr StreamTube::Rgb RampStart = {222, 206, 90};
constexpr StreamTube::Rgb RampKeys[8] = {
    {140, 123, 33},  {123, 49, 8},    {198, 165, 132}, {132, 123, 140},
    {214, 198, 231}, {198, 165, 132}, {123, 49, 8},    {222, 206, 90},
};

// Needs SlotCount to be a power of two; e.g. with two's complement, ring -1 maps to the last slot.
constexpr int SlotOf(int ring) {
    return ring & (StreamTube::SlotCount - 1);
}

// Flooring first sends a negative t to the ring below, e.g. -0.5 to ring -1.
int RingOf(float t) {
    return Engine::SaturatingInt(std::floor(t));
}

const char* KindName(StreamTube::SpawnKind k) {
    return k == StreamTube::SpawnKind::Light ? "Light" : "Planet";
}

} // namespace

std::string StreamTube::Spawn::ToString() const {
    return Engine::Cat("Spawn { Kind = ", KindName(Kind), ", T = ", T, ", X = ", X, ", Z = ", Z,
                       ", Size = ", Size, ", Speed = ", Speed, " }");
}

StreamTube::StreamTube(int index, Flow::Difficulty difficulty, StreamTube::Kind kind, WatcomRandom& random)
    : Random(&random), Variant(kind) {
    Bases.fill(TubeBasis::Identity());
    Centres.fill(Vector3::Zero());
    const int d = static_cast<int>(DifficultyOf(difficulty));
    const int half = index >> 1;
    MaxTurn = static_cast<float>(index) + TurnBy[d];
    MinRadius = static_cast<float>(10 - half);
    // E.g. index 3 at difficulty index 2: half 1, MaxTurn 13, MinRadius 9, MaxRadius 12; d must be
    // 0..2 to index TurnBy.
    MaxRadius = static_cast<float>(d == 0 ? 17 - half : d == 1 ? 17 - index : 13 - half);
    BuildRamp();
    // Every draw comes from the shared generator in a fixed order, so the same generator state
    // gives the same tube.
    ColourFrom = Random->Next() & 63;
    ColourTo = Random->Next() & 63;
    // SlotCount - 1 rings are built up front, one fewer than the slots.
    for (int i = 0; i < SlotCount - 1; ++i)
        Generate();
}

void StreamTube::BuildRamp() {
    Rgb previous = RampStart;
    for (int k = 0; k < 8; ++k) {
        const Rgb& key = RampKeys[k];
        for (int j = 0; j < 8; ++j)
            for (int c = 0; c < 3; ++c)
                Ramp[8 * k + j][c] = static_cast<std::uint8_t>((key[c] * j + previous[c] * (8 - j)) / 8);
        previous = key;
    }
}

void StreamTube::Generate() {
    const int a = End;
    // Past LastZaveriRing a Zaveri tube grows no more: End stays put, and only the planet spawn is
    // attempted.
    if (Variant == Kind::Zaveri && a > LastZaveriRing) {
        SpawnPlanet(a);
        return;
    }
    // The first ring sits at the origin with the identity basis and has no segment behind it.
    if (a == First) {
        Bases[SlotOf(a)] = TubeBasis::Identity();
        Centres[SlotOf(a)] = Vector3::Zero();
    } else {
        TurnRing(a);
        SpawnLight(a);
    }
    MakePoints(SlotOf(a));
    // The segment from the previous ring needs both rings' points, so it is built only after
    // MakePoints.
    if (a != First) BuildSegment(a - 1);
    End += 1;
    // The angles and radius walked here shape the next ring, not this one.
    WalkAngles();
}

void StreamTube::TurnRing(int ring) {
    const int p = SlotOf(ring - 1);
    const int slot = SlotOf(ring);
    Centres[slot] = Centres[p] + Bases[p].Y * 10;
    // The previous basis is turned about X, then Y, then Z, and each axis is renormalised on its
    // own.
    const TubeBasis turned = Bases[p] * TubeBasis::Rotation(Vector3::UnitX(), Angles[0]) *
                             TubeBasis::Rotation(Vector3::UnitY(), Angles[1]) *
                             TubeBasis::Rotation(Vector3::UnitZ(), Angles[2]);
    Bases[slot] = {Vector3::Normalize(turned.X), Vector3::Normalize(turned.Y), Vector3::Normalize(turned.Z)};
}

void StreamTube::MakePoints(int slot) {
    const Vector3 c = Centres[slot];
    const Vector3 bx = Bases[slot].X;
    const Vector3 bz = Bases[slot].Z;
    std::vector<Vector3>& points = Points[slot];
    points.resize(PointsPerRing);
    for (int i = 0; i < PointsPerRing; ++i) {
        const int r1 = Random->Next();
        const int r2 = Random->Next();
        // The angle steps by 1/16 of a turn per point.
        const double theta = i * 2 * std::numbers::pi * 0.0625;
        // The factor (r - 16384 + 163840) / 163840 scales the radius around 1: r 16384 gives 1, r
        // 0 gives 0.9.
        const double x = std::sin(theta) * Radius * (r1 - 16384 + 163840) / 163840;
        const double z = std::cos(theta) * Radius * (r2 - 16384 + 163840) / 163840;
        points[i] = {static_cast<float>(c.X + x * bx.X + z * bz.X),
                     static_cast<float>(c.Y + x * bx.Y + z * bz.Y),
                     static_cast<float>(c.Z + x * bx.Z + z * bz.Z)};
    }
}

void StreamTube::SpawnLight(int ring) {
    // No light when the draw's low two bits are both zero.
    if ((Random->Next() & 3) == 0) return;
    Spawn s;
    s.Kind = SpawnKind::Light;
    // The light starts at the segment ending at this ring.
    s.T = static_cast<float>(ring - 1);
    s.Size = static_cast<float>(Random->Next()) / 8192 + 4;
    s.X = static_cast<float>(Random->Next() - 16384) / 4096;
    s.Z = static_cast<float>(Random->Next() - 16384) / 4096;
    // Speed is always -3 or less.
    s.Speed = -3 - static_cast<float>(Random->Next()) / 8192;
    Spawns.push_back(s);
}

void StreamTube::SpawnPlanet(int ring) {
    if (PlanetSpawned) return;
    PlanetSpawned = true;
    // PlanetSpawned keeps it to one spawn, placed at ring - 3, although Generate keeps calling
    // here.
    Spawns.push_back({SpawnKind::Planet, static_cast<float>(ring - 3), 0, 0, 36, 0});
}

void StreamTube::BuildSegment(int segment) {
    const std::vector<Vector3>& q = Points[SlotOf(segment)];
    const std::vector<Vector3>& r = Points[SlotOf(segment + 1)];
    const int slot = SlotOf(segment);

    // The base colour index moves from ColourFrom to ColourTo as Blend goes from 0 to 1, truncated
    // to an integer.
    const auto base =
        static_cast<std::uint8_t>(static_cast<int>(Blend * ColourTo + (1 - Blend) * ColourFrom));
    std::vector<int>& colours = Colours[slot];
    colours.resize(PointsPerRing);
    for (int i = 0; i < PointsPerRing; ++i) {
        const int t = (segment + i + 1) & 31;
        // A triangle wave over (segment + i + 1) mod 32: w climbs 0..15 then falls back, e.g. t 20
        // gives 11, shifting by one per point and per segment.
        const int w = t <= 15 ? t : 31 - t;
        colours[i] = (base + w) & 63;
    }

    std::vector<Vector3>& normals = Normals[slot];
    std::vector<float>& distances = Distances[slot];
    normals.resize(PlanesPerSegment);
    distances.resize(PlanesPerSegment);
    for (int i = 0; i < PointsPerRing; ++i) {
        const int u = (i + 1) % PointsPerRing;
        // Each quad of the segment splits into triangles (q[i], r[u], q[u]) and (q[i], r[i],
        // r[u]); each plane stores its normal and d = -n·q[i], so n·p + d measures a point against
        // that plane.
        const Vector3 n0 = Vector3::Normalize(Vector3::Cross(r[u] - q[i], q[u] - r[u]));
        const Vector3 n1 = Vector3::Normalize(Vector3::Cross(r[i] - q[i], r[u] - r[i]));
        normals[2 * i] = n0;
        distances[2 * i] = -Vector3::Dot(n0, q[i]);
        normals[2 * i + 1] = n1;
        distances[2 * i + 1] = -Vector3::Dot(n1, q[i]);
    }

    // Blend climbs 0.1 per segment; once it passes 1 the old target becomes the start and a new
    // target is drawn.
    Blend += 0.1;
    if (Blend > 1) {
        Blend = 0;
        ColourFrom = ColourTo;
        ColourTo = Random->Next() & 63;
    }
}

void StreamTube::WalkAngles() {
    // A Zaveri tube past ring 168 eases each angle toward 0 by 1 per ring instead of wandering.
    const bool straighten = Variant == Kind::Zaveri && End > 168;
    // Axes go in Z, X, Y order, which fixes the order of the random draws.
    for (const int axis : {2, 0, 1}) {
        double a = Angles[axis];
        if (!straighten) {
            a += (Random->Next() - 16384) / 16384.0;
        } else if (std::fabs(a) <= 1) {
            a = 0;
        } else {
            a += a > 0 ? -1 : 1;
        }
        // An angle beyond MaxTurn shrinks by a fifth rather than being clamped, e.g. MaxTurn 10
        // and 11 give 8.8.
        if (std::fabs(a) > MaxTurn) a *= 0.8;
        Angles[axis] = static_cast<float>(a);
    }
    Radius += (Random->Next() - 16384) / 16384.0;
    // The radius, unlike the angles, is clamped to the tube's range.
    Radius = std::clamp(Radius, static_cast<double>(MinRadius), static_cast<double>(MaxRadius));
}

void StreamTube::Advance() {
    // Raising First lets the new ring reuse the oldest slot.
    First += 1;
    Generate();
}

bool StreamTube::Contains(float t) const {
    const double k = std::floor(static_cast<double>(t));
    // Valid t runs from First up to, but not including, End.
    return k >= First && k < End;
}

Vector3 StreamTube::Axis(float t) const {
    const float k = std::floor(t);
    const float f = t - k;
    const int ring = RingOf(t);
    // Linear blend of neighbouring centres: t 3.25 gives 0.75 of ring 3's centre plus 0.25 of ring
    // 4's.
    return Centres[SlotOf(ring)] * (1 - f) + Centres[SlotOf(ring + 1)] * f;
}

TubeBasis StreamTube::Frame(float t, Vector3 up) const {
    // Y follows the axis one ring ahead, X is perpendicular to Y and up, and Z completes the
    // basis; an up parallel to Y gives a zero cross product.
    const Vector3 y = Vector3::Normalize(Axis(t + 1) - Axis(t));
    const Vector3 x = Vector3::Normalize(Vector3::Cross(y, up));
    return {x, y, Vector3::Cross(x, y)};
}

Vector3 StreamTube::Place(float t, float x, float z) const {
    const int k = RingOf(t);
    const TubeBasis& b = Bases[SlotOf(k)];
    // Only ring k's own basis is used; the fraction of t moves along its Y by up to 10 units, the
    // ring spacing.
    return Centres[SlotOf(k)] + b.X * x + b.Y * (10 * (t - static_cast<float>(k))) + b.Z * z;
}

float StreamTube::WallHit(Vector3 position, float t, float radius) const {
    const int slot = SlotOf(RingOf(t));
    const std::vector<Vector3>& normals = Normals[slot];
    const std::vector<float>& distances = Distances[slot];
    for (std::size_t i = 0; i < normals.size(); ++i) {
        // s is how far a sphere of that radius is from crossing the plane; the first plane with s
        // <= 0 decides, returning s over the point's offset from the axis along that normal, while
        // -1 means no plane was touched.
        const float s = Vector3::Dot(normals[i], position) + distances[i] - radius;
        if (s > 0) continue;
        const float d = Vector3::Dot(normals[i], position - Axis(t));
        return d == 0 ? 0.0f : s / d;
    }
    return -1;
}

void StreamTube::AddTriangles(int segment, Vector3 eye, std::vector<TubeVertex>& out) const {
    const int slot = SlotOf(segment);
    const std::vector<Vector3>& q = Points[slot];
    const std::vector<Vector3>& r = Points[SlotOf(segment + 1)];
    const std::vector<Vector3>& normals = Normals[slot];
    // A segment whose arrays are not fully built is skipped rather than read.
    if (normals.size() != PlanesPerSegment || q.size() != PointsPerRing || r.size() != PointsPerRing ||
        Colours[slot].size() != PointsPerRing)
        return;
    const std::vector<float>& distances = Distances[slot];
    const std::vector<int>& c = Colours[slot];
    const bool next = segment + 2 < End;
    const int level = LevelOf(segment);
    // Without ring segment + 2 built, the far edge takes black colours and fade level 5.
    const int farLevel = next ? LevelOf(segment + 1) : 5;
    static const std::vector<int> black(PointsPerRing, 0);
    const std::vector<int>& cf =
        next && Colours[SlotOf(segment + 1)].size() == PointsPerRing ? Colours[SlotOf(segment + 1)] : black;
    for (int i = 0; i < PointsPerRing; ++i) {
        const int u = (i + 1) % PointsPerRing;
        // Each triangle is emitted only when n·eye + d >= 0 for its plane; the others are culled.
        if (Vector3::Dot(normals[2 * i], eye) + distances[2 * i] >= 0) {
            out.push_back({q[i], c[i], level});
            out.push_back({r[u], cf[u], farLevel});
            out.push_back({q[u], c[u], level});
        }
        if (Vector3::Dot(normals[2 * i + 1], eye) + distances[2 * i + 1] >= 0) {
            out.push_back({q[i], c[i], level});
            out.push_back({r[i], cf[i], farLevel});
            out.push_back({r[u], cf[u], farLevel});
        }
    }
}

std::array<std::uint8_t, 4> StreamTube::Rgba(const TubeVertex& v) const {
    // The colour wraps into the 64-entry ramp and the level is clamped to the six alphas.
    const Rgb& rgb = Ramp[static_cast<std::size_t>(v.Colour & 63)];
    return {rgb[0], rgb[1], rgb[2], Alphas[static_cast<std::size_t>(std::clamp(v.Level, 0, 5))]};
}

int StreamTube::LevelOf(int ring) const {
    // Levels step every five rings past First: First + 1..First + 5 give 0, First + 6..First + 10
    // give 1, capped at 5.
    if (ring <= First) return 0;
    return std::min((ring - First - 1) / 5, 5);
}

} // namespace Qel::Game::Flow
