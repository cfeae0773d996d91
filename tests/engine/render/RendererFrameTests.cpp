// The frame on NullGpu: the render size rules, the steps of Present for a swapchain, an
// offscreen, a minimised and a screenshot frame, submission and pacing, and the targets.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/AtomicFile.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::CaptureErrors;
using Qel::Tests::NullRenderer;

// The calls that make up a frame's steps (resource creation and mapping left out).
std::vector<std::string> Steps(const NullGpu& gpu, std::size_t from) {
    // Only these call names count as frame steps. Any other call the device records is dropped,
    // and the kept names stay in the order they were recorded, so a test can compare an exact
    // sequence.
    static const char* const kept[] = {"BeforePresent", "AcquireCommandBuffer", "WaitAndAcquireSwapchainTexture",
                                       "BeginCopyPass", "UploadToBuffer", "EndCopyPass", "BeginRenderPass",
                                       "EndRenderPass", "BlitTexture", "DownloadFromTexture", "Submit",
                                       "SubmitAndAcquireFence", "WaitForFence", "ReleaseFence"};
    std::vector<std::string> out;
    // Scanning from `from` leaves out whatever the device recorded before the frame under test,
    // such as renderer setup or earlier frames.
    for (std::size_t i = from; i < gpu.Calls.size(); ++i)
        if (std::find_if(std::begin(kept), std::end(kept), [&](const char* k) { return gpu.Calls[i] == k; }) !=
            std::end(kept))
            out.push_back(gpu.Calls[i]);
    return out;
}

// Gives the null device a 1920 x 1080 swapchain. The swapchain tests use this as the window's
// size.
void ShowSwapchain(NullGpu& g) {
    g.SwapchainWidth = 1920;
    g.SwapchainHeight = 1080;
}

TEST(Renderer, AutoPercentAndScaled) {
    // Each entry is width, height and the expected percent. Sizes of zero or below fall back to
    // 100, and so does 1280 x 720.
    const std::tuple<int, int, int> percents[] = {{1920, 1080, 100}, {2560, 1440, 75}, {3840, 2160, 50},
                                                  {7680, 4320, 50},  {1280, 720, 100},  {0, 0, 100},
                                                  {-5, 10, 100},     {2000, 1200, 92}};
    for (const auto& [w, h, p] : percents) EXPECT_EQ(Renderer::AutoPercent(w, h), p) << w << " x " << h;
    // Each entry is length, percent and the expected result. 1279 at 75 gives 959.25, which drops
    // to 959. 3 at 33 gives 0.99, which becomes 1, and 0 also gives 1, so the result never goes
    // below 1. 20000 at 100 is capped at 16384.
    const std::tuple<int, int, int> scaled[] = {{1, 50, 1},        {20000, 100, 16384}, {1920, 150, 2880},
                                                {1080, 150, 1620}, {1279, 75, 959},     {0, 100, 1},
                                                {3, 33, 1},        {16384, 100, 16384}};
    for (const auto& [length, percent, v] : scaled) EXPECT_EQ(Renderer::Scaled(length, percent), v) << length;
}

