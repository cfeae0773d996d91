// The enhanced look's programs on a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run), each run through a small render pass of its own with uniforms set
// by the test and the target read back: the tone curve, the alpha cut, a point light's falloff
// and two-sided lighting, the overlay filter's transparent border, the occlusion of a corner
// with both depth bands, sky pixels and the haze fade, and the post pass's occlusion and bloom.
// Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/PointLights.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderUniforms.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::Quad;
using Qel::Tests::Wall;

constexpr int Width = 64, Height = 64;

// A read-back RGBA8 target.
struct Image {
    std::vector<std::uint8_t> Bytes;
    int W = Width;
    std::array<int, 4> At(int x, int y) const {
        std::size_t o = (static_cast<std::size_t>(y) * W + x) * 4;
        return {Bytes[o], Bytes[o + 1], Bytes[o + 2], Bytes[o + 3]};
    }
};

// The dither both colour programs add, for the pixel (x, y).
double Dither(int x, int y) {
    double px = x + 0.5, py = y + 0.5;
    auto fract = [](double v) { return v - std::floor(v); };
    return (fract(52.982918 * fract(0.06711056 * px + 0.00583715 * py)) - 0.5) / 255.0;
}
// A linear value as the programs write it: back to display colour, dithered, in 0 .. 255.
double Display(double linear, int x, int y) {
    return std::clamp(std::pow(std::max(linear, 0.0), 1 / 2.2) + Dither(x, y), 0.0, 1.0) * 255;
}
// The tone curve with the knee 0.6.
double Tone(double c) {
    const double k = 0.6;
    return c < k ? c : 1 - (1 - k) * std::exp(-(c - k) / (1 - k));
}

// Uniforms of a lit draw of the tests' flat scenes: no texture, white, lit by nothing.
LitUniforms Unlit(int mode) {
    LitUniforms u;
    u.colour = {1, 1, 1, 1};
    u.textured = 0;
    u.frame_count = 1;
    u.mode = mode;
    u.sun_matrix = Matrix4x4::Identity();
    u.sun = {0, 0, -1, 1};
    u.sky = {0, 0, 0, 0.6f};
    u.camera = {0, 0, 10, 0};
    u.shadow = {1024, 0.0000625f, 0.5f, 0};
    return u;
}

class EnhancedLookSdl : public Qel::Tests::GpuScene {
protected:
    EnhancedLookSdl() : GpuScene(Width, Height) {}
    void TearDown() override {
        if (renderer_) {
            renderer_->Device().WaitForIdle();
            for (SDL_GPUTexture* t : textures_) renderer_->Device().ReleaseTexture(t);
        }
        GpuScene::TearDown();
    }

    GpuDevice& Gpu() { return renderer_->Device(); }

