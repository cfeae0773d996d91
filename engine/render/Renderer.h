#pragma once
// The program's one GPU renderer on SDL3's GPU interface. Its facets live in one file each:
//   Renderer.cpp           device, backends, samplers, built-in resources, shaders, VSync, Dispose
//   RendererResources.cpp  textures, meshes, the vertex stream, the upload ring, Mark and Release
//   RendererPipelines.cpp  PipelineKey, the fixed-function state it implies, the pipeline cache
//   RendererFrame.cpp      Present, render size, targets, blit, submission, screenshots
//   RendererCanvas.cpp     the 2-D canvas
//   RendererScene.cpp      the scene pass of the original look
//   RendererPasses.cpp     passes, depth bands, the Direct3D 12 split, one draw
//   RendererInsets.cpp     insets and the canvas pass after them
//   RendererPanorama.cpp   the sky and the panorama of mirror draws
//   RendererColours.cpp    colour expansion of palette textures (ColourTables)
//   RendererEnhanced.cpp   the enhanced look: its targets, passes, lit draws and point lights
//   RendererStereo.cpp     the eye targets, the stereo composite and the gamma pass
// The device layer (GpuDevice) is SdlGpu in the program and NullGpu in headless runs.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/OsInfo.h"
#include "engine/platform/Window.h"
#include "engine/render/GpuBackend.h"
#include "engine/render/ColourTables.h"
#include "engine/render/GpuDevice.h"
#include "engine/render/Lighting.h"
#include "engine/render/Panorama.h"
#include "engine/render/PointLights.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Stereo.h"

namespace Qel::Engine::Render {

struct PostUniforms;

class Renderer {
public:
    // ---- Device -------------------------------------------------------------------------

    // A shader format: SDL's format bit and the extension of its embedded resources.
    struct ShaderFormat {
        int Format = 0;
        std::string Extension; // "" when no format made the device
        bool operator==(const ShaderFormat&) const = default;
    };
    // The formats in the order Auto tries them: ".dxil", ".msl", ".spv".
    static const std::array<ShaderFormat, 3>& Formats();
    // The format row of a backend: Direct3D12 ".dxil", Metal ".msl", any other ".spv".
    static const ShaderFormat& FormatOf(GpuBackend backend);
    // Whether the shaders of a format are embedded ("shaders/palette.vs" + extension exists).
    static bool Embedded(const ShaderFormat& format);

    // Makes the device on the window's SDL and claims the window; throws on failure.
    Renderer(Window& window, GpuBackend wish);
    // The same on a given device layer (NullGpu for headless runs).
    Renderer(Window& window, GpuBackend wish, std::unique_ptr<GpuDevice> device);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Releases everything; the renderer is unusable afterwards.
    void Dispose();

    // Tries the backends of a wish in order (one line on err for every fallback) and leaves the
    // device made on the layer; gives the format that made it, or an empty format.
    static ShaderFormat CreateDevice(GpuDevice& device, GpuBackend wish, HostOs os, std::ostream& err);
    // The backends the options page steps through: those of the system whose shaders are
    // embedded and whose format SDL supports for the driver, in the system's order.
    static std::vector<GpuBackend> Backends();
    static std::vector<GpuBackend> Backends(
        HostOs os, const std::function<bool(Sdl::SDL_GPUShaderFormat, const char*)>& supportsShaderFormats);

    // Chooses the first supported present mode for the setting and applies it when it differs.
    void SetVSync(Render::VSync vsync);

    const GpuInfo& Gpu() const { return gpu_; }
    const std::string& SwapchainFormat() const { return swapchainFormat_; }
    const std::string& DepthFormat() const { return depthFormat_; }
    int CurrentPresentMode() const { return currentPresentMode_; }
    // The VSync of the present mode in use: VSYNC On, IMMEDIATE Off, MAILBOX Adaptive.
    Render::VSync VSync() const;
    // The backend asked for at construction (Auto allowed), whatever the device runs on.
    GpuBackend RequestedBackend() const { return wish_; }
    const ShaderFormat& Format() const { return format_; }

    // SDL's enumerator name without "SDL_GPU_TEXTUREFORMAT_" ("D32_FLOAT").
    static std::string FormatName(Sdl::SDL_GPUTextureFormat format);
    // One embedded shader ("palette.vs"; stage 0 vertex, 1 fragment); the caller releases it.
    Sdl::SDL_GPUShader* LoadShader(std::string_view name, int stage, int samplerCount);
    // The fragment samplers a program declares.
    static int SamplerCount(std::string_view program);
    // The uniform buffers a shader ("enhanced.ps") declares.
    static int UniformBuffers(std::string_view shader);
    // Throws "CALL: " and SDL's error text when ok is false.
    void Check(bool ok, std::string_view call);

