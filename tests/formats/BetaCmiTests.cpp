// The beta layout of the level program: its tables, its converted paths and its animations.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Bin.h"
#include "formats/Cmi.h"
#include "formats/ModelAnimation.h"
#include "formats/scripts/ScriptDecoder.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Engine::Vector3;
using Qel::Tests::ByteWriter;
using Qel::Tests::ScriptAssembler;
namespace T = Qel::Tests;

namespace {

// Copies each byte into the assembler at its current position, so a path image lands wherever the
// preceding label was bound.
void Append(ScriptAssembler& a, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) a.U8(b);
}

// Point j of a converted path and its two differences.
struct PathPoint {
    Vector3 Position, In, Out;
};

// A converted path is a 4-byte count followed by 40-byte points, each an index and then three
// 12-byte vectors at +4, +16 and +28. For example, path 100 and j = 2 give at = 184, index at 184,
// Position at 188, In at 200 and Out at 212. The stored index must equal j.
PathPoint PointOf(const Bytes data, std::int64_t path, int j) {
    const std::int64_t at = path + 4 + 40 * j;
    EXPECT_EQ(Bin::U32(data, at), static_cast<std::uint32_t>(j));
    const auto v = [&](std::int64_t p) { return Vector3(Bin::F32(data, p), Bin::F32(data, p + 4), Bin::F32(data, p + 8)); };
    return {v(at + 4), v(at + 16), v(at + 28)};
}

// A program with two entries: the first follows path A twice, the second path B (of no points).
struct PathProgram {
    std::vector<std::uint8_t> Bytes;
    // These hold assembler positions and label offsets, so tests can find each entry, each follow
    // instruction and each original path.
    int First = 0, Second = 0, PathA = 0, PathB = 0, FollowA1 = 0, FollowA2 = 0;
};

// Body is given both to the assembler and to BetaCmiFile, so the recorded positions agree with the
// offsets in the finished file. Both paths are bound after all the code, so every Data32 operand
// refers forward to a label.
PathProgram MakePathProgram() {
    constexpr int Body = 512;
    ScriptAssembler a(Body);
    auto pathA = a.NewLabel(), pathB = a.NewLabel();
    PathProgram p;
    p.First = a.Position();
    // The first instruction of the first entry is its first follow, so FollowA1 equals First.
    p.FollowA1 = a.Position();
    a.Op(2).Data32(pathA);
    p.FollowA2 = a.Position();
    a.Op(2).Data32(pathA);
    a.Op(9);
    p.Second = a.Position();
    a.Op(2).Data32(pathB).Op(255);
    a.Bind(pathA);
    Append(a, T::BetaPathBytes({{0, 0, 0}, {1, 0, 0}}));
    a.Bind(pathB);
    Append(a, T::BetaPathBytes({}));
    p.PathA = a.Offset(pathA);
    p.PathB = a.Offset(pathB);
    T::BetaCmiSpec spec;
    spec.First = {{"a1$guard_1", p.First}};
    spec.Second = {{"a1$door", p.Second}};
    p.Bytes = T::BetaCmiFile(spec, a.Finish(), Body);
    return p;
}

} // namespace