    SDL_GPUTexture* MakeTexture(SDL_GPUTextureFormat format, SDL_GPUTextureUsageFlags usage, int w = Width,
                                int h = Height, int levels = 1, SDL_GPUTextureType type = SDL_GPU_TEXTURETYPE_2D) {
        SDL_GPUTextureCreateInfo info{};
        info.type = type;
        info.format = format;
        info.usage = usage;
        info.width = static_cast<std::uint32_t>(w);
        info.height = static_cast<std::uint32_t>(h);
        info.layer_count_or_depth = 1;
        info.num_levels = static_cast<std::uint32_t>(levels);
        info.sample_count = SDL_GPU_SAMPLECOUNT_1;
        SDL_GPUTexture* t = Gpu().CreateTexture(info);
        if (!t) ADD_FAILURE() << "SDL_CreateGPUTexture: " << Gpu().Error();
        else textures_.push_back(t);
        return t;
    }
    SDL_GPUTexture* ColourTarget(int levels = 1) {
        return MakeTexture(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
                           SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, Width, Height, levels);
    }
    SDL_GPUTexture* SceneDepth() {
        return MakeTexture(renderer_->SceneDepthFormat(), SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET);
    }
    SDL_GPUTexture* SampledDepth() {
        return MakeTexture(renderer_->SampledDepthFormat(),
                           SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET);
    }
    // A one-layer colour array texture of w x h RGBA texels, as the lit program samples them.
    SDL_GPUTexture* ColourArray(int w, int h, const std::vector<std::uint8_t>& rgba) {
        SDL_GPUTexture* t = MakeTexture(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, SDL_GPU_TEXTUREUSAGE_SAMPLER, w, h, 1,
                                        SDL_GPU_TEXTURETYPE_2D_ARRAY);
        auto size = static_cast<std::uint32_t>(rgba.size());
        SDL_GPUTransferBuffer* buffer = Gpu().CreateTransferBuffer({SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0});
        std::memcpy(Gpu().MapTransferBuffer(buffer, false), rgba.data(), size);
        Gpu().UnmapTransferBuffer(buffer);
        SDL_GPUCommandBuffer* commands = Gpu().AcquireCommandBuffer();
        SDL_GPUCopyPass* pass = Gpu().BeginCopyPass(commands);
        auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
        Gpu().UploadToTexture(pass, {buffer, 0, uw, uh}, {t, 0, 0, 0, 0, 0, uw, uh, 1}, false);
        Gpu().EndCopyPass(pass);
        Finish(commands);
        Gpu().ReleaseTransferBuffer(buffer);
        return t;
    }
    // A colour target cleared to one colour and kept.
    static SDL_GPUColorTargetInfo Cleared(SDL_GPUTexture* target, SDL_FColor colour) {
        SDL_GPUColorTargetInfo c{};
        c.texture = target;
        c.clear_color = colour;
        c.load_op = SDL_GPU_LOADOP_CLEAR;
        c.store_op = SDL_GPU_STOREOP_STORE;
        return c;
    }
    // A depth target cleared to one depth, without stencil.
    static SDL_GPUDepthStencilTargetInfo Cleared(SDL_GPUTexture* target, float depth, SDL_GPUStoreOp store) {
        SDL_GPUDepthStencilTargetInfo d{};
        d.texture = target;
        d.clear_depth = depth;
        d.load_op = SDL_GPU_LOADOP_CLEAR;
        d.store_op = store;
        d.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
        d.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
        return d;
    }
    // Fills level 0 of a colour target with one colour and makes its mip levels from it.
    void Fill(SDL_GPUTexture* target, SDL_FColor colour, bool mips = false) {
        SDL_GPUCommandBuffer* commands = Gpu().AcquireCommandBuffer();
        const SDL_GPUColorTargetInfo c = Cleared(target, colour);
        Gpu().EndRenderPass(Gpu().BeginRenderPass(commands, &c, 1, nullptr));
        if (mips) Gpu().GenerateMipmaps(commands, target);
        Finish(commands);
    }
    // A sampled depth target holding one depth everywhere.
    SDL_GPUTexture* DepthOf(float depth) {
        SDL_GPUTexture* t = SampledDepth();
        SDL_GPUCommandBuffer* commands = Gpu().AcquireCommandBuffer();
        const SDL_GPUDepthStencilTargetInfo d = Cleared(t, depth, SDL_GPU_STOREOP_STORE);
        Gpu().EndRenderPass(Gpu().BeginRenderPass(commands, nullptr, 0, &d));
        Finish(commands);
        return t;
    }
    Image Read(SDL_GPUTexture* texture) { return {Download(texture, Width, Height)}; }

    // One lit draw: a range of the mesh with its uniforms and its four textures.
    struct LitDraw {
        int First = 0, Count = 6;
        LitVertexUniforms Vertex;
        LitUniforms Fragment;
        SDL_GPUTexture* Index = nullptr;   // texture handle 0 when none
        SDL_GPUTexture* Palette = nullptr; // texture handle 0 when none
        SDL_GPUTexture* Colours = nullptr; // EmptyColour when none
        SDL_GPUTexture* Shadow = nullptr;  // texture handle 0 when none
    };
    // Draws into a cleared colour target with the scene's depth, one pipeline of "enhanced".
    Image DrawLit(int mesh, const std::vector<LitDraw>& draws, const PointLightsBlock& lights, SDL_FColor clear,
                  Pass pass = Pass::DoubleSided) {
        renderer_->FlushUploads();
        SDL_GPUTexture* colour = ColourTarget();
        SDL_GPUTexture* depth = SceneDepth();
        SDL_GPUGraphicsPipeline* pipeline = renderer_->Pipeline(
            {"enhanced", pass, Primitive::Triangles, Renderer::Geometry::Mesh, 1, Renderer::Output::Colour, Blend::Alpha});
        SDL_GPUCommandBuffer* commands = Gpu().AcquireCommandBuffer();
        const SDL_GPUColorTargetInfo c = Cleared(colour, clear);
        const SDL_GPUDepthStencilTargetInfo d = Cleared(depth, 1, SDL_GPU_STOREOP_DONT_CARE);
        SDL_GPURenderPass* p = Gpu().BeginRenderPass(commands, &c, 1, &d);
        Gpu().BindGraphicsPipeline(p, pipeline);
        SDL_GPUBufferBinding vertices{renderer_->MeshBuffer(mesh), 0};
        Gpu().BindVertexBuffers(p, 0, &vertices, 1);
        Gpu().PushFragmentUniformData(commands, 1, &lights, sizeof lights);
        SDL_GPUTexture* none = renderer_->TextureOf(0);
        for (const LitDraw& draw : draws) {
            Gpu().PushVertexUniformData(commands, 0, &draw.Vertex, sizeof draw.Vertex);
            Gpu().PushFragmentUniformData(commands, 0, &draw.Fragment, sizeof draw.Fragment);
            const SDL_GPUTextureSamplerBinding samplers[4] = {
                {draw.Index ? draw.Index : none, renderer_->IndexSampler()},
                {draw.Palette ? draw.Palette : none, renderer_->IndexSampler()},
                {draw.Shadow ? draw.Shadow : none, renderer_->IndexSampler()},
                {draw.Colours ? draw.Colours : renderer_->EmptyColour(), renderer_->IndexSampler()},
            };
            Gpu().BindFragmentSamplers(p, 0, samplers, 4);
            Gpu().DrawPrimitives(p, static_cast<std::uint32_t>(draw.Count), 1, static_cast<std::uint32_t>(draw.First), 0);
        }
        Gpu().EndRenderPass(p);
        Finish(commands);
        return Read(colour);
    }

