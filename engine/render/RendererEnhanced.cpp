// The enhanced look: its four targets, the shadow map from the sun, the depth prepass, the lit
// colour pass with the sky, ambient occlusion and the post pass, the lit program's draws and
// the frame's point-light block.
#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

#include "engine/render/Renderer.h"
#include "engine/render/ShaderUniforms.h"
#include "engine/render/SunShadow.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

// Appends the bytes of a value to a signature.
template <class T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    // Only trivially copyable values are allowed, because their raw bytes are what ShadowChanged
    // compares from one frame to the next; handles, integers, booleans and matrices all qualify.
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// Depth bias and normal offset of the shadow lookup, and the tone curve's knee.
constexpr float ShadowBias = 0.0000625f;
constexpr float NormalOffset = 0.5f;
// ToneKnee goes into the w of the sky uniform in DrawEnhanced, with or without Lighting.
constexpr float ToneKnee = 0.6f;

} // namespace

// A quality change releases the shadow map and the occlusion target so that EnsureEnhanced makes
// them again at the next enhanced frame. On Mobile the occlusion target is half size. Clearing
// shadowValid_ makes ShadowChanged report a change whatever the new signature is, so the new map
// is drawn before it is sampled.
void Renderer::SetQuality(Render::EffectQuality quality) {
    // Setting the same quality again keeps the existing targets and the drawn shadow.
    if (quality == quality_) return;
    quality_ = quality;
    shadowValid_ = false;
    for (SDL_GPUTexture** t : {&shadowMap_, &occlusionTarget_}) {
        if (*t) device_->ReleaseTexture(*t);
        *t = nullptr;
    }
}

// The mip count is the bit width of the smaller side, capped at 6. For example, 1920x1080 gives a
// bit width of 11 for 1080, so 6 levels. A 3x5 target gives bit_width(3) = 2 levels. A side below
// 2 gives a single level.
int Renderer::LitLevels(int width, int height) {
    const int m = std::min(width, height);
    if (m < 2) return 1;
    return std::min(6, static_cast<int>(std::bit_width(static_cast<unsigned>(m))));
}

// Each target is created only when it is missing. Sizes come from renderWidth_ and renderHeight_,
// so EnsureTargets must have run first. On a resize, ReleaseTargets drops the lit and occlusion
// targets through ReleaseLitTargets but keeps the shadow map, which depends only on ShadowMapSide.
void Renderer::EnsureEnhanced() {
    const SDL_GPUTextureUsageFlags colour = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    const SDL_GPUTextureUsageFlags depth = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET;
    const int w = renderWidth_, h = renderHeight_;
    if (!shadowMap_) {
        const int side = ShadowMapSide();
        shadowMap_ = MakeTarget(sampledDepthFormat_, depth, side, side, 1);
    }
    if (!occlusionTarget_) {
        const bool half = quality_ == Render::EffectQuality::Mobile;
        // At half size an odd side rounds up, so a width of 1921 gives 961 and no column of the
        // screen is left without occlusion.
        occlusionTarget_ = MakeTarget(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, colour, half ? (w + 1) / 2 : w,
                                      half ? (h + 1) / 2 : h, 1);
    }
    // The lit colour and its depth are made together.
    if (!litColour_ || !litDepth_) {
        // If only one of the pair survives, it is released too, so the colour and the depth always
        // share one size.
        for (SDL_GPUTexture** t : {&litColour_, &litDepth_}) {
            if (*t) device_->ReleaseTexture(*t);
            *t = nullptr;
        }
        // The lit colour gets its full mip chain here, and RenderEnhanced fills that chain after
        // the lit pass.
        litColour_ = MakeTarget(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, colour, w, h, 1, LitLevels(w, h));
        litDepth_ = MakeTarget(sampledDepthFormat_, depth, w, h, 1);
    }
}

// The shadow map and its signature are left alone, so a resize does not force the sun's shadow to
// be redrawn.
void Renderer::ReleaseLitTargets() {
    for (SDL_GPUTexture** t : {&occlusionTarget_, &litColour_, &litDepth_}) {
        if (*t) device_->ReleaseTexture(*t);
        *t = nullptr;
    }
}

// This drops every enhanced target and forgets the drawn signature and the sun matrix, so the next
// enhanced frame rebuilds everything from scratch.
void Renderer::ReleaseEnhanced() {
    ReleaseLitTargets();
    if (shadowMap_) device_->ReleaseTexture(shadowMap_);
    shadowMap_ = nullptr;
    shadowValid_ = false;
    sunMatrix_.reset();
}