    // The samplers made at construction.
    Sdl::SDL_GPUSampler* IndexSampler() const { return indexSampler_; }
    Sdl::SDL_GPUSampler* PaletteSampler() const { return paletteSampler_; }
    Sdl::SDL_GPUSampler* LinearSampler() const { return linearSampler_; }
    Sdl::SDL_GPUTextureFormat SceneDepthFormat() const { return sceneDepthFormat_; }
    Sdl::SDL_GPUTextureFormat SampledDepthFormat() const { return sampledDepthFormat_; }
    GpuDevice& Device() { return *device_; }
    Window& Target() { return window_; }

    // ---- Textures, meshes and uploads ---------------------------------------------------

    static constexpr int CanvasMesh = 0;
    static constexpr int StreamMesh = 1;
    static constexpr int CanvasCapacity = 24576;   // vertices
    static constexpr int StreamCapacity = 262144;  // vertices
    static constexpr std::uint32_t RingSize = 4194304; // bytes of the upload ring
    static constexpr std::uint32_t RingAlignment = 512;

    // A mesh whose vertices change during frames: its own staging buffer and the bytes staged
    // since the last upload.
    class DynamicMesh {
    public:
        Sdl::SDL_GPUTransferBuffer* Staging = nullptr;
        int Capacity = 0; // vertices
        int Pending = 0;  // bytes
    };
    // Vertices reserved in the frame's stream: fill them and draw [First, First + count) of Mesh.
    struct StreamSpan {
        std::span<Vertex> Vertices; // empty when the stream is full
        int Mesh = StreamMesh;
        int First = 0;
    };
    // Mapped colour staging (MapStaging).
    struct Staging {
        std::span<std::uint8_t> Bytes;
        Sdl::SDL_GPUTransferBuffer* Buffer = nullptr;
        bool Owned = false; // the caller releases the buffer after recording its copy
    };

    // R8 palette-index and RGBA textures; the bytes must be exactly width x height x 1 or 4.
    int CreateIndexTexture(int width, int height, std::span<const std::uint8_t> bytes);
    int CreateRgbaTexture(int width, int height, std::span<const std::uint8_t> bytes);
    // New pixels over the whole texture; the size must be the texture's own.
    void UpdateTexture(int handle, int width, int height, std::span<const std::uint8_t> bytes);
    int CreateMesh(std::span<const Vertex> vertices);
    int CreateDynamicMesh(int capacity);
    // Stages the vertices of a dynamic mesh; the GPU buffer changes at the next Present.
    void UpdateMesh(int handle, std::span<const Vertex> vertices);
    StreamSpan Stream(int count);
    // The mesh count in the high 32 bits, the texture count in the low 32 bits.
    std::int64_t Mark() const;
    // Frees every texture and mesh made after the mark and resets the scene state.
    void Release(std::int64_t mark);
    Staging MapStaging(std::int64_t size);
    // Submits the pending upload batch, if any.
    void FlushUploads();

    int TextureCount() const { return static_cast<int>(textures_.size()); }
    int MeshCount() const { return static_cast<int>(meshes_.size()); }
    // The SDL objects behind handles (argument error outside the lists).
    Sdl::SDL_GPUTexture* TextureOf(int handle) const;
    Sdl::SDL_GPUBuffer* MeshBuffer(int handle) const;
    const DynamicMesh* Dynamic(int handle) const;

    // ---- Pipelines ----------------------------------------------------------------------

    // Where a pipeline's vertices come from: a mesh in slot 0, a full-screen triangle inside a
    // scene pass with a depth target, or a full-screen triangle without one.
    enum class Geometry : int { Mesh = 0, Screen = 1, Post = 2 };
    // One colour target, depth only for a depth texture, or depth only for the shadow map.
    enum class Output : int { Colour = 0, Depth = 1, Shadow = 2 };

    struct PipelineKey {
        std::string Program;
        Render::Pass Pass = Render::Pass::Solid;
        Render::Primitive Primitive = Render::Primitive::Triangles;
        Renderer::Geometry Geometry = Renderer::Geometry::Mesh;
        int Samples = 1;
        Renderer::Output Output = Renderer::Output::Colour;
        Render::Blend Blend = Render::Blend::Alpha;

        bool operator==(const PipelineKey&) const = default;
        std::size_t Hash() const;
        std::string ToString() const;
    };
    struct PipelineKeyHash {
        std::size_t operator()(const PipelineKey& k) const noexcept { return k.Hash(); }
    };