    // Depth of a mesh's triangles through "depth" into a sampled depth target, in one of the two
    // depth bands (0: depths 0 to 0.5, 1: 0.5 to 1).
    // With an index texture, its index 0 cuts the triangles out (frame of frame count).
    SDL_GPUTexture* DrawDepth(int mesh, int count, const Matrix4x4& transform, int band,
                              SDL_GPUTexture* index = nullptr, int frameCount = 1, int frame = 0) {
        renderer_->FlushUploads();
        SDL_GPUTexture* depth = SampledDepth();
        SDL_GPUGraphicsPipeline* pipeline =
            renderer_->Pipeline({"depth", Pass::DoubleSided, Primitive::Triangles, Renderer::Geometry::Mesh, 1,
                                 Renderer::Output::Depth, Blend::Alpha});
        SDL_GPUCommandBuffer* commands = Gpu().AcquireCommandBuffer();
        const SDL_GPUDepthStencilTargetInfo d = Cleared(depth, 1, SDL_GPU_STOREOP_STORE);
        SDL_GPURenderPass* p = Gpu().BeginRenderPass(commands, nullptr, 0, &d);
        Gpu().BindGraphicsPipeline(p, pipeline);
        Gpu().SetViewport(p, {0, 0, Width, Height, band == 0 ? 0.0f : 0.5f, band == 0 ? 0.5f : 1.0f});
        SDL_GPUBufferBinding vertices{renderer_->MeshBuffer(mesh), 0};
        Gpu().BindVertexBuffers(p, 0, &vertices, 1);
        Gpu().PushVertexUniformData(commands, 0, &transform, sizeof transform);
        PaletteUniforms u;
        u.colour = {0, 0, 0, 0};
        u.textured = index ? 1 : 0;
        u.frame_count = frameCount;
        u.frame = frame;
        Gpu().PushFragmentUniformData(commands, 0, &u, sizeof u);
        const SDL_GPUTextureSamplerBinding binding{index ? index : renderer_->TextureOf(0), renderer_->IndexSampler()};
        Gpu().BindFragmentSamplers(p, 0, &binding, 1);
        Gpu().DrawPrimitives(p, static_cast<std::uint32_t>(count), 1, 0, 0);
        Gpu().EndRenderPass(p);
        Finish(commands);
        return depth;
    }

    // One full-screen pass of "occlusion" or "post" into a new colour target.
    Image Screen(const char* program, const PostUniforms& u, std::vector<SDL_GPUTextureSamplerBinding> samplers) {
        SDL_GPUTexture* colour = ColourTarget();
        SDL_GPUGraphicsPipeline* pipeline = renderer_->Pipeline(
            {program, Pass::DoubleSided, Primitive::Triangles, Renderer::Geometry::Post, 1, Renderer::Output::Colour,
             Blend::Alpha});
        SDL_GPUCommandBuffer* commands = Gpu().AcquireCommandBuffer();
        SDL_GPUColorTargetInfo c{};
        c.texture = colour;
        c.load_op = SDL_GPU_LOADOP_DONT_CARE;
        c.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass* p = Gpu().BeginRenderPass(commands, &c, 1, nullptr);
        Gpu().BindGraphicsPipeline(p, pipeline);
        Gpu().BindFragmentSamplers(p, 0, samplers.data(), static_cast<std::uint32_t>(samplers.size()));
        Gpu().PushFragmentUniformData(commands, 0, &u, sizeof u);
        Gpu().DrawPrimitives(p, 3, 1, 0, 0);
        Gpu().EndRenderPass(p);
        Finish(commands);
        return Read(colour);
    }
    // A lit scene of one colour, (0.8, 0.4, 0.2) on the display, in every mip level.
    SDL_GPUTexture* LitScene() {
        SDL_GPUTexture* lit = ColourTarget(6);
        Fill(lit, {0.8f, 0.4f, 0.2f, 1}, true);
        return lit;
    }
    // The "post" pass over the lit scene with its mips, its depth and its occlusion.
    Image Post(const PostUniforms& u, SDL_GPUTexture* lit, SDL_GPUTexture* depth, SDL_GPUTexture* occlusion) {
        return Screen("post", u,
                      {{lit, renderer_->LinearSampler()}, {depth, renderer_->IndexSampler()},
                       {occlusion, renderer_->IndexSampler()}});
    }

    std::vector<SDL_GPUTexture*> textures_;
};