// The block is kept in lightBlock_ and pushed once per frame to fragment slot 1, before any view
// is drawn. DrawEnhanced pushes only slot 0 and relies on this push. Without Lighting the block is
// built with no camera position.
void Renderer::PushLights(SDL_GPUCommandBuffer* commands, const View& view) {
    lightBlock_ = Lights.Block(Lighting ? std::optional<Vector3>(view.Position) : std::nullopt);
    device_->PushFragmentUniformData(commands, 1, &lightBlock_, sizeof lightBlock_);
}

void Renderer::RenderEnhanced(SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear,
                              const Render::Lighting& lighting) {
    EnsureEnhanced();

    // The sun matrix is recomputed every frame that has shadows and reset at the end of the frame.
    // Draws outside an enhanced frame therefore see no matrix and are left unshadowed.
    if (lighting.Shadows == Shadows::On) {
        sunMatrix_ = SunShadow::Matrix(lighting.SunDirection, view.Position, lighting.ShadowDistance, ShadowMapSide());
        // The shadow map is redrawn only when the shadow casters, their data or the sun matrix
        // differ from the last drawn map.
        if (ShadowChanged(*sunMatrix_)) {
            RenderDepth(commands, shadowMap_, *sunMatrix_, Output::Shadow);
            Lap(commands, nullptr, "shadow map");
        }
    }
    // Without multisampling the lit pass starts from the depth of the draws it is certain to
    // cover, so that it shades little more than what is seen.
    if (sceneSamples_ == 1 && sceneDepthFormat_ == sampledDepthFormat_)
        RenderDepthFirst(commands, view.ViewProjection);
    else
        RenderDepth(commands, litDepth_, view.ViewProjection, Output::Depth);
    // The two-step prepass needs a single-sample scene and a scene depth in the sampled format,
    // because RenderDepthFirst copies the lit depth straight into the scene depth. Otherwise the
    // lit depth gets one full pass for the post programs.
    Lap(commands, nullptr, "depth prepass");

    // The lit pass: with anti-aliasing through the multisampled scene targets (colour and depth
    // of the same sample count), resolved into the lit colour.
    lapPrefix_ = "lit ";
    // The prefix names the laps taken inside the scene passes, and it is cleared before the pass
    // ends so that later laps are unprefixed.
    SDL_GPURenderPass* pass = BeginScene(commands, litColour_, clear);
    DrawScenePasses(commands, pass, queue_, view, Backdrop == Render::Backdrop::Sky, false);
    lapPrefix_.clear();
    device_->EndRenderPass(pass);
    // Everything after the lit pass draws into single-sample targets.
    currentSamples_ = 1;
    // SDL generates mip levels only for a texture that has more than one.
    if (LitLevels(renderWidth_, renderHeight_) > 1) device_->GenerateMipmaps(commands, litColour_);
    Lap(commands, nullptr, "mipmaps");

    // The post passes run after the mipmaps because they sample the lit colour's chain.
    RenderPost(commands, view, lighting);

    // Insets are drawn below and above the canvas only when the frame has any.
    if (!frameInsets_.empty()) {
        RenderInsets(commands, InsetLayer::Under);
        RenderCanvas(commands);
        RenderInsets(commands, InsetLayer::Over);
    } else {
        RenderCanvas(commands);
    }
    // The sun matrix lasts only for this frame.
    sunMatrix_.reset();
}

// Without load the depth is cleared to 1, the farthest value. With load the depth from an earlier
// pass is kept and added to. Stencil is never kept.
SDL_GPURenderPass* Renderer::BeginDepth(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, bool load) {
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = target;
    depth.clear_depth = 1;
    depth.load_op = load ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_CLEAR;
    depth.store_op = SDL_GPU_STOREOP_STORE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    return BeginPass(commands, nullptr, depth);
}

// A shadow pass takes the draws that cast shadows, and a depth pass takes the opaque ones. The
// filter then narrows either set. Both the command buffer and the pass are references because
// Reserve may end them and begin new ones. Depth bands apply only to the camera's depth and not to
// the sun's.
template <class Filter>
void Renderer::DepthDraws(SDL_GPUCommandBuffer*& commands, SDL_GPURenderPass*& pass, const Matrix4x4& matrix,
                          Output output, Filter filter) {
    const bool shadow = output == Output::Shadow;
    for (const DrawCommand& command : queue_) {
        if (shadow ? !CastsShadow(command) : !Opaque(command)) continue;
        if (!filter(command)) continue;
        Reserve(commands, pass);
        if (!shadow) UseBand(pass, command.Band);
        DrawDepth(commands, pass, command, matrix, output);
    }
}

