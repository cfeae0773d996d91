// The uniform blocks of every program as compiled: each block's name, slot, size, members,
// member offsets and types (row-major matrices with 16-byte rows, arrays with their stride),
// read from the embedded SPIR-V (OpName, OpMemberName, OpMemberDecorate Offset / MatrixStride /
// RowMajor, OpDecorate ArrayStride and the type declarations), against the layout the programs
// are written to and the structs the renderer pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Resources.h"
#include "engine/render/PointLights.h"
#include "engine/render/ShaderUniforms.h"

namespace {

using Qel::Engine::FindResource;
using namespace Qel::Engine::Render;

// One member of a uniform block as read from the module. Offset and Size stay -1 until a
// decoration or a recognised type fills them in, and either -1 makes Block::Size report -1.
struct Member {
    std::string Name;
    int Offset = -1;
    std::string Type; // "float", "int", "float4", "float4x4", "float4[32]"; "?" for anything else
    bool RowMajor = false;
    int MatrixStride = 0;
    int ArrayStride = 0; // of an array member
    int Size = -1;
};

// One Uniform-storage variable whose struct type carries the Block decoration. Set and Binding
// come from the variable's decorations and stay -1 if it has none.
struct Block {
    std::string Name;
    int Set = -1, Binding = -1;
    std::vector<Member> Members;
    // The block's extent, not the sum of its members: it is the end of the furthest member. For
    // example, matrices at 0 and 64 of 64 bytes each give 128. Padding after the last member is
    // not counted, and one unknown member turns the whole result into -1.
    int Size() const {
        int size = 0;
        for (const Member& m : Members) {
            if (m.Size < 0 || m.Offset < 0) return -1;
            size = std::max(size, m.Offset + m.Size);
        }
        return size;
    }
};

// The uniform blocks (Uniform storage class, Block decoration) of one SPIR-V module.
std::vector<Block> UniformBlocks(std::span<const std::uint8_t> bytes) {
    std::vector<Block> out;
    // The result is empty unless the input is whole 32-bit words and is at least the five-word
    // header.
    if (bytes.size() % 4 != 0 || bytes.size() < 20) return out;
    std::vector<std::uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    // The magic word is compared in host byte order, so a byte-swapped module yields no blocks.
    if (w[0] != 0x07230203u) return out;

    // Opcode plus the operands after the result id. For Int and Float these are [width,
    // signedness]; Vector [component type, count]; Matrix [column type, column count]; Array
    // [element type, length id]; Struct [member types...]; Pointer [storage class, pointee].
    struct Type {
        int Op = 0;
        std::vector<std::uint32_t> Operands;
    };
    std::map<std::uint32_t, Type> types;
    std::map<std::uint32_t, std::string> names;
    // Names and decorations of a member arrive in separate instructions. operator[] creates the
    // entry on first touch, so they merge whatever order they come in.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Member> members; // (struct, index)
    std::map<std::uint32_t, bool> isBlock;
    std::map<std::uint32_t, int> set, binding, arrayStride;
    // Only the first value word is kept; that is enough for array lengths.
    std::map<std::uint32_t, std::uint32_t> constants; // 32-bit integer constants by id
    // Only storage class 2 (Uniform) variables are recorded. Resolving them waits until every type
    // has been seen.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uniforms; // (variable, pointer type)
    // The byte limit keeps a literal string with no terminator inside its instruction.
    auto text = [](const std::uint32_t* a, std::size_t words) {
        const char* s = reinterpret_cast<const char*>(a);
        return std::string(s, strnlen(s, words * 4));
    };
    // Instructions start after the five header words. Each first word packs the word count in the
    // high 16 bits and the opcode in the low 16.
    for (std::size_t i = 5; i < w.size();) {
        std::uint32_t count = w[i] >> 16, op = w[i] & 0xFFFF;
        // A zero count would never advance and a count past the end would read out of bounds.
        // Either way the whole module is discarded, not just the rest of it.
        if (count == 0 || i + count > w.size()) return {};
        const std::uint32_t* a = &w[i + 1];
        // Operand words, excluding the opcode word itself.
        std::size_t n = count - 1;
        switch (op) {
        case 5: names[a[0]] = text(a + 1, n - 1); break;                  // OpName
        case 6: members[{a[0], a[1]}].Name = text(a + 2, n - 2); break;   // OpMemberName
        case 71:                                                          // OpDecorate
            if (a[1] == 2) isBlock[a[0]] = true;
            if (a[1] == 34) set[a[0]] = static_cast<int>(a[2]);
            if (a[1] == 33) binding[a[0]] = static_cast<int>(a[2]);
            if (a[1] == 6) arrayStride[a[0]] = static_cast<int>(a[2]);
            break;
        case 72: { // OpMemberDecorate struct member decoration value
            Member& m = members[{a[0], a[1]}];
            if (a[2] == 35) m.Offset = static_cast<int>(a[3]);
            if (a[2] == 7) m.MatrixStride = static_cast<int>(a[3]);
            if (a[2] == 4) m.RowMajor = true;
            break;
        }
        case 21: case 22: case 23: case 24: case 28: case 30: case 32: // Int, Float, Vector, Matrix, Array, Struct, Pointer
            // Copies from just after the result id to the end of the instruction.
            types[a[0]] = {static_cast<int>(op), std::vector<std::uint32_t>(a + 1, a + n)};
            break;
        case 43: // OpConstant result-type id value
            // The check guarantees a value word exists after the result type and id.
            if (n >= 3) constants[a[1]] = a[2];
            break;
        case 59: // OpVariable result-type id storage-class
            if (a[2] == 2) uniforms.emplace_back(a[1], a[0]);
            break;
        default: break;
        }
        i += count;
    }

    // Type name and size of a member type.
    auto describe = [&](std::uint32_t id, Member& m) {
        // A copy, so t can be swapped for an array's element type. An unknown id inserts a default
        // Type with Op 0, which falls through to "?".
        Type t = types[id];
        int elements = 0, stride = 0;
        // Only arrays whose length is a known OpConstant are unwrapped. Any other array keeps Op
        // 28 and ends up as "?".
        if (t.Op == 28 && constants.count(t.Operands[1])) { // an array: the element type, its count and stride
            elements = static_cast<int>(constants[t.Operands[1]]);
            // A missing ArrayStride gives -1. That is smaller than any element size, so the
            // member's Size later becomes -1.
            stride = arrayStride.count(id) ? arrayStride[id] : -1;
            m.ArrayStride = stride;
            t = types[t.Operands[0]];
        }
        // Only 32-bit scalars are recognised; Operands[0] is the width.
        if ((t.Op == 21 || t.Op == 22) && t.Operands[0] == 32) {
            m.Type = t.Op == 22 ? "float" : "int";
            m.Size = 4;
        } else if (t.Op == 23 && types[t.Operands[0]].Op == 22) {
            m.Type = "float" + std::to_string(t.Operands[1]);
            m.Size = 4 * static_cast<int>(t.Operands[1]);
        } else if (t.Op == 24) {
            const Type& column = types[t.Operands[0]];
            // The row count is the column vector's component count, and the name reads rows x
            // columns.
            int rows = static_cast<int>(column.Operands[1]), columns = static_cast<int>(t.Operands[1]);
            m.Type = "float" + std::to_string(rows) + "x" + std::to_string(columns);
            m.Size = (m.RowMajor ? rows : columns) * m.MatrixStride;
        } else {
            m.Type = "?";
        }
        // A float4 with 32 elements and stride 16 becomes "float4[32]" of 512 bytes. After
        // PointLights' 16-byte header that ends the block at 528.
        if (elements > 0 && m.Type != "?") {
            m.Type += "[" + std::to_string(elements) + "]";
            m.Size = stride < m.Size ? -1 : elements * stride;
        }
    };
    // Blocks come out in the order their variables were declared. The test sorts them afterwards.
    for (const auto& [variable, pointer] : uniforms) {
        const Type& p = types[pointer];
        // A pointer's operands are [storage class, pointee], so Operands[1] is the struct.
        if (p.Op != 32) continue;
        std::uint32_t structId = p.Operands[1];
        const Type& s = types[structId];
        if (s.Op != 30 || !isBlock[structId]) continue;
        Block b;
        b.Name = names[structId];
        b.Set = set.count(variable) ? set[variable] : -1;
        b.Binding = binding.count(variable) ? binding[variable] : -1;
        // Member i's type is the struct's i-th operand. A member with no name or decorations still
        // appears, with an empty name and Offset -1.
        for (std::uint32_t index = 0; index < s.Operands.size(); ++index) {
            Member m = members[{structId, index}];
            describe(s.Operands[index], m);
            b.Members.push_back(m);
        }
        out.push_back(b);
    }
    return out;
}

// Offset is the shader's layout, while HostOffset comes from offsetof on the renderer's struct.
// The test requires the two to agree.
struct ExpectedMember {
    const char* Name;
    int Offset;
    const char* Type;
    std::size_t HostOffset; // where the renderer's struct has it
};
// A shader's entries, in table order, are matched to its parsed blocks sorted by binding.
struct ExpectedBlock {
    const char* Shader;
    const char* Name;
    int Set; // 1 vertex uniforms, 3 fragment uniforms; a shader's n-th block is its slot n
    int Size;
    std::size_t HostSize;
    std::vector<ExpectedMember> Members;
};

// Shared by mirror.ps and sky.ps. Eight 4-byte scalars fill bytes 0 to 32, then one float4 ends
// the block at 48.
const std::vector<ExpectedMember> PanoramaMembers = {
    {"wrap_width", 0, "float", offsetof(PanoramaUniforms, wrap_width)},
    {"horizon_row", 4, "float", offsetof(PanoramaUniforms, horizon_row)},
    {"panorama_offset", 8, "float", offsetof(PanoramaUniforms, panorama_offset)},
    {"panorama_height", 12, "float", offsetof(PanoramaUniforms, panorama_height)},
    {"top_colour", 16, "int", offsetof(PanoramaUniforms, top_colour)},
    {"bottom_colour", 20, "int", offsetof(PanoramaUniforms, bottom_colour)},
    {"row_shift", 24, "float", offsetof(PanoramaUniforms, row_shift)},
    {"sampling", 28, "int", offsetof(PanoramaUniforms, sampling)},
    {"camera_position", 32, "float4", offsetof(PanoramaUniforms, camera_position)},
};

// "palette" and "depth" share the 32-byte block.
const std::vector<ExpectedMember> PaletteMembers = {
    {"colour", 0, "float4", offsetof(PaletteUniforms, colour)},
    {"textured", 16, "int", offsetof(PaletteUniforms, textured)},
    {"frame_count", 20, "int", offsetof(PaletteUniforms, frame_count)},
    {"frame", 24, "int", offsetof(PaletteUniforms, frame)},
    {"unused", 28, "int", offsetof(PaletteUniforms, unused)},
};

// "occlusion" and "post" share the 176-byte block.
const std::vector<ExpectedMember> PostMembers = {
    {"clip_to_view", 0, "float4x4", offsetof(PostUniforms, clip_to_view)},
    {"view_to_clip", 64, "float4x4", offsetof(PostUniforms, view_to_clip)},
    {"screen", 128, "float4", offsetof(PostUniforms, screen)},
    {"occlusion", 144, "float4", offsetof(PostUniforms, occlusion)},
    {"glow", 160, "float4", offsetof(PostUniforms, glow)},
};

// Shaders with no entry here, such as gamma.vs or post.vs, must declare no uniform block at all.
// enhanced.ps has two entries, so FragmentUniforms must be at slot 0 and PointLights at slot 1.
const ExpectedBlock Blocks[] = {
    {"palette.vs", "VertexUniforms", 1, 64, sizeof(Qel::Engine::Matrix4x4), {{"view_projection", 0, "float4x4", 0}}},
    {"palette.ps", "FragmentUniforms", 3, 32, sizeof(PaletteUniforms), PaletteMembers},
    {"mirror.vs", "VertexUniforms", 1, 64, sizeof(Qel::Engine::Matrix4x4), {{"view_projection", 0, "float4x4", 0}}},
    {"mirror.ps", "PanoramaUniforms", 3, 48, sizeof(PanoramaUniforms), PanoramaMembers},
    {"sky.vs", "VertexUniforms", 1, 64, sizeof(Qel::Engine::Matrix4x4), {{"clip_to_direction", 0, "float4x4", 0}}},
    {"sky.ps", "PanoramaUniforms", 3, 48, sizeof(PanoramaUniforms), PanoramaMembers},
    {"gamma.ps", "GammaUniforms", 3, 16, sizeof(GammaUniforms), {{"gamma", 0, "float4", offsetof(GammaUniforms, gamma)}}},
    {"stereo.ps", "StereoUniforms", 3, 16, sizeof(StereoUniforms), {{"mode", 0, "float4", offsetof(StereoUniforms, mode)}}},
    // The enhanced look.
    {"depth.vs", "VertexUniforms", 1, 64, sizeof(Qel::Engine::Matrix4x4), {{"transform", 0, "float4x4", 0}}},
    {"depth.ps", "FragmentUniforms", 3, 32, sizeof(PaletteUniforms), PaletteMembers},
    {"enhanced.vs",
     "VertexUniforms",
     1,
     128,
     sizeof(LitVertexUniforms),
     {{"transform", 0, "float4x4", offsetof(LitVertexUniforms, transform)},
      {"world", 64, "float4x4", offsetof(LitVertexUniforms, world)}}},
    {"enhanced.ps",
     "FragmentUniforms",
     3,
     208,
     sizeof(LitUniforms),
     {{"colour", 0, "float4", offsetof(LitUniforms, colour)},
      {"textured", 16, "int", offsetof(LitUniforms, textured)},
      {"frame_count", 20, "int", offsetof(LitUniforms, frame_count)},
      {"frame", 24, "int", offsetof(LitUniforms, frame)},
      {"mode", 28, "int", offsetof(LitUniforms, mode)},
      {"sun_matrix", 32, "float4x4", offsetof(LitUniforms, sun_matrix)},
      {"sun", 96, "float4", offsetof(LitUniforms, sun)},
      {"sun_colour", 112, "float4", offsetof(LitUniforms, sun_colour)},
      {"sky", 128, "float4", offsetof(LitUniforms, sky)},
      {"ground", 144, "float4", offsetof(LitUniforms, ground)},
      {"camera", 160, "float4", offsetof(LitUniforms, camera)},
      {"haze", 176, "float4", offsetof(LitUniforms, haze)},
      {"shadow", 192, "float4", offsetof(LitUniforms, shadow)}}},
    {"enhanced.ps",
     "PointLights",
     3,
     528,
     sizeof(PointLightsBlock),
     {{"light_count", 0, "float4", offsetof(PointLightsBlock, LightCount)},
      {"lights", 16, "float4[32]", offsetof(PointLightsBlock, Lights)}}},
    {"occlusion.ps", "PostUniforms", 3, 176, sizeof(PostUniforms), PostMembers},
    {"post.ps", "PostUniforms", 3, 176, sizeof(PostUniforms), PostMembers},
};

// Each of the 18 embedded stages is parsed and checked against its table entries.
TEST(ShaderUniforms, EveryBlockOfEveryProgramHasItsSlotSizeMembersAndOffsets) {
    for (const char* shader :
         {"palette.vs", "palette.ps", "mirror.vs", "mirror.ps", "sky.vs", "sky.ps", "gamma.vs", "gamma.ps",
          "stereo.vs", "stereo.ps", "depth.vs", "depth.ps", "enhanced.vs", "enhanced.ps", "occlusion.vs",
          "occlusion.ps", "post.vs", "post.ps"}) {
        SCOPED_TRACE(shader);
        std::vector<Block> blocks = UniformBlocks(FindResource(std::string("shaders/") + shader + ".spv"));
        // After sorting, the check that binding equals index requires slots to start at 0 with no
        // gaps.
        std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.Binding < b.Binding; });
        std::vector<const ExpectedBlock*> expected;
        for (const ExpectedBlock& e : Blocks)
            if (std::string(e.Shader) == shader) expected.push_back(&e);
        // An ASSERT failure here returns from the whole test, so the shaders after this one go
        // unchecked.
        ASSERT_EQ(blocks.size(), expected.size()) << "uniform blocks declared";
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            const ExpectedBlock& e = *expected[i];
            SCOPED_TRACE(e.Name);
            EXPECT_EQ(b.Name, e.Name);
            EXPECT_EQ(b.Set, e.Set);
            EXPECT_EQ(b.Binding, static_cast<int>(i)) << "uniform slot";
            EXPECT_EQ(b.Size(), e.Size) << "block size";
            // This compares two table values, the host struct size and the shader size,
            // independently of the parsed module.
            EXPECT_EQ(e.HostSize, static_cast<std::size_t>(e.Size)) << "the renderer's struct";
            // A count mismatch also ends the whole test, which keeps the member indexing below in
            // range.
            ASSERT_EQ(b.Members.size(), e.Members.size());
            for (std::size_t m = 0; m < e.Members.size(); ++m) {
                const Member& got = b.Members[m];
                const ExpectedMember& want = e.Members[m];
                SCOPED_TRACE(want.Name);
                EXPECT_EQ(got.Name, want.Name);
                EXPECT_EQ(got.Offset, want.Offset);
                EXPECT_EQ(got.Type, want.Type);
                // Again a table-only check: the renderer's offsetof must equal the shader offset
                // listed beside it.
                EXPECT_EQ(want.HostOffset, static_cast<std::size_t>(want.Offset)) << "the renderer's struct";
                if (got.Type == "float4x4") {
                    // Four 16-byte rows, read as the rows of the matrix (row vectors).
                    EXPECT_TRUE(got.RowMajor);
                    // Row-major with a 16-byte stride gives Size 64, which is what Block::Size
                    // relies on for the 64- and 128-byte vertex blocks.
                    EXPECT_EQ(got.MatrixStride, 16);
                }
                // Only array members end in "]", and only recognised element types get the suffix.
                if (got.Type.ends_with("]")) {
                    EXPECT_EQ(got.ArrayStride, 16) << "one 16-byte vector per element";
                }
            }
        }
    }
}

} // namespace
