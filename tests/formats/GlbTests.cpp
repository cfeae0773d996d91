/*
 * Tests Glb::Read and Glb::Write for binary glTF. Read checks the 12-byte header, walks the chunks
 * and parses the JSON strictly. From that it builds a Scene of meshes (positions, texture
 * coordinates, triangle indices, material index) and materials (name, colour, optional embedded
 * PNG). Write produces such files from a Scene. Files packed by hand with Pack and BinWriter pin
 * Read's refusal messages, accessor decoding, node transforms and walk order. Unpack splits
 * Write's output so its JSON text and binary layout can be compared exactly, and round trips and
 * prefix sweeps tie the two together.
 */
#include "formats/Glb.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Random.h"

using namespace Qel::Formats;
using Qel::Engine::FormatError;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Engine::Vector4;
using ByteList = std::vector<std::uint8_t>;

namespace {

// Little-endian, as every GLB field and binary value in these tests is stored.
void PutU32(ByteList& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Inverse of PutU32 for the four bytes starting at at.
std::uint32_t GetU32(const ByteList& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// A GLB laid out by hand: the header, a JSON chunk and, when there is data, a BIN chunk.
ByteList Pack(const std::string& json, const ByteList& bin = {}) {
    ByteList out;
    // Magic and version 2 open the header. The JSON chunk follows unpadded, and Read accepts it
    // so.
    PutU32(out, 0x46546C67);
    PutU32(out, 2);
    PutU32(out, 0); // the total length is not read
    PutU32(out, static_cast<std::uint32_t>(json.size()));
    PutU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    // An empty bin writes no BIN chunk at all, so tests can build files without one.
    if (!bin.empty()) {
        PutU32(out, static_cast<std::uint32_t>(bin.size()));
        PutU32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

struct BinWriter {
    ByteList bytes;
    // Each float is stored by its bit pattern; every method returns the writer so calls chain in
    // layout order.
    BinWriter& F(std::initializer_list<float> values) {
        for (float v : values) PutU32(bytes, std::bit_cast<std::uint32_t>(v));
        return *this;
    }
    BinWriter& U32(std::initializer_list<std::uint32_t> values) {
        for (std::uint32_t v : values) PutU32(bytes, v);
        return *this;
    }
    BinWriter& U16(std::initializer_list<std::uint16_t> values) {
        for (std::uint16_t v : values) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
        return *this;
    }
    BinWriter& U8(std::initializer_list<std::uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }
};

// Gives the FormatError message, or "(read)" on success; any other exception escapes and fails the
// calling test.
std::string ReadError(const ByteList& file) {
    try {
        Glb::Read(file);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(read)";
}

// A document around one mesh "m" under node "n": `primitive`, accessors, buffer views and any
// extra root members spliced in as JSON text.
std::string Document(const std::string& primitive, const std::string& accessors, const std::string& views,
                     const std::string& extra = "") {
    // The node refers to mesh 0; extra is appended after bufferViews inside the root object and
    // must start with a comma.
    return R"({"asset":{"version":"2.0"},"nodes":[{"mesh":0}],"meshes":[{"primitives":[)" + primitive +
           R"(]}],"accessors":[)" + accessors + R"(],"bufferViews":[)" + views + "]" + extra + "}";
}

// Three float positions (0,0,0) (1,0,0) (0,1,0) at the start of the buffer, as accessor 0.
const std::string TrianglePositions = R"({"bufferView":0,"componentType":5126,"count":3})";
// 36 bytes = 3 positions × 3 floats × 4 bytes from the start of the BIN chunk. The accessor gives
// no type member, yet POSITION is still read as three components.
const std::string TriangleView = R"({"buffer":0,"byteOffset":0,"byteLength":36})";
ByteList TriangleBin() {
    return BinWriter().F({0, 0, 0, 1, 0, 0, 0, 1, 0}).bytes;
}

} // namespace

TEST(Glb, ContainerRefusals) {
    const std::string minimal = R"({"asset":{"version":"2.0"}})";
    ByteList badMagic = Pack(minimal);
    badMagic[0] = 'G';
    ByteList version1 = Pack(minimal);
    version1[4] = 1;
    ByteList tooLong = Pack(minimal);
    // Raising the JSON chunk length by one makes the chunk reach one byte past the file.
    tooLong[12] += 1;
    ByteList negative = Pack(minimal);
    // A chunk length of 0x80000000, negative as a signed 32-bit value, must be refused as past the
    // end.
    negative.insert(negative.end(), {0, 0, 0, 0x80, 'B', 'I', 'N', 0});
    const ByteList packed = Pack(minimal);
    // Only the 12 bytes of magic, version and length.
    const ByteList headerOnly(packed.begin(), packed.begin() + 12);
    ByteList binOnly = headerOnly;
    binOnly.insert(binOnly.end(), {4, 0, 0, 0, 'B', 'I', 'N', 0, 1, 2, 3, 4});

    struct Case {
        const char* name;
        ByteList file;
        std::string text;
    };
    // Only the string "2.0" in an object asset member of an object root counts. Any other form
    // gives "Not glTF 2.0", as does a header version other than 2.
    const Case cases[] = {
        {"11 bytes", ByteList(headerOnly.begin(), headerOnly.end() - 1), "Not a glTF binary file"},
        {"magic", badMagic, "Not a glTF binary file"},
        {"version 1", version1, "Not glTF 2.0"},
        {"chunk too long", tooLong, "glTF chunk past the end"},
        {"negative length", negative, "glTF chunk past the end"},
        {"header only", headerOnly, "glTF without JSON"},
        {"BIN only", binOnly, "glTF without JSON"},
        {"no asset", Pack(R"({"nodes":[]})"), "Not glTF 2.0"},
        {"asset 1.0", Pack(R"({"asset":{"version":"1.0"}})"), "Not glTF 2.0"},
        {"asset number", Pack(R"({"asset":{"version":2.0}})"), "Not glTF 2.0"},
        {"asset 2 without point", Pack(R"({"asset":{"version":"2"}})"), "Not glTF 2.0"},
        {"root array", Pack(R"([{"asset":{"version":"2.0"}}])"), "Not glTF 2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadError(c.file), c.text);
    }

    // Strict JSON: no comments, no trailing commas, no bad UTF-8, no number beyond double range.
    for (std::string json : {std::string(R"({"asset":{"version":"2.0"},})"),
                             std::string("{\"asset\":{\"version\":\"2.0\"}} // done"), std::string("{\"a\":\"\xff\"}"),
                             std::string(""), std::string(R"({"asset":{"version":"2.0"},"extras":1e999})")}) {
        SCOPED_TRACE(json);
        // rfind from position 0 only matches at the start, so this checks the message prefix.
        EXPECT_EQ(ReadError(Pack(json)).rfind("glTF JSON: ", 0), 0u) << ReadError(Pack(json));
    }
}

TEST(Glb, ChunkWalk) {
    // The generator and an unknown extensionsRequired entry do not cause a refusal.
    const std::string minimal = R"({"asset":{"version":"2.0","generator":"x"},"extensionsRequired":["KHR_draco"]})";
    // Five stray bytes after the JSON chunk are ignored, and unknown chunks are skipped.
    ByteList stray = Pack(minimal);
    // The XTRA chunk of 8 bytes is skipped by its length; the final 5 bytes are fewer than a chunk
    // header and are ignored.
    stray.insert(stray.end(), {8, 0, 0, 0, 'X', 'T', 'R', 'A', 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5});
    EXPECT_EQ(Glb::Read(stray), Glb::Scene{});

    // A later chunk of the same type wins.
    ByteList twice = Pack(R"({"asset":{"version":"1.0"}})");
    ByteList second = Pack(Document(R"({"attributes":{"POSITION":0}})", TrianglePositions, TriangleView), TriangleBin());
    // The second file's chunks without its 12-byte header; its JSON replaces the version-1.0 text,
    // which alone would be refused.
    twice.insert(twice.end(), second.begin() + 12, second.end());
    ByteList ones = BinWriter().F({5, 5, 5, 5, 5, 5, 5, 5, 5}).bytes;
    // A second BIN chunk of all 5s replaces the triangle data, so the first position reads (5, 5,
    // 5).
    twice.insert(twice.end(), {36, 0, 0, 0, 'B', 'I', 'N', 0});
    twice.insert(twice.end(), ones.begin(), ones.end());
    Glb::Scene scene = Glb::Read(twice);
    ASSERT_EQ(scene.Meshes.size(), 1u);
    EXPECT_EQ(scene.Meshes[0].Primitives[0].Positions[0], Vector3(5, 5, 5));

    // No BIN chunk is fine while nothing needs data.
    EXPECT_EQ(Glb::Read(Pack(R"({"asset":{"version":"2.0"},"materials":[{"name":"a"}],"nodes":[{}]})")).Materials.size(),
              1u);
}

TEST(Glb, PrimitiveRefusalsAndIndices) {
    // Six positions (72 bytes) followed by the unsigned indices 0 to 3 at offset 72. The views
    // omit buffer, and view 0 omits byteOffset; both default to 0.
    const ByteList bin = BinWriter().F({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 0, 2, 0}).U32({0, 1, 2, 3}).bytes;
    const std::string six = R"({"bufferView":0,"componentType":5126,"count":6})";
    const std::string four = R"({"bufferView":0,"componentType":5126,"count":4})";
    const std::string views = R"({"byteLength":72},{"byteOffset":72,"byteLength":16})";
    auto read = [&](const std::string& primitive, const std::string& accessors) {
        return ReadError(Pack(Document(primitive, accessors, views), bin));
    };
    // Mode 1 is refused, while mode 4 and an absent mode both read.
    EXPECT_EQ(read(R"({"mode":1,"attributes":{"POSITION":0}})", six), "glTF primitive not of triangles");
    EXPECT_EQ(read(R"({"mode":4,"attributes":{"POSITION":0}})", six), "(read)");
    EXPECT_EQ(read(R"({"attributes":{"TEXCOORD_0":0}})", six), "glTF primitive without POSITION");
    EXPECT_EQ(read(R"({})", six), "glTF primitive without POSITION");
    // Four positions without indices cannot form whole triangles, and that is reported as indices
    // out of range.
    EXPECT_EQ(read(R"({"attributes":{"POSITION":0}})", four), "glTF indices out of range");
    // Indices 0 1 2 3 as unsigned integers: four of them is no whole triangle; 3 of 3
    // positions is outside.
    const std::string withIndices = ",{\"bufferView\":1,\"componentType\":5125,\"count\":";
    EXPECT_EQ(read(R"({"attributes":{"POSITION":0},"indices":1})", six + withIndices + "4}"), "glTF indices out of range");
    // Offset 4 skips the first index, leaving 1, 2, 3 over three positions; 3 is outside.
    EXPECT_EQ(read(R"({"attributes":{"POSITION":0},"indices":1})",
                   R"({"bufferView":0,"componentType":5126,"count":3})" + withIndices + "3,\"byteOffset\":4}"),
              "glTF indices out of range");
    // Float indices are truncated; a negative one is outside.
    const ByteList floatIndices = BinWriter().F({0, 0, 0, 1, 0, 0, 0, 1, 0}).F({0.9f, 1.5f, 2.99f, -1}).bytes;
    const std::string floatViews = R"({"byteLength":36},{"byteOffset":36,"byteLength":16})";
    Glb::Scene truncated = Glb::Read(Pack(
        Document(R"({"attributes":{"POSITION":0},"indices":1})",
                 TrianglePositions + R"(,{"bufferView":1,"count":3})", floatViews), floatIndices));
    EXPECT_EQ(truncated.Meshes[0].Primitives[0].Indices, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(ReadError(Pack(Document(R"({"attributes":{"POSITION":0},"indices":1})",
                                      TrianglePositions + R"(,{"bufferView":1,"byteOffset":4,"count":3})", floatViews),
                             floatIndices)),
              "glTF indices out of range");

    // Without indices, six positions are two triangles; the material index is kept as given.
    Glb::Scene scene = Glb::Read(Pack(Document(R"({"attributes":{"POSITION":0},"material":7})", six, views), bin));
    const Glb::Primitive& p = scene.Meshes[0].Primitives[0];
    EXPECT_EQ(p.Indices, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    // Material 7 is kept though no materials exist; a non-number material gives -1.
    EXPECT_EQ(p.Material, 7);
    // Without TEXCOORD_0 each position gets (0, 0).
    EXPECT_EQ(p.Uvs, std::vector<Vector2>(6, Vector2(0, 0)));
    EXPECT_EQ(Glb::Read(Pack(Document(R"({"attributes":{"POSITION":0},"material":"x"})", six, views), bin))
                  .Meshes[0].Primitives[0].Material,
              -1);
}

TEST(Glb, AccessorAndViewRefusals) {
    const ByteList bin = TriangleBin();
    auto read = [&](const std::string& accessor, const std::string& view) {
        return ReadError(Pack(Document(R"({"attributes":{"POSITION":0}})", accessor, view), bin));
    };
    struct Case {
        const char* name;
        std::string accessor, view, text;
    };
    // The first cases run past the 36 bytes: 4 floats × 3 = 48, offset 1 ends at 37, stride 16
    // puts the third position at 32 to 44. Then come negative counts, offsets and strides, buffer
    // 1, and a view from 4 that ends at 40. The last three only give a "Broken glTF: " prefix: an
    // offset that sums past the 32-bit range, a missing view and a fractional count.
    const Case cases[] = {
        {"sparse", R"({"bufferView":0,"count":3,"sparse":{}})", TriangleView, "glTF sparse accessors aren't read"},
        {"signed byte", R"({"bufferView":0,"count":3,"componentType":5120})", TriangleView, "glTF component type 5120"},
        {"signed short", R"({"bufferView":0,"count":3,"componentType":5122})", TriangleView, "glTF component type 5122"},
        {"one too many", R"({"bufferView":0,"count":4})", TriangleView, "glTF accessor past the end"},
        {"offset past", R"({"bufferView":0,"count":3,"byteOffset":1})", TriangleView, "glTF accessor past the end"},
        {"stride past", R"({"bufferView":0,"count":3})", R"({"byteLength":36,"byteStride":16})", "glTF accessor past the end"},
        {"negative count", R"({"bufferView":0,"count":-1})", TriangleView, "glTF accessor past the end"},
        {"negative offset", R"({"bufferView":0,"count":0,"byteOffset":-4})", TriangleView, "glTF accessor past the end"},
        {"negative stride", R"({"bufferView":0,"count":1})", R"({"byteLength":36,"byteStride":-12})", "glTF accessor past the end"},
        {"buffer 1", TrianglePositions, R"({"buffer":1,"byteLength":36})", "glTF data outside the GLB's buffer"},
        {"view too long", TrianglePositions, R"({"byteOffset":4,"byteLength":36})", "glTF buffer view past the end"},
        {"view negative", TrianglePositions, R"({"byteOffset":-4,"byteLength":4})", "glTF buffer view past the end"},
        {"view negative length", TrianglePositions, R"({"byteLength":-1})", "glTF buffer view past the end"},
        {"offset overflow", R"({"bufferView":0,"count":0,"byteOffset":2147483647})", R"({"byteOffset":36})", ""},
        {"no such view", R"({"bufferView":1,"count":3})", TriangleView, ""},
        {"count of text", R"({"bufferView":0,"count":3.5})", TriangleView, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = read(c.accessor, c.view);
        if (c.text.empty()) EXPECT_EQ(error.rfind("Broken glTF: ", 0), 0u) << error;
        else EXPECT_EQ(error, c.text);
    }
    // The bounds are those of the whole binary chunk, not of the view.
    EXPECT_EQ(read(TrianglePositions, R"({"byteLength":4})"), "(read)");
    // Without a view the data is read from the start of the binary chunk.
    Glb::Scene scene = Glb::Read(Pack(Document(R"({"attributes":{"POSITION":0}})", R"({"count":3,"byteOffset":12})", ""),
                                      BinWriter().F({9, 9, 9}).F({0, 0, 0, 1, 0, 0, 0, 1, 0}).bytes));
    // Offset 12 skips the three 9s, so the positions are the triangle that follows; the empty
    // bufferViews list is fine when no accessor names a view.
    EXPECT_EQ(scene.Meshes[0].Primitives[0].Positions, (std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
}

TEST(Glb, ComponentKinds) {
    // Positions interleaved with byte texture coordinates (stride 16); short and normalised
    // variants beside.
    BinWriter bin;
    // Each 16-byte record is three floats then bytes 255, 128, 0, 0, so a texture coordinate at
    // offset 12 in view 0 with stride 16 reads (255, 128) for every vertex.
    for (int k = 0; k < 3; ++k) bin.F({float(k), 0, 0}).U8({255, 128, 0, 0});
    // Read from offset 48 without a stride, the shorts pair up as (65535, 1), (0, 0), (2, 3).
    bin.U16({65535, 1, 0, 0, 2, 3}); // offset 48
    bin.U8({255, 255, 7, 7});         // offset 60: two pairs, fewer than the positions
    const std::string views =
        R"({"byteLength":48,"byteStride":16},{"byteOffset":48,"byteLength":12},{"byteOffset":60,"byteLength":4})";
    auto uvs = [&](const std::string& texcoords) {
        const std::string accessors = R"({"bufferView":0,"count":3},)" + texcoords;
        return Glb::Read(Pack(Document(R"({"attributes":{"POSITION":0,"TEXCOORD_0":1}})", accessors, views), bin.bytes))
            .Meshes[0]
            .Primitives[0]
            .Uvs;
    };
    // normalized true divides bytes by 255 and shorts by 65535; any other value, here the string
    // "yes", leaves the raw numbers.
    EXPECT_EQ(uvs(R"({"bufferView":0,"byteOffset":12,"componentType":5121,"count":3,"normalized":true})"),
              (std::vector<Vector2>{{1, 128 / 255.0f}, {1, 128 / 255.0f}, {1, 128 / 255.0f}}));
    EXPECT_EQ(uvs(R"({"bufferView":0,"byteOffset":12,"componentType":5121,"count":3})"),
              (std::vector<Vector2>{{255, 128}, {255, 128}, {255, 128}}));
    EXPECT_EQ(uvs(R"({"bufferView":0,"byteOffset":12,"componentType":5121,"count":3,"normalized":"yes"})"),
              (std::vector<Vector2>{{255, 128}, {255, 128}, {255, 128}}));
    EXPECT_EQ(uvs(R"({"bufferView":1,"componentType":5123,"count":3,"normalized":true})"),
              (std::vector<Vector2>{{1, 1 / 65535.0f}, {0, 0}, {2 / 65535.0f, 3 / 65535.0f}}));
    EXPECT_EQ(uvs(R"({"bufferView":1,"componentType":5123,"count":3})"),
              (std::vector<Vector2>{{65535, 1}, {0, 0}, {2, 3}}));
    // Fewer coordinates than positions keep (0, 0) for the rest.
    EXPECT_EQ(uvs(R"({"bufferView":2,"componentType":5121,"count":2})"),
              (std::vector<Vector2>{{255, 255}, {7, 7}, {0, 0}}));
}

TEST(Glb, NodeTransforms) {
    // Only the first position (1, 2, 3) is checked; the lambda lists it once per mesh read.
    const ByteList bin = BinWriter().F({1, 2, 3, 0, 0, 0, 0, 0, 0}).bytes;
    // For the matrix case, (1, 2, 3, 1) times the rows [0 1 0 0], [-1 0 0 0], [0 0 1 0], [10 20 30
    // 1] gives x = -2 + 10 = 8, y = 1 + 20 = 21, z = 3 + 30 = 33.
    auto first = [&](const std::string& nodes) {
        std::string json = R"({"asset":{"version":"2.0"},"nodes":)" + nodes +
                           R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"accessors":[)" +
                           TrianglePositions + R"(],"bufferViews":[)" + TriangleView + "]}";
        Glb::Scene scene = Glb::Read(Pack(json, bin));
        std::vector<Vector3> points;
        for (const Glb::Mesh& m : scene.Meshes) points.push_back(m.Primitives[0].Positions[0]);
        return points;
    };
    // In the scale, rotation and translation case, (1, 2, 3) becomes (2, 2, 3), then (-2, 2, 3),
    // then (8, 2, 3). The 1e-5 tolerance absorbs the rounding of 0.70710678.
    auto near = [](std::vector<Vector3> got, std::vector<Vector3> want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].X, want[i].X, 1e-5f) << i;
            EXPECT_NEAR(got[i].Y, want[i].Y, 1e-5f) << i;
            EXPECT_NEAR(got[i].Z, want[i].Z, 1e-5f) << i;
        }
    };
    // The matrix in file order (glTF column-major) is the row-vector matrix row by row.
    near(first(R"([{"mesh":0,"matrix":[0,1,0,0, -1,0,0,0, 0,0,1,0, 10,20,30,1]}])"), {{8, 21, 33}});
    // Scale, then rotation (90 degrees about z), then translation.
    near(first(R"([{"mesh":0,"scale":[2,1,1],"rotation":[0,0,0.70710678,0.70710678],"translation":[10,0,0]}])"),
         {{8, 2, 3}});
    // A quaternion is not normalised first: (0, 0, 2, 0) has 1 - 2z^2 = -7 where (0, 0, 1, 0)
    // has -1.
    near(first(R"([{"mesh":0,"rotation":[0,0,1,0]}])"), {{-1, -2, 3}});
    // Quaternion (0, 0, 2, 0) scales x and y by 1 - 2 × 2² = -7 instead of -1.
    near(first(R"([{"mesh":0,"rotation":[0,0,2,0]}])"), {{-7, -14, 3}});
    // A matrix of 12 numbers is ignored in favour of the translation; wrong lengths count as
    // absent.
    near(first(R"([{"mesh":0,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0],"translation":[5,0,0],"scale":[2,2]}])"), {{6, 2, 3}});
    // The child's own transform applies first, then its parent's.
    near(first(R"([{"children":[1],"scale":[2,2,2]},{"mesh":0,"translation":[1,0,0]}])"), {{4, 4, 6}});
    // Here the child's scale comes first, (2, 4, 6), then the parent's translation, (3, 4, 6); in
    // the case above, (2, 2, 3) doubled gives (4, 4, 6).
    near(first(R"([{"children":[1],"translation":[1,0,0]},{"mesh":0,"scale":[2,2,2]}])"), {{3, 4, 6}});
    // A mesh used by two nodes is read twice, each with its own transform.
    near(first(R"([{"mesh":0},{"mesh":0,"translation":[0,0,1]}])"), {{1, 2, 3}, {1, 2, 4}});
}

TEST(Glb, NodeWalkOrderAndNames) {
    const ByteList bin = TriangleBin();
    // Only mesh 0 carries a name, so the result shows which node name or fallback the reader
    // chose.
    auto names = [&](const std::string& rootMembers) {
        std::string json = R"({"asset":{"version":"2.0"},)" + rootMembers +
                           R"(,"meshes":[{"name":"m0","primitives":[]},{"primitives":[]},{"primitives":[]}]})";
        std::vector<std::string> out;
        for (const Glb::Mesh& m : Glb::Read(Pack(json, bin)).Meshes) out.push_back(m.Name);
        return out;
    };
    using Names = std::vector<std::string>;
    // Nodes 3 and 4 list each other as children, and node 2 is a child of both 0 and 1.
    const std::string nodes =
        R"("nodes":[{"name":"a","mesh":0,"children":[2,9,-1]},{"name":"b","mesh":1,"children":[2]},{"name":"c","mesh":2},
                    {"mesh":0,"children":[4]},{"name":"e","mesh":2,"children":[3]}])";
    // Without scenes: the nodes no node lists as a child, ascending (0 and 1; 3 and 4 form a
    // cycle and are no roots). Node 2 comes once, under node 0; 9 and -1 are skipped.
    EXPECT_EQ(names(nodes), (Names{"a", "c", "b"}));
    // With scene 5 the expected walk follows the second scene's list [1, 0]: b, its child c, then
    // a, whose child c was already visited.
    EXPECT_EQ(names(nodes + R"(,"scenes":[{"nodes":[3]},{"nodes":[1,0]}],"scene":5)"), (Names{"b", "c", "a"}));
    // Scene -1, like a missing scene member, takes the first scene, [3]. That walk gives node 3
    // (named after mesh m0) and its child e, and node 3 is not visited again.
    EXPECT_EQ(names(nodes + R"(,"scenes":[{"nodes":[3]},{"nodes":[1,0]}],"scene":-1)"), (Names{"m0", "e"}));
    EXPECT_EQ(names(nodes + R"(,"scenes":[{"nodes":[3]},{"nodes":[1,0]}])"), (Names{"m0", "e"}));
    // A scene without nodes gives no meshes.
    EXPECT_EQ(names(nodes + R"(,"scenes":[{}])"), Names{});
    // Names: the node's, else the mesh's, else "mesh" and the index.
    EXPECT_EQ(names(R"("nodes":[{"mesh":2},{"mesh":0},{"mesh":0,"name":"n"},{"mesh":1,"name":5}])"),
              (Names{"mesh2", "m0", "n", "mesh1"}));
    // A mesh member that is no number gives nothing.
    EXPECT_EQ(names(R"("nodes":[{"mesh":"0"},{"mesh":null}])"), Names{});

    // Each is refused with a Broken glTF message: mesh 3 of one mesh, mesh 1.0, a mesh past 32
    // bits, a string child, a boolean scene node, and a string in a 16-number matrix.
    for (std::string broken : {R"("nodes":[{"mesh":3}])", R"("nodes":[{"mesh":1.0}])", R"("nodes":[{"mesh":4294967296}])",
                               R"("nodes":[{"children":["x"]}])", R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[true]}])",
                               R"("nodes":[{"mesh":0,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,"1"]}])"}) {
        SCOPED_TRACE(broken);
        std::string json = R"({"asset":{"version":"2.0"},)" + broken + R"(,"meshes":[{"primitives":[]}]})";
        EXPECT_EQ(ReadError(Pack(json)).rfind("Broken glTF: ", 0), 0u) << ReadError(Pack(json));
    }
}

TEST(Glb, Materials) {
    // View 0 holds the first four bytes, view 1 the bytes 1, 2, 3, 4, and view 2 has length 0.
    const ByteList bin = BinWriter().U8({0x89, 'P', 'N', 'G', 1, 2, 3, 4}).bytes;
    auto read = [&](const std::string& materials, const std::string& rest = "") {
        return Glb::Read(Pack(R"({"asset":{"version":"2.0"},"materials":)" + materials + rest +
                                  R"(,"bufferViews":[{"byteLength":4},{"byteOffset":4,"byteLength":4},{"byteLength":0}]})",
                              bin))
            .Materials;
    };
    // Textures map to images 1, none, 0, 2, 3 (a uri) and 4 (JPEG) in turn.
    const std::string textures = R"(,"textures":[{"source":1},{},{"source":0},{"source":2},{"source":3},{"source":4}],)"
                                 R"("images":[{"bufferView":0,"mimeType":"image/png"},{"bufferView":1},{"bufferView":2},)"
                                 R"({"uri":"a.png"},{"bufferView":0,"mimeType":"image/jpeg"}])";
    std::vector<Glb::Material> m = read(
        R"([{"name":"skin","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,0.75],"baseColorTexture":{"index":0}}},)"
        R"({"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1],"baseColorTexture":{"index":1}}},)"
        R"({"name":3,"pbrMetallicRoughness":{"baseColorTexture":{"index":2}}},)"
        R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":3}}},)"
        R"("plain"])",
        textures);
    ASSERT_EQ(m.size(), 5u);
    // Image 1 has no mimeType and its bytes are still taken.
    EXPECT_EQ(m[0], (Glb::Material{"skin", Vector4(0.5f, 0.25f, 1, 0.75f), ByteList{1, 2, 3, 4}}));
    EXPECT_EQ(m[0].ToString(), "Material { Name = skin, Colour = <0.5, 0.25, 1, 0.75>, Png = Byte[4] }");
    // A three-number colour factor is ignored, keeping white.
    EXPECT_EQ(m[1], (Glb::Material{"", Vector4(1, 1, 1, 1), std::nullopt})); // texture without a source
    // A non-string name reads as empty.
    EXPECT_EQ(m[2], (Glb::Material{"", Vector4(1, 1, 1, 1), ByteList{0x89, 'P', 'N', 'G'}}));
    EXPECT_EQ(m[3], (Glb::Material{"", Vector4(1, 1, 1, 1), ByteList{}})); // an empty view
    // A material that is a bare string reads with the default name and colour and no PNG.
    EXPECT_EQ(m[4], (Glb::Material{"", Vector4(1, 1, 1, 1), std::nullopt}));

    auto error = [&](const std::string& materials) {
        try {
            read(materials, textures);
        } catch (const FormatError& e) {
            return std::string(e.what());
        }
        return std::string("(read)");
    };
    // Textures 4 and 5 reach the uri and JPEG images; texture 6 does not exist and breaks the
    // document, as does a string in the colour factor.
    EXPECT_EQ(error(R"([{"pbrMetallicRoughness":{"baseColorTexture":{"index":4}}}])"), "glTF image not embedded");
    EXPECT_EQ(error(R"([{"pbrMetallicRoughness":{"baseColorTexture":{"index":5}}}])"), "glTF image of image/jpeg, not PNG");
    EXPECT_EQ(error(R"([{"pbrMetallicRoughness":{"baseColorTexture":{"index":6}}}])").rfind("Broken glTF: ", 0), 0u);
    EXPECT_EQ(error(R"([{"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,"1"]}}])").rfind("Broken glTF: ", 0), 0u);
}