// This clears the target and writes the depth of every selected draw.
void Renderer::RenderDepth(SDL_GPUCommandBuffer*& commands, SDL_GPUTexture* target, const Matrix4x4& matrix,
                           Output output) {
    SDL_GPURenderPass* pass = BeginDepth(commands, target, false);
    DepthDraws(commands, pass, matrix, output, [](const DrawCommand&) { return true; });
    device_->EndRenderPass(pass);
}

// The draws certain to cover their pixels are drawn first. That depth is copied into the scene
// depth, so the lit pass can reject hidden fragments before they are shaded. The remaining opaque
// draws are then added to the lit depth only, so the post programs still see the full depth.
// Swapping this order would put draws that may discard texels into the scene depth.
void Renderer::RenderDepthFirst(SDL_GPUCommandBuffer*& commands, const Matrix4x4& matrix) {
    SDL_GPURenderPass* pass = BeginDepth(commands, litDepth_, false);
    DepthDraws(commands, pass, matrix, Output::Depth, [this](const DrawCommand& c) { return FillsDepth(c); });
    device_->EndRenderPass(pass);

    SDL_GPUCopyPass* copy = device_->BeginCopyPass(commands);
    // The whole render size is copied, at mip 0 and layer 0 of both textures.
    device_->CopyTextureToTexture(copy, {litDepth_, 0, 0, 0, 0, 0}, {sceneDepth_, 0, 0, 0, 0, 0},
                                  static_cast<std::uint32_t>(renderWidth_), static_cast<std::uint32_t>(renderHeight_), 1,
                                  false);
    device_->EndCopyPass(copy);
    sceneDepthLoaded_ = true;

    pass = BeginDepth(commands, litDepth_, true);
    DepthDraws(commands, pass, matrix, Output::Depth, [this](const DrawCommand& c) { return !FillsDepth(c); });
    device_->EndRenderPass(pass);
}

// A draw fills depth only when it is made of triangles, is Solid or DoubleSided, has depth layer
// 0, and uses enhanced mode 1 or 2. It must also be untextured or have a colour texture listed
// among the opaque colours, so that no texel can be discarded.
bool Renderer::FillsDepth(const DrawCommand& command) const {
    const Material& m = command.Material;
    if (command.Primitive != Primitive::Triangles || (m.Pass != Pass::Solid && m.Pass != Pass::DoubleSided) ||
        m.DepthLayer != 0)
        return false;
    const DrawMode mode = ModeOf(command);
    // The lit program discards only texels of alpha below one half.
    if (!mode.Enhanced || (mode.Mode != 1 && mode.Mode != 2)) return false;
    return m.Texture == -1 || colours_.OpaqueColours.contains(ColourTexture(KeyOf(m)));
}

// This builds a byte signature of everything the shadow map depends on and compares it with the
// signature of the last drawn map. The signature covers the sun matrix, the map's handle (a
// recreated map differs), and each caster's mesh, range, frame, transform, culling, texture and
// frame count, plus the texture and mesh versions. It returns true on the first call after
// invalidation.
bool Renderer::ShadowChanged(const Matrix4x4& sun) {
    std::vector<std::uint8_t>& s = shadowScratch_;
    s.clear();
    Append(s, sun);
    Append(s, shadowMap_);
    for (const DrawCommand& c : queue_) {
        if (!CastsShadow(c)) continue;
        const Material& m = c.Material;
        // The mesh index is checked before meshes_ is indexed below.
        CheckMesh(c.Mesh);
        Append(s, c.Mesh);
        Append(s, c.First);
        Append(s, c.Count);
        Append(s, c.Frame);
        Append(s, c.World);
        // This is recorded because DrawDepth chooses back-face culling from it.
        Append(s, m.Pass == Pass::Solid);
        Append(s, m.Texture);
        Append(s, m.FrameCount);
        if (m.Texture != -1) {
            CheckTexture(m.Texture);
            Append(s, textures_[static_cast<std::size_t>(m.Texture)].Version);
        }
        if (c.Mesh != StreamMesh) {
            Append(s, meshes_[static_cast<std::size_t>(c.Mesh)].Version);
        } else if (c.First >= 0 && c.Count >= 0) {
            // The stream is written anew every frame: its vertices themselves are compared.
            const std::size_t first = std::min(static_cast<std::size_t>(c.First), stream_.size());
            const std::size_t end = std::min(first + static_cast<std::size_t>(c.Count), stream_.size());
            const auto* p = reinterpret_cast<const std::uint8_t*>(stream_.data());
            s.insert(s.end(), p + first * sizeof(Vertex), p + end * sizeof(Vertex));
        }
    }
    // When nothing differs, the map from an earlier frame is still valid.
    if (shadowValid_ && s == shadowDrawn_) return false;
    // Swapping keeps the new signature as the drawn one and recycles the old buffer as scratch, so
    // the vectors are not reallocated every frame.
    std::swap(s, shadowDrawn_);
    shadowValid_ = true;
    return true;
}