    // The fixed-function state a key implies, with the arrays the SDL description points to.
    struct PipelineState {
        std::array<Sdl::SDL_GPUVertexBufferDescription, 1> VertexBuffers{};
        std::array<Sdl::SDL_GPUVertexAttribute, 3> Attributes{};
        std::uint32_t VertexBufferCount = 0;
        std::uint32_t AttributeCount = 0;
        Sdl::SDL_GPUPrimitiveType PrimitiveType{};
        Sdl::SDL_GPURasterizerState Rasterizer{};
        Sdl::SDL_GPUMultisampleState Multisample{};
        Sdl::SDL_GPUDepthStencilState DepthStencil{};
        Sdl::SDL_GPUColorTargetDescription ColourTarget{};
        std::uint32_t ColourTargetCount = 0;
        Sdl::SDL_GPUTextureFormat DepthStencilFormat{};
        bool HasDepthStencilTarget = false;

        // The SDL description; it points into this state, which must outlive it.
        Sdl::SDL_GPUGraphicsPipelineCreateInfo Info(Sdl::SDL_GPUShader* vertex, Sdl::SDL_GPUShader* fragment) const;
    };
    static PipelineState StateOf(const PipelineKey& key, Sdl::SDL_GPUTextureFormat sceneDepth,
                                 Sdl::SDL_GPUTextureFormat sampledDepth);
    static Sdl::SDL_GPUSampleCount SampleCount(int samples);

    // The cached pipeline of the key, made on first use.
    Sdl::SDL_GPUGraphicsPipeline* Pipeline(const PipelineKey& key);
    Sdl::SDL_GPUGraphicsPipeline* CreatePipeline(const PipelineKey& key);
    std::size_t PipelineCount() const { return pipelines_.size(); }

    // ---- Frame ----------------------------------------------------------------------------

    using DrawCommand = Render::DrawCommand;
    enum class Pacing : int { Default = 0, Wait = 1 };
    static constexpr std::array<int, 5> RenderScales{0, 50, 100, 150, 200};

    // The list to append draws to.
    // The list to append draws to: the open inset's own list, else the main queue.
    std::vector<DrawCommand>& Queue() { return currentInset_ ? currentInset_->Commands : queue_; }
    // Renders and shows the frame; every screen calls it once a frame, after queuing.
    void Present(const View& view, Vector4 clear, const std::optional<std::filesystem::path>& screenshot = {});
    // Render width / height of the current targets; before the first frame, of that frame.
    float AspectRatio() const;
    static int AutoPercent(int width, int height);
    static int Scaled(int length, int percent);

    // How many Present calls have written their screenshot: a Present that was given a path
    // and saved it counts one; a failed write (IoError) or a discarded frame counts none.
    std::int64_t ScreenshotsWritten() const { return screenshotsWritten_; }

    // Called at the start of Present with Present's arguments.
    std::function<void(const View&, Vector4, const std::optional<std::filesystem::path>&)> BeforePresent;
    Render::Backdrop Backdrop = Render::Backdrop::Sky;
    // The level's sky and mirror panorama; the renderer does not own the textures it names.
    std::optional<Render::Panorama> Panorama;
    int RenderScale = 100; // percent, one of RenderScales; 0 is automatic
    Render::AntiAliasing AntiAliasing = Render::AntiAliasing::Off;
    float Gamma = 1.0f;
    Render::Stereo Stereo = Render::Stereo::Off;
    float StereoSeparation = 0.25f;
    float StereoConvergence = 10.0f;
    bool EnhancedOverlays = false;
    int Band = static_cast<int>(DepthBand::Front);
    Render::HiddenFrames HiddenFrames = Render::HiddenFrames::Offscreen;
    Resolution HiddenSize{1280, 960};
    Pacing FrameWait = Pacing::Default;
    // Pass timing, for benchmarks: while set, an offscreen frame waits for the device after each
    // of its passes and adds the milliseconds since the previous one to the map under the pass's
    // name ("shadow map", "lit Solid Front", "post", ...). It slows frames down: it is for the
    // shares of a frame, not for its rate.
    std::map<std::string, double>* PassTimes = nullptr;

    // ---- Enhanced look ---------------------------------------------------------------------

