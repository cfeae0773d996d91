// The 2-D canvas: quads and images, batching of equal materials, the quad limit, FrameRect,
// the safe area in canvas units and the draws QueueCanvas makes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using Qel::Tests::NullRenderer;

// The material the canvas is expected to give its batches: the texture, palette and tint passed
// in, with Pass::Overlay. The tests compare CanvasBatches against it.
Material Overlay(int texture, int palette, Vector4 colour) {
    Material m;
    m.Texture = texture;
    m.Palette = palette;
    m.Colour = colour;
    m.Pass = Pass::Overlay;
    return m;
}

// AddQuad takes the rectangle as x, y, width, height and two texture corners. It writes two
// triangles: top-left, top-right, bottom-right, then top-left, bottom-right, bottom-left. Every
// vertex is white; the tint lives in the batch material instead.
TEST(Renderer, AQuadIsTwoTrianglesOfWhiteVertices) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    renderer.AddQuad({10, 20, 30, 40}, {0.25f, 0.5f}, {0.75f, 1}, Overlay(1, 2, {1, 1, 1, 1}));
    // The rectangle (10, 20, 30, 40) spans x 10 to 40 and y 20 to 60. The u coordinate follows x
    // and the v coordinate follows y.
    const std::vector<Vertex> want{
        {{10, 20, 0}, {0.25f, 0.5f}, 0xFFFFFFFFu}, {{40, 20, 0}, {0.75f, 0.5f}, 0xFFFFFFFFu},
        {{40, 60, 0}, {0.75f, 1}, 0xFFFFFFFFu},    {{10, 20, 0}, {0.25f, 0.5f}, 0xFFFFFFFFu},
        {{40, 60, 0}, {0.75f, 1}, 0xFFFFFFFFu},    {{10, 60, 0}, {0.25f, 1}, 0xFFFFFFFFu},
    };
    EXPECT_EQ(renderer.CanvasVertices(), want);

    // The source rectangle is divided by the texture size. For example, (16, 8, 32, 16) over 64 x
    // 32 gives texture coordinates from (0.25, 0.25) to (0.75, 0.75). The tint becomes the colour
    // of the new batch's material.
    renderer.DrawImage(5, 6, {64, 32}, {16, 8, 32, 16}, {0, 0, 100, 50}, {1, 0, 0, 1});
    ASSERT_EQ(renderer.CanvasVertices().size(), 12u);
    EXPECT_EQ(renderer.CanvasVertices()[6].TexCoord, (Vector2{0.25f, 0.25f}));
    EXPECT_EQ(renderer.CanvasVertices()[8].TexCoord, (Vector2{0.75f, 0.75f}));
    EXPECT_EQ(renderer.CanvasBatches().back().Material, Overlay(5, 6, {1, 0, 0, 1}));
}

// A draw whose material equals the last batch's extends that batch. A different tint starts a new
// batch, and returning to the first tint starts a third batch rather than rejoining the first, so
// batches follow draw order.
TEST(Renderer, EqualImagesInARowShareOneBatch) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    auto image = [&](Vector4 tint) { renderer.DrawImage(3, 4, {8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}, tint); };
    image({1, 1, 1, 1});
    image({1, 1, 1, 1});
    ASSERT_EQ(renderer.CanvasBatches().size(), 1u);
    EXPECT_EQ(renderer.CanvasBatches()[0].First, 0);
    EXPECT_EQ(renderer.CanvasBatches()[0].Count, 12);
    image({0.5f, 1, 1, 1});
    image({1, 1, 1, 1});
    ASSERT_EQ(renderer.CanvasBatches().size(), 3u);
    EXPECT_EQ(renderer.CanvasBatches()[1].First, 12);
    EXPECT_EQ(renderer.CanvasBatches()[1].Count, 6);
    EXPECT_EQ(renderer.CanvasBatches()[2].First, 18);
}