TEST(Renderer, ASwapchainFrameRunsItsStepsInOrder) {
    NullRenderer r(ShowSwapchain);
    Renderer& renderer = *r.Renderer;
    renderer.HiddenFrames = HiddenFrames::Swapchain; // the headless window is hidden
    renderer.BeforePresent = [&](const View&, Vector4 clear, const std::optional<std::filesystem::path>& path) {
        r.Gpu->Calls.push_back("BeforePresent");
        EXPECT_EQ(clear, (Vector4{0.25f, 0.5f, 0.75f, 1}));
        EXPECT_FALSE(path.has_value());
    };
    // The image puts a vertex upload on the canvas mesh. That upload later shows up as the copy
    // pass inside the frame's own command buffer.
    renderer.DrawImage(0, 0, {1, 1}, {0, 0, 1, 1}, {0, 0, 10, 10}, {1, 1, 1, 1});
    // An empty queued entry and a Back band are set up so the test can check that Present empties
    // the queue and resets the band to Front.
    renderer.Queue().push_back({});
    renderer.Band = static_cast<int>(DepthBand::Back);
    // Calls made before this point are setup, so Steps starts here.
    std::size_t from = r.Gpu->Calls.size();
    renderer.Present(View{}, {0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(Steps(*r.Gpu, from),
              (std::vector<std::string>{"BeforePresent", "EndCopyPass", "SubmitAndAcquireFence", // pending uploads
                                        "AcquireCommandBuffer", "WaitAndAcquireSwapchainTexture",
                                        "BeginCopyPass", "UploadToBuffer", "EndCopyPass", // the canvas mesh
                                        "BeginRenderPass", "EndRenderPass", "BlitTexture", "Submit"}));
    // At render scale 100 the render size equals the 1920 x 1080 swapchain, so the aspect ratio is
    // 16:9.
    EXPECT_EQ(renderer.RenderWidth(), 1920);
    EXPECT_EQ(renderer.RenderHeight(), 1080);
    EXPECT_FLOAT_EQ(renderer.AspectRatio(), 16.0f / 9.0f);
    // The blit copies the frame texture onto the swapchain. With matching sizes it uses nearest
    // filtering and no flip, and it leaves the target's old contents undefined.
    const SDL_GPUBlitInfo& blit = r.Gpu->Blits.back();
    EXPECT_EQ(blit.filter, SDL_GPU_FILTER_NEAREST);
    EXPECT_EQ(blit.source.w, 1920u);
    EXPECT_EQ(blit.destination.w, 1920u);
    EXPECT_EQ(blit.load_op, SDL_GPU_LOADOP_DONT_CARE);
    EXPECT_EQ(blit.flip_mode, SDL_FLIP_NONE);
    // The scene is cleared to the clear colour in the frame texture, which the blit reads.
    const NullGpu::RenderPass& pass = r.Gpu->RenderPasses.back();
    EXPECT_EQ(pass.ColourTargets[0].texture, blit.source.texture);
    EXPECT_EQ(pass.ColourTargets[0].load_op, SDL_GPU_LOADOP_CLEAR);
    EXPECT_EQ(pass.ColourTargets[0].clear_color.g, 0.5f);
    // After Present the queue is empty and the band is back at Front, so the next frame starts
    // fresh.
    EXPECT_TRUE(renderer.Queue().empty());
    EXPECT_EQ(renderer.Band, static_cast<int>(DepthBand::Front));

    // A render scale of 150 renders 2880 x 1620 and blits with linear filtering.
    renderer.BeforePresent = {};
    // Scaled(1920, 150) is 2880 and Scaled(1080, 150) is 1620. Because the source and destination
    // widths differ, the blit switches to linear filtering.
    renderer.RenderScale = 150;
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(renderer.RenderWidth(), 2880);
    EXPECT_EQ(renderer.RenderHeight(), 1620);
    EXPECT_EQ(r.Gpu->Blits.back().filter, SDL_GPU_FILTER_LINEAR);
    EXPECT_EQ(r.Gpu->Blits.back().source.w, 2880u);
    EXPECT_EQ(r.Gpu->Blits.back().destination.w, 1920u);
    // Automatic: 1920 x 1080 stays at 100 %.
    renderer.RenderScale = 0;
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(renderer.RenderWidth(), 1920);
}

TEST(Renderer, AnOffscreenFrameUsesHiddenSizeUnscaledAndKeepsOneFrameInFlight) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // Offscreen frames ignore RenderScale. The render size stays at the hidden size of 1280 x 960
    // even at 50.
    renderer.RenderScale = 50;
    // Flushing the pending uploads first keeps their submit out of the steps being compared.
    renderer.FlushUploads();
    std::size_t from = r.Gpu->Calls.size();
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(Steps(*r.Gpu, from), (std::vector<std::string>{"AcquireCommandBuffer", "BeginRenderPass",
                                                              "EndRenderPass", "SubmitAndAcquireFence"}));
    EXPECT_EQ(renderer.RenderWidth(), 1280);
    EXPECT_EQ(renderer.RenderHeight(), 960);
    EXPECT_TRUE(r.Gpu->Blits.empty());
    // The second frame waits for and releases the first frame's fence after it submits. This shows
    // that at most one offscreen frame is in flight.
    from = r.Gpu->Calls.size();
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(Steps(*r.Gpu, from),
              (std::vector<std::string>{"AcquireCommandBuffer", "BeginRenderPass", "EndRenderPass",
                                        "SubmitAndAcquireFence", "WaitForFence", "ReleaseFence"}));
    // A new hidden size takes effect on the next frame: 200 x 100 gives an aspect ratio of 2.
    renderer.HiddenSize = {200, 100};
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(renderer.RenderWidth(), 200);
    EXPECT_FLOAT_EQ(renderer.AspectRatio(), 2.0f);
}

// What is laid out before the first frame reads the aspect of that frame: the hidden size for
// offscreen frames, the window's size (scaled as a frame is) for swapchain frames; 4:3 only
// while neither has a size.
TEST(Renderer, BeforeTheFirstFrameTheAspectIsThatOfTheFrameToCome) {
    // Each case gives the window size, hidden size, frame kind, render scale and the aspect ratio
    // expected before any frame is presented.
    struct Case {
        const char* Name;
        Resolution WindowSize, Hidden;
        HiddenFrames Frames;
        int Scale;
        float Aspect;
    };
    // In the scaled swapchain case, Scaled(1001, 50) is 500 and Scaled(500, 50) is 250, so the
    // aspect ratio is 500 / 250 = 2. The unscaled offscreen case keeps 1000 / 999 even at scale
    // 50.
    const Case cases[] = {
        {"offscreen 16:9", {1280, 960}, {640, 360}, HiddenFrames::Offscreen, 100, 16.0f / 9},
        {"offscreen, unscaled", {1280, 960}, {1000, 999}, HiddenFrames::Offscreen, 50, 1000.0f / 999},
        {"swapchain 16:9", {1280, 720}, {1280, 960}, HiddenFrames::Swapchain, 100, 16.0f / 9},
        {"swapchain, automatic scale", {3840, 2160}, {1280, 960}, HiddenFrames::Swapchain, 0, 16.0f / 9},
        {"swapchain, scaled", {1001, 500}, {1280, 960}, HiddenFrames::Swapchain, 50, 500.0f / 250},
        {"no window size", {0, 0}, {1280, 960}, HiddenFrames::Swapchain, 100, 4.0f / 3},
        {"no hidden size", {1280, 720}, {0, 0}, HiddenFrames::Offscreen, 100, 4.0f / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own headless window and renderer with a matching swapchain size, so
        // no state carries over between cases.
        Window window(WindowHeadless{c.WindowSize.Width, c.WindowSize.Height});
        auto renderer = Qel::Tests::MakeNullRenderer(window, [&](NullGpu& g) {
            g.SwapchainWidth = static_cast<std::uint32_t>(c.WindowSize.Width);
            g.SwapchainHeight = static_cast<std::uint32_t>(c.WindowSize.Height);
        });
        renderer->HiddenSize = c.Hidden;
        renderer->HiddenFrames = c.Frames;
        renderer->RenderScale = c.Scale;
        EXPECT_FLOAT_EQ(renderer->AspectRatio(), c.Aspect);
        // Full side-by-side stereo halves the aspect ratio, because each eye gets half the width.
        renderer->Stereo = Stereo::SbsFull;
        EXPECT_FLOAT_EQ(renderer->AspectRatio(), c.Aspect / 2) << "one eye's share";
        renderer->Stereo = Stereo::Off;
        // When one of the sizes is zero the aspect ratio is only the 4:3 fallback, so there is no
        // real frame to compare against and the case stops here.
        if (c.WindowSize.Height == 0 || c.Hidden.Height == 0) continue; // the frame's size is made up
        // The first real frame must keep the aspect ratio that was reported before it, so layout
        // done earlier still matches.
        renderer->Present(View{}, {0, 0, 0, 1});
        EXPECT_FLOAT_EQ(renderer->AspectRatio(), c.Aspect) << "the first frame drew what was laid out";
    }
}

TEST(Renderer, PacingWaitWaitsForEveryFrameAtOnce) {
    NullRenderer r(ShowSwapchain);
    Renderer& renderer = *r.Renderer;
    renderer.HiddenFrames = HiddenFrames::Swapchain;
    // Wait pacing makes the swapchain frame submit with a fence and block on it straight away. No
    // frame is left in flight.
    renderer.FrameWait = Renderer::Pacing::Wait;
    renderer.FlushUploads();
    std::size_t from = r.Gpu->Calls.size();
    renderer.Present(View{}, {0, 0, 0, 1});
    std::vector<std::string> steps = Steps(*r.Gpu, from);
    // Only the last four steps are checked, since the steps before them match an ordinary
    // swapchain frame.
    EXPECT_EQ(std::vector<std::string>(steps.end() - 4, steps.end()),
              (std::vector<std::string>{"BlitTexture", "SubmitAndAcquireFence", "WaitForFence", "ReleaseFence"}));
}

TEST(Renderer, AMinimisedWindowSkipsTheFrameAndDiscardsItsQueues) {
    NullRenderer r(ShowSwapchain);
    Renderer& renderer = *r.Renderer;
    renderer.HiddenFrames = HiddenFrames::Swapchain;
    renderer.DrawImage(0, 0, {1, 1}, {0, 0, 1, 1}, {0, 0, 10, 10}, {1, 1, 1, 1});
    renderer.Present(View{}, {0, 0, 0, 1});
    // One draw is recorded while the swapchain is ready, which shows the image path works before
    // the window is minimised.
    EXPECT_EQ(r.Gpu->Draws, 1); // the image

    // While minimised, the device gives no swapchain texture, but this is not a failure.
    r.Gpu->Swapchain = NullGpu::SwapchainState::Minimised;
    renderer.DrawImage(0, 0, {1, 1}, {0, 0, 1, 1}, {0, 0, 10, 10}, {1, 1, 1, 1});
    // Streaming, a queued entry and an image are added so the test can check that the skipped
    // frame throws all of them away and does not carry them into the next frame.
    renderer.Stream(30);
    renderer.Queue().push_back({});
    renderer.FlushUploads();
    std::size_t from = r.Gpu->Calls.size();
    CaptureErrors errors;
    renderer.Present(View{}, {0, 0, 0, 1});
    // The frame still takes and submits a command buffer, but it has no render pass, copy pass or
    // blit.
    EXPECT_EQ(Steps(*r.Gpu, from),
              (std::vector<std::string>{"AcquireCommandBuffer", "WaitAndAcquireSwapchainTexture", "Submit"}));
    // A minimised window produces no error text, unlike a failing swapchain.
    EXPECT_EQ(errors.Text(), "");
    EXPECT_TRUE(renderer.Queue().empty());
    EXPECT_TRUE(renderer.CanvasVertices().empty());
    EXPECT_TRUE(renderer.CanvasBatches().empty());
    // The stream restarts at 0 and the canvas mesh has no pending bytes, so nothing queued before
    // the skip is uploaded later.
    EXPECT_EQ(renderer.Stream(1).First, 0);
    EXPECT_EQ(renderer.Dynamic(Renderer::CanvasMesh)->Pending, 0);
}

TEST(Renderer, AFailingSwapchainIsReportedOnceUntilItRecovers) {
    NullRenderer r(ShowSwapchain);
    Renderer& renderer = *r.Renderer;
    renderer.HiddenFrames = HiddenFrames::Swapchain;
    r.Gpu->Swapchain = NullGpu::SwapchainState::Fails;
    CaptureErrors errors;
    // Two failing frames in a row produce a single error line, so a lasting failure does not flood
    // the log.
    renderer.Present(View{}, {0, 0, 0, 1});
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(errors.Text(), "SDL_WaitAndAcquireGPUSwapchainTexture: the null device refused\n");
    EXPECT_TRUE(r.Gpu->Blits.empty());
    // One successful frame, which blits once, resets the report, so the next failure is logged
    // again.
    r.Gpu->Swapchain = NullGpu::SwapchainState::Ready;
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(r.Gpu->Blits.size(), 1u);
    r.Gpu->Swapchain = NullGpu::SwapchainState::Fails;
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(errors.Text(), "SDL_WaitAndAcquireGPUSwapchainTexture: the null device refused\n"
                             "SDL_WaitAndAcquireGPUSwapchainTexture: the null device refused\n");
}

TEST(Renderer, AScreenshotFrameDownloadsTheFrameAndWritesItsBmp) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // A 4 x 2 hidden size keeps the downloaded image small enough to check pixel by pixel.
    renderer.HiddenSize = {4, 2};
    renderer.Present(View{}, {0, 0, 0, 1}); // leaves the previous frame's fence in flight
    // The flush keeps any upload submit out of the screenshot frame's steps.
    renderer.FlushUploads();
    Qel::Tests::TempDir dir;
    std::filesystem::path path = dir.Path() / "frame.bmp";
    std::size_t from = r.Gpu->Calls.size();
    // Passing a path makes Present copy the frame texture into a download buffer within the same
    // command buffer. It then waits on that frame's own fence before writing the file.
    renderer.Present(View{}, {1, 0.5f, 0, 1}, path);
    EXPECT_EQ(Steps(*r.Gpu, from),
              (std::vector<std::string>{"AcquireCommandBuffer", "BeginRenderPass", "EndRenderPass", "BeginCopyPass",
                                        "DownloadFromTexture", "EndCopyPass", "SubmitAndAcquireFence", "WaitForFence",
                                        "ReleaseFence"}));
    const SDL_GPUTextureRegion& region = r.Gpu->Downloads.back();
    EXPECT_EQ(region.w, 4u);
    EXPECT_EQ(region.h, 2u);
    std::vector<std::uint8_t> bmp = ReadAllBytes(path);
    // The file is the 54-byte BMP header plus 4 x 2 pixels at 4 bytes each, which is 86 bytes.
    ASSERT_EQ(bmp.size(), 54u + 4 * 2 * 4);
    // In the BMP header, offset 18 holds the width. The four bytes at 22 are the height, -2 in
    // little-endian, and a negative height means the rows run top to bottom.
    EXPECT_EQ(bmp[18], 4);
    EXPECT_EQ((std::vector<std::uint8_t>(bmp.begin() + 22, bmp.begin() + 26)),
              (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    // Every pixel is the clear colour {1, 0.5, 0, 1} stored as BGRA bytes: blue 0, green 0.5 × 255
    // rounded to 128, red 255, alpha 255.
    for (std::size_t i = 54; i < bmp.size(); i += 4)
        EXPECT_EQ((std::vector<std::uint8_t>(bmp.begin() + i, bmp.begin() + i + 4)),
                  (std::vector<std::uint8_t>{0, 128, 255, 255}));
    // Each download transfer buffer must end up unmapped and released once the file is written.
    for (const auto& [id, b] : r.Gpu->TransferBuffers)
        if (b.Info.usage == SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD) {
            EXPECT_TRUE(b.Released && !b.Mapped);
        }
    // The earlier frame's fence is still the one in flight: the next offscreen frame waits for it.
    from = r.Gpu->Calls.size();
    // Only the last three steps are checked. They show the next frame waiting for the fence left
    // by the frame before the screenshot, not the screenshot's own fence.
    renderer.Present(View{}, {0, 0, 0, 1});
    std::vector<std::string> steps = Steps(*r.Gpu, from);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
              (std::vector<std::string>{"SubmitAndAcquireFence", "WaitForFence", "ReleaseFence"}));
    renderer.Dispose();
    // Dispose must release every device object the renderer made.
    EXPECT_EQ(r.Gpu->Live(), 0);
}

TEST(Renderer, TargetsFallBackInSampleCountAndAreRemadeOnlyOnChange) {
    struct Case {
        AntiAliasing Wanted;
        int MaxDepthSamples;
        int Samples;
    };
    // Each case gives the requested anti-aliasing, the most samples the depth format supports and
    // the sample count expected. The colour format allows up to 4, so the depth limit decides: X4
    // with depth capped at 2 falls back to 2.
    for (const Case& c : {Case{AntiAliasing::X4, 4, 4}, Case{AntiAliasing::X4, 2, 2}, Case{AntiAliasing::X4, 1, 1},
                          Case{AntiAliasing::X2, 4, 2}, Case{AntiAliasing::Off, 4, 1}}) {
        NullRenderer r([&](NullGpu& g) {
            g.SampleCountSupported = [&](SDL_GPUTextureFormat f, SDL_GPUSampleCount n) {
                // An SDL sample-count enum value n stands for 2^n samples, so the shift turns it
                // into a plain count.
                int samples = 1 << static_cast<int>(n);
                return f == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM ? samples <= 4 : samples <= c.MaxDepthSamples;
            };
        });
        r.Renderer->AntiAliasing = c.Wanted;
        r.Renderer->Present(View{}, {0, 0, 0, 1});
        EXPECT_EQ(r.Renderer->SceneSamples(), c.Samples);
        int multisampled = 0;
        // Only live textures count. Multisampling makes exactly two multisampled targets, and both
        // use the chosen count.
        for (const auto& [id, t] : r.Gpu->Textures)
            if (!t.Released && t.Info.sample_count != SDL_GPU_SAMPLECOUNT_1) {
                ++multisampled;
                EXPECT_EQ(t.Info.sample_count, Renderer::SampleCount(c.Samples));
            }
        EXPECT_EQ(multisampled, c.Samples == 1 ? 0 : 2);
        if (c.Samples > 1) {
            // A multisampled colour target resolves into the single-sample texture when its pass
            // ends.
            EXPECT_EQ(r.Gpu->RenderPasses.back().ColourTargets[0].store_op, SDL_GPU_STOREOP_RESOLVE_AND_STORE);
        }
    }

    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    renderer.Present(View{}, {0, 0, 0, 1});
    // A second frame with no changes must create no new textures.
    int made = r.Gpu->CountOf("CreateTexture");
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(r.Gpu->CountOf("CreateTexture"), made);
    renderer.HiddenSize = {640, 480};
    renderer.Present(View{}, {0, 0, 0, 1});
    // A size change remakes two textures. Turning on X2 then makes four more, because the
    // multisampled targets are added.
    EXPECT_EQ(r.Gpu->CountOf("CreateTexture"), made + 2);
    renderer.AntiAliasing = AntiAliasing::X2;
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_EQ(r.Gpu->CountOf("CreateTexture"), made + 6);
    // This finds the live single-sample 640-wide colour texture, which is the frame texture. It
    // must be both sampled and rendered into.
    const NullGpu::Texture* frame = nullptr;
    for (const auto& [id, t] : r.Gpu->Textures)
        if (!t.Released && t.Info.format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM && t.Info.width == 640 &&
            t.Info.sample_count == SDL_GPU_SAMPLECOUNT_1)
            frame = &t;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Info.usage, SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
}

} // namespace
