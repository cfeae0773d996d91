/*
 * Checks how the binary model and model-animation formats are parsed, using byte streams laid out
 * by hand with ByteWriter or written by the fixtures from Model values. The Model tests cover the
 * single-part layout (no part count, names, pivots or part bounds) and the multi-part layout,
 * chosen by a leading flag word or by Parse's extra arguments. They also cover rest poses, writer
 * round trips, truncated and oversized input, and corner indices checked per part. The
 * ModelAnimation tests parse a header, motion vectors, paths and named tracks, then Bake a model
 * into one pose per frame. Parts without a matching track keep sharing the model's own vertex
 * arrays. Matrix tracks scale their entries by two shifts, and delta tracks add scaled bytes at
 * key frames.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Engine::Vector3;
using Qel::Tests::ByteWriter;
namespace T = Qel::Tests;

namespace {

// Writes min then max for each axis; Parse rebuilds Box{{minX, minY, minZ}, {maxX, maxY, maxZ}},
// as the model-bounds expectation of the first test shows.
void Bounds(ByteWriter& w, float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    w.F32(minX).F32(maxX).F32(minY).F32(maxY).F32(minZ).F32(maxZ);
}

// One triangle of 36 bytes: indices, material, three (u, v), 4 unread bytes.
void Triangle(ByteWriter& w, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t material) {
    w.S16(a).S16(b).S16(c).S16(material);
    // The six floats are the corners' (u, v) pairs in order, so corner 2 reads back as (4, 5).
    w.F32(0).F32(1).F32(2).F32(3).F32(4).F32(5).U32(0xFFFFFFFFu);
}

// Flag word 0 selects the single-part layout: materials, then the part's vertices and triangles at
// once, then the model's bounds and extra points.
std::vector<std::uint8_t> SinglePartModel() {
    ByteWriter w;
    w.U32(0);                                 // one part
    // Material names sit in 16-byte fields, yet only the first ten characters are kept, so the
    // first name reads back as ABCDEFGHIJ.
    w.U32(2).Name("ABCDEFGHIJKLMNOP", 16).Name("SHORT", 16);
    w.U32(3).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8).F32(9);
    w.U32(1);
    Triangle(w, 0, 1, 2, 1);
    Bounds(w, -1, 1, -2, 2, -3, 3);
    w.U32(1).F32(10).F32(20).F32(30);
    return w.Take();
}

// With flagWord false the leading word is left out, so the caller must tell Parse through its
// extra arguments that several parts follow.
std::vector<std::uint8_t> TwoPartModel(bool flagWord) {
    ByteWriter w;
    if (flagWord) w.U32(7); // any non-zero value means several parts
    // Multi-part layout: materials, a part count of 2, then per part a 12-byte name, a pivot,
    // vertices, triangles and the part's own bounds.
    w.U32(1).Name("SKIN", 16);
    w.U32(2);
    w.Name("Body", 12).F32(0.5f).F32(0).F32(0);
    w.U32(1).F32(1).F32(1).F32(1);
    w.U32(0);
    Bounds(w, 0, 1, 0, 1, 0, 1);
    w.Name("ARM", 12).F32(0).F32(1).F32(0);
    w.U32(2).F32(2).F32(0).F32(0).F32(3).F32(0).F32(0);
    w.U32(0);
    Bounds(w, 2, 3, 0, 0, 0, 0);
    // The model's bounds follow all parts, then a zero count of extra points.
    Bounds(w, 0, 3, 0, 1, 0, 1);
    w.U32(0);
    return w.Take();
}

} // namespace

TEST(Model, SinglePartReadsNoPartCountAndNoNames) {
    auto bytes = SinglePartModel();
    Model m = Model::Parse("TANK", bytes, 0);
    EXPECT_EQ(m.Name, "TANK");
    EXPECT_EQ(m.Materials, (std::vector<std::string>{"ABCDEFGHIJ", "SHORT"}));
    ASSERT_EQ(m.Parts.size(), 1u);
    const auto& part = m.Parts[0];
    // Nothing of the part's name, pivot or bounds is stored in the single-part layout, so all
    // three keep their defaults.
    EXPECT_EQ(part.Name, "");
    EXPECT_EQ(part.Pivot, Vector3());
    EXPECT_EQ(part.Bounds, Box{});
    EXPECT_EQ(*part.Vertices, (VertexArray{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(part.Indices, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(part.Materials, (std::vector<std::int32_t>{1}));
    ASSERT_EQ(part.Uvs.size(), 3u);
    EXPECT_EQ(part.Uvs[2].X, 4.0f);
    EXPECT_EQ(part.Uvs[2].Y, 5.0f);
    EXPECT_EQ(m.Bounds, (Box{{-1, -2, -3}, {1, 2, 3}}));
    EXPECT_EQ(m.ExtraPoints, (std::vector<Vector3>{{10, 20, 30}}));
}

TEST(Model, MultiPartFromTheFlagWordOrSupplied) {
    auto withFlag = TwoPartModel(true);
    auto withoutFlag = TwoPartModel(false);
    // The same two parts must come back whether the flag word says so or Parse is told so by
    // (true, 1) on bytes that lack the word.
    for (const Model& m : {Model::Parse("M", withFlag, 0), Model::Parse("M", withoutFlag, 0, true, 1)}) {
        ASSERT_EQ(m.Parts.size(), 2u);
        EXPECT_EQ(m.Parts[0].Name, "Body");
        EXPECT_EQ(m.Parts[0].Pivot, Vector3(0.5f, 0, 0));
        EXPECT_EQ(m.Parts[1].Name, "ARM");
        EXPECT_EQ(m.Parts[1].Vertices->size(), 2u);
        EXPECT_EQ(m.Parts[1].Bounds, (Box{{2, 0, 0}, {3, 0, 0}}));
        EXPECT_EQ(m.Bounds, (Box{{0, 0, 0}, {3, 1, 1}}));
    }
    // Supplied as anything but 1, the model has one part and no flag word is read.
    auto single = SinglePartModel();
    // Drops the four-byte flag word so the bytes start at the material count.
    single.erase(single.begin(), single.begin() + 4);
    Model m = Model::Parse("M", single, 0, true, 2);
    ASSERT_EQ(m.Parts.size(), 1u);
    EXPECT_EQ(m.Parts[0].Vertices->size(), 3u);
    EXPECT_EQ(m.ExtraPoints.size(), 1u);
}

TEST(Model, RestPoseCopiesTheVertices) {
    auto bytes = TwoPartModel(true);
    Model m = Model::Parse("M", bytes, 0);
    Pose rest = m.RestPose();
    ASSERT_EQ(rest.size(), 2u);
    // RestPose gives each part a new array equal to its vertices instead of the part's own
    // pointer, so changing a pose leaves the model alone.
    EXPECT_NE(rest[1], m.Parts[1].Vertices);
    EXPECT_EQ(*rest[1], *m.Parts[1].Vertices);
}

TEST(Model, WriterRoundTripsAndEveryPrefixFailsAsOutOfRange) {
    Model m;
    m.Materials = {"RED", "GREEN"};
    m.Parts.push_back(T::MakePart("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 1}}));
    m.Parts.push_back(T::MakePart("turret", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{2, 1, 0, 0}}));
    m.Parts[1].Bounds = {{0, 0, 1}, {1, 1, 1}};
    m.Bounds = {{0, 0, 0}, {1, 1, 1}};
    m.ExtraPoints = {{0.5f, 0.5f, 2}};
    // ModelBytes writes the model in the multi-part layout, and Parse must read back the same
    // names, indices, bounds and extra points.
    auto bytes = T::ModelBytes(m, true);
    Model read = Model::Parse("", bytes, 0);
    ASSERT_EQ(read.Parts.size(), 2u);
    EXPECT_EQ(read.Parts[1].Name, "turret");
    EXPECT_EQ(read.Parts[1].Indices, m.Parts[1].Indices);
    EXPECT_EQ(read.Parts[1].Uvs.size(), 3u);
    EXPECT_EQ(read.Parts[1].Bounds, m.Parts[1].Bounds);
    EXPECT_EQ(read.ExtraPoints, m.ExtraPoints);
    // Each prefix of the stream goes to Parse; per the test's name, every cut-short stream must
    // fail as out of range instead of yielding a partial model.
    T::SweepPrefixes(bytes, [](const std::vector<std::uint8_t>& prefix) { Model::Parse("", prefix, 0); });
}

TEST(Model, CountsBeyondTheDataFailBeforeAllocating) {
    ByteWriter w;
    // Non-zero flag, no materials, then a part count far beyond what the remaining bytes could
    // hold; Parse must refuse it with out_of_range before reserving room for it.
    w.U32(1).U32(0).U32(0x7FFFFFFFu); // two billion parts
    auto parts = w.Take();
    EXPECT_THROW(Model::Parse("", parts, 0), std::out_of_range);
    ByteWriter v;
    // Flag 0 puts the single part's vertex count straight after the empty material list.
    v.U32(0).U32(0).U32(0xFFFFFFFFu); // four billion vertices
    auto vertices = v.Take();
    EXPECT_THROW(Model::Parse("", vertices, 0), std::out_of_range);
}

TEST(Model, CornersOutsideTheirPartAreRefusedAndMaterialsKeptAsStored) {
    struct Case {
        const char* what;
        // Corners index their own part's vertices, so with two vertices only 0 and 1 pass, even
        // where 2 would land on a vertex of the first part. The fourth value, the material, is
        // kept as stored and never checked against the material list.
        std::array<std::int32_t, 4> triangle; // in the second part, of 2 vertices
        bool refused;
    };
    const Case cases[] = {
        {"negative corner", {0, -1, 1, 0}, true},
        {"corner at the part's vertex count (a vertex of the first part)", {0, 1, 2, 0}, true},
        {"last corner past the end", {1, 0, 32767, 0}, true},
        {"material past the materials", {0, 1, 1, 5}, false},
        {"negative material", {1, 0, 0, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        m.Materials = {"RED"};
        m.Parts.push_back(T::MakePart("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}}));
        m.Parts.push_back(T::MakePart("gun", {{0, 0, 1}, {1, 0, 1}}, {c.triangle}));
        for (bool multi : {true, false}) {
            // The second pass removes the hull, so the gun part alone is written in the
            // single-part layout and Parts.back() is still the part under test.
            if (!multi) m.Parts.erase(m.Parts.begin());
            const auto bytes = T::ModelBytes(m, multi);
            if (c.refused) {
                EXPECT_THROW(Model::Parse("", bytes, 0), Qel::Engine::FormatError);
            } else {
                const Model read = Model::Parse("", bytes, 0);
                EXPECT_EQ(read.Parts.back().Materials, (std::vector<std::int32_t>{c.triangle[3]}));
            }
        }
    }
}

namespace {

// A model of one part "Leg" with two vertices and one part "Head" with one.
Model LegAndHead() {
    Model m;
    m.Parts.push_back(T::MakePart("Leg", {{1, 2, 3}, {-4, 5, 6}}, {}));
    m.Parts.push_back(T::MakePart("Head", {{0, 0, 9}}, {}));
    return m;
}

} // namespace

TEST(ModelAnimation, ParsesHeaderMotionPathsAndTrackNamesHandLaid) {
    ByteWriter w;
    // Eight leading zero bytes show that Parse reads from the offset it is given, not from the
    // start of the buffer.
    w.Zeros(8); // the animation starts at 8
    const std::size_t a = w.Size();
    // Header: speed, a track count of 1 and a frame count of 2, then one offset per track.
    w.F32(0.5f).U32(1).U32(2);
    const std::size_t slot = w.Placeholder();
    w.F32(1).F32(0).F32(0).F32(0).F32(2).F32(0); // motion
    w.U32(1).F32(7).F32(7).F32(7).F32(8).F32(8).F32(8);
    const std::size_t track = w.Size();
    // Offsets count from four bytes past the animation's start (here track - 8 - 4); Parse turns
    // them back into the absolute position that Tracks holds.
    w.PatchU32(slot, static_cast<std::uint32_t>(track - a - 4));
    // Track header: 12-byte name, a word, a float, then rotation and translation shifts of 15,
    // which leave matrix entries unscaled; base vertices and one matrix per frame follow.
    w.Name("LeG", 12).U32(0).F32(-0.0f).U8(15).U8(15);
    w.F32(1).F32(2).F32(3).F32(-4).F32(5).F32(6);
    for (int f = 0; f < 2; ++f) {
        // Frame f's matrix translates by f along x, so frame 1 moves each base vertex one unit
        // along x.
        for (auto e : T::MatrixEntries({static_cast<float>(f), 0, 0})) w.S16(e);
    }
    auto bytes = ShareBytes(w.Take());
    auto anim = ModelAnimation::Parse("WALK", bytes, static_cast<std::int64_t>(a));
    EXPECT_EQ(anim.Name, "WALK");
    EXPECT_EQ(anim.Speed, 0.5f);
    EXPECT_EQ(anim.FrameCount, 2);
    EXPECT_EQ(anim.Motion, (std::vector<Vector3>{{1, 0, 0}, {0, 2, 0}}));
    ASSERT_EQ(anim.Paths.size(), 1u);
    EXPECT_EQ(anim.Paths[0], (std::vector<Vector3>{{7, 7, 7}, {8, 8, 8}}));
    ASSERT_EQ(anim.Tracks.size(), 1u);
    // Track names are kept lower-cased, so LeG is keyed as leg and matching against part names
    // ignores case.
    EXPECT_EQ(anim.Tracks.at("leg"), static_cast<std::int64_t>(track));

    Model model = LegAndHead();
    EXPECT_TRUE(anim.Animates(model)); // "Leg" matches the track "LeG"
    auto poses = anim.Bake(model);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(*poses[0][0], (VertexArray{{1, 2, 3}, {-4, 5, 6}}));
    EXPECT_EQ(*poses[1][0], (VertexArray{{2, 2, 3}, {-3, 5, 6}}));
    // The part without a track shares the model's own array in every frame.
    EXPECT_EQ(poses[0][1], model.Parts[1].Vertices);
    EXPECT_EQ(poses[1][1], model.Parts[1].Vertices);
}

TEST(ModelAnimation, WithoutMatchingTracksEveryFrameIsTheRestArrays) {
    T::AnimationSpec spec;
    spec.FrameCount = 3;
    spec.Motion.assign(3, Vector3{});
    T::TrackSpec other;
    other.Name = "tail";
    other.Base = {{0, 0, 0}};
    other.Matrices.assign(3, T::MatrixEntries());
    spec.Tracks.push_back(other);
    auto anim = ModelAnimation::Parse("IDLE", ShareBytes(T::AnimationBytes(spec)), 0);
    Model model = LegAndHead();
    // The only track, tail, names no part, so nothing is animated and every frame hands back the
    // model's own arrays.
    EXPECT_FALSE(anim.Animates(model));
    auto poses = anim.Bake(model);
    ASSERT_EQ(poses.size(), 3u);
    for (const auto& pose : poses) {
        ASSERT_EQ(pose.size(), 2u);
        EXPECT_EQ(pose[0], model.Parts[0].Vertices);
        EXPECT_EQ(pose[1], model.Parts[1].Vertices);
    }
}

TEST(ModelAnimation, MatrixTrackScalesByItsShifts) {
    struct Case {
        std::uint8_t r, t;
        float rotation, translation; // the divisor each shift gives
    } cases[] = {
        {15, 15, 1, 1},
        {0, 0, 1.0f / 32768, 1.0f / 32768},
        {14, 15, 0.5f, 1},
        {15, 1, 1, 1.0f / 16384},
        {32, 47, 1.0f / 32768, 1}, // shifts count modulo 32
    };
    for (const auto& c : cases) {
        T::AnimationSpec spec;
        spec.FrameCount = 1;
        spec.Motion = {{}};
        T::TrackSpec track;
        track.Name = "leg";
        // Each entry group is multiplied by 2 to the power (shift - 15), the shift taken modulo
        // 32: 14 halves the entries, 0 divides them by 32768 and 1 by 16384.
        track.RotationShift = c.r;
        track.TranslationShift = c.t;
        track.Base = {{1, 2, 3}, {-4, 5, 6}};
        // Three rows of rotation then translation: x' = 2x + 100, y' = 3z - 50, z' = y + 7. With
        // shifts 14 and 15 the vertex (1, 2, 3) gives x' = 2 × 1 × 0.5 + 100 = 101.
        track.Matrices = {{2, 0, 0, 100, 0, 0, 3, -50, 0, 1, 0, 7}};
        spec.Tracks.push_back(track);
        auto anim = ModelAnimation::Parse("A", ShareBytes(T::AnimationBytes(spec)), 0);
        auto frames = anim.DecodeTrack(anim.Tracks.at("leg"), 2);
        ASSERT_EQ(frames.size(), 1u);
        const auto& v = *frames[0];
        EXPECT_FLOAT_EQ(v[0].X, 2 * 1 * c.rotation + 100 * c.translation) << int{c.r} << "," << int{c.t};
        EXPECT_FLOAT_EQ(v[0].Y, 3 * 3 * c.rotation - 50 * c.translation);
        EXPECT_FLOAT_EQ(v[0].Z, 2 * c.rotation + 7 * c.translation);
        EXPECT_FLOAT_EQ(v[1].X, 2 * -4 * c.rotation + 100 * c.translation);
    }
}

TEST(ModelAnimation, MatrixShiftsThatLeaveNoDivisorAreBadData) {
    // Each pair has a shift that lies in 16 to 31 modulo 32 (48 acts as 16, 255 as 31). Parse
    // still succeeds, and Bake refuses the track with FormatError.
    const std::pair<std::uint8_t, std::uint8_t> shifts[] = {{16, 15}, {15, 16}, {31, 0}, {0, 48}, {255, 15}};
    for (auto [r, t] : shifts) {
        T::AnimationSpec spec;
        spec.FrameCount = 1;
        spec.Motion = {{}};
        T::TrackSpec track;
        track.Name = "leg";
        track.RotationShift = r;
        track.TranslationShift = t;
        track.Base = {{1, 2, 3}, {-4, 5, 6}};
        track.Matrices = {T::MatrixEntries({1, 1, 1})};
        spec.Tracks.push_back(track);
        auto anim = ModelAnimation::Parse("A", ShareBytes(T::AnimationBytes(spec)), 0);
        EXPECT_THROW(anim.Bake(LegAndHead()), Qel::Engine::FormatError) << int{r} << "," << int{t};
    }
}

TEST(ModelAnimation, DeltaTrackAddsScaledBytesAtKeyFrames) {
    T::AnimationSpec spec;
    spec.FrameCount = 5;
    spec.Motion.assign(5, Vector3{});
    T::TrackSpec track;
    track.Name = "LEG";
    track.Matrix = false;
    track.Scale = 0.5f;
    track.First = {{1, 2, 3}, {0, 0, 0}};
    // First sets frame 0, and each key adds its signed bytes times Scale to the frame before it.
    // Frame 1 is (1, 2, 3) + 0.5 × (2, -2, 0) = (2, 1, 3), and 0.5 × (127, -128, 1) = (63.5, -64,
    // 0.5). Frames without a key repeat the previous one.
    track.Keys = {{1, {{2, -2, 0}, {127, -128, 1}}}, {3, {{-4, 0, 4}, {0, 0, 0}}}};
    // A key number past the last frame closes the track's key list.
    track.EndKey = 99;
    spec.Tracks.push_back(track);
    auto anim = ModelAnimation::Parse("A", ShareBytes(T::AnimationBytes(spec)), 0);
    Model model = LegAndHead();
    auto poses = anim.Bake(model);
    ASSERT_EQ(poses.size(), 5u);
    EXPECT_EQ(*poses[0][0], (VertexArray{{1, 2, 3}, {0, 0, 0}}));
    EXPECT_EQ(*poses[1][0], (VertexArray{{2, 1, 3}, {63.5f, -64, 0.5f}}));
    EXPECT_EQ(*poses[2][0], *poses[1][0]); // no key at frame 2
    EXPECT_EQ(*poses[3][0], (VertexArray{{0, 1, 5}, {63.5f, -64, 0.5f}}));
    EXPECT_EQ(*poses[4][0], *poses[3][0]);
    EXPECT_EQ(poses[4][1], model.Parts[1].Vertices);

    // The closing key number is read; without it the track runs past the end.
    auto bytes = T::AnimationBytes(spec);
    // Dropping the last two bytes removes the closing key number; Parse still succeeds and the
    // error comes from Bake.
    bytes.resize(bytes.size() - 2);
    auto cut = ModelAnimation::Parse("A", ShareBytes(bytes), 0);
    EXPECT_THROW(cut.Bake(model), std::out_of_range);
}

TEST(ModelAnimation, TrackNameOutsideTheDataIsOutOfRange) {
    // One track, no frames, no paths (20 bytes), the track stored at 20 and its name field
    // ending where the file does: past the end, cut by the end, whole.
    const auto animation = [](std::size_t nameBytes) {
        ByteWriter w;
        // Speed 1, one track, no frames, track offset 16 (0 + 4 + 16 = 20) and no paths.
        w.F32(1).U32(1).U32(0).U32(16).U32(0);
        w.Name("LEG", 12);
        auto bytes = w.Take();
        // Keeps nameBytes of the 12-byte name field after the 20 header bytes.
        bytes.resize(20 + nameBytes);
        return ShareBytes(std::move(bytes));
    };
    EXPECT_THROW(ModelAnimation::Parse("A", animation(0), 0), std::out_of_range) << "past the end";
    EXPECT_THROW(ModelAnimation::Parse("A", animation(3), 0), std::out_of_range) << "cut by the end";
    EXPECT_THROW(ModelAnimation::Parse("A", animation(11), 0), std::out_of_range) << "one byte short";
    const auto whole = ModelAnimation::Parse("A", animation(12), 0);
    EXPECT_TRUE(whole.Tracks.contains("leg"));

    // Cut, the unnamed part of a single-part model used to match the empty name.
    Model single;
    // The only track is leg, and an unnamed part must not count as matched by it.
    single.Parts.push_back(T::MakePart("", {{0, 0, 0}}, {}));
    EXPECT_FALSE(whole.Animates(single));
}

TEST(ModelAnimation, BadCountsAndTruncationFailAsTheReadersErrors) {
    T::AnimationSpec spec;
    spec.Speed = 2;
    spec.FrameCount = 2;
    spec.Motion = {{1, 0, 0}, {0, 1, 0}};
    spec.Paths = {{{0, 0, 0}, {1, 1, 1}}};
    T::TrackSpec matrix;
    matrix.Name = "leg";
    matrix.Base = {{1, 2, 3}, {4, 5, 6}};
    matrix.Matrices.assign(2, T::MatrixEntries({1, 0, 0}));
    T::TrackSpec delta;
    delta.Name = "head";
    delta.Matrix = false;
    delta.First = {{0, 0, 9}};
    delta.Keys = {{1, {{1, 1, 1}}}};
    spec.Tracks = {matrix, delta};
    auto bytes = T::AnimationBytes(spec);
    const Model model = LegAndHead();
    // Each prefix is parsed and baked; per the test's name, short data may fail only with the
    // readers' own error types.
    T::SweepPrefixes(bytes, [&model](const std::vector<std::uint8_t>& prefix) {
        ModelAnimation::Parse("A", ShareBytes(prefix), 0).Bake(model);
    });

    ByteWriter w;
    // A billion four-byte track offsets cannot fit in the data, so the count is refused as out of
    // range.
    w.F32(1).U32(0x40000000u).U32(1); // a billion track offsets
    EXPECT_THROW(ModelAnimation::Parse("A", ShareBytes(w.Take()), 0), std::out_of_range);
    ByteWriter e;
    // With no frames each path takes no bytes, so this count is refused as bad data (FormatError)
    // instead of as out of range.
    e.F32(1).U32(0).U32(0).U32(0xFFFFFFFFu); // four billion empty paths
    EXPECT_THROW(ModelAnimation::Parse("A", ShareBytes(e.Take()), 0), Qel::Engine::FormatError);
}