// The limit is 4096 quads of 6 vertices each, which is 24576 vertices. The 4097th quad is dropped
// whole: it adds neither vertices nor a batch, although its material differs. Present empties the
// canvas, so the next frame starts from zero again.
TEST(Renderer, TheCanvasHoldsAtMost4096QuadsAFrame) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    const Material plain = Overlay(-1, -1, {1, 1, 1, 1});
    for (int i = 0; i < 4096; ++i) renderer.AddQuad({0, 0, 1, 1}, {0, 0}, {0, 0}, plain);
    EXPECT_EQ(renderer.CanvasVertices().size(), 24576u);
    renderer.AddQuad({5, 5, 1, 1}, {0, 0}, {0, 0}, Overlay(-1, -1, {0, 0, 0, 1})); // the 4,097th
    EXPECT_EQ(renderer.CanvasVertices().size(), 24576u);
    ASSERT_EQ(renderer.CanvasBatches().size(), 1u);
    EXPECT_EQ(renderer.CanvasBatches()[0].Count, 24576);
    renderer.Present(View{}, {0, 0, 0, 1});
    EXPECT_TRUE(renderer.CanvasVertices().empty());
    renderer.AddQuad({0, 0, 1, 1}, {0, 0}, {0, 0}, plain);
    EXPECT_EQ(renderer.CanvasVertices().size(), 6u);
}

// With a thickness of 2 on (10, 10, 100, 50), the top strip is at y 10 and the bottom strip at y
// 58 (10 + 50 - 2). The side strips fill the 46 units between them, at x 10 and x 108. All four
// quads share one plain material, so they make one batch of 24 vertices.
TEST(Renderer, FrameRectIsFourPlainQuadsInOneBatch) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    renderer.FrameRect({10, 10, 100, 50}, 2, {0, 1, 0, 1});
    const std::vector<Vertex>& v = renderer.CanvasVertices();
    ASSERT_EQ(v.size(), 24u);
    const CanvasRect want[] = {{10, 10, 100, 2}, {10, 58, 100, 2}, {10, 12, 2, 46}, {108, 12, 2, 46}};
    for (int q = 0; q < 4; ++q) {
        const Vertex& topLeft = v[static_cast<std::size_t>(q * 6)];
        const Vertex& bottomRight = v[static_cast<std::size_t>(q * 6 + 2)];
        CanvasRect got{topLeft.Position.X, topLeft.Position.Y, bottomRight.Position.X - topLeft.Position.X,
                       bottomRight.Position.Y - topLeft.Position.Y};
        EXPECT_EQ(got, want[q]) << q;
        EXPECT_EQ(topLeft.TexCoord, (Vector2{0, 0}));
        EXPECT_EQ(bottomRight.TexCoord, (Vector2{0, 0}));
    }
    ASSERT_EQ(renderer.CanvasBatches().size(), 1u);
    EXPECT_EQ(renderer.CanvasBatches()[0].Count, 24);
    EXPECT_EQ(renderer.CanvasBatches()[0].Material, Overlay(-1, -1, {0, 1, 0, 1}));
}

TEST(Renderer, CanvasSafeAreaInCanvasUnits) {
    // The canvas is 360 units high and 360 × aspect wide. A 1280 x 720 window gives 0.5 units per
    // pixel, so the inset (40, 0, 1200, 720) becomes (20, 0, 600, 360). An 800 x 400 window at
    // aspect 2 gives 0.9 units per pixel, so (0, 20, 800, 360) becomes (0, 18, 720, 324).
    EXPECT_EQ(Renderer::CanvasSafeArea(16.0f / 9.0f, {1280, 720}, {40, 0, 1200, 720}), (CanvasRect{20, 0, 600, 360}));
    EXPECT_EQ(Renderer::CanvasSafeArea(16.0f / 9.0f, {1280, 720}, {0, 0, 1280, 720}), (CanvasRect{0, 0, 640, 360}));
    EXPECT_EQ(Renderer::CanvasSafeArea(2.0f, {800, 400}, {0, 20, 800, 360}), (CanvasRect{0, 18, 720, 324}));
    // A zero-sized window gives the whole canvas: 480 wide at 4:3.
    EXPECT_EQ(Renderer::CanvasSafeArea(4.0f / 3.0f, {0, 0}, {0, 0, 0, 0}), (CanvasRect{0, 0, 480, 360}));
    NullRenderer r; // a headless window reports no inset
    // The renderer's own aspect here is 4:3, so the whole 480 x 360 canvas comes back.
    EXPECT_EQ(r.Renderer->CanvasSafeArea(), (CanvasRect{0, 0, 480, 360}));
}

