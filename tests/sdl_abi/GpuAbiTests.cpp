// The GPU side: the description structs, enumerations, flags and property names, every texture
// format's value, and the calls the renderer makes.
#include "tests/sdl_abi/SdlAbi.h"

#include "engine/platform/Sdl.h"

#include <gtest/gtest.h>

// The largest area list: enumeration and flag types and description structs through QEL_ABI_SIZE,
// each struct member through QEL_ABI_FIELD, enumerators and flag bits through QEL_ABI_CONST,
// property-name strings through QEL_ABI_TEXT, and the calls through FN. Order matters only in that
// both expansions keep it. The backslash after the last FN entry carries the definition onto the
// blank line below. That line must stay blank, or whatever is written there joins the list.
// Texture formats are not listed here; they come from QEL_SDL_GPU_TEXTURE_FORMATS.
#define QEL_GPU_FACTS(FN)                                                                                      \
    QEL_ABI_SIZE(SDL_FlipMode)                                                                              \
    QEL_ABI_SIZE(SDL_GPUPrimitiveType)                                                                      \
    QEL_ABI_SIZE(SDL_GPULoadOp)                                                                             \
    QEL_ABI_SIZE(SDL_GPUStoreOp)                                                                            \
    QEL_ABI_SIZE(SDL_GPUTextureFormat)                                                                      \
    QEL_ABI_SIZE(SDL_GPUTextureUsageFlags)                                                                  \
    QEL_ABI_SIZE(SDL_GPUTextureType)                                                                        \
    QEL_ABI_SIZE(SDL_GPUSampleCount)                                                                        \
    QEL_ABI_SIZE(SDL_GPUBufferUsageFlags)                                                                   \
    QEL_ABI_SIZE(SDL_GPUTransferBufferUsage)                                                                \
    QEL_ABI_SIZE(SDL_GPUShaderStage)                                                                        \
    QEL_ABI_SIZE(SDL_GPUShaderFormat)                                                                       \
    QEL_ABI_SIZE(SDL_GPUVertexElementFormat)                                                                \
    QEL_ABI_SIZE(SDL_GPUVertexInputRate)                                                                    \
    QEL_ABI_SIZE(SDL_GPUFillMode)                                                                           \
    QEL_ABI_SIZE(SDL_GPUCullMode)                                                                           \
    QEL_ABI_SIZE(SDL_GPUFrontFace)                                                                          \
    QEL_ABI_SIZE(SDL_GPUCompareOp)                                                                          \
    QEL_ABI_SIZE(SDL_GPUStencilOp)                                                                          \
    QEL_ABI_SIZE(SDL_GPUBlendOp)                                                                            \
    QEL_ABI_SIZE(SDL_GPUBlendFactor)                                                                        \
    QEL_ABI_SIZE(SDL_GPUColorComponentFlags)                                                                \
    QEL_ABI_SIZE(SDL_GPUFilter)                                                                             \
    QEL_ABI_SIZE(SDL_GPUSamplerMipmapMode)                                                                  \
    QEL_ABI_SIZE(SDL_GPUSamplerAddressMode)                                                                 \
    QEL_ABI_SIZE(SDL_GPUPresentMode)                                                                        \
    QEL_ABI_SIZE(SDL_GPUSwapchainComposition)                                                               \
    QEL_ABI_SIZE(SDL_FColor)                                                                                \
    QEL_ABI_FIELD(SDL_FColor, r)                                                                            \
    QEL_ABI_FIELD(SDL_FColor, g)                                                                            \
    QEL_ABI_FIELD(SDL_FColor, b)                                                                            \
    QEL_ABI_FIELD(SDL_FColor, a)                                                                            \
    QEL_ABI_SIZE(SDL_GPUViewport)                                                                           \
    QEL_ABI_FIELD(SDL_GPUViewport, x)                                                                       \
    QEL_ABI_FIELD(SDL_GPUViewport, y)                                                                       \
    QEL_ABI_FIELD(SDL_GPUViewport, w)                                                                       \
    QEL_ABI_FIELD(SDL_GPUViewport, h)                                                                       \
    QEL_ABI_FIELD(SDL_GPUViewport, min_depth)                                                               \
    QEL_ABI_FIELD(SDL_GPUViewport, max_depth)                                                               \
    QEL_ABI_SIZE(SDL_GPUTextureTransferInfo)                                                                \
    QEL_ABI_FIELD(SDL_GPUTextureTransferInfo, transfer_buffer)                                              \
    QEL_ABI_FIELD(SDL_GPUTextureTransferInfo, offset)                                                       \
    QEL_ABI_FIELD(SDL_GPUTextureTransferInfo, pixels_per_row)                                               \
    QEL_ABI_FIELD(SDL_GPUTextureTransferInfo, rows_per_layer)                                               \
    QEL_ABI_SIZE(SDL_GPUTransferBufferLocation)                                                             \
    QEL_ABI_FIELD(SDL_GPUTransferBufferLocation, transfer_buffer)                                           \
    QEL_ABI_FIELD(SDL_GPUTransferBufferLocation, offset)                                                    \
    QEL_ABI_SIZE(SDL_GPUTextureLocation)                                                                    \
    QEL_ABI_FIELD(SDL_GPUTextureLocation, texture)                                                          \
    QEL_ABI_FIELD(SDL_GPUTextureLocation, mip_level)                                                        \
    QEL_ABI_FIELD(SDL_GPUTextureLocation, layer)                                                            \
    QEL_ABI_FIELD(SDL_GPUTextureLocation, x)                                                                \
    QEL_ABI_FIELD(SDL_GPUTextureLocation, y)                                                                \
    QEL_ABI_FIELD(SDL_GPUTextureLocation, z)                                                                \
    QEL_ABI_SIZE(SDL_GPUTextureRegion)                                                                      \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, texture)                                                            \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, mip_level)                                                          \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, layer)                                                              \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, x)                                                                  \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, y)                                                                  \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, z)                                                                  \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, w)                                                                  \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, h)                                                                  \
    QEL_ABI_FIELD(SDL_GPUTextureRegion, d)                                                                  \
    QEL_ABI_SIZE(SDL_GPUBlitRegion)                                                                         \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, texture)                                                               \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, mip_level)                                                             \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, layer_or_depth_plane)                                                  \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, x)                                                                     \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, y)                                                                     \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, w)                                                                     \
    QEL_ABI_FIELD(SDL_GPUBlitRegion, h)                                                                     \
    QEL_ABI_SIZE(SDL_GPUBufferLocation)                                                                     \
    QEL_ABI_FIELD(SDL_GPUBufferLocation, buffer)                                                            \
    QEL_ABI_FIELD(SDL_GPUBufferLocation, offset)                                                            \
    QEL_ABI_SIZE(SDL_GPUBufferRegion)                                                                       \
    QEL_ABI_FIELD(SDL_GPUBufferRegion, buffer)                                                              \
    QEL_ABI_FIELD(SDL_GPUBufferRegion, offset)                                                              \
    QEL_ABI_FIELD(SDL_GPUBufferRegion, size)                                                                \
    QEL_ABI_SIZE(SDL_GPUSamplerCreateInfo)                                                                  \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, min_filter)                                                     \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, mag_filter)                                                     \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, mipmap_mode)                                                    \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, address_mode_u)                                                 \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, address_mode_v)                                                 \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, address_mode_w)                                                 \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, mip_lod_bias)                                                   \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, max_anisotropy)                                                 \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, compare_op)                                                     \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, min_lod)                                                        \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, max_lod)                                                        \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, enable_anisotropy)                                              \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, enable_compare)                                                 \
    QEL_ABI_FIELD(SDL_GPUSamplerCreateInfo, props)                                                          \
    QEL_ABI_SIZE(SDL_GPUVertexBufferDescription)                                                            \
    QEL_ABI_FIELD(SDL_GPUVertexBufferDescription, slot)                                                     \
    QEL_ABI_FIELD(SDL_GPUVertexBufferDescription, pitch)                                                    \
    QEL_ABI_FIELD(SDL_GPUVertexBufferDescription, input_rate)                                               \
    QEL_ABI_FIELD(SDL_GPUVertexBufferDescription, instance_step_rate)                                       \
    QEL_ABI_SIZE(SDL_GPUVertexAttribute)                                                                    \
    QEL_ABI_FIELD(SDL_GPUVertexAttribute, location)                                                         \
    QEL_ABI_FIELD(SDL_GPUVertexAttribute, buffer_slot)                                                      \
    QEL_ABI_FIELD(SDL_GPUVertexAttribute, format)                                                           \
    QEL_ABI_FIELD(SDL_GPUVertexAttribute, offset)                                                           \
    QEL_ABI_SIZE(SDL_GPUVertexInputState)                                                                   \
    QEL_ABI_FIELD(SDL_GPUVertexInputState, vertex_buffer_descriptions)                                      \
    QEL_ABI_FIELD(SDL_GPUVertexInputState, num_vertex_buffers)                                              \
    QEL_ABI_FIELD(SDL_GPUVertexInputState, vertex_attributes)                                               \
    QEL_ABI_FIELD(SDL_GPUVertexInputState, num_vertex_attributes)                                           \
    QEL_ABI_SIZE(SDL_GPUStencilOpState)                                                                     \
    QEL_ABI_FIELD(SDL_GPUStencilOpState, fail_op)                                                           \
    QEL_ABI_FIELD(SDL_GPUStencilOpState, pass_op)                                                           \
    QEL_ABI_FIELD(SDL_GPUStencilOpState, depth_fail_op)                                                     \
    QEL_ABI_FIELD(SDL_GPUStencilOpState, compare_op)                                                        \
    QEL_ABI_SIZE(SDL_GPUColorTargetBlendState)                                                              \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, src_color_blendfactor)                                      \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, dst_color_blendfactor)                                      \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, color_blend_op)                                             \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, src_alpha_blendfactor)                                      \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, dst_alpha_blendfactor)                                      \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, alpha_blend_op)                                             \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, color_write_mask)                                           \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, enable_blend)                                               \
    QEL_ABI_FIELD(SDL_GPUColorTargetBlendState, enable_color_write_mask)                                    \
    QEL_ABI_SIZE(SDL_GPUShaderCreateInfo)                                                                   \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, code_size)                                                       \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, code)                                                            \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, entrypoint)                                                      \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, format)                                                          \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, stage)                                                           \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, num_samplers)                                                    \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, num_storage_textures)                                            \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, num_storage_buffers)                                             \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, num_uniform_buffers)                                             \
    QEL_ABI_FIELD(SDL_GPUShaderCreateInfo, props)                                                           \
    QEL_ABI_SIZE(SDL_GPUTextureCreateInfo)                                                                  \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, type)                                                           \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, format)                                                         \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, usage)                                                          \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, width)                                                          \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, height)                                                         \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, layer_count_or_depth)                                           \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, num_levels)                                                     \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, sample_count)                                                   \
    QEL_ABI_FIELD(SDL_GPUTextureCreateInfo, props)                                                          \
    QEL_ABI_SIZE(SDL_GPUBufferCreateInfo)                                                                   \
    QEL_ABI_FIELD(SDL_GPUBufferCreateInfo, usage)                                                           \
    QEL_ABI_FIELD(SDL_GPUBufferCreateInfo, size)                                                            \
    QEL_ABI_FIELD(SDL_GPUBufferCreateInfo, props)                                                           \
    QEL_ABI_SIZE(SDL_GPUTransferBufferCreateInfo)                                                           \
    QEL_ABI_FIELD(SDL_GPUTransferBufferCreateInfo, usage)                                                   \
    QEL_ABI_FIELD(SDL_GPUTransferBufferCreateInfo, size)                                                    \
    QEL_ABI_FIELD(SDL_GPUTransferBufferCreateInfo, props)                                                   \
    QEL_ABI_SIZE(SDL_GPURasterizerState)                                                                    \
    QEL_ABI_FIELD(SDL_GPURasterizerState, fill_mode)                                                        \
    QEL_ABI_FIELD(SDL_GPURasterizerState, cull_mode)                                                        \
    QEL_ABI_FIELD(SDL_GPURasterizerState, front_face)                                                       \
    QEL_ABI_FIELD(SDL_GPURasterizerState, depth_bias_constant_factor)                                       \
    QEL_ABI_FIELD(SDL_GPURasterizerState, depth_bias_clamp)                                                 \
    QEL_ABI_FIELD(SDL_GPURasterizerState, depth_bias_slope_factor)                                          \
    QEL_ABI_FIELD(SDL_GPURasterizerState, enable_depth_bias)                                                \
    QEL_ABI_FIELD(SDL_GPURasterizerState, enable_depth_clip)                                                \
    QEL_ABI_SIZE(SDL_GPUMultisampleState)                                                                   \
    QEL_ABI_FIELD(SDL_GPUMultisampleState, sample_count)                                                    \
    QEL_ABI_FIELD(SDL_GPUMultisampleState, sample_mask)                                                     \
    QEL_ABI_FIELD(SDL_GPUMultisampleState, enable_mask)                                                     \
    QEL_ABI_FIELD(SDL_GPUMultisampleState, enable_alpha_to_coverage)                                        \
    QEL_ABI_SIZE(SDL_GPUDepthStencilState)                                                                  \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, compare_op)                                                     \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, back_stencil_state)                                             \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, front_stencil_state)                                            \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, compare_mask)                                                   \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, write_mask)                                                     \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, enable_depth_test)                                              \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, enable_depth_write)                                             \
    QEL_ABI_FIELD(SDL_GPUDepthStencilState, enable_stencil_test)                                            \
    QEL_ABI_SIZE(SDL_GPUColorTargetDescription)                                                             \
    QEL_ABI_FIELD(SDL_GPUColorTargetDescription, format)                                                    \
    QEL_ABI_FIELD(SDL_GPUColorTargetDescription, blend_state)                                               \
    QEL_ABI_SIZE(SDL_GPUGraphicsPipelineTargetInfo)                                                         \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineTargetInfo, color_target_descriptions)                             \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineTargetInfo, num_color_targets)                                     \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineTargetInfo, depth_stencil_format)                                  \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineTargetInfo, has_depth_stencil_target)                              \
    QEL_ABI_SIZE(SDL_GPUGraphicsPipelineCreateInfo)                                                         \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, vertex_shader)                                         \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, fragment_shader)                                       \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, vertex_input_state)                                    \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, primitive_type)                                        \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, rasterizer_state)                                      \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, multisample_state)                                     \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, depth_stencil_state)                                   \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, target_info)                                           \
    QEL_ABI_FIELD(SDL_GPUGraphicsPipelineCreateInfo, props)                                                 \
    QEL_ABI_SIZE(SDL_GPUColorTargetInfo)                                                                    \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, texture)                                                          \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, mip_level)                                                        \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, layer_or_depth_plane)                                             \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, clear_color)                                                      \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, load_op)                                                          \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, store_op)                                                         \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, resolve_texture)                                                  \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, resolve_mip_level)                                                \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, resolve_layer)                                                    \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, cycle)                                                            \
    QEL_ABI_FIELD(SDL_GPUColorTargetInfo, cycle_resolve_texture)                                            \
    QEL_ABI_SIZE(SDL_GPUDepthStencilTargetInfo)                                                             \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, texture)                                                   \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, clear_depth)                                               \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, load_op)                                                   \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, store_op)                                                  \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, stencil_load_op)                                           \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, stencil_store_op)                                          \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, cycle)                                                     \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, clear_stencil)                                             \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, mip_level)                                                 \
    QEL_ABI_FIELD(SDL_GPUDepthStencilTargetInfo, layer)                                                     \
    QEL_ABI_SIZE(SDL_GPUBlitInfo)                                                                           \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, source)                                                                  \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, destination)                                                             \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, load_op)                                                                 \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, clear_color)                                                             \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, flip_mode)                                                               \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, filter)                                                                  \
    QEL_ABI_FIELD(SDL_GPUBlitInfo, cycle)                                                                   \
    QEL_ABI_SIZE(SDL_GPUBufferBinding)                                                                      \
    QEL_ABI_FIELD(SDL_GPUBufferBinding, buffer)                                                             \
    QEL_ABI_FIELD(SDL_GPUBufferBinding, offset)                                                             \
    QEL_ABI_SIZE(SDL_GPUTextureSamplerBinding)                                                              \
    QEL_ABI_FIELD(SDL_GPUTextureSamplerBinding, texture)                                                    \
    QEL_ABI_FIELD(SDL_GPUTextureSamplerBinding, sampler)                                                    \
    QEL_ABI_CONST(SDL_FLIP_NONE)                                                                            \
    QEL_ABI_CONST(SDL_FLIP_HORIZONTAL)                                                                      \
    QEL_ABI_CONST(SDL_FLIP_VERTICAL)                                                                        \
    QEL_ABI_CONST(SDL_GPU_PRIMITIVETYPE_TRIANGLELIST)                                                       \
    QEL_ABI_CONST(SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP)                                                      \
    QEL_ABI_CONST(SDL_GPU_PRIMITIVETYPE_LINELIST)                                                           \
    QEL_ABI_CONST(SDL_GPU_PRIMITIVETYPE_LINESTRIP)                                                          \
    QEL_ABI_CONST(SDL_GPU_PRIMITIVETYPE_POINTLIST)                                                          \
    QEL_ABI_CONST(SDL_GPU_LOADOP_LOAD)                                                                      \
    QEL_ABI_CONST(SDL_GPU_LOADOP_CLEAR)                                                                     \
    QEL_ABI_CONST(SDL_GPU_LOADOP_DONT_CARE)                                                                 \
    QEL_ABI_CONST(SDL_GPU_STOREOP_STORE)                                                                    \
    QEL_ABI_CONST(SDL_GPU_STOREOP_DONT_CARE)                                                                \
    QEL_ABI_CONST(SDL_GPU_STOREOP_RESOLVE)                                                                  \
    QEL_ABI_CONST(SDL_GPU_STOREOP_RESOLVE_AND_STORE)                                                        \
    QEL_ABI_CONST(SDL_GPU_TEXTUREUSAGE_SAMPLER)                                                             \
    QEL_ABI_CONST(SDL_GPU_TEXTUREUSAGE_COLOR_TARGET)                                                        \
    QEL_ABI_CONST(SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET)                                                \
    QEL_ABI_CONST(SDL_GPU_TEXTURETYPE_2D)                                                                   \
    QEL_ABI_CONST(SDL_GPU_TEXTURETYPE_2D_ARRAY)                                                             \
    QEL_ABI_CONST(SDL_GPU_TEXTURETYPE_3D)                                                                   \
    QEL_ABI_CONST(SDL_GPU_TEXTURETYPE_CUBE)                                                                 \
    QEL_ABI_CONST(SDL_GPU_TEXTURETYPE_CUBE_ARRAY)                                                           \
    QEL_ABI_CONST(SDL_GPU_SAMPLECOUNT_1)                                                                    \
    QEL_ABI_CONST(SDL_GPU_SAMPLECOUNT_2)                                                                    \
    QEL_ABI_CONST(SDL_GPU_SAMPLECOUNT_4)                                                                    \
    QEL_ABI_CONST(SDL_GPU_SAMPLECOUNT_8)                                                                    \
    QEL_ABI_CONST(SDL_GPU_BUFFERUSAGE_VERTEX)                                                               \
    QEL_ABI_CONST(SDL_GPU_BUFFERUSAGE_INDEX)                                                                \
    QEL_ABI_CONST(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD)                                                       \
    QEL_ABI_CONST(SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD)                                                     \
    QEL_ABI_CONST(SDL_GPU_SHADERSTAGE_VERTEX)                                                               \
    QEL_ABI_CONST(SDL_GPU_SHADERSTAGE_FRAGMENT)                                                             \
    QEL_ABI_CONST(SDL_GPU_SHADERFORMAT_INVALID)                                                             \
    QEL_ABI_CONST(SDL_GPU_SHADERFORMAT_SPIRV)                                                               \
    QEL_ABI_CONST(SDL_GPU_SHADERFORMAT_DXBC)                                                                \
    QEL_ABI_CONST(SDL_GPU_SHADERFORMAT_DXIL)                                                                \
    QEL_ABI_CONST(SDL_GPU_SHADERFORMAT_MSL)                                                                 \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_INVALID)                                                      \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_FLOAT)                                                        \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2)                                                       \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3)                                                       \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4)                                                       \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4)                                                       \
    QEL_ABI_CONST(SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM)                                                  \
    QEL_ABI_CONST(SDL_GPU_VERTEXINPUTRATE_VERTEX)                                                           \
    QEL_ABI_CONST(SDL_GPU_VERTEXINPUTRATE_INSTANCE)                                                         \
    QEL_ABI_CONST(SDL_GPU_FILLMODE_FILL)                                                                    \
    QEL_ABI_CONST(SDL_GPU_FILLMODE_LINE)                                                                    \
    QEL_ABI_CONST(SDL_GPU_CULLMODE_NONE)                                                                    \
    QEL_ABI_CONST(SDL_GPU_CULLMODE_FRONT)                                                                   \
    QEL_ABI_CONST(SDL_GPU_CULLMODE_BACK)                                                                    \
    QEL_ABI_CONST(SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE)                                                      \
    QEL_ABI_CONST(SDL_GPU_FRONTFACE_CLOCKWISE)                                                              \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_INVALID)                                                                \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_NEVER)                                                                  \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_LESS)                                                                   \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_EQUAL)                                                                  \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_LESS_OR_EQUAL)                                                          \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_GREATER)                                                                \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_NOT_EQUAL)                                                              \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_GREATER_OR_EQUAL)                                                       \
    QEL_ABI_CONST(SDL_GPU_COMPAREOP_ALWAYS)                                                                 \
    QEL_ABI_CONST(SDL_GPU_STENCILOP_INVALID)                                                                \
    QEL_ABI_CONST(SDL_GPU_STENCILOP_KEEP)                                                                   \
    QEL_ABI_CONST(SDL_GPU_BLENDOP_INVALID)                                                                  \
    QEL_ABI_CONST(SDL_GPU_BLENDOP_ADD)                                                                      \
    QEL_ABI_CONST(SDL_GPU_BLENDOP_SUBTRACT)                                                                 \
    QEL_ABI_CONST(SDL_GPU_BLENDOP_REVERSE_SUBTRACT)                                                         \
    QEL_ABI_CONST(SDL_GPU_BLENDOP_MIN)                                                                      \
    QEL_ABI_CONST(SDL_GPU_BLENDOP_MAX)                                                                      \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_INVALID)                                                              \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_ZERO)                                                                 \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_ONE)                                                                  \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_SRC_COLOR)                                                            \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_COLOR)                                                  \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_DST_COLOR)                                                            \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_COLOR)                                                  \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_SRC_ALPHA)                                                            \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA)                                                  \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_DST_ALPHA)                                                            \
    QEL_ABI_CONST(SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_ALPHA)                                                  \
    QEL_ABI_CONST(SDL_GPU_COLORCOMPONENT_R)                                                                 \
    QEL_ABI_CONST(SDL_GPU_COLORCOMPONENT_G)                                                                 \
    QEL_ABI_CONST(SDL_GPU_COLORCOMPONENT_B)                                                                 \
    QEL_ABI_CONST(SDL_GPU_COLORCOMPONENT_A)                                                                 \
    QEL_ABI_CONST(SDL_GPU_FILTER_NEAREST)                                                                   \
    QEL_ABI_CONST(SDL_GPU_FILTER_LINEAR)                                                                    \
    QEL_ABI_CONST(SDL_GPU_SAMPLERMIPMAPMODE_NEAREST)                                                        \
    QEL_ABI_CONST(SDL_GPU_SAMPLERMIPMAPMODE_LINEAR)                                                         \
    QEL_ABI_CONST(SDL_GPU_SAMPLERADDRESSMODE_REPEAT)                                                        \
    QEL_ABI_CONST(SDL_GPU_SAMPLERADDRESSMODE_MIRRORED_REPEAT)                                               \
    QEL_ABI_CONST(SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE)                                                 \
    QEL_ABI_CONST(SDL_GPU_PRESENTMODE_VSYNC)                                                                \
    QEL_ABI_CONST(SDL_GPU_PRESENTMODE_IMMEDIATE)                                                            \
    QEL_ABI_CONST(SDL_GPU_PRESENTMODE_MAILBOX)                                                              \
    QEL_ABI_CONST(SDL_GPU_SWAPCHAINCOMPOSITION_SDR)                                                         \
    QEL_ABI_CONST(SDL_GPU_SWAPCHAINCOMPOSITION_SDR_LINEAR)                                                  \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN)                                              \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING)                                                    \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_FEATURE_CLIP_DISTANCE_BOOLEAN)                                  \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_FEATURE_DEPTH_CLAMPING_BOOLEAN)                                 \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN)                                          \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXIL_BOOLEAN)                                           \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN)                                            \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_NAME_STRING)                                                           \
    QEL_ABI_TEXT(SDL_PROP_GPU_DEVICE_DRIVER_VERSION_STRING)                                                 \
    FN(SDL_GPUSupportsShaderFormats)                                                                        \
    FN(SDL_CreateGPUDeviceWithProperties)                                                                   \
    FN(SDL_DestroyGPUDevice)                                                                                \
    FN(SDL_GetGPUDeviceDriver)                                                                              \
    FN(SDL_GetGPUDeviceProperties)                                                                          \
    FN(SDL_GetStringProperty)                                                                               \
    FN(SDL_ClaimWindowForGPUDevice)                                                                         \
    FN(SDL_ReleaseWindowFromGPUDevice)                                                                      \
    FN(SDL_GetGPUSwapchainTextureFormat)                                                                    \
    FN(SDL_GPUTextureSupportsFormat)                                                                        \
    FN(SDL_GPUTextureSupportsSampleCount)                                                                   \
    FN(SDL_WindowSupportsGPUPresentMode)                                                                    \
    FN(SDL_SetGPUSwapchainParameters)                                                                       \
    FN(SDL_CreateGPUSampler)                                                                                \
    FN(SDL_ReleaseGPUSampler)                                                                               \
    FN(SDL_CreateGPUTexture)                                                                                \
    FN(SDL_ReleaseGPUTexture)                                                                               \
    FN(SDL_CreateGPUBuffer)                                                                                 \
    FN(SDL_ReleaseGPUBuffer)                                                                                \
    FN(SDL_CreateGPUTransferBuffer)                                                                         \
    FN(SDL_ReleaseGPUTransferBuffer)                                                                        \
    FN(SDL_MapGPUTransferBuffer)                                                                            \
    FN(SDL_UnmapGPUTransferBuffer)                                                                          \
    FN(SDL_CreateGPUShader)                                                                                 \
    FN(SDL_ReleaseGPUShader)                                                                                \
    FN(SDL_CreateGPUGraphicsPipeline)                                                                       \
    FN(SDL_ReleaseGPUGraphicsPipeline)                                                                      \
    FN(SDL_AcquireGPUCommandBuffer)                                                                         \
    FN(SDL_SubmitGPUCommandBuffer)                                                                          \
    FN(SDL_SubmitGPUCommandBufferAndAcquireFence)                                                           \
    FN(SDL_WaitForGPUFences)                                                                                \
    FN(SDL_ReleaseGPUFence)                                                                                 \
    FN(SDL_WaitForGPUIdle)                                                                                  \
    FN(SDL_WaitAndAcquireGPUSwapchainTexture)                                                               \
    FN(SDL_PushGPUVertexUniformData)                                                                        \
    FN(SDL_PushGPUFragmentUniformData)                                                                      \
    FN(SDL_BlitGPUTexture)                                                                                  \
    FN(SDL_GenerateMipmapsForGPUTexture)                                                                    \
    FN(SDL_BeginGPUCopyPass)                                                                                \
    FN(SDL_EndGPUCopyPass)                                                                                  \
    FN(SDL_UploadToGPUTexture)                                                                              \
    FN(SDL_UploadToGPUBuffer)                                                                               \
    FN(SDL_DownloadFromGPUTexture)                                                                          \
    FN(SDL_CopyGPUTextureToTexture)                                                                         \
    FN(SDL_BeginGPURenderPass)                                                                              \
    FN(SDL_EndGPURenderPass)                                                                                \
    FN(SDL_BindGPUGraphicsPipeline)                                                                         \
    FN(SDL_SetGPUViewport)                                                                                  \
    FN(SDL_SetGPUScissor)                                                                                   \
    FN(SDL_BindGPUVertexBuffers)                                                                            \
    FN(SDL_BindGPUFragmentSamplers)                                                                         \
    FN(SDL_DrawGPUPrimitives)                                                                               \