namespace {

// Three vertices with matching texture coordinates, one triangle using material 0, and one
// material with an optional PNG.
Glb::Scene OneTriangle(std::string materialName = "mat", std::optional<ByteList> png = std::nullopt) {
    Glb::Scene scene;
    Glb::Primitive p{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, 0};
    scene.Meshes.push_back({"part", {p}});
    scene.Materials.push_back({std::move(materialName), Vector4(1, 0.5f, 0.25f, 1), std::move(png)});
    return scene;
}

struct Parsed {
    nlohmann::ordered_json json;
    std::string text; // without the padding
    std::size_t paddedLength;
    ByteList bin;
    bool hasBin;
};

// Checks the header magic, version 2, a total length equal to the file size and the JSON chunk
// type; the JSON length must be a multiple of four.
Parsed Unpack(const ByteList& file) {
    Parsed out;
    EXPECT_EQ(GetU32(file, 0), 0x46546C67u);
    EXPECT_EQ(GetU32(file, 4), 2u);
    EXPECT_EQ(GetU32(file, 8), file.size());
    out.paddedLength = GetU32(file, 12);
    EXPECT_EQ(out.paddedLength % 4, 0u);
    EXPECT_EQ(GetU32(file, 16), 0x4E4F534Au);
    std::string padded(file.begin() + 20, file.begin() + 20 + static_cast<long>(out.paddedLength));
    // Trailing spaces are the padding; on all-space text find_last_not_of gives npos, and npos + 1
    // wraps to 0, leaving the text empty.
    out.text = padded.substr(0, padded.find_last_not_of(' ') + 1);
    out.json = nlohmann::ordered_json::parse(out.text);
    std::size_t at = 20 + out.paddedLength;
    // Bytes after the JSON chunk are taken as the BIN chunk, read to the end of the file and
    // checked against its length field.
    out.hasBin = at < file.size();
    if (out.hasBin) {
        std::uint32_t length = GetU32(file, at);
        EXPECT_EQ(GetU32(file, at + 4), 0x004E4942u);
        out.bin.assign(file.begin() + static_cast<long>(at) + 8, file.end());
        EXPECT_EQ(out.bin.size(), length);
    }
    return out;
}

// ordered_json keeps members in file order, so the keys show the writer's order.
std::vector<std::string> Keys(const nlohmann::ordered_json& o) {
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(Glb, WriterLayout) {
    Parsed f = Unpack(Glb::Write(OneTriangle()));
    const auto& j = f.json;
    using Strings = std::vector<std::string>;
    // Member order is fixed; textures and images appear only when a PNG is present.
    EXPECT_EQ(Keys(j), (Strings{"asset", "scene", "scenes", "nodes", "meshes", "materials", "accessors", "bufferViews",
                                "buffers"}));
    EXPECT_EQ(f.text, std::string(R"({"asset":{"version":"2.0","generator":"qel-sdl"},"scene":0,"scenes":[{"nodes":[0]}],)"
                           R"("nodes":[{"name":"part","mesh":0}],"meshes":[{"name":"part","primitives":[{"attributes":)"
                           R"({"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0,"mode":4}]}],"materials":[{"name":)"
                           R"("mat","doubleSided":true,"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1],)"
                           R"("metallicFactor":0,"roughnessFactor":1}}],"accessors":[{"bufferView":0,"componentType":)"
                           R"(5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},{"bufferView":1,)"
                           R"("componentType":5126,"count":3,"type":"VEC2"},{"bufferView":2,"componentType":5125,)"
                           R"("count":3,"type":"SCALAR"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36,)"
                           R"("target":34962},{"buffer":0,"byteOffset":36,"byteLength":24,"target":34962},{"buffer":0,)"
                           R"("byteOffset":60,"byteLength":12,"target":34963}],"buffers":[{"byteLength":72}]})"));
    // The JSON length rounded up to the next multiple of four.
    EXPECT_EQ(f.paddedLength, (f.text.size() + 3) / 4 * 4);
    // Positions take 3 × 12 = 36 bytes at 0, texture coordinates 3 × 8 = 24 at 36 and three 4-byte
    // indices 12 at 60, 72 in all.
    ASSERT_EQ(f.bin.size(), 72u);
    // Byte 12 is the second position's x, 1; 36 + 20 is the third coordinate's second value, 1; 60
    // + 8 is the third index, 2.
    EXPECT_EQ(GetU32(f.bin, 12), std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(GetU32(f.bin, 36 + 20), std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(GetU32(f.bin, 60 + 8), 2u);
    // 20 bytes of header and JSON chunk header, the padded JSON, 8 bytes of BIN chunk header and
    // the 72 data bytes.
    EXPECT_EQ(Glb::Write(OneTriangle()).size(), 20 + f.paddedLength + 8 + 72);

    // A PNG of 5 bytes after the primitive data: a view at 72 without a target, the buffer
    // padded to 80.
    Parsed g = Unpack(Glb::Write(OneTriangle("mat", ByteList{1, 2, 3, 4, 5})));
    EXPECT_EQ(Keys(g.json), (Strings{"asset", "scene", "scenes", "nodes", "meshes", "materials", "textures", "images",
                                     "accessors", "bufferViews", "buffers"}));
    EXPECT_EQ(Keys(g.json["materials"][0]["pbrMetallicRoughness"]),
              (Strings{"baseColorFactor", "baseColorTexture", "metallicFactor", "roughnessFactor"}));
    EXPECT_EQ(g.json["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"].dump(), R"({"index":0})");
    EXPECT_EQ(g.json["textures"].dump(), R"([{"source":0}])");
    EXPECT_EQ(g.json["images"].dump(), R"([{"bufferView":3,"mimeType":"image/png"}])");
    EXPECT_EQ(g.json["bufferViews"][3].dump(), R"({"buffer":0,"byteOffset":72,"byteLength":5})");
    EXPECT_EQ(g.json["buffers"].dump(), R"([{"byteLength":80}])");
    ASSERT_EQ(g.bin.size(), 80u);
    // The 5 PNG bytes at 72 are followed by three zero bytes, padding the buffer to 80.
    EXPECT_EQ(ByteList(g.bin.begin() + 72, g.bin.end()), (ByteList{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(Glb, WriterEdgeShapes) {
    // No material member for -1; an empty primitive still has its three accessors.
    Glb::Scene scene = OneTriangle();
    scene.Meshes[0].Primitives[0].Material = -1;
    scene.Meshes.push_back({"empty", {Glb::Primitive{}}});
    Parsed f = Unpack(Glb::Write(scene));
    // Material -1 drops the material member; the other members keep their order.
    EXPECT_EQ(f.json["meshes"][0]["primitives"][0].dump(), R"({"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"mode":4})");
    EXPECT_EQ(f.json["accessors"][3].dump(),
              R"({"bufferView":3,"componentType":5126,"count":0,"type":"VEC3","min":[0,0,0],"max":[0,0,0]})");
    // Three accessors per primitive, empty ones included; empty positions get min and max of zero.
    EXPECT_EQ(f.json["accessors"].size(), 6u);
    EXPECT_EQ(f.json["scenes"].dump(), R"([{"nodes":[0,1]}])");
    // The empty primitive's index view starts at 72, where the first primitive's data ends, with
    // length 0.
    EXPECT_EQ(f.json["bufferViews"][5].dump(), R"({"buffer":0,"byteOffset":72,"byteLength":0,"target":34963})");

    // Nothing at all: no BIN chunk, one buffer of length 0, materials still listed.
    Parsed empty = Unpack(Glb::Write(Glb::Scene{}));
    EXPECT_FALSE(empty.hasBin);
    EXPECT_EQ(empty.text, R"({"asset":{"version":"2.0","generator":"qel-sdl"},"scene":0,"scenes":[{"nodes":[]}],)"
                          R"("nodes":[],"meshes":[],"materials":[],"accessors":[],"bufferViews":[],"buffers":[{"byteLength":0}]})");
    // An empty written scene reads back as empty.
    EXPECT_EQ(Glb::Read(Glb::Write(Glb::Scene{})), Glb::Scene{});

    // A JSON text of 1 001 bytes gets three spaces.
    const std::size_t base = Unpack(Glb::Write(OneTriangle(""))).text.size();
    ASSERT_LT(base, 1001u);
    ByteList file = Glb::Write(OneTriangle(std::string(1001 - base, 'x')));
    Parsed padded = Unpack(file);
    EXPECT_EQ(padded.text.size(), 1001u);
    EXPECT_EQ(padded.paddedLength, 1004u);
    // The three bytes after the text are spaces: 1001 rounds up to 1004.
    EXPECT_EQ(std::string(file.begin() + 20 + 1001, file.begin() + 20 + 1004), "   ");
    EXPECT_EQ(file.size(), 20 + 1004 + 8 + 72u);
}

TEST(Glb, WriterNumbers) {
    Glb::Scene scene = OneTriangle();
    scene.Materials[0].Colour = Vector4(0.1f, 1.0f / 3.0f, -0.0f, 1e20f);
    scene.Meshes[0].Primitives[0].Positions = {{-2.5f, 16777216.0f, 3.4028235e38f}, {1e-7f, -1, 0}, {0, 0, 0}};
    Parsed f = Unpack(Glb::Write(scene));
    // Floats print as the shortest text that reads back to the same float. 1/3 prints as
    // 0.33333334, negative zero keeps its sign and large values take an exponent.
    EXPECT_EQ(f.json["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"].dump(), "[0.1,0.33333334,-0.0,1e+20]");
    // min and max are per component over the three positions: x from -2.5 to 1e-7, y from -1 to
    // 16777216, z from 0 to 3.4028235e38.
    EXPECT_EQ(f.json["accessors"][0]["min"].dump(), "[-2.5,-1,0]");
    EXPECT_EQ(f.json["accessors"][0]["max"].dump(), "[1e-07,16777216,3.4028235e+38]");
    Glb::Scene back = Glb::Read(Glb::Write(scene));
    EXPECT_EQ(back.Materials[0].Colour, scene.Materials[0].Colour);

    // JSON has no NaN or infinity.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (Vector4 colour : {Vector4(nan, 0, 0, 1), Vector4(0, 0, 0, -inf)}) {
        Glb::Scene s = OneTriangle();
        s.Materials[0].Colour = colour;
        // Colours go into baseColorFactor as JSON numbers, so NaN or infinity throws
        // invalid_argument.
        EXPECT_THROW(Glb::Write(s), std::invalid_argument);
    }
    for (Vector3 position : {Vector3(0, nan, 0), Vector3(0, 0, inf), Vector3(-inf, 0, 0)}) {
        Glb::Scene s = OneTriangle();
        s.Meshes[0].Primitives[0].Positions[1] = position;
        // Positions reach the JSON through min and max, so they are checked as well.
        EXPECT_THROW(Glb::Write(s), std::invalid_argument);
    }
    // Texture coordinates are only binary data.
    Glb::Scene s = OneTriangle();
    s.Meshes[0].Primitives[0].Uvs[0] = Vector2(nan, inf);
    EXPECT_NO_THROW(Glb::Write(s));
}

TEST(Glb, WriteThenRead) {
    Qel::Engine::Random random(7);
    // Values lie in [-1000, 1000); texture coordinates divide them by 1000.
    auto value = [&] { return static_cast<float>(random.NextDouble() * 2000 - 1000); };
    Glb::Scene scene;
    for (int m = 0; m < 3; ++m) {
        // Names with quotes and the UTF-8 bytes of é must survive JSON escaping.
        Glb::Mesh mesh{"mesh \"" + std::to_string(m) + "\" \xc3\xa9", {}};
        for (int p = 0; p < m + 1; ++p) {
            Glb::Primitive prim;
            // Mesh m has m + 1 primitives; primitive p has 3(p + 1) + m vertices and 3n random
            // indices below n.
            const int n = 3 * (p + 1) + m;
            for (int i = 0; i < n; ++i) {
                prim.Positions.push_back({value(), value(), value()});
                prim.Uvs.push_back({value() / 1000, value() / 1000});
            }
            for (int t = 0; t < 3 * n; ++t) prim.Indices.push_back(random.Next(n));
            // Materials cycle through -1, 0 and 1, including the no-material case.
            prim.Material = p % 3 - 1;
            mesh.Primitives.push_back(std::move(prim));
        }
        scene.Meshes.push_back(std::move(mesh));
    }
    scene.Materials.push_back({"a", Vector4(value(), value(), value(), value()), ByteList{1, 2, 3}});
    scene.Materials.push_back({"", Vector4(0.2f, 0.4f, 0.6f, 0.8f), std::nullopt});
    scene.Materials.push_back({"c", Vector4(1, 1, 1, 1), ByteList{9, 8, 7, 6, 5, 4, 3}});
    const ByteList file = Glb::Write(scene);
    EXPECT_EQ(Glb::Read(file), scene);

    // Every prefix either fails with a refusal or, with all its data, reads the same scene.
    for (std::size_t n = 0; n < file.size(); ++n) {
        // A prefix may only fail with FormatError; any other exception fails the test, and a
        // prefix that reads must give the whole scene.
        ByteList prefix(file.begin(), file.begin() + static_cast<long>(n));
        try {
            EXPECT_EQ(Glb::Read(prefix), scene) << n;
        } catch (const FormatError&) {
        }
    }
}

TEST(Glb, RecordText) {
    Glb::Scene scene = OneTriangle();
    // Lists print as their element type and count, not their contents.
    EXPECT_EQ(scene.ToString(), "Scene { Meshes = Mesh[1], Materials = Material[1] }");
    EXPECT_EQ(scene.Meshes[0].ToString(), "Mesh { Name = part, Primitives = Primitive[1] }");
    EXPECT_EQ(scene.Meshes[0].Primitives[0].ToString(),
              "Primitive { Positions = Vector3[3], Uvs = Vector2[3], Indices = Int32[3], Material = 0 }");
    // An absent PNG prints nothing after "Png =".
    EXPECT_EQ(scene.Materials[0].ToString(), "Material { Name = mat, Colour = <1, 0.5, 0.25, 1>, Png =  }");
}