// Names are a length byte and then the characters, followed by a U32 code offset. The loaded
// offset is the stored one plus 4, so 96 becomes 100 and 106 becomes 110. A stored 0 stays 0 and
// does not become an entry point.
TEST(Cmi, BetaTablesStartAtByte4InUpperCaseHandLaid) {
    ByteWriter w;
    w.U32(0xDEADBEEF);
    // Table 1: two entries, one without code.
    w.U32(2).U8(10).Bytes("a1$Guard_1", 10).U32(96).U8(4).Bytes("idle", 4).U32(0);
    // Table 2: a model.
    w.U32(1).U8(5).Bytes("crate", 5).U32(0);
    // Table 3: one entry.
    w.U32(1).U8(7).Bytes("A1$door", 7).U32(106);
    // Table 4: an arena with a record and one without.
    const std::size_t record = w.Size() + 4 + 1 + 2 + 4 + 1 + 2 + 4;
    // Arena "a1" stores record - 4, so by the same plus-4 rule it reaches the music and ambience
    // names written right after this table. "c1" stores 0 and gets neither.
    w.U32(2).U8(2).Bytes("a1", 2).U32(static_cast<std::uint32_t>(record - 4)).U8(2).Bytes("c1", 2).U32(0);
    ASSERT_EQ(w.Size(), record);
    w.U8(4).Bytes("Song", 4).U8(4).Bytes("wind", 4);
    // Padding with zeros puts the first entry's code exactly at byte 100.
    w.Zeros(100 - w.Size());
    // The first entry's code takes ten bytes, so the second entry's code starts at 110.
    w.U8(9).Zeros(9).U8(255); // code at 100 and 110, never followed to a path

    Cmi cmi(w.Take(), Cmi::BetaMode);
    EXPECT_TRUE(cmi.Beta);
    EXPECT_EQ(cmi.FirstEntries.at("A1$GUARD_1"), 100);
    EXPECT_EQ(cmi.FirstEntries.at("IDLE"), 0);
    // Keys are stored upper-cased, so the original spelling is not found.
    EXPECT_FALSE(cmi.FirstEntries.contains("a1$Guard_1"));
    EXPECT_EQ(cmi.ModelOffsets.at("CRATE"), 0);
    EXPECT_EQ(cmi.SecondEntries.at("A1$DOOR"), 110);
    EXPECT_EQ(cmi.EntryPoints, (std::vector<std::int32_t>{100, 110}));
    // Both arena script offsets read 0, even for the arena that has a record.
    EXPECT_EQ(cmi.ArenaScripts.at("A1"), 0);
    EXPECT_EQ(cmi.ArenaScripts.at("C1"), 0);
    EXPECT_EQ(cmi.ArenaMusic.at("A1"), "SONG");
    EXPECT_EQ(cmi.ArenaAmbience.at("A1"), "WIND");
    EXPECT_FALSE(cmi.ArenaMusic.contains("C1"));
    EXPECT_FALSE(cmi.ArenaAmbience.contains("C1"));
    EXPECT_TRUE(cmi.PathMap.empty());
    // A beta program selects decoder dialect 1.
    EXPECT_EQ(ScriptDecoder::For(cmi).Dialect(), 1);
}

// Path A is followed twice but converted only once. Each converted copy is appended after the
// untouched original bytes.
TEST(Cmi, BetaPathsAreConvertedOnceAndAppended) {
    const PathProgram p = MakePathProgram();
    Cmi cmi(p.Bytes, Cmi::BetaMode);
    const auto oldSize = static_cast<int>(p.Bytes.size());
    ASSERT_EQ(cmi.PathMap.size(), 2u);
    // Both entries are walked, the second first.
    EXPECT_EQ(cmi.PathMap.at(p.PathB), oldSize);
    // Path B has no points and becomes 2 points: 4 + 2 * 40 = 84 bytes, so path A's copy starts 84
    // bytes later. Path A's 2 points become 3: 4 + 3 * 40 = 124 bytes, for 208 appended bytes in
    // all.
    EXPECT_EQ(cmi.PathMap.at(p.PathA), oldSize + 84);
    ASSERT_EQ(cmi.Data->size(), p.Bytes.size() + 84 + 124);
    EXPECT_TRUE(std::equal(p.Bytes.begin(), p.Bytes.end(), cmi.Data->begin()));

    const Bytes data(*cmi.Data);
    const std::int64_t a = cmi.PathMap.at(p.PathA);
    EXPECT_EQ(Bin::U32(data, a), 3u);
    // The copy gains a closing point back at the start. In is the current point minus the previous
    // one (zero for the first point), and Out is the next point minus the current one (zero for
    // the last). For point 1, Out = (0,0,0) - (1,0,0) = (-1,0,0).
    const PathPoint a0 = PointOf(data, a, 0), a1 = PointOf(data, a, 1), a2 = PointOf(data, a, 2);
    EXPECT_EQ(a0.Position, Vector3(0, 0, 0));
    EXPECT_EQ(a0.In, Vector3(0, 0, 0));
    EXPECT_EQ(a0.Out, Vector3(1, 0, 0));
    EXPECT_EQ(a1.Position, Vector3(1, 0, 0));
    EXPECT_EQ(a1.In, Vector3(1, 0, 0));
    EXPECT_EQ(a1.Out, Vector3(-1, 0, 0));
    EXPECT_EQ(a2.Position, Vector3(0, 0, 0));
    EXPECT_EQ(a2.In, Vector3(-1, 0, 0));
    EXPECT_EQ(a2.Out, Vector3(0, 0, 0));

    // An empty path becomes two points, and every vector in them is zero.
    const std::int64_t b = cmi.PathMap.at(p.PathB);
    EXPECT_EQ(Bin::U32(data, b), 2u);
    for (int j = 0; j < 2; ++j) {
        const PathPoint q = PointOf(data, b, j);
        EXPECT_EQ(q.Position, Vector3(0, 0, 0));
        EXPECT_EQ(q.In, Vector3(0, 0, 0));
        EXPECT_EQ(q.Out, Vector3(0, 0, 0));
    }

    // The runtime's decoder sees the converted paths.
    ScriptDecoder decoder = ScriptDecoder::For(cmi);
    // Each follow decodes as opcode 302, whose operand is the offset of the appended copy, not of
    // the original path.
    for (int pc : {p.FollowA1, p.FollowA2}) {
        const Instruction* follow = decoder.Decode(pc);
        ASSERT_NE(follow, nullptr);
        EXPECT_EQ(follow->Opcode, 302);
        EXPECT_EQ(follow->Operands.at(0).As<std::int32_t>(), a);
    }
}

