// The frame: Present in its order of steps, the render size, the render targets, the blit to
// the swapchain, submission with or without a fence, and screenshots.
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/render/Bmp.h"
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time in milliseconds, as a float.
float MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<float, std::milli>(Clock::now() - start).count();
}

// Whether frames go to the window's swapchain: always for a shown window, for a hidden one
// only when asked.
bool SwapchainFrames(const Window& window, HiddenFrames hidden) {
    return window.Visibility() != Visibility::Hidden || hidden == HiddenFrames::Swapchain;
}

// The render size of a frame of the given size: a swapchain frame's is scaled by the render
// scale (0: automatic), an offscreen frame's is its own.
Resolution RenderSizeOf(int width, int height, bool swapchain, int renderScale) {
    // For example, a 3840x2160 swapchain frame at scale 0 gives AutoPercent 50, so it renders at
    // 1920x1080. An offscreen frame always renders at its own size.
    if (!swapchain) return {width, height};
    const int percent = renderScale != 0 ? renderScale : Renderer::AutoPercent(width, height);
    return {Renderer::Scaled(width, percent), Renderer::Scaled(height, percent)};
}

} // namespace

float Renderer::AspectRatio() const {
    // Before the first frame the size that frame will have, so that what is laid out before
    // it matches what it draws: the window's for swapchain frames, else the hidden size.
    Resolution size{renderWidth_, renderHeight_};
    // A zero render height means no frame has been drawn yet. A window or hidden size with a zero
    // side falls back to 4:3 so that the division below never uses zero.
    if (renderHeight_ == 0) {
        const bool swapchain = SwapchainFrames(window_, HiddenFrames);
        const Resolution frame = swapchain ? window_.Size() : HiddenSize;
        size = frame.Width > 0 && frame.Height > 0 ? RenderSizeOf(frame.Width, frame.Height, swapchain, RenderScale)
                                                   : Resolution{4, 3};
    }
    // The aspect of one eye's share of the screen in stereo.
    return StereoModes::EyeAspect(Stereo, static_cast<float>(size.Width) / static_cast<float>(size.Height));
}

// The percent is the square root of the ratio between a fixed area and the frame's area, clamped
// to 50..100. Frames at or below that area render at full size. A zero or negative area gives 100.
int Renderer::AutoPercent(int width, int height) {
    float area = static_cast<float>(width) * static_cast<float>(height);
    if (area <= 0) return 100;
    int p = SaturatingInt(std::sqrt(2073600.0f / area) * 100.0f);
    return Clamp(p, 50, 100);
}

int Renderer::Scaled(int length, int percent) {
    // The product is unsigned 32-bit and truncates on division, so 1921 at 50 percent gives 960.
    // The result is kept within 1..16384.
    std::uint32_t v = static_cast<std::uint32_t>(length) * static_cast<std::uint32_t>(percent) / 100u;
    if (v == 0) return 1;
    if (v > 16384) return 16384;
    return static_cast<int>(v);
}

// A skipped frame drops everything queued for it, so the next frame starts empty.
void Renderer::DiscardFrame() {
    queue_.clear();
    stream_.clear();
    canvasVertices_.clear();
    canvasBatches_.clear();
    ClearInsets();
}

