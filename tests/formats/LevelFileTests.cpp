/*
 * Tests the level-file readers against byte layouts built by hand with ByteWriter and against
 * whole files built by the fixture writers. BspNode and Box are checked as values: equality,
 * hashing and printing. Arena world and block parsing, the Mto arena index, the Dti descriptor and
 * the Cmi program tables are each read from hand-laid bytes, so the field order and offset rules
 * are pinned down exactly. The fixture-written files are then read back and passed to
 * T::SweepPrefixes with a callback that parses them. Most stored offsets in these layouts are four
 * less than the byte position they address.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Arena.h"
#include "formats/BspNode.h"
#include "formats/Box.h"
#include "formats/Cmi.h"
#include "formats/Dti.h"
#include "formats/Mto.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Engine::FormatError;
using Qel::Engine::Vector3;
using Qel::Tests::ByteWriter;
namespace T = Qel::Tests;

// A copy must compare and hash equal to its source, and changing only BackFirst must break
// equality.
TEST(BspNode, ComparesHashesAndPrintsAsARecord) {
    BspNode a;
    a.Normal = {0, 0, 1};
    a.D = -2.5f;
    a.Positive = 1;
    a.FrontCount = 2;
    BspNode b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<BspNode>{}(a), std::hash<BspNode>{}(b));
    b.BackFirst = 1;
    EXPECT_NE(a, b);
    // Fields that were never set print as their defaults: Negative is -1 and the others are 0.
    EXPECT_EQ(a.ToString(), "BspNode { Normal = <0, 0, 1>, D = -2.5, Negative = -1, Positive = 1, FrontFirst = 0, "
                            "FrontCount = 2, BackFirst = 0, BackCount = 0 }");
}

// Equality treats NaN as equal to NaN and 0.0 as equal to -0.0, and the hashes must agree on those
// pairs too.
TEST(Box, NaNEqualsNaNAndSignedZerosMatch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Box a{{nan, 0.0f, 1}, {2, 3, 4}};
    Box b{{nan, -0.0f, 1}, {2, 3, 4}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Box>{}(a), std::hash<Box>{}(b));
    // A difference in Max.Z alone is enough to make the boxes unequal.
    EXPECT_NE(a, (Box{{nan, 0, 1}, {2, 3, 5}}));
    EXPECT_EQ((Box{{0, 1, 2}, {3, 4, 5}}).ToString(), "Box { Min = <0, 1, 2>, Max = <3, 4, 5> }");
}

namespace {

// A hand-laid world: material names of 10 bytes (odd or even count), one node, one triangle,
// three vertices.
std::vector<std::uint8_t> HandWorld(int materials, std::int16_t negative = -1, std::int16_t positive = -1) {
    // Layout: a name count and 10-byte names, padded to 4 bytes. With 3 names that is 4 + 30 = 34,
    // plus 2 bytes of padding gives 36. Then come one 44-byte node (16 + 4 + 4 + 4 + 16), one
    // 36-byte triangle, and the vertex list.
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(materials));
    for (int i = 0; i < materials; ++i) w.Name("MAT" + std::to_string(i), 10);
    if (materials % 2 == 1) w.U16(0xEEEE); // padding to a multiple of 4
    w.U32(1);
    w.F32(0).F32(0).F32(1).F32(-3);      // normal, d
    w.S16(negative).S16(positive);       // children
    // The count is written before the first index, which is the order
    // NodeFieldsAreReadCountBeforeFirst pins down.
    w.U16(1).S16(0);                     // front count, front first
    w.U16(0).S16(0);                     // back count, back first
    w.Zeros(16);
    w.U32(1);
    // Three vertex indices and then a material index, which is -1 when there are no material names
    // to refer to.
    w.S16(2).S16(1).S16(0).S16(materials > 0 ? 0 : -1);
    // Three UV pairs: (0,0), (64,0) and (64,64). The test reads Uvs[1].X back as 64.
    w.F32(0).F32(0).F32(64).F32(0).F32(64).F32(64);
    // Flags word, expected back unchanged in TriangleFlags.
    w.U32(0x01800020u);
    // A vertex count of 3, then the points (0,0,3), (1,0,3) and (0,1,3).
    w.U32(3).F32(0).F32(0).F32(3).F32(1).F32(0).F32(3).F32(0).F32(1).F32(3);
    return w.Take();
}

} // namespace

// The node, triangle and vertex checks are the same for 0 to 3 names, so the 2 padding bytes must
// be consumed only after an odd count. The arguments 10 and 44 match the name width and node size
// laid out by HandWorld.
TEST(Arena, WorldSkipsPaddingAfterAnOddNumberOfNames) {
    for (int materials : {0, 1, 2, 3}) {
        auto bytes = HandWorld(materials);
        Arena arena;
        arena.ParseWorld(bytes, 0, 10, 44);
        ASSERT_EQ(arena.MaterialNames.size(), static_cast<std::size_t>(materials));
        if (materials > 0) {
            EXPECT_EQ(arena.MaterialNames.back(), "MAT" + std::to_string(materials - 1));
        }
        // The material count is streamed into the failure message so the failing iteration can be
        // told apart.
        ASSERT_EQ(arena.Nodes.size(), 1u) << materials;
        const BspNode& n = arena.Nodes[0];
        EXPECT_EQ(n.Normal, Vector3(0, 0, 1));
        EXPECT_EQ(n.D, -3.0f);
        EXPECT_EQ(n.FrontCount, 1);
        EXPECT_EQ(n.FrontFirst, 0);
        EXPECT_EQ(arena.Indices, (std::vector<std::int32_t>{2, 1, 0}));
        EXPECT_EQ(arena.TriangleFlags, (std::vector<std::uint32_t>{0x01800020u}));
        ASSERT_EQ(arena.Uvs.size(), 3u);
        EXPECT_EQ(arena.Uvs[1].X, 64.0f);
        EXPECT_EQ(arena.Vertices.size(), 3u);
        EXPECT_EQ(arena.TriangleCount(), 1);
        // Parsing leaves HiddenMask at 0.
        EXPECT_EQ(arena.HiddenMask, 0u);
    }
}

// Node 0 gives each count and first field a different value (front 3 and 1, back 1 and 0), so
// reading any pair in the wrong order would show up as a mismatch.
TEST(Arena, NodeFieldsAreReadCountBeforeFirst) {
    ByteWriter w;
    w.U32(0).U32(2);
    for (int i = 0; i < 2; ++i) {
        w.F32(1).F32(0).F32(0).F32(0);
        w.S16(static_cast<std::int16_t>(i == 0 ? 1 : -1)).S16(-1);
        w.U16(static_cast<std::uint16_t>(i == 0 ? 3 : 0)).S16(static_cast<std::int16_t>(i == 0 ? 1 : 0));
        w.U16(static_cast<std::uint16_t>(i == 0 ? 1 : 0)).S16(0);
        w.Zeros(16);
    }
    // Four triangles, so that node 0's front range, starting at 1 with count 3, ends exactly at
    // the end (1 + 3 = 4) and passes range checks.
    w.U32(4);
    for (int t = 0; t < 4; ++t) w.S16(0).S16(0).S16(0).S16(0).Zeros(24).U32(0);
    // A single vertex at the origin, so every index of 0 in the triangles above is in range.
    w.U32(1).F32(0).F32(0).F32(0);
    auto bytes = w.Take();
    Arena arena;
    arena.ParseWorld(bytes, 0, 10, 44);
    EXPECT_EQ(arena.Nodes[0].Negative, 1);
    EXPECT_EQ(arena.Nodes[0].FrontCount, 3);
    EXPECT_EQ(arena.Nodes[0].FrontFirst, 1);
    EXPECT_EQ(arena.Nodes[0].BackCount, 1);
    EXPECT_EQ(arena.Nodes[0].BackFirst, 0);
}

// Each case changes one field of a known-good world and writes it out again. The read must then
// fail with FormatError; it must not throw some other error or accept the bad index.
TEST(Arena, WorldWithIndicesOutsideItsArraysIsRefused) {
    struct Case {
        const char* what;
        void (*spoil)(Arena&);
    } cases[] = {
        {"child past the nodes", [](Arena& a) { a.Nodes[1].Positive = 2; }},
        {"child below -1", [](Arena& a) { a.Nodes[0].Negative = -2; }},
        {"front range past the end", [](Arena& a) { a.Nodes[1].FrontCount = 3; }},
        {"back range before the start", [](Arena& a) { a.Nodes[1].BackFirst = -1; }},
        {"vertex index past the end", [](Arena& a) { a.Indices[5] = 6; }},
        {"negative vertex index", [](Arena& a) { a.Indices[0] = -1; }},
        {"node its own child", [](Arena& a) { a.Nodes[1].Negative = 1; }},
        {"cycle through the root", [](Arena& a) { a.Nodes[1].Positive = 0; }},
    };
    {
        // Baseline: the unchanged world parses and its nodes match. This shows that each failure
        // below comes from the changed field and not from the writer.
        Arena good = T::SmallWorld();
        ByteWriter w;
        T::WriteWorld(w, good);
        auto bytes = w.Take();
        Arena read;
        EXPECT_NO_THROW(read.ParseWorld(bytes, 0, 10, 44));
        EXPECT_EQ(read.Nodes, good.Nodes);
    }
    // A fresh world for every case, so the changes never add up across cases.
    for (const auto& c : cases) {
        Arena bad = T::SmallWorld();
        c.spoil(bad);
        ByteWriter w;
        T::WriteWorld(w, bad);
        auto bytes = w.Take();
        Arena read;
        EXPECT_THROW(read.ParseWorld(bytes, 0, 10, 44), FormatError) << c.what;
    }
    // Two nodes sharing a child is no cycle; an empty range may start anywhere.
    Arena shared = T::SmallWorld();
    // Nodes 0 and 1 both point at the new leaf, node 2, which forms a shared child but not a loop.
    // Node 1's back range has count 0, so its start of 999 must be accepted. ValidateWorld is
    // called on the in-memory arena without going through bytes.
    BspNode leaf;
    shared.Nodes[0].Negative = 1;
    shared.Nodes[1].BackCount = 0;
    shared.Nodes[1].BackFirst = 999;
    shared.Nodes.push_back(leaf);
    shared.Nodes[1].Positive = 2;
    shared.Nodes[0].Positive = 2;
    EXPECT_NO_THROW(shared.ValidateWorld());
}

namespace {

// A hand-laid arena block at byte 4 of its bytes: offsets, 4 unread bytes, 16 table header
// bytes, an empty texture table, colours, a world, and a models block of one animation, two
// models of the same name and one blob.
std::vector<std::uint8_t> HandArena() {
    // p is the block start (byte 4). The colour and world offsets are stored relative to p. The
    // model block's offset is stored as b - p - 4, four less than that. Entry offsets inside the
    // model block are relative to b.
    ByteWriter w;
    w.Zeros(4);
    const std::size_t p = w.Size();
    const std::size_t m = w.Placeholder(), c = w.Placeholder(), wo = w.Placeholder();
    w.Zeros(4 + 16).U32(0); // no textures
    w.PatchU32(c, static_cast<std::uint32_t>(w.Size() - p));
    // Colour i is written as a byte, so it wraps: colour 335 reads back as 335 % 256 = 79.
    for (int i = 0; i < 336; ++i) w.U8(static_cast<std::uint8_t>(i));
    w.PatchU32(wo, static_cast<std::uint32_t>(w.Size() - p));
    w.Bytes(HandWorld(1));
    const std::size_t b = w.Size();
    w.PatchU32(m, static_cast<std::uint32_t>(b - p - 4));
    // Counts for the model block: 1 animation, 2 models and 1 blob.
    w.U32(1).U32(2).U32(1);
    w.Name("WAVE", 8);
    const std::size_t anim = w.Placeholder();
    w.Name("FLAG", 8);
    const std::size_t first = w.Placeholder();
    w.Name("FLAG", 8);
    const std::size_t second = w.Placeholder();
    // Each blob entry carries a word the test never checks, then its offset. The 3 written after
    // the offset matches the three blob bytes read back.
    w.Name("NOTES", 12).U32(0xDDDDDDDDu);
    const std::size_t blob = w.Placeholder();
    w.U32(3);
    w.PatchU32(anim, static_cast<std::uint32_t>(w.Size() - b));
    // The animation data, which the parse test reads back as FrameCount 1.
    w.F32(1).U32(0).U32(1).F32(0).F32(0).F32(0).U32(0);
    Qel::Formats::Model one;
    one.Parts.push_back(T::MakePart("", {{1, 1, 1}}, {}));
    w.PatchU32(first, static_cast<std::uint32_t>(w.Size() - b));
    w.Bytes(T::ModelBytes(one, false));
    Qel::Formats::Model two;
    two.Parts.push_back(T::MakePart("", {{2, 2, 2}}, {}));
    w.PatchU32(second, static_cast<std::uint32_t>(w.Size() - b));
    w.Bytes(T::ModelBytes(two, false));
    w.PatchU32(blob, static_cast<std::uint32_t>(w.Size() - b));
    w.U8(7).U8(8).U8(9);
    return w.Take();
}

} // namespace

// Arena::Parse is given offset 0 for a block that starts at byte 4, matching the stored-minus-four
// offsets.
TEST(Arena, ParsesColoursWorldAndModelsBlockHandLaid) {
    auto bytes = ShareBytes(HandArena());
    Arena arena = Arena::Parse("ROOF", bytes, 0);
    EXPECT_EQ(arena.Name, "ROOF");
    ASSERT_EQ(arena.Colours.size(), 336u);
    EXPECT_EQ(arena.Colours[0], 0);
    EXPECT_EQ(arena.Colours[335], 335 % 256);
    EXPECT_EQ(arena.Textures.Textures.size(), 0u);
    EXPECT_EQ(arena.MaterialNames, std::vector<std::string>{"MAT0"});
    EXPECT_EQ(arena.Nodes.size(), 1u);
    ASSERT_EQ(arena.Animations.size(), 1u);
    EXPECT_EQ((*arena.Animations.find("WAVE"))->FrameCount, 1);
    ASSERT_EQ(arena.Models.size(), 1u);
    // Of two models with the same name, the one read later wins: its vertex is (2,2,2), not
    // (1,1,1).
    EXPECT_EQ(arena.Models.at("FLAG")->Parts[0].Vertices->at(0), Vector3(2, 2, 2)); // the later one
    EXPECT_EQ(arena.Blobs.at("NOTES"), (std::vector<std::uint8_t>{7, 8, 9}));
}

// The index is built from names alone, and each arena is parsed only on its first GetArena and
// then cached.
TEST(Mto, IndexesArenasAndParsesEachOnceOnDemand) {
    ByteWriter w;
    w.Zeros(20).U32(3);
    w.Name("ROOF", 8);
    const std::size_t roof = w.Placeholder();
    w.Name("STREET", 8);
    const std::size_t street = w.Placeholder();
    w.Name("ROOF", 8);
    w.U32(0xFFFFFFF0u); // a second entry of that name, never read
    auto arena = HandArena();
    // ROOF's offset is stored as its position minus 4, and the arena bytes are copied without
    // HandArena's four leading bytes.
    w.PatchU32(roof, static_cast<std::uint32_t>(w.Size() - 4));
    w.Bytes(arena.data() + 4, arena.size() - 4);
    // Adding 4 to 0xFFFFFFFC passes 32 bits, so reading STREET must throw out_of_range and must
    // not wrap around to a small position.
    w.PatchU32(street, 0xFFFFFFFCu); // + 4 is past 32 bits
    Mto mto(w.Take());
    // ArenaNames keeps duplicates in file order, but GetArena("ROOF") resolves to the first entry,
    // so the 0xFFFFFFF0 offset is never followed.
    EXPECT_EQ(mto.ArenaNames(), (std::vector<std::string>{"ROOF", "STREET", "ROOF"}));
    EXPECT_TRUE(mto.Has("ROOF"));
    EXPECT_FALSE(mto.Has("roof"));
    auto first = mto.GetArena("ROOF");
    EXPECT_EQ(first->Name, "ROOF");
    EXPECT_EQ(first->Blobs.at("NOTES").size(), 3u);
    EXPECT_EQ(mto.GetArena("ROOF"), first); // cached
    EXPECT_THROW(mto.GetArena("STREET"), std::out_of_range);
    // Name lookup is case-sensitive; a name missing from the index throws NoMatchError.
    EXPECT_THROW(mto.GetArena("roof"), Qel::Engine::NoMatchError);

    auto added = std::make_shared<Arena>();
    added->Name = "BETA";
    mto.Add(added);
    // Add appends an index entry with offset 0, and GetArena then returns the added object itself.
    EXPECT_EQ(mto.Index.back(), (std::pair<std::string, std::uint32_t>{"BETA", 0}));
    EXPECT_EQ(mto.GetArena("BETA"), added);
}

namespace {

// Colours are i * 3, so colour 5 reads back as 15. FLAT has no image and carries the colour 42,
// which lands in Textures.Colours. The TOP track starts from the top part's vertices and has two
// matrix entries, one per frame.
T::ArenaSpec FullArena() {
    T::ArenaSpec spec;
    for (int i = 0; i < 336; ++i) spec.Colours[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
    spec.Textures.push_back({"BRICK", 0, 0, T::PlainImage(2, 2, {0, 1, 2, 3})});
    spec.Textures.push_back({"FLAT", -1, 42, {}});
    spec.World = T::SmallWorld();
    Model model;
    model.Materials = {"BRICK"};
    model.Parts.push_back(T::MakePart("base", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}}));
    model.Parts.push_back(T::MakePart("top", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2, 0}}));
    spec.Models.push_back({"DOOR", T::ModelBytes(model, true)});
    T::AnimationSpec anim;
    anim.FrameCount = 2;
    anim.Motion = {{0, 0, 0}, {0, 0, 1}};
    T::TrackSpec track;
    track.Name = "TOP";
    track.Base = *model.Parts[1].Vertices;
    track.Matrices = {T::MatrixEntries(), T::MatrixEntries({0, 0, 2})};
    anim.Tracks.push_back(track);
    spec.Animations.push_back({"OPEN", T::AnimationBytes(anim)});
    spec.Blobs.push_back({"DATA", {1, 2, 3, 4, 5}});
    return spec;
}

} // namespace

TEST(Mto, WrittenArenaFileReadsBackAndEveryPrefixFailsAsOutOfRange) {
    auto bytes = T::MtoFile({{"HALL", FullArena()}, {"YARD", FullArena()}});
    Mto mto(bytes);
    auto hall = mto.GetArena("HALL");
    EXPECT_EQ(hall->Colours[5], 15);
    ASSERT_NE(hall->Textures.Textures.find("BRICK"), nullptr);
    // The texture's pixel 0 comes back as TextureArchive::OpaqueIndex, while pixels 1 to 3 are
    // unchanged.
    EXPECT_EQ((*hall->Textures.Textures.find("BRICK"))->Pixels,
              (std::vector<std::uint8_t>{TextureArchive::OpaqueIndex, 1, 2, 3})); // opaque rule on
    EXPECT_EQ(hall->Textures.Colours.at("FLAT"), 42);
    Arena world = T::SmallWorld();
    EXPECT_EQ(hall->Nodes, world.Nodes);
    EXPECT_EQ(hall->Indices, world.Indices);
    EXPECT_EQ(hall->TriangleFlags, world.TriangleFlags);
    EXPECT_EQ(hall->Vertices, world.Vertices);
    EXPECT_EQ(hall->MaterialNames, world.MaterialNames);
    const auto& door = *hall->Models.at("DOOR");
    const auto& open = *hall->Animations.at("OPEN");
    auto poses = open.Bake(door);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ((*poses[1][1])[0], Vector3(0, 0, 3));
    // Part 0 has no track, so its frame-1 pose is the model's own vertex pointer rather than a
    // copy.
    EXPECT_EQ(poses[1][0], door.Parts[0].Vertices);
    EXPECT_EQ(mto.GetArena("YARD")->Blobs.at("DATA").size(), 5u);

    // Parses every arena of each prefix, so truncation inside any arena block is reached, not just
    // inside the index.
    T::SweepPrefixes(bytes, [](const std::vector<std::uint8_t>& prefix) {
        Mto m(prefix);
        for (const auto& name : m.ArenaNames()) m.GetArena(name);
    }, 3);
}

namespace {

// A hand-laid descriptor: blocks 0 to 4 in order, the arena records at the end.
std::vector<std::uint8_t> HandDti(bool mirror) {
    // Five block offsets follow a 20-byte header. Blocks 1 and 3 point to the same place, so the
    // palette block is read from where block 3 also points.
    ByteWriter w;
    w.Zeros(20);
    std::size_t block[5];
    for (auto& b : block) b = w.Placeholder();
    w.PatchOffsetHere(block[0], 4);
    // Start arena 1, start position (10,20,30) and angle 90.
    w.U32(1).F32(10).F32(20).F32(30).F32(90);
    w.U32(5).U32(6).U32(7).U32(8).U32(2).U32(3); // colours, horizon, sky offset, wrap 2, height 3
    // A nonzero first word means a second panorama follows the first.
    w.S32(mirror ? 1 : 0).S32(0);
    // Sixteen words i * 10, read as four groups of four, so group 1 is {40, 50, 60, 70}.
    for (std::uint32_t i = 0; i < 16; ++i) w.U32(i * 10);
    w.PatchOffsetHere(block[1], 4);
    w.PatchOffsetHere(block[3], 4);
    w.U32(0);
    // Palette entry i is (i, 0, 255 - i). Entry 10 reads back as R 10, B 245 and alpha 255.
    for (int i = 0; i < 256; ++i) w.U8(static_cast<std::uint8_t>(i)).U8(0).U8(static_cast<std::uint8_t>(255 - i));
    w.PatchOffsetHere(block[4], 4);
    // The sky is 6 x 3: its width is the wrap width 2 plus 4.
    for (int i = 0; i < 18; ++i) w.U8(static_cast<std::uint8_t>(i)); // 6 x 3 sky
    if (mirror) {
        for (int i = 0; i < 18; ++i) w.U8(static_cast<std::uint8_t>(100 + i));
    }
    w.PatchOffsetHere(block[2], 4);
    w.U32(2);
    w.Name("ROOF", 8);
    const std::size_t roof = w.Placeholder();
    w.F32(-15);
    w.Name("STREET", 8);
    const std::size_t street = w.Placeholder();
    w.F32(0);
    w.PatchOffsetHere(roof, 4);
    w.U32(2);
    // Type, id, angle, position and a 12-byte name.
    w.U32(2).S32(7).F32(45).F32(1).F32(2).F32(3).Name("GUARD", 12);
    // The last twelve bytes, where the name would be, hold the floats 4, 5 and 6. They are read
    // both as BoxEnd and as a name.
    w.U32(5).S32(-1).F32(0).F32(0).F32(0).F32(0).F32(4).F32(5).F32(6);
    w.PatchOffsetHere(street, 4);
    w.U32(0);
    return w.Take();
}

} // namespace

TEST(Dti, ReadsSettingsPaletteArenasAndOnePanorama) {
    Dti dti = Dti::Parse(HandDti(false));
    EXPECT_EQ(dti.StartArena, 1u);
    EXPECT_EQ(dti.StartPosition, Vector3(10, 20, 30));
    EXPECT_EQ(dti.StartAngle, 90.0f);
    EXPECT_EQ(dti.TopColour, 5u);
    EXPECT_EQ(dti.BottomColour, 6u);
    EXPECT_EQ(dti.HorizonRow, 7u);
    EXPECT_EQ(dti.SkyOffset, 8u);
    EXPECT_EQ(dti.WrapWidth, 2u);
    ASSERT_EQ(dti.Groups.size(), 4u);
    EXPECT_EQ(dti.Groups[1], (std::array<std::uint32_t, 4>{40, 50, 60, 70}));
    EXPECT_EQ(dti.Palette.Rgba[4 * 10 + 0], 10);
    EXPECT_EQ(dti.Palette.Rgba[4 * 10 + 2], 245);
    EXPECT_EQ(dti.Palette.Rgba[4 * 10 + 3], 255);
    ASSERT_TRUE(dti.Sky);
    EXPECT_EQ(dti.Sky->Name, "SKY");
    EXPECT_EQ(dti.Sky->Width, 6); // the wrap width plus 4
    EXPECT_EQ(dti.Sky->Height, 3);
    EXPECT_EQ(dti.Sky->Pixels.size(), 18u);
    EXPECT_EQ(dti.Sky->Pixels[17], 17);
    // With the mirror flag at 0, MirrorSky is the same object as Sky.
    EXPECT_EQ(dti.MirrorSky, dti.Sky); // the same object

    ASSERT_EQ(dti.Arenas.size(), 2u);
    EXPECT_EQ(dti.Arenas[0].Name, "ROOF");
    EXPECT_EQ(dti.Arenas[0].Pitch, -15.0f);
    ASSERT_EQ(dti.Arenas[0].Records.size(), 2u);
    const auto& named = dti.Arenas[0].Records[0];
    EXPECT_EQ(named.Type, 2u);
    EXPECT_EQ(named.Id, 7);
    EXPECT_EQ(named.Angle, 45.0f);
    EXPECT_EQ(named.Position, Vector3(1, 2, 3));
    EXPECT_EQ(named.Name, "GUARD");
    const auto& box = dti.Arenas[0].Records[1];
    EXPECT_EQ(box.BoxEnd, Vector3(4, 5, 6));
    EXPECT_EQ(box.Name.size(), 0u); // 0x00 0x00 0x80 0x40: cut at the first NUL
    EXPECT_TRUE(dti.Arenas[1].Records.empty());
}

TEST(Dti, SecondPanoramaFollowsTheFirst) {
    Dti dti = Dti::Parse(HandDti(true));
    ASSERT_NE(dti.MirrorSky, dti.Sky);
    EXPECT_EQ(dti.MirrorSky->Name, "SKY");
    EXPECT_EQ(dti.MirrorSky->Width, 6);
    EXPECT_EQ(dti.MirrorSky->Pixels[0], 100);
    EXPECT_EQ(dti.Sky->Pixels[0], 0);
}

// A wrap width of 636 gives a panorama 640 wide (636 + 4). Both images are written at that padded
// width.
TEST(Dti, WrittenDescriptorPadsThePanoramaAndSweepsClean) {
    T::DtiSpec spec;
    spec.WrapWidth = 636;
    spec.Height = 100;
    spec.Sky.assign(640 * 100, 9);
    spec.Mirror = std::vector<std::uint8_t>(640 * 100, 4);
    T::DtiRecordSpec record;
    record.Type = 2;
    record.Name = "LAMP";
    spec.Arenas.push_back({"HALL", 5, {record}});
    auto bytes = T::DtiFile(spec);
    Qel::Tests::TempDir dir;
    auto path = dir.Write("LEVEL.DTI", bytes.data(), bytes.size());
    Dti dti = Dti::Load(path);
    EXPECT_EQ(dti.Sky->Width, 640);
    EXPECT_EQ(dti.Sky->Height, 100);
    EXPECT_EQ(dti.MirrorSky->Pixels.back(), 4);
    EXPECT_EQ(dti.Arenas.at(0).Records.at(0).Name, "LAMP");
    // A missing file surfaces as IoError rather than as a format error.
    EXPECT_THROW(Dti::Load(dir.Path() / "MISSING.DTI"), Qel::Engine::IoError);

    // The smallest fixture for the sweep: wrap width 4 gives a width of 8, 2 rows and no mirror.
    spec.Sky.assign(8 * 2, 1);
    spec.Mirror.reset();
    spec.WrapWidth = 4;
    spec.Height = 2;
    T::SweepPrefixes(T::DtiFile(spec), [](const std::vector<std::uint8_t>& prefix) { Dti::Parse(prefix); });

    // A wrap width near 2^32 cannot be a panorama of this file.
    spec.WrapWidth = 0xFFFFFFFEu;
    EXPECT_THROW(Dti::Parse(T::DtiFile(spec)), std::out_of_range);
}

// Unlike a parsed file without a mirror, a new descriptor has two distinct, empty sky objects.
TEST(Dti, NewDescriptorIsEmpty) {
    Dti dti;
    EXPECT_EQ(dti.Palette, Palette{});
    ASSERT_TRUE(dti.Sky && dti.MirrorSky);
    EXPECT_NE(dti.Sky, dti.MirrorSky);
    EXPECT_TRUE(dti.Sky->Pixels.empty());
    EXPECT_TRUE(dti.Arenas.empty());
}

namespace {

// A length byte, exactly that many name bytes, then the offset. The offset therefore starts 1 +
// name length bytes into the entry, which the PatchU32 calls below rely on.
void WriteEntry(ByteWriter& w, const std::string& name, std::uint32_t offset) {
    w.U8(static_cast<std::uint8_t>(name.size())).Name(name, name.size()).U32(offset);
}

} // namespace

TEST(Cmi, ReadsTheTablesAndEntryPointsInOrder) {
    ByteWriter w;
    w.Zeros(20);
    w.U32(3);
    WriteEntry(w, "HALL$LAMP", 96);
    WriteEntry(w, "HALL$NONE", 0);
    // The replaced entry's offset still counts: 96 + 4 = 100 appears in EntryPoints even though
    // the map keeps 104.
    WriteEntry(w, "HALL$LAMP", 100); // a later entry of the same name replaces the first
    w.U32(2);
    WriteEntry(w, "DOOR", 0);
    const std::size_t model = w.Size();
    WriteEntry(w, "KEY", 0);
    w.U32(1);
    WriteEntry(w, "START", 200);
    w.U32(2);
    const std::size_t hall = w.Size();
    WriteEntry(w, "HALL", 0);
    WriteEntry(w, "YARD", 0); // no record: skipped
    // HALL's record.
    const std::size_t record = w.Size();
    // HALL's offset sits at hall + 1 + 4 and is stored as the record position minus 4.
    w.PatchU32(hall + 1 + 4, static_cast<std::uint32_t>(record - 4));
    w.U8(4).Name("HALL", 4).U8(5).Name("TUNE1", 5).U32(300);
    // KEY's model.
    w.Align(4);
    // KEY's offset sits at model + 1 + 3. Its model starts at the aligned position.
    w.PatchU32(model + 1 + 3, static_cast<std::uint32_t>(w.Size() - 4));
    Model key;
    key.Parts.push_back(T::MakePart("", {{0, 0, 1}}, {}));
    w.Bytes(T::ModelBytes(key, false));
    w.Zeros(320);
    Cmi cmi(w.Take());

    EXPECT_FALSE(cmi.Beta);
    ASSERT_EQ(cmi.FirstEntries.size(), 2u);
    // Nonzero offsets gain 4 (100 becomes 104, 200 becomes 204 and 300 becomes 304), while a zero
    // offset stays 0.
    EXPECT_EQ(cmi.FirstEntries.at("HALL$LAMP"), 104);
    EXPECT_EQ(cmi.FirstEntries.at("HALL$NONE"), 0);
    EXPECT_EQ(cmi.SecondEntries.at("START"), 204);
    EXPECT_EQ(cmi.ArenaMusic.at("HALL"), "TUNE1");
    // YARD has offset 0, so it has no record and no music, and its script offset is 0.
    EXPECT_EQ(cmi.ArenaMusic.find("YARD"), nullptr);
    EXPECT_EQ(cmi.ArenaScripts.at("HALL"), 304);
    EXPECT_EQ(cmi.ArenaScripts.at("YARD"), 0);
    // Nonzero offsets plus 4 in table order, which here is also ascending; zero offsets are left
    // out.
    EXPECT_EQ(cmi.EntryPoints, (std::vector<std::int32_t>{100, 104, 204, 304}));

    // An offset of 0 means no model, so GetModel returns null, as it does for an unknown name.
    EXPECT_EQ(cmi.GetModel("DOOR"), nullptr); // offset 0
    EXPECT_EQ(cmi.GetModel("NONE"), nullptr);
    auto model0 = cmi.GetModel("KEY");
    ASSERT_NE(model0, nullptr);
    EXPECT_EQ(model0->Parts[0].Vertices->at(0), Vector3(0, 0, 1));
    // The second lookup returns the same parsed object.
    EXPECT_EQ(cmi.GetModel("KEY"), model0);
    EXPECT_TRUE(cmi.BetaAnimations.empty());
    EXPECT_TRUE(cmi.ArenaAmbience.empty());
    EXPECT_TRUE(cmi.PathMap.empty());
}

// Arena B has no record, and arena C has a record with no music and no code. C reads back as an
// empty tune and a script offset of 0. The expected entry points are positions that the file
// writer reports.
TEST(Cmi, WrittenProgramReadsBackAndSweepsClean) {
    T::CmiSpec spec;
    spec.First = {{"A$X", std::vector<std::uint8_t>{1, 2}}, {"A$Y", std::nullopt}};
    Model crate;
    crate.Parts.push_back(T::MakePart("", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 0}}));
    crate.Materials = {"WOOD"};
    spec.Models = {{"CRATE", T::ModelBytes(crate, false)}};
    spec.Second = {{"MAIN", std::vector<std::uint8_t>{9}}};
    spec.Arenas = {{"A", true, "A", "SONG", std::vector<std::uint8_t>{7}}, {"B", false, "", "", std::nullopt},
                   {"C", true, "C", "", std::nullopt}};
    auto file = T::CmiFile(spec);
    Cmi cmi(file.Bytes);
    EXPECT_EQ(cmi.EntryPoints,
              (std::vector<std::int32_t>{file.Positions[0][0], file.Positions[2][0], file.ArenaCode[0]}));
    EXPECT_EQ(cmi.ArenaMusic.at("C"), "");
    EXPECT_EQ(cmi.ArenaScripts.at("C"), 0);
    EXPECT_EQ(cmi.GetModel("CRATE")->Materials, std::vector<std::string>{"WOOD"});
    T::SweepPrefixes(file.Bytes, [](const std::vector<std::uint8_t>& prefix) { Cmi(prefix).GetModel("CRATE"); });

    ByteWriter huge;
    // A first-table count of 0xFFFFFFFF in an otherwise empty file must throw out_of_range rather
    // than be accepted as a table size.
    huge.Zeros(20).U32(0xFFFFFFFFu);
    EXPECT_THROW(Cmi(huge.Take()), std::out_of_range);
}