// QueueCanvas turns each batch into a DrawCommand on CanvasMesh and appends it after the commands
// already queued. It then clears the canvas vertices.
TEST(Renderer, QueueCanvasAppendsOverlayDrawsAfterTheScreensOwn) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    DrawCommand own;
    own.Mesh = 5;
    renderer.Queue().push_back(own);
    renderer.DrawImage(3, 4, {8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}, {1, 1, 1, 1});
    renderer.FrameRect({10, 10, 100, 50}, 2, {0, 1, 0, 1});
    renderer.QueueCanvas();
    const std::vector<DrawCommand>& q = renderer.Queue();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].Mesh, 5);
    // 480 is the canvas width at this renderer's 4:3 aspect; the margin is 0.
    const Matrix4x4 matrix = Renderer::CanvasMatrix(480, 0);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(q[i].Mesh, Renderer::CanvasMesh);
        EXPECT_EQ(q[i].Frame, 0);
        EXPECT_EQ(q[i].World, matrix);
        EXPECT_EQ(q[i].Primitive, Primitive::Triangles);
        EXPECT_EQ(q[i].Band, static_cast<int>(DepthBand::Front));
        EXPECT_EQ(q[i].Material.Pass, Pass::Overlay);
    }
    EXPECT_EQ(q[1].First, 0);
    EXPECT_EQ(q[1].Count, 6);
    EXPECT_EQ(q[2].First, 6);
    EXPECT_EQ(q[2].Count, 24);
    EXPECT_TRUE(renderer.CanvasVertices().empty());
    // Pending counts bytes. The two batches hold 30 vertices, and each vertex has three floats,
    // two floats and a 32-bit colour, which is 24 bytes.
    EXPECT_EQ(renderer.Dynamic(Renderer::CanvasMesh)->Pending, 30 * 24);
}

// CanvasMatrix flips y so that canvas y grows downward. The point (0, 0) lands on clip (-1, 1),
// and (width, 360) lands on (1, -1).
TEST(Renderer, CanvasMatrixMapsTheCanvasOntoTheClipSquare) {
    auto map = [](const Matrix4x4& m, float x, float y) {
        return Vector2{x * m.M11 + y * m.M21 + m.M41, x * m.M12 + y * m.M22 + m.M42};
    };
    Matrix4x4 m = Renderer::CanvasMatrix(640, 0);
    EXPECT_EQ(map(m, 0, 0), (Vector2{-1, 1}));
    EXPECT_EQ(map(m, 640, 360), (Vector2{1, -1}));
    EXPECT_EQ(map(m, 320, 180), (Vector2{0, 0}));
    EXPECT_EQ(m.M33, -1);
    EXPECT_EQ(m.M44, 1);
    // With a margin the canvas shows smaller, centred.
    Matrix4x4 vr = Renderer::CanvasMatrix(640, (1 / 0.7f - 1) / 2);
    // A margin m shrinks the canvas by 1 / (1 + 2m). Here m = (1/0.7 - 1)/2, so 1 + 2m = 1/0.7,
    // and the corner lands at ±0.7 instead of ±1.
    Vector2 corner = map(vr, 0, 0);
    EXPECT_NEAR(corner.X, -0.7f, 1e-5f);
    EXPECT_NEAR(corner.Y, 0.7f, 1e-5f);
}

} // namespace