// Three points become four, the last repeating the first. Point 3's In is (1,2,3) - (2,5,3) =
// (-1,-3,0).
TEST(Cmi, SplineOfLongerPathsAccumulatesTheDifferences) {
    const std::vector<std::uint8_t> path = T::BetaPathBytes({{1, 2, 3}, {2, 2, 3}, {2, 5, 3}});
    const std::vector<std::uint8_t> spline = Cmi::SplineOf(path, 0);
    ASSERT_EQ(spline.size(), 4u + 4 * 40);
    EXPECT_EQ(Bin::U32(spline, 0), 4u);
    EXPECT_EQ(PointOf(spline, 0, 2).Position, Vector3(2, 5, 3));
    EXPECT_EQ(PointOf(spline, 0, 3).Position, Vector3(1, 2, 3));
    EXPECT_EQ(PointOf(spline, 0, 3).In, Vector3(-1, -3, 0));
    // A count the bytes cannot hold fails before anything is built.
    ByteWriter huge;
    huge.U32(0x40000000u).Zeros(12);
    EXPECT_THROW(Cmi::SplineOf(huge.Bytes(), 0), std::out_of_range);
    // A start offset at the very end of the bytes also throws.
    EXPECT_THROW(Cmi::SplineOf(path, static_cast<std::int64_t>(path.size())), std::out_of_range);
}

TEST(Cmi, BetaProgramPrefixesReadOrFailOutOfRange) {
    const PathProgram p = MakePathProgram();
    // Every truncation either loads or throws out_of_range. Anything else fails the sweep.
    T::SweepPrefixes(p.Bytes, [](const std::vector<std::uint8_t>& prefix) { Cmi(prefix, Cmi::BetaMode); });

    // A path offset that points outside the file fails the load.
    ScriptAssembler a(512);
    const int entry = a.Position();
    // Stored32 writes 100000 as it is rather than through a label, so the follow points far past
    // the data.
    a.Op(2).Stored32(100000).Op(255);
    T::BetaCmiSpec spec;
    spec.First = {{"E", entry}};
    EXPECT_THROW(Cmi(T::BetaCmiFile(spec, a.Finish()), Cmi::BetaMode), std::out_of_range);
}

