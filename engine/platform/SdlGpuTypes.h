/*
 * Declares the GPU-side types of SDL3's C ABI, so the renderer can fill structs and call the
 * loaded GPU functions without SDL's headers. Handles are incomplete structs, held only by
 * pointer. Enums fix int as their underlying type so each field is four bytes wide. Flag sets are
 * unsigned aliases whose single-bit constants combine with |. The description structs keep SDL's
 * field order with their padding bytes spelled out, so a struct filled here can be passed by
 * address; texture format values come from their position in one X-macro list.
 */
#pragma once
// SDL3 types of the GPU interface (see Sdl.h): opaque handles, the enumerations and flag bits,
// and the description structs the renderer fills. Sizes, field order and values follow SDL3's
// C ABI; the ABI test compares them with SDL's own headers when those are at hand.
#include <cstddef>
#include <cstdint>

#include "engine/platform/SdlCommonTypes.h"

namespace Qel::Engine::Sdl {

// Declaring the same incomplete struct again in this namespace names the same type, so this header
// and the video types can be included in either order.
struct SDL_Window; // declared with the video types as well

// Opaque handles.
struct SDL_GPUDevice;
// These are incomplete types: the engine can neither copy nor look inside them, only pass back to
// SDL the pointers that SDL hands out.
struct SDL_GPUBuffer;
struct SDL_GPUTransferBuffer;
struct SDL_GPUTexture;
struct SDL_GPUSampler;
struct SDL_GPUShader;
struct SDL_GPUGraphicsPipeline;
struct SDL_GPUCommandBuffer;
struct SDL_GPURenderPass;
struct SDL_GPUCopyPass;
struct SDL_GPUFence;

// A color of four floats, used as clear_color by color targets and blits.
struct SDL_FColor {
    float r, g, b, a;
};

enum SDL_FlipMode : int {
    SDL_FLIP_NONE = 0,
    SDL_FLIP_HORIZONTAL = 1,
    SDL_FLIP_VERTICAL = 2,
};

// With int as the fixed underlying type, every enum field below is four bytes, the width the
// mirrored C structs use.
enum SDL_GPUPrimitiveType : int {
    SDL_GPU_PRIMITIVETYPE_TRIANGLELIST = 0,
    SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP = 1,
    SDL_GPU_PRIMITIVETYPE_LINELIST = 2,
    SDL_GPU_PRIMITIVETYPE_LINESTRIP = 3,
    SDL_GPU_PRIMITIVETYPE_POINTLIST = 4,
};

// Sets what a pass does with a target's old contents: keep them, replace them with the clear
// value, or leave them undefined.
enum SDL_GPULoadOp : int {
    SDL_GPU_LOADOP_LOAD = 0,
    SDL_GPU_LOADOP_CLEAR = 1,
    SDL_GPU_LOADOP_DONT_CARE = 2,
};

// The RESOLVE values write the multisampled result into resolve_texture of SDL_GPUColorTargetInfo;
// RESOLVE_AND_STORE also keeps the multisampled texture.
enum SDL_GPUStoreOp : int {
    SDL_GPU_STOREOP_STORE = 0,
    SDL_GPU_STOREOP_DONT_CARE = 1,
    SDL_GPU_STOREOP_RESOLVE = 2,
    SDL_GPU_STOREOP_RESOLVE_AND_STORE = 3,
};

// Every texture format in SDL's order; FormatName prints them, so none may be skipped.
#define QEL_SDL_GPU_TEXTURE_FORMATS(X)                                                                         \
    X(INVALID) X(A8_UNORM) X(R8_UNORM) X(R8G8_UNORM) X(R8G8B8A8_UNORM) X(R16_UNORM) X(R16G16_UNORM)            \
    X(R16G16B16A16_UNORM) X(R10G10B10A2_UNORM) X(B5G6R5_UNORM) X(B5G5R5A1_UNORM) X(B4G4R4A4_UNORM)             \
    X(B8G8R8A8_UNORM) X(BC1_RGBA_UNORM) X(BC2_RGBA_UNORM) X(BC3_RGBA_UNORM) X(BC4_R_UNORM) X(BC5_RG_UNORM)     \
    X(BC7_RGBA_UNORM) X(BC6H_RGB_FLOAT) X(BC6H_RGB_UFLOAT) X(R8_SNORM) X(R8G8_SNORM) X(R8G8B8A8_SNORM)         \
    X(R16_SNORM) X(R16G16_SNORM) X(R16G16B16A16_SNORM) X(R16_FLOAT) X(R16G16_FLOAT) X(R16G16B16A16_FLOAT)      \
    X(R32_FLOAT) X(R32G32_FLOAT) X(R32G32B32A32_FLOAT) X(R11G11B10_UFLOAT) X(R8_UINT) X(R8G8_UINT)             \
    X(R8G8B8A8_UINT) X(R16_UINT) X(R16G16_UINT) X(R16G16B16A16_UINT) X(R32_UINT) X(R32G32_UINT)                \
    X(R32G32B32A32_UINT) X(R8_INT) X(R8G8_INT) X(R8G8B8A8_INT) X(R16_INT) X(R16G16_INT) X(R16G16B16A16_INT)    \
    X(R32_INT) X(R32G32_INT) X(R32G32B32A32_INT) X(R8G8B8A8_UNORM_SRGB) X(B8G8R8A8_UNORM_SRGB)                 \
    X(BC1_RGBA_UNORM_SRGB) X(BC2_RGBA_UNORM_SRGB) X(BC3_RGBA_UNORM_SRGB) X(BC7_RGBA_UNORM_SRGB) X(D16_UNORM)   \
    X(D24_UNORM) X(D32_FLOAT) X(D24_UNORM_S8_UINT) X(D32_FLOAT_S8_UINT) X(ASTC_4x4_UNORM) X(ASTC_5x4_UNORM)    \
    X(ASTC_5x5_UNORM) X(ASTC_6x5_UNORM) X(ASTC_6x6_UNORM) X(ASTC_8x5_UNORM) X(ASTC_8x6_UNORM)                  \
    X(ASTC_8x8_UNORM) X(ASTC_10x5_UNORM) X(ASTC_10x6_UNORM) X(ASTC_10x8_UNORM) X(ASTC_10x10_UNORM)             \
    X(ASTC_12x10_UNORM) X(ASTC_12x12_UNORM) X(ASTC_4x4_UNORM_SRGB) X(ASTC_5x4_UNORM_SRGB)                      \
    X(ASTC_5x5_UNORM_SRGB) X(ASTC_6x5_UNORM_SRGB) X(ASTC_6x6_UNORM_SRGB) X(ASTC_8x5_UNORM_SRGB)                \
    X(ASTC_8x6_UNORM_SRGB) X(ASTC_8x8_UNORM_SRGB) X(ASTC_10x5_UNORM_SRGB) X(ASTC_10x6_UNORM_SRGB)              \
    X(ASTC_10x8_UNORM_SRGB) X(ASTC_10x10_UNORM_SRGB) X(ASTC_12x10_UNORM_SRGB) X(ASTC_12x12_UNORM_SRGB)         \
    X(ASTC_4x4_FLOAT) X(ASTC_5x4_FLOAT) X(ASTC_5x5_FLOAT) X(ASTC_6x5_FLOAT) X(ASTC_6x6_FLOAT)                  \
    X(ASTC_8x5_FLOAT) X(ASTC_8x6_FLOAT) X(ASTC_8x8_FLOAT) X(ASTC_10x5_FLOAT) X(ASTC_10x6_FLOAT)                \
    X(ASTC_10x8_FLOAT) X(ASTC_10x10_FLOAT) X(ASTC_12x10_FLOAT) X(ASTC_12x12_FLOAT)

// Values follow list position: INVALID is 0, A8_UNORM is 1, R8_UNORM is 2, and so on. Inserting,
// dropping or reordering an entry shifts every later value away from SDL's.
enum SDL_GPUTextureFormat : int {
// Pastes the prefix onto each list entry, so X(R8_UNORM) becomes SDL_GPU_TEXTUREFORMAT_R8_UNORM
// followed by a comma.
#define QEL_SDL_GPU_FORMAT_MEMBER(n) SDL_GPU_TEXTUREFORMAT_##n,
    QEL_SDL_GPU_TEXTURE_FORMATS(QEL_SDL_GPU_FORMAT_MEMBER)
#undef QEL_SDL_GPU_FORMAT_MEMBER
};

using SDL_GPUTextureUsageFlags = std::uint32_t;
// Usage bits combine with |: a texture that is both drawn into and sampled has SAMPLER |
// COLOR_TARGET, which is 3.
inline constexpr SDL_GPUTextureUsageFlags SDL_GPU_TEXTUREUSAGE_SAMPLER = 1u << 0;
inline constexpr SDL_GPUTextureUsageFlags SDL_GPU_TEXTUREUSAGE_COLOR_TARGET = 1u << 1;
inline constexpr SDL_GPUTextureUsageFlags SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET = 1u << 2;

enum SDL_GPUTextureType : int {
    SDL_GPU_TEXTURETYPE_2D = 0,
    SDL_GPU_TEXTURETYPE_2D_ARRAY = 1,
    SDL_GPU_TEXTURETYPE_3D = 2,
    SDL_GPU_TEXTURETYPE_CUBE = 3,
    SDL_GPU_TEXTURETYPE_CUBE_ARRAY = 4,
};

// These are indices, not counts: SAMPLECOUNT_4 is 2, so a sample count must be mapped to the
// enumerator rather than stored as a number.
enum SDL_GPUSampleCount : int {
    SDL_GPU_SAMPLECOUNT_1 = 0,
    SDL_GPU_SAMPLECOUNT_2 = 1,
    SDL_GPU_SAMPLECOUNT_4 = 2,
    SDL_GPU_SAMPLECOUNT_8 = 3,
};

using SDL_GPUBufferUsageFlags = std::uint32_t;
inline constexpr SDL_GPUBufferUsageFlags SDL_GPU_BUFFERUSAGE_VERTEX = 1u << 0;
inline constexpr SDL_GPUBufferUsageFlags SDL_GPU_BUFFERUSAGE_INDEX = 1u << 1;

// UPLOAD buffers carry data from the CPU to the GPU; DOWNLOAD buffers carry it back.
enum SDL_GPUTransferBufferUsage : int {
    SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD = 0,
    SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD = 1,
};

enum SDL_GPUShaderStage : int {
    SDL_GPU_SHADERSTAGE_VERTEX = 0,
    SDL_GPU_SHADERSTAGE_FRAGMENT = 1,
};

using SDL_GPUShaderFormat = std::uint32_t;
// Each format is one bit, so a set of formats is a mask tested with &; INVALID is the empty mask.
inline constexpr SDL_GPUShaderFormat SDL_GPU_SHADERFORMAT_INVALID = 0;
inline constexpr SDL_GPUShaderFormat SDL_GPU_SHADERFORMAT_SPIRV = 1u << 1;
inline constexpr SDL_GPUShaderFormat SDL_GPU_SHADERFORMAT_DXBC = 1u << 2;
inline constexpr SDL_GPUShaderFormat SDL_GPU_SHADERFORMAT_DXIL = 1u << 3;
inline constexpr SDL_GPUShaderFormat SDL_GPU_SHADERFORMAT_MSL = 1u << 4;

// The values have gaps, so each one is given explicitly; position in the list says nothing about
// the number.
enum SDL_GPUVertexElementFormat : int {
    SDL_GPU_VERTEXELEMENTFORMAT_INVALID = 0,
    SDL_GPU_VERTEXELEMENTFORMAT_FLOAT = 9,
    SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2 = 10,
    SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3 = 11,
    SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4 = 12,
    SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4 = 16,
    SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM = 20,
};

enum SDL_GPUVertexInputRate : int {
    SDL_GPU_VERTEXINPUTRATE_VERTEX = 0,
    SDL_GPU_VERTEXINPUTRATE_INSTANCE = 1,
};

enum SDL_GPUFillMode : int {
    SDL_GPU_FILLMODE_FILL = 0,
    SDL_GPU_FILLMODE_LINE = 1,
};

enum SDL_GPUCullMode : int {
    SDL_GPU_CULLMODE_NONE = 0,
    SDL_GPU_CULLMODE_FRONT = 1,
    SDL_GPU_CULLMODE_BACK = 2,
};

enum SDL_GPUFrontFace : int {
    SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE = 0,
    SDL_GPU_FRONTFACE_CLOCKWISE = 1,
};

// INVALID is 0, so a zero-filled depth-stencil state or sampler carries an invalid compare op
// until one is set.
enum SDL_GPUCompareOp : int {
    SDL_GPU_COMPAREOP_INVALID = 0,
    SDL_GPU_COMPAREOP_NEVER = 1,
    SDL_GPU_COMPAREOP_LESS = 2,
    SDL_GPU_COMPAREOP_EQUAL = 3,
    SDL_GPU_COMPAREOP_LESS_OR_EQUAL = 4,
    SDL_GPU_COMPAREOP_GREATER = 5,
    SDL_GPU_COMPAREOP_NOT_EQUAL = 6,
    SDL_GPU_COMPAREOP_GREATER_OR_EQUAL = 7,
    SDL_GPU_COMPAREOP_ALWAYS = 8,
};

enum SDL_GPUStencilOp : int {
    SDL_GPU_STENCILOP_INVALID = 0,
    SDL_GPU_STENCILOP_KEEP = 1,
};

// With INVALID at 0, a zero-filled SDL_GPUColorTargetBlendState has no valid op or factor. Usual
// alpha blending multiplies the source by SRC_ALPHA (7) and the destination by ONE_MINUS_SRC_ALPHA
// (8), then combines them with ADD (1).
enum SDL_GPUBlendOp : int {
    SDL_GPU_BLENDOP_INVALID = 0,
    SDL_GPU_BLENDOP_ADD = 1,
    SDL_GPU_BLENDOP_SUBTRACT = 2,
    SDL_GPU_BLENDOP_REVERSE_SUBTRACT = 3,
    SDL_GPU_BLENDOP_MIN = 4,
    SDL_GPU_BLENDOP_MAX = 5,
};

enum SDL_GPUBlendFactor : int {
    SDL_GPU_BLENDFACTOR_INVALID = 0,
    SDL_GPU_BLENDFACTOR_ZERO = 1,
    SDL_GPU_BLENDFACTOR_ONE = 2,
    SDL_GPU_BLENDFACTOR_SRC_COLOR = 3,
    SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_COLOR = 4,
    SDL_GPU_BLENDFACTOR_DST_COLOR = 5,
    SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_COLOR = 6,
    SDL_GPU_BLENDFACTOR_SRC_ALPHA = 7,
    SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA = 8,
    SDL_GPU_BLENDFACTOR_DST_ALPHA = 9,
    SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_ALPHA = 10,
};

using SDL_GPUColorComponentFlags = std::uint8_t;
// These are the bits of color_write_mask; all four channels together are 0xF.
inline constexpr SDL_GPUColorComponentFlags SDL_GPU_COLORCOMPONENT_R = 1u << 0;
inline constexpr SDL_GPUColorComponentFlags SDL_GPU_COLORCOMPONENT_G = 1u << 1;
inline constexpr SDL_GPUColorComponentFlags SDL_GPU_COLORCOMPONENT_B = 1u << 2;
inline constexpr SDL_GPUColorComponentFlags SDL_GPU_COLORCOMPONENT_A = 1u << 3;

enum SDL_GPUFilter : int {
    SDL_GPU_FILTER_NEAREST = 0,
    SDL_GPU_FILTER_LINEAR = 1,
};

enum SDL_GPUSamplerMipmapMode : int {
    SDL_GPU_SAMPLERMIPMAPMODE_NEAREST = 0,
    SDL_GPU_SAMPLERMIPMAPMODE_LINEAR = 1,
};

enum SDL_GPUSamplerAddressMode : int {
    SDL_GPU_SAMPLERADDRESSMODE_REPEAT = 0,
    SDL_GPU_SAMPLERADDRESSMODE_MIRRORED_REPEAT = 1,
    SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE = 2,
};

// VSYNC waits for vertical blank; IMMEDIATE presents at once and may tear; MAILBOX replaces a
// frame still waiting with the newer one.
enum SDL_GPUPresentMode : int {
    SDL_GPU_PRESENTMODE_VSYNC = 0,
    SDL_GPU_PRESENTMODE_IMMEDIATE = 1,
    SDL_GPU_PRESENTMODE_MAILBOX = 2,
};

enum SDL_GPUSwapchainComposition : int {
    SDL_GPU_SWAPCHAINCOMPOSITION_SDR = 0,
    SDL_GPU_SWAPCHAINCOMPOSITION_SDR_LINEAR = 1,
};

// Device creation and device facts (property names).
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN = "SDL.gpu.device.create.debugmode";
// Property keys are looked up by their text, which must match SDL's exactly; they are set in a
// property set that is passed by its SDL_PropertiesID.
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING = "SDL.gpu.device.create.name";
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_FEATURE_CLIP_DISTANCE_BOOLEAN =
    "SDL.gpu.device.create.feature.clip_distance";
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_FEATURE_DEPTH_CLAMPING_BOOLEAN =
    "SDL.gpu.device.create.feature.depth_clamping";
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN = "SDL.gpu.device.create.shaders.spirv";
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXIL_BOOLEAN = "SDL.gpu.device.create.shaders.dxil";
inline constexpr const char* SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN = "SDL.gpu.device.create.shaders.msl";
inline constexpr const char* SDL_PROP_GPU_DEVICE_NAME_STRING = "SDL.gpu.device.name";
inline constexpr const char* SDL_PROP_GPU_DEVICE_DRIVER_VERSION_STRING = "SDL.gpu.device.driver_version";

struct SDL_GPUViewport {
    float x, y, w, h;
    float min_depth, max_depth;
};

// When pixels_per_row or rows_per_layer is 0, SDL takes the row and layer size from the texture
// region, so a 64 by 32 region reads 64 tightly packed pixels per row, starting at offset.
struct SDL_GPUTextureTransferInfo {
    SDL_GPUTransferBuffer* transfer_buffer;
    std::uint32_t offset;
    std::uint32_t pixels_per_row;
    std::uint32_t rows_per_layer;
};

struct SDL_GPUTransferBufferLocation {
    SDL_GPUTransferBuffer* transfer_buffer;
    std::uint32_t offset;
};

// Marks a point in one mip level and layer, used where a copy needs only a start;
// SDL_GPUTextureRegion adds the extent w, h, d.
struct SDL_GPUTextureLocation {
    SDL_GPUTexture* texture;
    std::uint32_t mip_level;
    std::uint32_t layer;
    std::uint32_t x, y, z;
};

struct SDL_GPUTextureRegion {
    SDL_GPUTexture* texture;
    std::uint32_t mip_level;
    std::uint32_t layer;
    std::uint32_t x, y, z;
    std::uint32_t w, h, d;
};

struct SDL_GPUBlitRegion {
    SDL_GPUTexture* texture;
    std::uint32_t mip_level;
    std::uint32_t layer_or_depth_plane;
    std::uint32_t x, y, w, h;
};

struct SDL_GPUBufferLocation {
    SDL_GPUBuffer* buffer;
    std::uint32_t offset;
};

struct SDL_GPUBufferRegion {
    SDL_GPUBuffer* buffer;
    std::uint32_t offset;
    std::uint32_t size;
};

// max_anisotropy and compare_op apply only when their enable flag is set. The two padding bytes
// are named so the bytes before props are all fields and can be zeroed.
struct SDL_GPUSamplerCreateInfo {
    SDL_GPUFilter min_filter;
    SDL_GPUFilter mag_filter;
    SDL_GPUSamplerMipmapMode mipmap_mode;
    SDL_GPUSamplerAddressMode address_mode_u;
    SDL_GPUSamplerAddressMode address_mode_v;
    SDL_GPUSamplerAddressMode address_mode_w;
    float mip_lod_bias;
    float max_anisotropy;
    SDL_GPUCompareOp compare_op;
    float min_lod;
    float max_lod;
    bool enable_anisotropy;
    bool enable_compare;
    std::uint8_t padding1, padding2;
    SDL_PropertiesID props;
};

// pitch is the byte distance between consecutive vertices in the slot; with INSTANCE rate the slot
// advances once per instance instead.
struct SDL_GPUVertexBufferDescription {
    std::uint32_t slot;
    std::uint32_t pitch;
    SDL_GPUVertexInputRate input_rate;
    std::uint32_t instance_step_rate;
};

// offset is the attribute's byte position inside one vertex. For a float2 position, a float2 uv
// and a ubyte4 color, the offsets are 0, 8 and 16 and the buffer's pitch is 20.
struct SDL_GPUVertexAttribute {
    std::uint32_t location;
    std::uint32_t buffer_slot;
    SDL_GPUVertexElementFormat format;
    std::uint32_t offset;
};

// Holds pointers to arrays with their counts, not the arrays themselves, so the arrays must
// outlive the pipeline creation call.
struct SDL_GPUVertexInputState {
    const SDL_GPUVertexBufferDescription* vertex_buffer_descriptions;
    std::uint32_t num_vertex_buffers;
    const SDL_GPUVertexAttribute* vertex_attributes;
    std::uint32_t num_vertex_attributes;
};

struct SDL_GPUStencilOpState {
    SDL_GPUStencilOp fail_op;
    SDL_GPUStencilOp pass_op;
    SDL_GPUStencilOp depth_fail_op;
    SDL_GPUCompareOp compare_op;
};

struct SDL_GPUColorTargetBlendState {
    SDL_GPUBlendFactor src_color_blendfactor;
    SDL_GPUBlendFactor dst_color_blendfactor;
    SDL_GPUBlendOp color_blend_op;
    SDL_GPUBlendFactor src_alpha_blendfactor;
    SDL_GPUBlendFactor dst_alpha_blendfactor;
    SDL_GPUBlendOp alpha_blend_op;
    SDL_GPUColorComponentFlags color_write_mask;
    bool enable_blend;
    bool enable_color_write_mask;
    std::uint8_t padding1, padding2;
};

// code points to code_size bytes; the resource counts tell SDL how many samplers, storage
// textures, storage buffers and uniform buffers the shader binds.
struct SDL_GPUShaderCreateInfo {
    std::size_t code_size;
    const std::uint8_t* code;
    const char* entrypoint;
    SDL_GPUShaderFormat format;
    SDL_GPUShaderStage stage;
    std::uint32_t num_samplers;
    std::uint32_t num_storage_textures;
    std::uint32_t num_storage_buffers;
    std::uint32_t num_uniform_buffers;
    SDL_PropertiesID props;
};

// layer_count_or_depth is the layer count for arrays and cubes (6 for one cube) and the depth for
// 3D textures; num_levels is the mip count, 1 for none.
struct SDL_GPUTextureCreateInfo {
    SDL_GPUTextureType type;
    SDL_GPUTextureFormat format;
    SDL_GPUTextureUsageFlags usage;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t layer_count_or_depth;
    std::uint32_t num_levels;
    SDL_GPUSampleCount sample_count;
    SDL_PropertiesID props;
};

struct SDL_GPUBufferCreateInfo {
    SDL_GPUBufferUsageFlags usage;
    std::uint32_t size;
    SDL_PropertiesID props;
};

struct SDL_GPUTransferBufferCreateInfo {
    SDL_GPUTransferBufferUsage usage;
    std::uint32_t size;
    SDL_PropertiesID props;
};

// The three depth bias values apply only when enable_depth_bias is set.
struct SDL_GPURasterizerState {
    SDL_GPUFillMode fill_mode;
    SDL_GPUCullMode cull_mode;
    SDL_GPUFrontFace front_face;
    float depth_bias_constant_factor;
    float depth_bias_clamp;
    float depth_bias_slope_factor;
    bool enable_depth_bias;
    bool enable_depth_clip;
    std::uint8_t padding1, padding2;
};

struct SDL_GPUMultisampleState {
    SDL_GPUSampleCount sample_count;
    std::uint32_t sample_mask;
    bool enable_mask;
    bool enable_alpha_to_coverage;
    std::uint8_t padding2, padding3;
};

// compare_mask and write_mask act on the stencil value; both stencil op states apply only when
// enable_stencil_test is set.
struct SDL_GPUDepthStencilState {
    SDL_GPUCompareOp compare_op;
    SDL_GPUStencilOpState back_stencil_state;
    SDL_GPUStencilOpState front_stencil_state;
    std::uint8_t compare_mask;
    std::uint8_t write_mask;
    bool enable_depth_test;
    bool enable_depth_write;
    bool enable_stencil_test;
    std::uint8_t padding1, padding2, padding3;
};

struct SDL_GPUColorTargetDescription {
    SDL_GPUTextureFormat format;
    SDL_GPUColorTargetBlendState blend_state;
};

// depth_stencil_format is read only when has_depth_stencil_target is true;
// color_target_descriptions points to num_color_targets entries.
struct SDL_GPUGraphicsPipelineTargetInfo {
    const SDL_GPUColorTargetDescription* color_target_descriptions;
    std::uint32_t num_color_targets;
    SDL_GPUTextureFormat depth_stencil_format;
    bool has_depth_stencil_target;
    std::uint8_t padding1, padding2, padding3;
};

struct SDL_GPUGraphicsPipelineCreateInfo {
    SDL_GPUShader* vertex_shader;
    SDL_GPUShader* fragment_shader;
    SDL_GPUVertexInputState vertex_input_state;
    SDL_GPUPrimitiveType primitive_type;
    SDL_GPURasterizerState rasterizer_state;
    SDL_GPUMultisampleState multisample_state;
    SDL_GPUDepthStencilState depth_stencil_state;
    SDL_GPUGraphicsPipelineTargetInfo target_info;
    SDL_PropertiesID props;
};

// clear_color is used when load_op is CLEAR, and the resolve fields apply with the RESOLVE store
// ops. cycle lets SDL swap in another copy of a texture still in use instead of waiting on it.
struct SDL_GPUColorTargetInfo {
    SDL_GPUTexture* texture;
    std::uint32_t mip_level;
    std::uint32_t layer_or_depth_plane;
    SDL_FColor clear_color;
    SDL_GPULoadOp load_op;
    SDL_GPUStoreOp store_op;
    SDL_GPUTexture* resolve_texture;
    std::uint32_t resolve_mip_level;
    std::uint32_t resolve_layer;
    bool cycle;
    bool cycle_resolve_texture;
    std::uint8_t padding1, padding2;
};

// Unlike the color target, the mip level and layer here are single bytes; clear_depth applies when
// load_op is CLEAR.
struct SDL_GPUDepthStencilTargetInfo {
    SDL_GPUTexture* texture;
    float clear_depth;
    SDL_GPULoadOp load_op;
    SDL_GPUStoreOp store_op;
    SDL_GPULoadOp stencil_load_op;
    SDL_GPUStoreOp stencil_store_op;
    bool cycle;
    std::uint8_t clear_stencil;
    std::uint8_t mip_level;
    std::uint8_t layer;
};

// filter matters when source and destination differ in size; clear_color applies when load_op is
// CLEAR.
struct SDL_GPUBlitInfo {
    SDL_GPUBlitRegion source;
    SDL_GPUBlitRegion destination;
    SDL_GPULoadOp load_op;
    SDL_FColor clear_color;
    SDL_FlipMode flip_mode;
    SDL_GPUFilter filter;
    bool cycle;
    std::uint8_t padding1, padding2, padding3;
};

struct SDL_GPUBufferBinding {
    SDL_GPUBuffer* buffer;
    std::uint32_t offset;
};

// Pairs the texture to read with the sampler that reads it, for one sampler slot of a shader.
struct SDL_GPUTextureSamplerBinding {
    SDL_GPUTexture* texture;
    SDL_GPUSampler* sampler;
};

} // namespace Qel::Engine::Sdl