// The plane z = 0 drawn straight onto the screen: world (x, y) is clip (x, y); pixel (px, py)
// covers world ((px + 0.5) / 32 - 1, 1 - (py + 0.5) / 32).
LitVertexUniforms FlatOnScreen() {
    return {Matrix4x4::CreateTranslation(0, 0, 0.5f), Matrix4x4::Identity()};
}
double WorldX(int px) { return (px + 0.5) / Width * 2 - 1; }
double WorldY(int py) { return 1 - (py + 0.5) / Height * 2; }

TEST_F(EnhancedLookSdl, TheToneCurvePassesValuesBelowItsKneeAndBendsTheRestTowardOne) {
    // Five columns lit by the hemisphere alone (white above and below), exposures 0.25 to 50:
    // the linear colour before the curve is the exposure.
    const float exposures[5] = {0.25f, 0.5f, 0.6f, 1.0f, 50.0f};
    std::vector<Vertex> vertices;
    std::vector<LitDraw> draws;
    for (int i = 0; i < 5; ++i) {
        std::vector<Vertex> q = Quad(-1 + 0.4f * i, -1, -0.6f + 0.4f * i, 1);
        vertices.insert(vertices.end(), q.begin(), q.end());
        LitDraw d;
        d.First = 6 * i;
        d.Vertex = FlatOnScreen();
        d.Fragment = Unlit(1);
        d.Fragment.sky = {1, 1, 1, 0.6f};
        d.Fragment.ground = {1, 1, 1, 0};
        d.Fragment.sun.W = exposures[i];
        draws.push_back(d);
    }
    Image shot = DrawLit(renderer_->CreateMesh(vertices), draws, PointLightsBlock{}, {0, 0, 0, 1});
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(exposures[i]);
        for (int y : {3, 30, 60}) {
            int x = static_cast<int>((0.2f + 0.4f * i) * Width / 2); // the middle of column i
            double want = Display(Tone(exposures[i]), x, y);
            EXPECT_NEAR(shot.At(x, y)[0], want, 1.0) << x << ", " << y;
            EXPECT_EQ(shot.At(x, y)[0], shot.At(x, y)[2]);
        }
    }
    // 0.5 comes through unchanged: 0.5^(1 / 2.2) of 255.
    EXPECT_NEAR(shot.At(19, 30)[0], 186.1, 1.0);
    // Far above the knee the curve nears 1 without passing it.
    EXPECT_EQ(shot.At(57, 30)[0], 255);
}

TEST_F(EnhancedLookSdl, LitTexelsUnderHalfAlphaAreCutAndTheRestDrawnWithTheMaterialsAlpha) {
    // Two texels of the same colour with alpha 125 / 255 (below 0.5) and 128 / 255.
    SDL_GPUTexture* colours = ColourArray(2, 1, {64, 64, 64, 125, 64, 64, 64, 128});
    LitDraw d;
    d.Vertex = FlatOnScreen();
    d.Fragment = Unlit(2);
    d.Fragment.textured = 1;
    d.Fragment.colour = {1, 1, 1, 0.25f};
    d.Colours = colours;
    Image shot = DrawLit(renderer_->CreateMesh(Quad(-1, -1, 1, 1)), {d}, PointLightsBlock{}, {0, 0, 1, 1});
    for (int y : {2, 32, 61}) {
        EXPECT_EQ(shot.At(10, y), (std::array<int, 4>{0, 0, 255, 255})) << "cut: the clear colour stays";
        // Drawn: the colour divided by its alpha, 0.5, through linear light and back; the
        // material's alpha, not the texture's.
        std::array<int, 4> got = shot.At(50, y);
        EXPECT_NEAR(got[0], Display(std::pow(64.0 / 128.0, 2.2), 50, y), 1.0);
        EXPECT_EQ(got[3], 64);
    }
}

// The light's term at a pixel of the flat scene, in linear light before the tone curve.
double LightAt(int px, int py, const PointLight& light, int channel) {
    double lx = light.Position.X - WorldX(px), ly = light.Position.Y - WorldY(py), lz = light.Position.Z;
    double d2 = lx * lx + ly * ly + lz * lz, r2 = double(light.Radius) * light.Radius;
    if (d2 >= r2) return 0;
    double f = 1 - d2 / r2;
    double cosine = std::clamp(std::abs(lz) / std::sqrt(std::max(d2, 0.0001)), 0.0, 1.0);
    const float colour[3] = {light.Colour.X, light.Colour.Y, light.Colour.Z};
    return colour[channel] * cosine * f * f;
}

