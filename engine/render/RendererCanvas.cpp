// The 2-D canvas: 360 units high and 360 x the aspect ratio wide, origin at the top left.
// Quads with equal materials in a row share one batch; at Present the batches become Overlay
// draws of the canvas mesh.
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

// Builds a single-frame Overlay material from a texture, palette and colour, with every other
// field left at the Material default. FrameRect passes -1 for both texture and palette.
Material Renderer::OverlayMaterial(int texture, int palette, Vector4 colour) {
    Material m;
    m.Texture = texture;
    m.Palette = palette;
    m.Colour = colour;
    m.FrameCount = 1;
    m.Pass = Pass::Overlay;
    return m;
}

// Appends two triangles as six separate vertices, with no shared indices, for a rectangle given in
// canvas units. Every vertex gets white as its vertex colour.
void Renderer::AddQuad(const CanvasRect& r, Vector2 uv0, Vector2 uv1, const Material& material) {
    // Once the list holds CanvasCapacity vertices, any further quad is dropped without an error.
    if (canvasVertices_.size() >= static_cast<std::size_t>(CanvasCapacity)) return;
    // This is the index of the quad's first vertex, which becomes First when the quad starts a new
    // batch.
    const int first = static_cast<int>(canvasVertices_.size());
    const float x0 = r.X, y0 = r.Y, x1 = r.X + r.Width, y1 = r.Y + r.Height;
    const std::uint32_t white = 0xFFFFFFFFu;
    // The triangles are (x0,y0),(x1,y0),(x1,y1) and (x0,y0),(x1,y1),(x0,y1), so uv0 lands on the
    // top-left corner and uv1 on the bottom-right.
    canvasVertices_.push_back({{x0, y0, 0}, {uv0.X, uv0.Y}, white});
    canvasVertices_.push_back({{x1, y0, 0}, {uv1.X, uv0.Y}, white});
    canvasVertices_.push_back({{x1, y1, 0}, {uv1.X, uv1.Y}, white});
    canvasVertices_.push_back({{x0, y0, 0}, {uv0.X, uv0.Y}, white});
    canvasVertices_.push_back({{x1, y1, 0}, {uv1.X, uv1.Y}, white});
    canvasVertices_.push_back({{x0, y1, 0}, {uv0.X, uv1.Y}, white});
    // A quad joins the last batch only when its material equals that batch's. Because batches are
    // contiguous runs of vertices, adding 6 covers exactly the new vertices. For example, quads A,
    // A, B give {0,12,A} and {12,6,B}, and a further A starts a third batch.
    if (!canvasBatches_.empty() && canvasBatches_.back().Material == material)
        canvasBatches_.back().Count += 6;
    else
        canvasBatches_.push_back({first, 6, material});
}

void Renderer::DrawImage(int texture, int palette, Vector2 textureSize, const CanvasRect& source,
                         const CanvasRect& destination, Vector4 tint) {
    // Turns a source rectangle in texels into normalised UVs. For example, source {16,0,16,16} in
    // a 64×32 texture gives uv0 (0.25,0) and uv1 (0.5,0.5).
    Vector2 uv0{source.X / textureSize.X, source.Y / textureSize.Y};
    Vector2 uv1{(source.X + source.Width) / textureSize.X, (source.Y + source.Height) / textureSize.Y};
    AddQuad(destination, uv0, uv1, OverlayMaterial(texture, palette, tint));
}

// Draws an outline of thickness t inside r as four quads (24 vertices). The top and bottom strips
// span the full width, and the side strips fit between them so the corners are not covered twice.
void Renderer::FrameRect(const CanvasRect& r, float t, Vector4 colour) {
    const Material m = OverlayMaterial(-1, -1, colour);
    const Vector2 none{0, 0};
    AddQuad({r.X, r.Y, r.Width, t}, none, none, m);
    AddQuad({r.X, r.Y + r.Height - t, r.Width, t}, none, none, m);
    AddQuad({r.X, r.Y + t, t, r.Height - 2 * t}, none, none, m);
    AddQuad({r.X + r.Width - t, r.Y + t, t, r.Height - 2 * t}, none, none, m);
}

CanvasRect Renderer::CanvasSafeArea() const {
    return CanvasSafeArea(AspectRatio(), window_.Size(), window_.SafeArea());
}

// Converts the window's safe area from pixels to canvas units using the vertical factor k for both
// axes. For example, a 1920×1080 window at aspect 16/9 with safe area {0,0,1920,1040} gives k =
// 1/3, width 640 and a bottom inset of 13.3, so the result is {0,0,640,346.7}.
CanvasRect Renderer::CanvasSafeArea(float aspect, Resolution size, const WindowRect& safe) {
    const float width = aspect * CanvasHeight;
    const int w = size.Width, h = size.Height;
    // A zero height, or a safe area equal to the whole window, returns the full canvas.
    if (h > 0 && !(safe == WindowRect{0, 0, w, h})) {
        const float k = CanvasHeight / static_cast<float>(h);
        const float left = static_cast<float>(safe.X) * k;
        const float top = static_cast<float>(safe.Y) * k;
        const float right = static_cast<float>(w - (safe.X + safe.Width)) * k;
        const float bottom = static_cast<float>(h - (safe.Y + safe.Height)) * k;
        return {left, top, width - right - left, CanvasHeight - bottom - top};
    }
    return {0, 0, width, CanvasHeight};
}

// Builds an orthographic projection that flips y because the canvas origin is at the top left. The
// margin widens each side by margin × extent, which draws the canvas smaller. With margin 0, x = 0
// maps to -1, x = width to 1, y = 0 to +1 and y = 360 to -1.
Matrix4x4 Renderer::CanvasMatrix(float width, float margin) {
    const float mx = margin * width, my = margin * CanvasHeight;
    const float left = -mx, right = width + mx, top = -my, bottom = CanvasHeight + my;
    return {2 / (right - left), 0, 0, 0,
            0, 2 / (top - bottom), 0, 0,
            0, 0, -1, 0,
            (left + right) / (left - right), (top + bottom) / (bottom - top), 0, 1};
}

// Uploads the frame's canvas vertices once and turns each batch into a Triangles draw of
// CanvasMesh in the Front band. It then clears both lists, so the batches' First values only ever
// refer to this upload.
void Renderer::QueueCanvas() {
    // With no vertices there are also no batches, so the mesh's old contents are never drawn.
    if (!canvasVertices_.empty()) UpdateMesh(CanvasMesh, canvasVertices_);
    const float width = AspectRatio() * CanvasHeight;
    const float margin = 0; // the headset stereo mode shows the canvas at 70 % of each eye's view
    const Matrix4x4 matrix = CanvasMatrix(width, margin);
    for (const CanvasBatch& b : canvasBatches_) {
        DrawCommand c;
        c.Mesh = CanvasMesh;
        c.First = b.First;
        c.Count = b.Count;
        c.Material = b.Material;
        c.Frame = 0;
        c.World = matrix;
        c.Primitive = Primitive::Triangles;
        c.Band = static_cast<int>(DepthBand::Front);
        queue_.push_back(c);
    }
    canvasVertices_.clear();
    canvasBatches_.clear();
}

} // namespace Qel::Engine::Render
