// The embedded SPIR-V programs: entry points, and the sampler and uniform-block slots each stage
// declares in SDL's resource sets (vertex samplers 0, vertex uniforms 1, fragment samplers 2,
// fragment uniforms 3). The words are parsed here, independently of the renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Resources.h"
#include "engine/render/Renderer.h"

namespace {

using Qel::Engine::FindResource;
using Qel::Engine::Render::Renderer;

struct Spirv {
    std::vector<std::string> EntryPoints; // "model name", model 0 vertex, 4 fragment
    std::map<int, std::set<int>> Samplers; // descriptor set -> bindings of UniformConstant variables
    std::map<int, std::set<int>> Blocks;   // descriptor set -> bindings of Uniform variables
    std::set<int> InputLocations;          // Location of every Input variable that has one
    bool Valid = false;
};

Spirv Parse(std::span<const std::uint8_t> bytes) {
    Spirv out;
    if (bytes.size() % 4 != 0 || bytes.size() < 20) return out;
    std::vector<std::uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    if (w[0] != 0x07230203u) return out;
    std::map<std::uint32_t, int> set, binding, location, storage;
    std::set<std::uint32_t> builtIn;
    for (std::size_t i = 5; i < w.size();) {
        std::uint32_t count = w[i] >> 16, op = w[i] & 0xFFFF;
        if (count == 0 || i + count > w.size()) return out;
        const std::uint32_t* a = &w[i + 1];
        if (op == 15) { // OpEntryPoint model id name...
            const char* name = reinterpret_cast<const char*>(a + 2);
            out.EntryPoints.push_back(std::to_string(a[0]) + " " + std::string(name, strnlen(name, (count - 3) * 4)));
        } else if (op == 71) { // OpDecorate target decoration value
            if (a[1] == 34) set[a[0]] = static_cast<int>(a[2]);
            if (a[1] == 33) binding[a[0]] = static_cast<int>(a[2]);
            if (a[1] == 30) location[a[0]] = static_cast<int>(a[2]);
            if (a[1] == 11) builtIn.insert(a[0]);
        } else if (op == 59) { // OpVariable type id storage
            storage[a[1]] = static_cast<int>(a[2]);
        }
        i += count;
    }
    for (const auto& [id, cls] : storage) {
        if (cls == 1 && location.count(id) && !builtIn.count(id)) out.InputLocations.insert(location[id]);
        if (cls != 0 && cls != 2) continue;
        if (!set.count(id) || !binding.count(id)) continue;
        (cls == 0 ? out.Samplers : out.Blocks)[set[id]].insert(binding[id]);
    }
    out.Valid = true;
    return out;
}

// Sampler slots (highest binding + 1) and uniform blocks of each shader, from the programs'
// interfaces.
struct Expected {
    const char* Shader;
    int Samplers;
    int Blocks;
    int Inputs; // vertex attribute locations read (0 .. Inputs - 1); -1 for fragment shaders
};
const Expected Programs[] = {
    {"palette.vs", 0, 1, 3},   {"palette.ps", 2, 1, -1},   {"mirror.vs", 0, 1, 1},  {"mirror.ps", 2, 1, -1},
    {"sky.vs", 0, 1, 0},       {"sky.ps", 2, 1, -1},       {"gamma.vs", 0, 0, 0},   {"gamma.ps", 1, 1, -1},
    {"stereo.vs", 0, 0, 0},    {"stereo.ps", 2, 1, -1},    {"depth.vs", 0, 1, 2},   {"depth.ps", 1, 1, -1},
    {"enhanced.vs", 0, 1, 2},  {"enhanced.ps", 4, 2, -1},  {"occlusion.vs", 0, 0, 0}, {"occlusion.ps", 2, 1, -1},
    {"post.vs", 0, 0, 0},      {"post.ps", 3, 1, -1},
};

TEST(ShaderPrograms, EveryStageHasItsEntryPointAndResourceSlots) {
    for (const Expected& e : Programs) {
        SCOPED_TRACE(e.Shader);
        std::string name = e.Shader;
        std::string program = name.substr(0, name.size() - 3);
        bool vertex = name.ends_with(".vs");
        Spirv s = Parse(FindResource("shaders/" + name + ".spv"));
        ASSERT_TRUE(s.Valid) << "missing or not SPIR-V";
        EXPECT_EQ(s.EntryPoints, std::vector<std::string>{vertex ? "0 vs_main" : "4 ps_main"});

        int samplerSet = vertex ? 0 : 2, blockSet = vertex ? 1 : 3;
        for (const auto& [set, bindings] : s.Samplers) EXPECT_EQ(set, samplerSet) << "sampler outside its set";
        for (const auto& [set, bindings] : s.Blocks) EXPECT_EQ(set, blockSet) << "uniform block outside its set";
        const std::set<int>& samplers = s.Samplers[samplerSet];
        int slots = samplers.empty() ? 0 : *samplers.rbegin() + 1;
        EXPECT_EQ(slots, e.Samplers);
        // The renderer tells SDL these counts when it loads the shader.
        EXPECT_EQ(slots, vertex ? 0 : Renderer::SamplerCount(program));
        const std::set<int>& blocks = s.Blocks[blockSet];
        EXPECT_EQ(static_cast<int>(blocks.size()), e.Blocks);
        if (!blocks.empty()) {
            EXPECT_EQ(*blocks.rbegin() + 1, static_cast<int>(blocks.size())) << "block slots have gaps";
        }
        EXPECT_LE(static_cast<int>(blocks.size()), Renderer::UniformBuffers(name));
        if (vertex) {
            std::set<int> inputs;
            for (int i = 0; i < e.Inputs; ++i) inputs.insert(i);
            EXPECT_EQ(s.InputLocations, inputs) << "vertex attributes read";
        }
    }
}

TEST(ShaderPrograms, OnlySpirvIsEmbedded) {
    int spirv = 0, dxil = 0;
    for (const Qel::Engine::EmbeddedResource* r = Qel::Engine::EmbeddedResourceTable(); r->Name; ++r) {
        std::string n = r->Name;
        if (!n.starts_with("shaders/")) continue;
        spirv += n.ends_with(".spv");
        dxil += n.ends_with(".dxil") || n.ends_with(".msl");
    }
    EXPECT_EQ(spirv, 18);
    EXPECT_EQ(dxil, 0);
    EXPECT_TRUE(Renderer::Embedded(Renderer::FormatOf(Qel::Engine::Render::GpuBackend::Vulkan)));
    EXPECT_FALSE(Renderer::Embedded(Renderer::FormatOf(Qel::Engine::Render::GpuBackend::Direct3D12)));
    EXPECT_FALSE(Renderer::Embedded(Renderer::FormatOf(Qel::Engine::Render::GpuBackend::Metal)));
}

} // namespace