TEST_F(EnhancedLookSdl, APointLightFallsOffAsTheSquareOfOneLessTheSquaredDistanceRatio) {
    const PointLight light{{0.1f, -0.2f, 0.3f}, {1.5f, 1.0f, 0.5f}, 0.8f};
    int mesh = renderer_->CreateMesh(Quad(-1, -1, 1, 1));
    LitDraw d;
    d.Vertex = FlatOnScreen();
    d.Fragment = Unlit(1);
    Image shot = DrawLit(mesh, {d}, PointLightsBlock::From(std::span(&light, 1)), {0, 0, 0, 1});
    int lit = 0, dark = 0;
    for (int y = 0; y < Height; y += 3)
        for (int x = 0; x < Width; x += 3) {
            std::array<int, 4> got = shot.At(x, y);
            for (int c = 0; c < 3; ++c) {
                double term = LightAt(x, y, light, c);
                ASSERT_NEAR(got[c], Display(Tone(term), x, y), 1.0) << x << ", " << y << " channel " << c;
                (term > 0 ? lit : dark) += c == 0;
            }
        }
    EXPECT_GT(lit, 100);
    EXPECT_GT(dark, 100) << "beyond the radius nothing is added";
    // Brightest under the light, nothing at the corner far from it.
    EXPECT_GT(shot.At(35, 38)[0], 200);
    EXPECT_EQ(shot.At(0, 0), (std::array<int, 4>{0, 0, 0, 1 * 255}));

    // The same surface seen from behind with the light on that side: lit the same.
    PointLight behind = light;
    behind.Position.Z = -light.Position.Z;
    d.Fragment.camera = {0, 0, -10, 0};
    Image back = DrawLit(mesh, {d}, PointLightsBlock::From(std::span(&behind, 1)), {0, 0, 0, 1});
    for (int y = 0; y < Height; y += 2)
        for (int x = 0; x < Width; x += 2)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(back.At(x, y)[c], shot.At(x, y)[c], 1) << x << ", " << y;
    // And a light behind the surface as the camera sees it adds nothing.
    Image hidden = DrawLit(mesh, {d}, PointLightsBlock::From(std::span(&light, 1)), {0, 0, 0, 1});
    EXPECT_EQ(hidden.At(35, 38)[0], 0);
}

TEST_F(EnhancedLookSdl, TheSunsShadowDarkensWhereTheMapIsNearerAndFadesOutAtItsBorder) {
    // The sun alone lights the plane straight from above. The shadow matrix is the identity, so
    // the plane's points, pushed 0.5 along the normal, land at map depth 0.5 and at map
    // coordinates equal to their world x and y: the whole screen is the map's clip area.
    int mesh = renderer_->CreateMesh(Quad(-1, -1, 1, 1));
    LitDraw d;
    d.Vertex = FlatOnScreen();
    d.Fragment = Unlit(1);
    d.Fragment.sun_colour = {1, 1, 1, 0};
    d.Fragment.shadow = {Width, 0.0000625f, 0.5f, 1};
    auto fade = [](int px, int py) {
        double m = std::max(std::abs(WorldX(px)), std::abs(WorldY(py)));
        return std::clamp((m - 0.9) * 10, 0.0, 1.0);
    };

    d.Shadow = DepthOf(0.3f); // something nearer the sun everywhere
    Image shadowed = DrawLit(mesh, {d}, PointLightsBlock{}, {0, 0, 0, 1});
    for (int y = 0; y < Height; y += 3)
        for (int x = 0; x < Width; x += 3)
            ASSERT_NEAR(shadowed.At(x, y)[1], Display(Tone(fade(x, y)), x, y), 1.0) << x << ", " << y;
    EXPECT_EQ(shadowed.At(32, 32)[1], 0);
    // At 0.95 of the half size the shadow is half faded toward lit.
    EXPECT_NEAR(fade(62, 32), 0.53, 0.01);
    EXPECT_NEAR(shadowed.At(62, 32)[1], Display(0.53, 62, 32), 1.0);

    d.Shadow = DepthOf(0.7f); // nothing in front
    Image lit = DrawLit(mesh, {d}, PointLightsBlock{}, {0, 0, 0, 1});
    EXPECT_NEAR(lit.At(32, 32)[1], Display(Tone(1), 32, 32), 1.0);

    // Beyond the map's far depth the sun is not blocked, nor with shadowing off.
    d.Shadow = DepthOf(0.3f);
    d.Fragment.sun_matrix = Matrix4x4::CreateTranslation(0, 0, 0.6f);
    EXPECT_NEAR(DrawLit(mesh, {d}, PointLightsBlock{}, {0, 0, 0, 1}).At(32, 32)[1], Display(Tone(1), 32, 32), 1.0);
    d.Fragment.sun_matrix = Matrix4x4::Identity();
    d.Fragment.shadow.W = 0;
    EXPECT_NEAR(DrawLit(mesh, {d}, PointLightsBlock{}, {0, 0, 0, 1}).At(32, 32)[1], Display(Tone(1), 32, 32), 1.0);
}