    // How the frame is lit in the enhanced look; none draws the original look.
    std::optional<Render::Lighting> Lighting;
    // The frame's point lights, gathered by the game; Release empties the list.
    Render::PointLights Lights;
    Render::EffectQuality Quality() const { return quality_; }
    // A different quality releases the shadow map and the occlusion target, so that the next
    // enhanced frame makes them at the new size.
    void SetQuality(Render::EffectQuality quality);
    // The shadow map's side: 2,048, or 1,024 with Mobile.
    int ShadowMapSide() const { return quality_ == Render::EffectQuality::Mobile ? 1024 : 2048; }
    // Mip levels of the lit colour target: min(6, floor(log2(min(width, height))) + 1), at least 1.
    static int LitLevels(int width, int height);
    // The targets of the enhanced look (none until the first enhanced frame, or after a release).
    Sdl::SDL_GPUTexture* ShadowMap() const { return shadowMap_; }
    Sdl::SDL_GPUTexture* OcclusionTarget() const { return occlusionTarget_; }
    Sdl::SDL_GPUTexture* LitColour() const { return litColour_; }
    Sdl::SDL_GPUTexture* LitDepth() const { return litDepth_; }
    // The sun's shadow view-projection while a frame's lit draws are made with a shadow map.
    const std::optional<Matrix4x4>& SunMatrix() const { return sunMatrix_; }
    // The light block of the current frame, as pushed.
    const PointLightsBlock& LightBlock() const { return lightBlock_; }

    // Statistics of the last presented frame.
    int DrawCalls() const { return drawCalls_; }
    int Triangles() const { return triangles_; }
    float GpuWait() const { return gpuWait_; }
    RenderStats Stats() const { return {drawCalls_, triangles_, gpuWait_}; }
    // The current targets: render size and the scene's sample count.
    int RenderWidth() const { return renderWidth_; }
    int RenderHeight() const { return renderHeight_; }
    int SceneSamples() const { return sceneSamples_; }
    // The left and right eye images: both made while Stereo is not Off, else none.
    const std::array<Sdl::SDL_GPUTexture*, 2>& EyeTargets() const { return eyeTargets_; }
    // The gamma pass's target, made on the first frame whose gamma is not exactly 1.
    Sdl::SDL_GPUTexture* GradedTarget() const { return gradedTarget_; }
    // -1 while the left eye is drawn, +1 for the right eye, 0 otherwise.
    int CurrentEye() const { return currentEye_; }

    // ---- Canvas ----------------------------------------------------------------------------

    static constexpr float CanvasHeight = 360;
    static constexpr int CanvasQuads = CanvasCapacity / 6;

    struct CanvasBatch {
        int First = 0;
        int Count = 0;
        Render::Material Material;
        bool operator==(const CanvasBatch&) const = default;
    };
    // The material of a canvas quad: the texture (-1 for a plain colour) through the palette
    // texture (-1 for none), tinted by the colour, in the Overlay pass.
    static Render::Material OverlayMaterial(int texture, int palette, Vector4 colour);
    // One quad in canvas units with texture corners uv0 (top left) and uv1 (bottom right).
    void AddQuad(const CanvasRect& rect, Vector2 uv0, Vector2 uv1, const Material& material);
    // A source rectangle of a texture (pixels) drawn into a destination rectangle.
    void DrawImage(int texture, int palette, Vector2 textureSize, const CanvasRect& source,
                   const CanvasRect& destination, Vector4 tint);
    // A frame of thickness t inside the rectangle.
    void FrameRect(const CanvasRect& rect, float t, Vector4 colour);
    // The part of the canvas inside the window's safe area.
    CanvasRect CanvasSafeArea() const;
    static CanvasRect CanvasSafeArea(float aspect, Resolution size, const WindowRect& safe);
    // Canvas units to clip space, with a margin on every side (a fraction of each extent).
    static Matrix4x4 CanvasMatrix(float width, float margin);
    // The step of Present that stages the canvas and appends its batches to the main queue as
    // Overlay draws of the canvas mesh, then empties the canvas.
    void QueueCanvas();
    const std::vector<Vertex>& CanvasVertices() const { return canvasVertices_; }
    const std::vector<CanvasBatch>& CanvasBatches() const { return canvasBatches_; }

    // ---- Scene passes and insets ----------------------------------------------------------

    // What an inset draws: the frame's main queue (and the sky) from its own camera, or only
    // its own list.
    enum class InsetContent : int { Scene = 0, Own = 1 };
    // Whether an inset is drawn before the canvas or after it.
    enum class InsetLayer : int { Under = 0, Over = 1 };
    // A small view drawn into a rectangle of the canvas after the main scene.
    class Inset {
    public:
        std::vector<DrawCommand> Commands;
        InsetContent Content = InsetContent::Scene;
        InsetLayer Layer = InsetLayer::Under;
        Render::View View;
        CanvasRect Rect; // canvas units
    };