// Pastes a format suffix onto SDL_GPU_TEXTUREFORMAT_. For example, R8G8B8A8_UNORM becomes
// QEL_ABI_CONST(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM). QEL_SDL_GPU_TEXTURE_FORMATS is given this
// macro as its argument, so the texture-format constants checked are exactly the suffixes that
// list applies it to. Each such name is looked up under that exact spelling on both sides.
#define QEL_GPU_FORMAT_FACT(n) QEL_ABI_CONST(SDL_GPU_TEXTUREFORMAT_##n)

namespace {
namespace ours {
using namespace Qel::Engine::Sdl;
// The GPU list and the texture-format list are concatenated into one braced list. Nothing is
// written between the two macro calls, so each expansion must end its entries with its own
// separators. Built before <SDL3/SDL.h> is included here, with Qel::Engine::Sdl in scope, so every
// name is taken from the engine's declarations.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    return {QEL_GPU_FACTS(QEL_ABI_OUR_FN) QEL_SDL_GPU_TEXTURE_FORMATS(QEL_GPU_FORMAT_FACT)};
}
} // namespace ours
} // namespace

#include <SDL3/SDL.h>

namespace {
namespace real {
// The identical concatenation, after the SDL3 header and outside the engine namespace, so each of
// the same names now resolves to SDL's declaration. The format list is one macro shared by both
// sides, so it cannot name a format on one side only.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    return {QEL_GPU_FACTS(QEL_ABI_REAL_FN) QEL_SDL_GPU_TEXTURE_FORMATS(QEL_GPU_FORMAT_FACT)};
}
} // namespace real
} // namespace

// Both arguments come from the same two macro texts in the same order. The GPU entries and then
// the format entries therefore line up one to one between the engine's side and SDL's. The suite
// name ends in "Abi", so TestMain's rule for partly skipped "Sdl" suites does not reach this test.
TEST(SdlAbi, Gpu) {
    Qel::Tests::SdlAbi::ExpectSameFacts(ours::Facts(), real::Facts());
}