// The overlay filter of mode 3, computed as the program has it: bilinear over the palette
// colours of a W x 1 index texture, with transparent black outside it and for index 0.
std::array<double, 4> OverlayAt(double u, double v, const std::vector<int>& indices,
                                const std::vector<std::array<double, 3>>& palette) {
    const int w = static_cast<int>(indices.size()), h = 1;
    double px = u * w - 0.5, py = v * h - 0.5;
    int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
    double fx = px - x0, fy = py - y0;
    auto texel = [&](int x, int y) -> std::array<double, 4> {
        if (x < 0 || y < 0 || x >= w || y >= h || indices[x] == 0) return {0, 0, 0, 0};
        const auto& c = palette[indices[x]];
        return {c[0], c[1], c[2], 1};
    };
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c) {
        double top = texel(x0, y0)[c] * (1 - fx) + texel(x0 + 1, y0)[c] * fx;
        double bottom = texel(x0, y0 + 1)[c] * (1 - fx) + texel(x0 + 1, y0 + 1)[c] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

TEST_F(EnhancedLookSdl, AnIndexOverlayFiltersTowardTransparentBlackAtItsBorder) {
    // Red, green and a transparent texel; the filter must not wrap round to the other edge.
    std::vector<std::uint8_t> paletteBytes(1024, 0);
    paletteBytes[4] = 255;     // 1 red
    paletteBytes[9] = 255;     // 2 green
    paletteBytes[12] = 51;     // 3 (0.2, 0.4, 1)
    paletteBytes[13] = 102;
    paletteBytes[14] = 255;
    const std::vector<int> indices{1, 2, 0, 3};
    const std::vector<std::array<double, 3>> palette{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.4, 1}};
    const std::uint8_t bytes[4] = {1, 2, 0, 3};
    LitDraw d;
    d.Vertex = FlatOnScreen();
    d.Fragment = Unlit(3);
    d.Fragment.textured = 1;
    d.Fragment.colour = {1, 1, 1, 1};
    d.Index = renderer_->TextureOf(renderer_->CreateIndexTexture(4, 1, bytes));
    d.Palette = renderer_->TextureOf(renderer_->CreatePaletteTexture(paletteBytes));
    Image shot = DrawLit(renderer_->CreateMesh(Quad(-1, -1, 1, 1)), {d}, PointLightsBlock{}, {0, 0, 0, 0});
    for (int y : {0, 16, 31, 32, 50, 63})
        for (int x = 0; x < Width; ++x) {
            std::array<double, 4> t = OverlayAt((x + 0.5) / Width, (y + 0.5) / Height, indices, palette);
            // Shown as the texel colour, divided by its alpha, with that alpha.
            std::array<double, 4> want = {0, 0, 0, t[3]};
            for (int c = 0; c < 3; ++c) want[c] = t[3] > 0 ? t[c] / t[3] : t[c];
            std::array<int, 4> got = shot.At(x, y);
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], std::min(want[c], 1.0) * 255, 1.5) << x << ", " << y << " channel " << c;
        }
    // The left edge is red fading out, not red mixed with the far right texel.
    std::array<int, 4> edge = shot.At(0, 32);
    EXPECT_EQ(edge[0], 255);
    EXPECT_EQ(edge[2], 0);
    EXPECT_LT(edge[3], 200);
}

// A floor (z = -2) that runs into a wall (y = 10) 3 units high, seen from the origin looking
// down the floor toward the wall; above the wall is sky.
struct Corner {
    Matrix4x4 ViewProjection;
    PostUniforms Uniforms;
    std::vector<Vertex> Vertices;

    Corner() {
        Matrix4x4 projection = Matrix4x4::CreatePerspectiveFieldOfView(1.2f, 1.0f, 0.5f, 100);
        ViewProjection = Matrix4x4::CreateLookAt({0, 0, 0}, {0, 10, -2}, {0, 0, 1}) * projection;
        Matrix4x4 inverse;
        Matrix4x4::Invert(ViewProjection, inverse); // the camera is at the origin
        Uniforms.clip_to_view = inverse;
        Uniforms.view_to_clip = ViewProjection;
        Uniforms.screen = {Width, Height, 1.0f / Width, 1.0f / Height};
        Uniforms.occlusion = {2.0f, 1.5f, 0, 1};
        Uniforms.glow = {0, 0.8f, 0.8f, 3};
        auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 e) {
            for (Vector3 p : {a, b, c, a, c, e}) Vertices.push_back({p, {0, 0}, 0xFFFFFFFFu});
        };
        quad({-30, 0.6f, -2}, {30, 0.6f, -2}, {30, 10, -2}, {-30, 10, -2});
        quad({-30, 10, -2}, {30, 10, -2}, {30, 10, 1}, {-30, 10, 1});
    }
};