TEST(Cmi, BetaAnimationsAreNamedByTheirOffsetAndCached) {
    T::BetaAnimationSpec spec;
    spec.FrameCount = 3;
    spec.Motion = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    spec.Paths = {{{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}};
    spec.Tracks = {{"Arm", 0.5f, {{0, 0, 0}, {4, 4, 4}}, {{{-2, 0, 2}, {1, 1, 1}}, {{-2, 0, 0}, {0, 0, 0}}}}};
    // The zeros fill the body up to file offset 4660, so the animation begins there. 4660 is hex
    // 1234, which gives the name "@1234".
    std::vector<std::uint8_t> body(4660 - 512);
    const std::vector<std::uint8_t> animation = T::BetaAnimationBytes(spec);
    body.insert(body.end(), animation.begin(), animation.end());
    Cmi cmi(T::BetaCmiFile({}, body), Cmi::BetaMode);

    auto first = cmi.GetBetaAnimation(4660);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name, "@1234");
    // A second request returns the same object, and the cache still holds one animation.
    EXPECT_EQ(cmi.GetBetaAnimation(4660), first);
    EXPECT_EQ(cmi.BetaAnimations.size(), 1u);
    EXPECT_TRUE(first->Beta);
    EXPECT_EQ(first->FrameCount, 3);
    EXPECT_EQ(first->Motion, spec.Motion);
    // The track was written as "Arm" and is found as "arm".
    const auto* track = first->Tracks.find("arm");
    ASSERT_NE(track, nullptr);
    // Frame differences are scaled by 0.5 and accumulated. For vertex 0, frame 1 = (0,0,0) +
    // (-2,0,2) * 0.5 = (-1,0,1), and frame 2 adds (-2,0,0) * 0.5 to give (-2,0,1). Vertex 1's zero
    // difference in frame 2 keeps it at 4.5.
    const auto frames = first->DecodeTrack(*track, 2);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ((*frames[1])[0], Vector3(-1, 0, 1));
    EXPECT_EQ((*frames[1])[1], Vector3(4.5f, 4.5f, 4.5f));
    EXPECT_EQ((*frames[2])[0], Vector3(-2, 0, 1));
    EXPECT_EQ((*frames[2])[1], Vector3(4.5f, 4.5f, 4.5f));

    // An offset equal to the data size throws out_of_range and is not cached.
    EXPECT_THROW(cmi.GetBetaAnimation(static_cast<std::int32_t>(cmi.Data->size())), std::out_of_range);
}

TEST(ModelAnimation, ParseBetaReadsTheOlderLayoutHandLaid) {
    // Header, motion, unread bytes and one path of two frames, then the track.
    constexpr std::int64_t Track = 12 + 24 + 48 + 4 + 24;
    ByteWriter w;
    w.Zeros(8); // the animation starts at 8
    w.U32(1).U32(2).U32(static_cast<std::uint32_t>(Track)); // counted from the animation's start
    w.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6); // motion
    for (int i = 0; i < 48; ++i) w.U8(0xEE);     // 24 unread bytes a frame
    w.U32(1).F32(7).F32(8).F32(9).F32(10).F32(11).F32(12);
    // The track is a 12-byte name, 4 zero bytes and then the scale. A base vertex of (1,1,1) plus
    // (1,-1,0) * 2 gives frame 1 = (3,-1,1).
    w.Name("LEG", 12).Zeros(4).F32(2);
    w.F32(1).F32(1).F32(1); // one vertex
    w.U8(1).U8(0xFF).U8(0);  // frame 1: +1, -1, 0 times the scale 2
    const auto bytes = ShareBytes(w.Take());

    const ModelAnimation animation = ModelAnimation::ParseBeta("@8", bytes, 8);
    EXPECT_TRUE(animation.Beta);
    EXPECT_EQ(animation.Speed, 1.0f);
    EXPECT_EQ(animation.FrameCount, 2);
    EXPECT_EQ(animation.Motion, (std::vector<Vector3>{{1, 2, 3}, {4, 5, 6}}));
    ASSERT_EQ(animation.Paths.size(), 1u);
    EXPECT_EQ(animation.Paths[0], (std::vector<Vector3>{{7, 8, 9}, {10, 11, 12}}));
    ASSERT_EQ(animation.Tracks.size(), 1u);
    // Track offsets are stored relative to the animation but returned absolute: 8 + 112 = 120.
    EXPECT_EQ(*animation.Tracks.find("leg"), 8 + Track);
    const auto frames = animation.DecodeTrack(*animation.Tracks.find("leg"), 1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ((*frames[1])[0], Vector3(3, -1, 1));

    T::SweepPrefixes(*bytes, [](const std::vector<std::uint8_t>& prefix) {
        // Every prefix must parse and decode its track, or throw out_of_range.
        ModelAnimation::ParseBeta("@8", ShareBytes(prefix), 8).DecodeTrack(8 + Track, 1);
    });
    ByteWriter huge;
    // A frame count of 0x10000000 with only 40 bytes following throws out_of_range.
    huge.U32(0).U32(0x10000000u).Zeros(40);
    EXPECT_THROW(ModelAnimation::ParseBeta("x", ShareBytes(huge.Take()), 0), std::out_of_range);
}