// Only Solid draws are culled, and every other pass is drawn double-sided. With the textured flag
// at 0 the depth program has no texels to test, which is how mirrors and untextured draws cover
// every pixel they touch.
void Renderer::DrawDepth(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const DrawCommand& command,
                         const Matrix4x4& matrix, Output output) {
    const Material& m = command.Material;
    const Render::Pass culling = m.Pass == Pass::Solid ? Pass::Solid : Pass::DoubleSided;
    device_->BindGraphicsPipeline(pass,
                                  Pipeline({"depth", culling, Primitive::Triangles, Geometry::Mesh, 1, output, Blend::Alpha}));
    const SDL_GPUBufferBinding vertices{MeshBuffer(command.Mesh), 0};
    device_->BindVertexBuffers(pass, 0, &vertices, 1);
    // The world matrix is applied before the view or sun matrix.
    const Matrix4x4 transform = command.World * matrix;
    device_->PushVertexUniformData(commands, 0, &transform, sizeof transform);
    // Mirrors and flat draws write depth everywhere.
    const bool textured = m.Texture != -1 && m.Pass != Pass::Mirror;
    const SDL_GPUTextureSamplerBinding sampler{TextureOf(textured ? m.Texture : 0), indexSampler_};
    device_->BindFragmentSamplers(pass, 0, &sampler, 1);
    const PaletteUniforms uniforms{{0, 0, 0, 0}, textured ? 1 : 0, m.FrameCount, command.Frame, 0};
    device_->PushFragmentUniformData(commands, 0, &uniforms, sizeof uniforms);
    ++frameDraws_;
    frameTriangles_ += command.Count / 3;
    device_->DrawPrimitives(pass, static_cast<std::uint32_t>(command.Count), 1,
                            static_cast<std::uint32_t>(command.First), 0);
}

// Four samplers are bound: the indexed texture, its palette, the shadow map, and the colour
// texture. Unused slots get texture 0 or the empty colour, so each slot always has something
// bound. Mode 3 never reads a colour texture. Mode 4 samples it linearly.
void Renderer::DrawEnhanced(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const DrawCommand& command,
                            const Matrix4x4& matrix, int mode, const View& view) {
    const Material& m = command.Material;
    const LitVertexUniforms vertex{matrix, command.World};
    device_->PushVertexUniformData(commands, 0, &vertex, sizeof vertex);

    const bool textured = m.Texture != -1;
    // Only mode 1 is shadowed, and only in a frame that computed a sun matrix.
    const bool shadowed = sunMatrix_.has_value() && mode == 1;
    SDL_GPUTexture* colourTexture =
        textured && mode != 3 ? ColourTexture(KeyOf(m)) : colours_.EmptyColour;
    const SDL_GPUTextureSamplerBinding samplers[4] = {
        {TextureOf(textured ? m.Texture : 0), paletteSampler_},
        {TextureOf(textured ? m.Palette : 0), paletteSampler_},
        {shadowed ? shadowMap_ : TextureOf(0), paletteSampler_},
        {colourTexture, mode == 4 ? linearSampler_ : colours_.ColourSampler},
    };
    device_->BindFragmentSamplers(pass, 0, samplers, 4);

    LitUniforms u;
    u.colour = m.Colour;
    u.textured = textured ? 1 : 0;
    u.frame_count = m.FrameCount;
    u.frame = command.Frame;
    u.mode = mode;
    // Without a sun matrix the identity is sent, and the shadow flag below is 0.
    u.sun_matrix = sunMatrix_ ? *sunMatrix_ : Matrix4x4::Identity();
    if (Lighting) {
        const Render::Lighting& l = *Lighting;
        u.sun = {Vector3::Normalize(l.SunDirection), l.Exposure};
        u.sun_colour = {l.Sun, 0};
        u.sky = {l.Sky, ToneKnee};
        u.ground = {l.Ground, 0};
        u.haze = {l.HazeColour.X, l.HazeColour.Y, l.HazeColour.Z, l.HazeDensity};
    } else {
        // Without Lighting the sun is off with an exposure of 1, and the sky and ground are white,
        // which leaves colours unlit.
        u.sun = {0, 0, 0, 1};
        u.sun_colour = {0, 0, 0, 0};
        u.sky = {1, 1, 1, ToneKnee};
        u.ground = {1, 1, 1, 0};
        u.haze = {0, 0, 0, 0};
    }
    u.camera = {view.Position, 0};
    // x holds the map's side in texels, y the depth bias, z the normal offset, and w whether this
    // draw reads the map.
    u.shadow = {static_cast<float>(ShadowMapSide()), ShadowBias, NormalOffset, shadowed ? 1.0f : 0.0f};
    device_->PushFragmentUniformData(commands, 0, &u, sizeof u);
    // The point-light block (slot 1) was pushed for the whole frame by PushLights.

    ++frameDraws_;
    // Line and other primitives count as draws but not as triangles.
    if (command.Primitive == Primitive::Triangles) frameTriangles_ += command.Count / 3;
    device_->DrawPrimitives(pass, static_cast<std::uint32_t>(command.Count), 1,
                            static_cast<std::uint32_t>(command.First), 0);
}