TEST_F(EnhancedLookSdl, OcclusionDarkensACornerLeavesFlatFloorAndSkyAtOneInBothDepthBands) {
    Corner scene;
    int mesh = renderer_->CreateMesh(scene.Vertices);
    SDL_GPUTexture* unused = ColourTarget();
    std::array<Image, 2> bands;
    for (int band = 0; band < 2; ++band) {
        SDL_GPUTexture* depth = DrawDepth(mesh, 12, scene.ViewProjection, band);
        bands[band] = Screen("occlusion", scene.Uniforms,
                             {{unused, renderer_->LinearSampler()}, {depth, renderer_->IndexSampler()}});
    }
    const Image& shot = bands[0];
    // Rows from the top: sky, the wall, the corner, the floor toward the camera.
    int sky = 0, wall = -1, corner = -1;
    for (int y = 0; y < Height; ++y) {
        std::array<int, 4> p = shot.At(32, y);
        if (wall < 0 && p != std::array<int, 4>{255, 255, 255, 255}) wall = y;
        if (wall < 0) ++sky;
        if (corner < 0 || p[0] < shot.At(32, corner)[0]) corner = y;
    }
    ASSERT_GT(sky, 3) << "sky rows at the top";
    for (int y = 0; y < sky; ++y)
        for (int x = 0; x < Width; ++x) ASSERT_EQ(shot.At(x, y), (std::array<int, 4>{255, 255, 255, 255})) << x << ", " << y;
    EXPECT_LT(shot.At(32, corner)[0], 200) << "the corner is occluded";
    EXPECT_EQ(shot.At(32, corner)[0], shot.At(32, corner)[1]);
    // The floor far from the wall sees nothing above its plane.
    EXPECT_EQ(shot.At(32, Height - 2)[0], 255);
    // The upper band decodes to the same depths.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) ASSERT_NEAR(bands[1].At(x, y)[0], shot.At(x, y)[0], 2) << x << ", " << y;

    // Thick haze fades the occlusion out with distance.
    PostUniforms hazy = scene.Uniforms;
    hazy.occlusion.Z = 5;
    SDL_GPUTexture* depth = DrawDepth(mesh, 12, scene.ViewProjection, 0);
    Image faded = Screen("occlusion", hazy, {{unused, renderer_->LinearSampler()}, {depth, renderer_->IndexSampler()}});
    EXPECT_GE(faded.At(32, corner)[0], 254);
}

TEST_F(EnhancedLookSdl, PostDarkensGeometryByItsOcclusionAndBlendsTheBloomAsAScreen) {
    Corner scene;
    int mesh = renderer_->CreateMesh(scene.Vertices);
    SDL_GPUTexture* depth = DrawDepth(mesh, 12, scene.ViewProjection, 0);
    SDL_GPUTexture* lit = LitScene();
    const double display[3] = {0.8, 0.4, 0.2}; // 204, 102 and 51 of 255
    SDL_GPUTexture* occlusion = ColourTarget();
    Fill(occlusion, {0.6f, 0.6f, 0.6f, 1});

    auto run = [&](float glow) {
        PostUniforms u = scene.Uniforms;
        u.glow.X = glow;
        return Post(u, lit, depth, occlusion);
    };
    // The scene's colour in linear light, times the occlusion on geometry only, with the bloom
    // of the same colour (every mip level holds it) screened over it.
    auto expected = [&](int c, bool geometry, double glow, int x, int y) {
        double l = std::pow(display[c], 2.2) * (geometry ? 0.6 : 1.0);
        double g = std::pow(display[c], 2.2);
        double bloom = std::clamp((g * glow + std::max(g - 0.8, 0.0)) * 0.8, 0.0, 1.0);
        return Display(1 - (1 - l) * (1 - bloom), x, y);
    };
    for (float glow : {0.0f, 1.0f}) {
        SCOPED_TRACE(glow);
        Image shot = run(glow);
        for (int x : {5, 32, 60}) {
            EXPECT_NEAR(shot.At(x, 1)[0], expected(0, false, glow, x, 1), 1.0) << "sky: no occlusion";
            EXPECT_NEAR(shot.At(x, 1)[1], expected(1, false, glow, x, 1), 1.0);
            EXPECT_NEAR(shot.At(x, 62)[0], expected(0, true, glow, x, 62), 1.0) << "geometry: the blurred occlusion";
            EXPECT_NEAR(shot.At(x, 62)[1], expected(1, true, glow, x, 62), 1.0);
            EXPECT_NEAR(shot.At(x, 62)[2], expected(2, true, glow, x, 62), 1.0);
            EXPECT_EQ(shot.At(x, 62)[3], 255);
        }
    }
}

// From the origin along +y with z up, a square view 1.2 radians high.
Matrix4x4 AlongY() {
    return Matrix4x4::CreateLookAt({0, 0, 0}, {0, 1, 0}, {0, 0, 1}) *
           Matrix4x4::CreatePerspectiveFieldOfView(1.2f, 1.0f, 0.5f, 100);
}
// The post pass's uniforms for that view: occlusion of radius 12 and strength 1.5 in a target
// of the screen's size over divisor, no glow.
PostUniforms AlongYUniforms(const Matrix4x4& viewProjection, float divisor) {
    PostUniforms u;
    Matrix4x4::Invert(viewProjection, u.clip_to_view);
    u.view_to_clip = viewProjection;
    u.screen = {Width, Height, 1.0f / Width, 1.0f / Height};
    u.occlusion = {12, 1.5f, 0, divisor};
    u.glow = {0, 0.8f, 0.8f, 3};
    return u;
}