    // Opens an inset of this frame; until EndInset, Queue is its own list.
    void BeginInset(const View& view, const CanvasRect& rect, InsetContent content, InsetLayer layer);
    void EndInset();
    // The insets opened this frame, in opening order, and the one open now (none between).
    const std::vector<Inset*>& FrameInsets() const { return frameInsets_; }
    const Inset* CurrentInset() const { return currentInset_; }
    // Every inset of the frame goes back to the free stack; Present calls it.
    void ClearInsets();
    // On Direct3D 12 the frame may be split over several command buffers.
    bool HeapBound() const { return gpu_.Backend == GpuBackend::Direct3D12; }
    // Triangles of the Solid, DoubleSided or Mirror pass; and of those, the lit ones outside
    // mirrors (the enhanced look's depth and shadow passes draw them).
    static bool Opaque(const DrawCommand& command);
    static bool CastsShadow(const DrawCommand& command);
    // Of the opaque draws, those the lit pass is certain to draw at every pixel the depth
    // prepass covers and at the same depth: lit triangles of the Solid or DoubleSided pass
    // without depth pull, untextured or with a colour texture that has no transparent texel.
    bool FillsDepth(const DrawCommand& command) const;

    // ---- Colour expansion ------------------------------------------------------------------

    using ColourKey = Render::ColourKey;
    // How a draw is shaded: with the enhanced program or not, and its mode there (1 lit
    // triangles, 2 lit lines and sprites, 3 an overlay drawn from indices, 4 an overlay drawn
    // from a replaced image).
    struct DrawMode {
        bool Enhanced = false;
        int Mode = 0;
        bool operator==(const DrawMode&) const = default;
    };