// The occlusion pass reads the lit colour and depth, which are the first two samplers, and writes
// the occlusion target. The post pass reads all three and writes the output target. The order
// matters because the post pass samples what the occlusion pass wrote.
void Renderer::RenderPost(SDL_GPUCommandBuffer*& commands, const View& view, const Render::Lighting& lighting) {
    PostUniforms u;
    u.clip_to_view = view.ClipToDirection;
    Matrix4x4::Invert(view.ClipToDirection, u.view_to_clip);
    const float w = static_cast<float>(renderWidth_), h = static_cast<float>(renderHeight_);
    // The size and its reciprocal, for example 1920 wide gives 1/1920 per texel.
    u.screen = {w, h, 1 / w, 1 / h};
    // The w of 2 on Mobile matches the half-size occlusion target made by EnsureEnhanced.
    u.occlusion = {12.0f, 1.5f, lighting.HazeDensity, quality_ == Render::EffectQuality::Mobile ? 2.0f : 1.0f};
    u.glow = {lighting.Glow, 0.8f, 0.8f, 3.0f};
    const SDL_GPUTextureSamplerBinding samplers[3] = {
        {litColour_, linearSampler_},
        {litDepth_, paletteSampler_},
        {occlusionTarget_, paletteSampler_},
    };
    ScreenPass(commands, occlusionTarget_, "occlusion", samplers, 2, u);
    Lap(commands, nullptr, "occlusion");
    ScreenPass(commands, outputTarget_, "post", samplers, 3, u);
    Lap(commands, nullptr, "post");
}

void Renderer::ScreenPass(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, const char* program,
                          const SDL_GPUTextureSamplerBinding* samplers, int samplerCount, const PostUniforms& uniforms) {
    SDL_GPUColorTargetInfo colour{};
    colour.texture = target;
    // The previous contents are not loaded, because the full-screen triangle covers every pixel.
    // The pass has no depth target.
    colour.load_op = SDL_GPU_LOADOP_DONT_CARE;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = device_->BeginRenderPass(commands, &colour, 1, nullptr);
    Check(pass != nullptr, "SDL_BeginGPURenderPass");
    device_->BindGraphicsPipeline(pass, Pipeline({program, Pass::DoubleSided, Primitive::Triangles, Geometry::Post, 1,
                                                  Output::Colour, Blend::Alpha}));
    device_->BindFragmentSamplers(pass, 0, samplers, static_cast<std::uint32_t>(samplerCount));
    device_->PushFragmentUniformData(commands, 0, &uniforms, sizeof uniforms);
    ++frameDraws_;
    ++frameTriangles_;
    device_->DrawPrimitives(pass, 3, 1, 0, 0); // the full-screen triangle, no vertex buffer
    device_->EndRenderPass(pass);
}

} // namespace Qel::Engine::Render