TEST_F(EnhancedLookSdl, PostBlursOcclusionOnlyOverTexelsInThePixelsOwnPlane) {
    // A near wall over the left half of the screen (2 units ahead) in front of a far one (10
    // units): their occlusion texels, 0.2 on the left and 1 on the right, must not mix.
    const Matrix4x4 viewProjection = AlongY();
    std::vector<Vertex> vertices = Wall(-20, 0, 2, 20);
    const std::vector<Vertex> far = Wall(-60, 60, 10, 20);
    vertices.insert(vertices.end(), far.begin(), far.end());
    SDL_GPUTexture* depth = DrawDepth(renderer_->CreateMesh(vertices), 12, viewProjection, 0);
    std::vector<std::uint8_t> texels(Width * Height * 4, 255);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width / 2; ++x)
            for (int c = 0; c < 3; ++c) texels[(y * Width + x) * 4 + c] = 51;
    SDL_GPUTexture* occlusion = renderer_->TextureOf(renderer_->CreateRgbaTexture(Width, Height, texels));
    renderer_->FlushUploads();
    SDL_GPUTexture* lit = LitScene();

    Image shot = Post(AlongYUniforms(viewProjection, 1), lit, depth, occlusion);
    for (int y : {5, 32, 58})
        for (int x : {1, 20, 30, 31, 32, 33, 45, 62}) {
            double ao = x < Width / 2 ? 0.2 : 1.0;
            EXPECT_NEAR(shot.At(x, y)[0], Display(std::pow(0.8, 2.2) * ao, x, y), 1.0) << x << ", " << y;
        }
}

TEST_F(EnhancedLookSdl, TransparentTexelsOfTheShownFrameWriteNoDepth) {
    // A wall 5 units ahead, textured with four stacked frames of 2 x 1 texels: frame 2 is
    // transparent on its left, the others on their right. Where the depth pass cut the wall
    // out, post sees sky and leaves the scene undarkened by the occlusion of 0.2.
    const Matrix4x4 viewProjection = AlongY();
    const std::vector<Vertex> wall = Wall(-20, 20, 5, 20);
    const std::uint8_t frames[8] = {1, 0, 1, 0, 0, 1, 1, 0};
    SDL_GPUTexture* index = renderer_->TextureOf(renderer_->CreateIndexTexture(2, 4, frames));
    SDL_GPUTexture* depth = DrawDepth(renderer_->CreateMesh(wall), 6, viewProjection, 0, index, 4, 2);
    SDL_GPUTexture* lit = LitScene();
    SDL_GPUTexture* occlusion = ColourTarget();
    Fill(occlusion, {0.2f, 0.2f, 0.2f, 1});

    Image shot = Post(AlongYUniforms(viewProjection, 1), lit, depth, occlusion);
    for (int y : {3, 32, 60})
        for (int x : {2, 20, 29, 35, 44, 61}) {
            double ao = x < Width / 2 ? 1.0 : 0.2;
            EXPECT_NEAR(shot.At(x, y)[0], Display(std::pow(0.8, 2.2) * ao, x, y), 1.0) << x << ", " << y;
        }
}

TEST_F(EnhancedLookSdl, PostAtHalfOcclusionResolutionBlursTheFourByFourTexelsAroundEachPixelsOwn) {
    // One flat wall filling the screen, an occlusion target of half the size whose texel
    // columns 0 to 15 hold 0.2 and 16 to 31 hold 1: pixel x blurs columns x / 2 - 2 to x / 2 + 1,
    // clamped to the target.
    const Matrix4x4 viewProjection = AlongY();
    const std::vector<Vertex> wall = Wall(-60, 60, 10, 60);
    SDL_GPUTexture* depth = DrawDepth(renderer_->CreateMesh(wall), 6, viewProjection, 0);
    constexpr int Half = Width / 2;
    auto column = [](int c) { return c < Half / 2 ? 0.2 : 1.0; };
    std::vector<std::uint8_t> texels(Half * Half * 4, 255);
    for (int y = 0; y < Half; ++y)
        for (int x = 0; x < Half; ++x)
            for (int c = 0; c < 3; ++c) texels[(y * Half + x) * 4 + c] = column(x) < 1 ? 51 : 255;
    SDL_GPUTexture* occlusion = renderer_->TextureOf(renderer_->CreateRgbaTexture(Half, Half, texels));
    renderer_->FlushUploads();
    SDL_GPUTexture* lit = LitScene();

    Image shot = Post(AlongYUniforms(viewProjection, 2), lit, depth, occlusion);
    for (int y : {0, 31, 63})
        for (int x = 0; x < Width; ++x) {
            double sum = 0;
            for (int dx = -2; dx <= 1; ++dx) sum += column(std::clamp(x / 2 + dx, 0, Half - 1));
            ASSERT_NEAR(shot.At(x, y)[0], Display(std::pow(0.8, 2.2) * sum / 4, x, y), 1.0) << x << ", " << y;
        }
}

} // namespace