// The order is fixed: pending uploads, the command buffer, the swapchain texture, the render size
// and targets, the dynamic uploads, the views, gamma, the blit, and then either the screenshot or
// submission. Without a swapchain texture the frame is dropped after submitting the empty buffer.
void Renderer::Present(const View& view, Vector4 clear, const std::optional<std::filesystem::path>& screenshot) {
    if (BeforePresent) BeforePresent(view, clear, screenshot);
    FlushUploads();
    SDL_GPUCommandBuffer* commands = device_->AcquireCommandBuffer();
    Check(commands != nullptr, "SDL_AcquireGPUCommandBuffer");

    // The hidden size, at least 1x1, is the offscreen frame's size. Acquiring a swapchain texture
    // overwrites it with the window's size.
    std::uint32_t frameWidth = static_cast<std::uint32_t>(std::max(HiddenSize.Width, 1));
    std::uint32_t frameHeight = static_cast<std::uint32_t>(std::max(HiddenSize.Height, 1));
    const bool useSwapchain = SwapchainFrames(window_, HiddenFrames);

    Clock::time_point start = Clock::now();
    SDL_GPUTexture* swapchain = nullptr;
    if (useSwapchain) {
        bool acquired =
            device_->WaitAndAcquireSwapchainTexture(commands, window_.Handle(), &swapchain, &frameWidth, &frameHeight);
        if (!acquired) {
            // An SDL error, unlike a minimised window: said once until a frame is acquired again.
            if (!swapchainFailing_)
                std::cerr << "SDL_WaitAndAcquireGPUSwapchainTexture: " << device_->Error() << "\n";
            swapchainFailing_ = true;
        } else {
            swapchainFailing_ = false;
        }
        // SDL reports success with no texture when there is nothing to present to, such as a
        // minimised window. Either way the acquired buffer is still submitted.
        if (!acquired || !swapchain) {
            device_->Submit(commands);
            DiscardFrame();
            return;
        }
    }
    float wait = MillisecondsSince(start);
    // Laps are timed from here in nanoseconds, so the swapchain wait is not counted in them.
    lapStart_ = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();

    SDL_GPUCommandBuffer* sceneCommands = commands;
    // With HeapBound and a swapchain, the scene goes into its own command buffer, which is
    // submitted before the buffer that holds the blit.
    if (HeapBound() && swapchain) {
        sceneCommands = device_->AcquireCommandBuffer();
        Check(sceneCommands != nullptr, "SDL_AcquireGPUCommandBuffer");
    }
    const bool ownScene = sceneCommands != commands;
    swapchainCommands_ = swapchain ? commands : nullptr;

    const Resolution size =
        RenderSizeOf(static_cast<int>(frameWidth), static_cast<int>(frameHeight), useSwapchain, RenderScale);
    // The targets must match this frame's size before anything is uploaded or drawn, because the
    // enhanced targets and the blit read renderWidth_ and renderHeight_.
    EnsureTargets(size.Width, size.Height);

    QueueCanvas();
    QueueStream();
    UploadDynamic(sceneCommands);
    PrepareColours(sceneCommands);
    Lap(sceneCommands, nullptr, "uploads");

    frameDraws_ = 0;
    frameTriangles_ = 0;
    descriptors_ = 0;
    // The counters are reset and the light block is pushed once, before any eye or view is drawn.
    PushLights(sceneCommands, view);

    // Mono: the scene is drawn once into the frame texture. Stereo draws one scene per eye
    // into the eye targets and composes them into the frame texture.
    currentEye_ = 0;
    outputTarget_ = frameTexture_;
    // Stereo falls back to a single view when either eye target is missing.
    if (Stereo != Render::Stereo::Off && eyeTargets_[0] && eyeTargets_[1])
        RenderEyes(sceneCommands, view, clear);
    else
        RenderView(sceneCommands, view, clear);
    if (Stereo != Render::Stereo::Off) Lap(sceneCommands, nullptr, "stereo composite");
    ClearInsets();
    ApplyGamma(sceneCommands);
    if (Gamma != 1.0f) Lap(sceneCommands, nullptr, "gamma");
    // A frame split over several command buffers (Reserve, Lap) goes on in the last one.
    if (!ownScene) commands = sceneCommands;

    if (swapchain) {
        if (sceneCommands != commands) device_->Submit(sceneCommands);
        Blit(commands, swapchain, frameWidth, frameHeight);
    }

    // This publishes the frame's counts and clears its queue. It also runs when saving a
    // screenshot throws, before the error is passed on.
    auto finish = [&] {
        drawCalls_ = frameDraws_;
        triangles_ = frameTriangles_;
        gpuWait_ = wait;
        queue_.clear();
        stream_.clear();
        Band = static_cast<int>(DepthBand::Front);
    };
    // Save submits the buffer itself with a fence, so only a frame without a screenshot goes
    // through Submit and adds its fence time to the wait.
    if (screenshot) {
        try {
            Save(commands, *screenshot);
            ++screenshotsWritten_;
        } catch (...) {
            finish();
            throw;
        }
    } else {
        wait += Submit(commands, !useSwapchain);
    }
    finish();
}

// Every size-dependent target is released, along with the eye, graded and lit targets. The shadow
// map is kept.
void Renderer::ReleaseTargets() {
    for (SDL_GPUTexture** t : {&frameTexture_, &sceneDepth_, &multiColour_, &multiDepth_}) {
        if (*t) device_->ReleaseTexture(*t);
        *t = nullptr;
    }
    ReleaseEyes();
    ReleaseGraded();
    ReleaseLitTargets();
    outputTarget_ = shown_ = nullptr;
}

SDL_GPUTexture* Renderer::MakeTarget(SDL_GPUTextureFormat format, SDL_GPUTextureUsageFlags usage, int width,
                                     int height, int samples, int levels) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = format;
    info.usage = usage;
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height);
    info.layer_count_or_depth = 1;
    info.num_levels = static_cast<std::uint32_t>(levels);
    info.sample_count = SampleCount(samples);
    SDL_GPUTexture* texture = device_->CreateTexture(info);
    // A failed creation goes to Check with the SDL call's name.
    Check(texture != nullptr, "SDL_CreateGPUTexture");
    return texture;
}