    // A palette: a 256 x 1 RGBA texture of exactly 1,024 bytes, which are also kept (the same
    // array) for expanding index textures through it. Every palette a draw may name is made
    // here; an RGBA texture made any other way is no palette.
    int CreatePaletteTexture(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    int CreatePaletteTexture(std::span<const std::uint8_t> bytes); // keeps a copy
    // An index texture whose bytes are kept by reference for the expansion (the span form
    // keeps a copy).
    int CreateIndexTexture(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    // (Texture, Palette, max(1, FrameCount)).
    static ColourKey KeyOf(const Material& material);
    // A texture, not Original shading, and neither a Mirror nor an Overlay pass.
    static bool NeedsColours(const Material& material);
    DrawMode ModeOf(const DrawCommand& command) const;
    // Asks for a material's colour texture ahead of its first draw; it is made at the next
    // Present.
    void Prepare(const Material& material);
    // Registers width x height RGBA texels per frame, the key's frames stacked (exactly
    // frames x width x height x 4 bytes, else an argument error), to take the place of the
    // expansion; a colour texture the key already has is released and rebuilt on request.
    void Replace(const Material& material, int width, int height,
                 std::shared_ptr<const std::vector<std::uint8_t>> rgba);
    void Replace(const ColourKey& key, int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> rgba);
    // The same for a canvas image (one frame); palette updates leave it alone.
    void ReplaceImage(int texture, int palette, int width, int height,
                      std::shared_ptr<const std::vector<std::uint8_t>> rgba);
    // Releases the colour textures superseded since the last call.
    void ReleaseStale();
    // Bytes of the colour textures made and of the expandable keys waiting.
    std::int64_t ColourBytes() const;
    // Whether the key has a source: a replacement, or a known palette and index copy whose
    // height the frame count divides.
    bool CanExpand(const ColourKey& key) const;
    // Level 0 of one frame (the key must have a source).
    std::pair<int, int> SizeOf(const ColourKey& key) const;
    std::int64_t ColourSize(const ColourKey& key) const;
    // Fills a destination of ColourSize bytes: each frame's chain in turn.
    void Expand(const ColourKey& key, std::span<std::uint8_t> destination) const;
    // The key's colour texture, or EmptyColour when it has none.
    Sdl::SDL_GPUTexture* ColourTexture(const ColourKey& key) const;
    Sdl::SDL_GPUSampler* ColourSampler() const { return colours_.ColourSampler; }
    Sdl::SDL_GPUTexture* EmptyColour() const { return colours_.EmptyColour; }
    const ColourTables& Colours() const { return colours_; }

private:
    struct TextureEntry {
        Sdl::SDL_GPUTexture* Texture = nullptr;
        int Width = 0, Height = 0, TexelBytes = 0;
        std::uint64_t Version = 0; // counts the updates of its pixels
    };
    struct MeshEntry {
        Sdl::SDL_GPUBuffer* Buffer = nullptr;
        std::uint32_t Bytes = 0;
        std::uint64_t Version = 0; // counts the updates of a dynamic mesh's vertices
    };
    struct Staged {
        Sdl::SDL_GPUCopyPass* Pass = nullptr;
        Sdl::SDL_GPUTransferBuffer* Buffer = nullptr;
        std::uint32_t Offset = 0;
        bool Own = false; // a buffer of its own, released once the copy is recorded
    };

    void Construct();
    int CreateTexture(Sdl::SDL_GPUTextureFormat format, int texelBytes, int width, int height,
                      std::span<const std::uint8_t> bytes);
    Sdl::SDL_GPUSampler* MakeSampler(Sdl::SDL_GPUFilter filter, Sdl::SDL_GPUSamplerAddressMode address, float maxLod);
    Staged UploadPass(std::span<const std::uint8_t> bytes);
    void Upload(Sdl::SDL_GPUTexture* texture, int width, int height, std::span<const std::uint8_t> bytes);
    void Done(const Staged& staged);
    void CheckTexture(int handle) const;
    void CheckMesh(int handle) const;
    void ReleaseFence(Sdl::SDL_GPUFence*& fence);

    // Frame steps.
    void DiscardFrame();
    void QueueStream();
    void UploadDynamic(Sdl::SDL_GPUCommandBuffer* commands);
    void EnsureTargets(int width, int height);
    void ReleaseTargets();
    Sdl::SDL_GPUTexture* MakeTarget(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUTextureUsageFlags usage, int width,
                                    int height, int samples, int levels = 1);
    // Begins the scene pass of a view: the colour target (through the multisampled scene
    // targets and their resolve with anti-aliasing), cleared unless the backdrop is Keep, and
    // the scene depth.
    Sdl::SDL_GPURenderPass* BeginScene(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* target, Vector4 clear);
    // The passes of a scene over a list, in pass order up to OnTop (Overlay too when asked),
    // with the sky given behind them. The sky is drawn after the opaque passes, where their
    // depth left the background: every opaque pixel covers it whatever the order, so the
    // picture is the one of the sky drawn first, without shading the sky under the walls.
    void DrawScenePasses(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPURenderPass*& pass,
                         const std::vector<DrawCommand>& list, const View& view, bool sky, bool overlay);
    // The scene of one view (the frame, or one stereo eye) into the output target, in the look
    // the frame's lighting selects.
    void RenderView(Sdl::SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear);
    // The scene of the original look; a split frame (Reserve) goes on in another command buffer.
    void RenderScene(Sdl::SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear);
    // The scene of the enhanced look: shadow map, depth prepass, lit pass, occlusion and post,
    // then the canvas or the insets.
    void RenderEnhanced(Sdl::SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear,
                        const Render::Lighting& lighting);
    void Blit(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* swapchain, std::uint32_t width,
              std::uint32_t height);
    float Submit(Sdl::SDL_GPUCommandBuffer* commands, bool offscreen);
    void Save(Sdl::SDL_GPUCommandBuffer* commands, const std::filesystem::path& path);
    // Stereo and gamma (RendererStereo.cpp).
    void EnsureEyes();
    void ReleaseEyes();
    // Each eye's scene into its target, then the composite into the frame texture.
    void RenderEyes(Sdl::SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear);
    void CompositeStereo(Sdl::SDL_GPUCommandBuffer* commands);
    // Sets the texture to show: the frame texture, or the graded target when gamma is not 1.
    void ApplyGamma(Sdl::SDL_GPUCommandBuffer* commands);
    void ReleaseGraded();

    Window& window_;
    GpuBackend wish_;
    std::unique_ptr<GpuDevice> device_;
    bool deviceMade_ = false, windowClaimed_ = false, disposed_ = false;
    ShaderFormat format_;
    GpuInfo gpu_;
    std::string swapchainFormat_, depthFormat_;
    Sdl::SDL_GPUTextureFormat sceneDepthFormat_ = Sdl::SDL_GPU_TEXTUREFORMAT_D24_UNORM;
    Sdl::SDL_GPUTextureFormat sampledDepthFormat_ = Sdl::SDL_GPU_TEXTUREFORMAT_D16_UNORM;
    Sdl::SDL_GPUSampler* indexSampler_ = nullptr;
    Sdl::SDL_GPUSampler* paletteSampler_ = nullptr;
    Sdl::SDL_GPUSampler* linearSampler_ = nullptr;
    int currentPresentMode_ = PresentVSync;

    std::vector<TextureEntry> textures_;
    std::vector<MeshEntry> meshes_;
    std::map<int, DynamicMesh> dynamic_; // by handle: the order they were made in
    Sdl::SDL_GPUCommandBuffer* uploadCommands_ = nullptr;
    Sdl::SDL_GPUCopyPass* uploadPass_ = nullptr;
    Sdl::SDL_GPUTransferBuffer* ring_ = nullptr;
    std::uint32_t ringCursor_ = 0;
    Sdl::SDL_GPUFence* uploadFence_ = nullptr;
    Sdl::SDL_GPUTransferBuffer* colourStaging_ = nullptr;
    std::int64_t colourCapacity_ = 0;
    std::vector<Vertex> stream_;

    std::unordered_map<PipelineKey, Sdl::SDL_GPUGraphicsPipeline*, PipelineKeyHash> pipelines_;

    std::vector<DrawCommand> queue_;
    Sdl::SDL_GPUTexture* frameTexture_ = nullptr;
    Sdl::SDL_GPUTexture* sceneDepth_ = nullptr;
    Sdl::SDL_GPUTexture* multiColour_ = nullptr;
    Sdl::SDL_GPUTexture* multiDepth_ = nullptr;
    Sdl::SDL_GPUTexture* outputTarget_ = nullptr;
    Sdl::SDL_GPUTexture* shown_ = nullptr; // the texture the blit and the screenshot read
    int renderWidth_ = 0, renderHeight_ = 0, sceneSamples_ = 1, currentSamples_ = 1;
    bool targetsStereo_ = false;
    int currentEye_ = 0;
    std::array<Sdl::SDL_GPUTexture*, 2> eyeTargets_{};
    Sdl::SDL_GPUTexture* gradedTarget_ = nullptr;
    Sdl::SDL_GPUFence* offscreenFence_ = nullptr;
    int frameDraws_ = 0, frameTriangles_ = 0;
    int drawCalls_ = 0, triangles_ = 0;
    float gpuWait_ = 0;
    bool swapchainFailing_ = false;

    std::vector<Vertex> canvasVertices_;
    std::vector<CanvasBatch> canvasBatches_;

    // Passes (RendererPasses.cpp, RendererInsets.cpp, RendererPanorama.cpp). A pass is always
    // begun through BeginPass, so the record and the band state describe the open pass.
    struct PassRecord {
        Sdl::SDL_GPUColorTargetInfo Colour{}; // load operation load
        bool HasColour = false;
        Sdl::SDL_GPUDepthStencilTargetInfo Depth{}; // load operation load
        Sdl::SDL_GPUViewport Viewport{};
        Sdl::SDL_Rect Scissor{};
        bool Clipped = false;
    };
    Sdl::SDL_GPURenderPass* BeginPass(Sdl::SDL_GPUCommandBuffer* commands, const Sdl::SDL_GPUColorTargetInfo* colour,
                                      const Sdl::SDL_GPUDepthStencilTargetInfo& depth);
    Sdl::SDL_GPURenderPass* BeginOver(Sdl::SDL_GPUCommandBuffer* commands);
    void ClipPass(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_GPUViewport& viewport, const Sdl::SDL_Rect& scissor);
    void UseBand(Sdl::SDL_GPURenderPass* pass, int band);
    // Sets the pass's viewport (the clip viewport of a clipped pass, else the whole target)
    // with that depth range.
    void DepthRange(Sdl::SDL_GPURenderPass* pass, float low, float high);
    void DrawPass(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPURenderPass*& pass,
                  const std::vector<DrawCommand>& list, Render::Pass which, const View& view);
    void Reserve(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPURenderPass*& pass);
    // Submits the command buffer (waiting for it when asked) and goes on in a new one: the
    // frame's point-light block is pushed again and the open pass, if any, begun again from
    // its record.
    void Resubmit(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPURenderPass** pass, bool wait);
    // With PassTimes: waits for what is recorded so far and books the time since the last lap
    // under the name (a prefix for the look or the inset, then the name).
    void Lap(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPURenderPass** pass, std::string_view name);
    // Whether a pass may be ended and begun again midway, so its depth must be stored.
    bool Splits() const { return HeapBound() || PassTimes != nullptr; }
    void DrawOne(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPURenderPass* pass, const DrawCommand& command,
                 const View& view);
    // The enhanced program's draw (mode 1 to 4), with the matrix DrawOne made.
    void DrawEnhanced(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPURenderPass* pass, const DrawCommand& command,
                      const Matrix4x4& matrix, int mode, const View& view);
    void RenderInsets(Sdl::SDL_GPUCommandBuffer*& commands, InsetLayer layer);
    void RenderInset(Sdl::SDL_GPUCommandBuffer*& commands, const Inset& inset);
    void RenderCanvas(Sdl::SDL_GPUCommandBuffer*& commands);
    void BindPanorama(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPURenderPass* pass,
                      const Render::Panorama& panorama, int image, float rowShift, Vector3 camera);
    void DrawSky(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPURenderPass* pass, const View& view,
                 const Render::Panorama& panorama);

    // Enhanced look (RendererEnhanced.cpp).
    void EnsureEnhanced();
    // The targets bound to the render size; and all four.
    void ReleaseLitTargets();
    void ReleaseEnhanced();
    // Chooses the frame's lights for the view and pushes their block (fragment slot 1).
    void PushLights(Sdl::SDL_GPUCommandBuffer* commands, const View& view);
    // One depth-only pass over the main queue: the shadow casters (Shadow) or the opaque draws (Depth).
    void RenderDepth(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPUTexture* target, const Matrix4x4& matrix,
                     Output output);
    // The depth prepass of the lit pass: the draws that fill depth first, their depth copied to
    // the scene depth target for the lit pass to start from, then the other opaque draws (the
    // prepass's depth is the same in any order). Without multisampling only.
    void RenderDepthFirst(Sdl::SDL_GPUCommandBuffer*& commands, const Matrix4x4& matrix);
    // The opaque or shadow-casting draws of the queue that pass a filter into an open depth pass.
    template <class Filter>
    void DepthDraws(Sdl::SDL_GPUCommandBuffer*& commands, Sdl::SDL_GPURenderPass*& pass, const Matrix4x4& matrix,
                    Output output, Filter filter);
    Sdl::SDL_GPURenderPass* BeginDepth(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* target, bool load);
    // Whether the shadow map must be drawn for this sun matrix: false when the map holds the
    // same casters, drawn alike from the same matrix, as the last time it was drawn (the bytes of
    // every caster's draw and, on the stream, of its vertices; the update counts of other
    // meshes and of the textures they are tested against).
    bool ShadowChanged(const Matrix4x4& sun);
    void DrawDepth(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPURenderPass* pass, const DrawCommand& command,
                   const Matrix4x4& matrix, Output output);
    void RenderPost(Sdl::SDL_GPUCommandBuffer*& commands, const View& view, const Render::Lighting& lighting);
    // One full-screen triangle of a program into a target, with the post block.
    void ScreenPass(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* target, const char* program,
                    const Sdl::SDL_GPUTextureSamplerBinding* samplers, int samplerCount, const PostUniforms& uniforms);

    PassRecord passRecord_;
    std::int64_t lapStart_ = 0;   // nanoseconds of the steady clock at the last lap
    std::string lapPrefix_;       // "lit " in the enhanced look's lit pass, "inset " in insets
    int bandSet_ = 0;
    bool hasBand_ = false;
    int descriptors_ = 0; // descriptor slots used by the current command buffer (Direct3D 12)
    Sdl::SDL_GPUCommandBuffer* swapchainCommands_ = nullptr; // the frame's, when it holds the swapchain
    std::vector<std::unique_ptr<Inset>> insetStore_; // every inset ever made
    std::vector<Inset*> freeInsets_;
    std::vector<Inset*> frameInsets_; // in opening order
    Inset* currentInset_ = nullptr;

    // Colour expansion (RendererColours.cpp).
    void CreateColourSampler();
    void KeepIndices(int handle, int width, int height, std::span<const std::uint8_t> bytes);
    void KeepIndices(int handle, int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    void Changed(int handle, int width, int height, std::span<const std::uint8_t> bytes);
    void PrepareColours(Sdl::SDL_GPUCommandBuffer* commands);
    void FindMissing(const std::vector<DrawCommand>& commands);
    void UploadBatch(Sdl::SDL_GPUCopyPass* pass);
    void ExpandChunk(std::size_t first, std::size_t end, std::span<const std::int64_t> offsets);
    Sdl::SDL_GPUTexture* CreateColours(const ColourKey& key);
    void ReleaseColoursFrom(std::int64_t textureMark);
    void DisposeColours();
    ColourTables colours_;

    Render::EffectQuality quality_ = Render::EffectQuality::Full;
    std::int64_t screenshotsWritten_ = 0;
    Sdl::SDL_GPUTexture* shadowMap_ = nullptr;
    Sdl::SDL_GPUTexture* occlusionTarget_ = nullptr;
    Sdl::SDL_GPUTexture* litColour_ = nullptr;
    Sdl::SDL_GPUTexture* litDepth_ = nullptr;
    std::optional<Matrix4x4> sunMatrix_;
    std::vector<std::uint8_t> shadowDrawn_, shadowScratch_; // what the shadow map holds; the frame's
    bool shadowValid_ = false;                              // whether shadowDrawn_ describes the map
    bool sceneDepthLoaded_ = false; // the next scene pass starts from the prepass's certain depth
    PointLightsBlock lightBlock_{};
};

} // namespace Qel::Engine::Render