void Renderer::EnsureTargets(int width, int height) {
    // The wanted count is halved until both the colour format and the scene depth format support
    // it. For example, X4 tries 4, then 2, then falls back to 1.
    int wanted = AntiAliasing == Render::AntiAliasing::X2 ? 2 : AntiAliasing == Render::AntiAliasing::X4 ? 4 : 1;
    int samples = 1;
    for (int s = wanted; s > 1; s /= 2)
        if (device_->TextureSupportsSampleCount(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, SampleCount(s)) &&
            device_->TextureSupportsSampleCount(sceneDepthFormat_, SampleCount(s))) {
            samples = s;
            break;
        }
    const bool stereo = Stereo != Render::Stereo::Off; // eye targets exist only in a stereo mode
    // The targets are rebuilt only when the size, the sample count or whether stereo is on has
    // changed. Otherwise only the eye targets are checked.
    if (frameTexture_ && width == renderWidth_ && height == renderHeight_ && samples == sceneSamples_ &&
        stereo == targetsStereo_) {
        EnsureEyes();
        return;
    }
    ReleaseTargets();
    frameTexture_ = MakeTarget(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
                               SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, width, height, 1);
    sceneDepth_ = MakeTarget(sceneDepthFormat_, SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, width, height, 1);
    renderWidth_ = width;
    renderHeight_ = height;
    sceneSamples_ = samples;
    targetsStereo_ = stereo;
    // The multisampled pair exists only when a count above 1 is supported.
    if (samples != 1) {
        multiColour_ = MakeTarget(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, width, height,
                                  samples);
        multiDepth_ = MakeTarget(sceneDepthFormat_, SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, width, height, samples);
    }
    EnsureEyes();
}

void Renderer::Blit(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* swapchain, std::uint32_t width,
                    std::uint32_t height) {
    SDL_GPUBlitInfo info{};
    info.source = {shown_, 0, 0, 0, 0, static_cast<std::uint32_t>(renderWidth_), static_cast<std::uint32_t>(renderHeight_)};
    info.destination = {swapchain, 0, 0, 0, 0, width, height};
    info.load_op = SDL_GPU_LOADOP_DONT_CARE;
    info.flip_mode = SDL_FLIP_NONE;
    // Nearest filtering copies texel for texel when the sizes match, and linear filtering smooths
    // a scaled copy.
    bool same = static_cast<std::uint32_t>(renderWidth_) == width && static_cast<std::uint32_t>(renderHeight_) == height;
    info.filter = same ? SDL_GPU_FILTER_NEAREST : SDL_GPU_FILTER_LINEAR;
    device_->BlitTexture(commands, info);
}

float Renderer::Submit(SDL_GPUCommandBuffer* commands, bool offscreen) {
    // Onscreen frames with the default pacing are submitted without a fence and add no wait.
    if (!offscreen && FrameWait == Pacing::Default) {
        device_->Submit(commands);
        return 0;
    }
    SDL_GPUFence* fence = device_->SubmitAndAcquireFence(commands);
    Clock::time_point start = Clock::now();
    // With Wait, this frame's fence goes to ReleaseFence at once. Otherwise it is kept and the
    // previous frame's fence is released. The time spent in ReleaseFence is returned.
    if (FrameWait == Pacing::Wait) {
        ReleaseFence(fence);
    } else {
        ReleaseFence(offscreenFence_);
        offscreenFence_ = fence;
    }
    return MillisecondsSince(start);
}

void Renderer::Save(SDL_GPUCommandBuffer* commands, const std::filesystem::path& path) {
    auto w = static_cast<std::uint32_t>(renderWidth_), h = static_cast<std::uint32_t>(renderHeight_);
    std::uint32_t size = w * h * 4; // at most 16384 x 16384 x 4, within 32 bits
    SDL_GPUTransferBuffer* buffer = device_->CreateTransferBuffer({SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, size, 0});
    // If the buffer cannot be made, the frame's commands are still submitted before Check reports
    // the failure.
    if (!buffer) device_->Submit(commands);
    Check(buffer != nullptr, "SDL_CreateGPUTransferBuffer");
    SDL_GPUCopyPass* pass = device_->BeginCopyPass(commands);
    device_->DownloadFromTexture(pass, {shown_, 0, 0, 0, 0, 0, w, h, 1}, {buffer, 0, w, h});
    device_->EndCopyPass(pass);
    // The buffer is mapped only after the command buffer holding the download has been submitted
    // and its fence passed to ReleaseFence.
    SDL_GPUFence* fence = device_->SubmitAndAcquireFence(commands);
    ReleaseFence(fence);
    std::vector<std::uint8_t> pixels(size);
    auto* mapped = static_cast<const std::uint8_t*>(device_->MapTransferBuffer(buffer, false));
    if (mapped) {
        std::memcpy(pixels.data(), mapped, size);
        device_->UnmapTransferBuffer(buffer);
    }
    // The SDL error text is taken before the buffer is released, so that the release cannot
    // replace it.
    std::string error = mapped ? std::string() : device_->Error();
    device_->ReleaseTransferBuffer(buffer);
    if (!mapped) throw InvalidOperationError("SDL_MapGPUTransferBuffer: " + error);
    Bmp::Write(path, renderWidth_, renderHeight_, pixels);
}

} // namespace Qel::Engine::Render
