/*
 * Turns a FallSim's state into draw commands each frame. The constructor loads the fall's
 * palettes, textures and models once and creates three dynamic meshes. Draw first updates the
 * palette texture for the fades, then lays out flat quads on a canvas pushed to chosen depths
 * before the camera: the space backdrop in the intro, or the ground, crawler and haze later. It
 * uploads those quads as one mesh, then queues the models, radar beam and missile trails and
 * returns the camera's view. DrawEffects adds the white and black overlay fades on its own, and
 * the vertex lists and mesh handles are reused from frame to frame.
 */
#include "game/flow/FallView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Bin.h"
#include "formats/Bni.h"
#include "formats/Fall3d.h"
#include "formats/TextureArchive.h"
#include "game/play/player/CameraMath.h"

namespace Qel::Game::Flow {

using Engine::Matrix4x4;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;
using Engine::Render::CanvasRect;
using Engine::Render::DrawCommand;
using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::Vertex;

namespace {

// Canvas quads are laid out in units of a canvas this tall, as if it stood CanvasDistance in front
// of the camera; its width follows the aspect ratio.
constexpr float CanvasHeight = 360;
constexpr float CanvasDistance = 250;
// The vertex colour is opaque white, leaving the tint to the material.
constexpr std::uint32_t WhiteVertex = 0xFFFFFFFFu;
constexpr Vector4 White{1, 1, 1, 1};
// Missiles, pickups and trails this close below the camera are not drawn.
constexpr float NearCut = 5;

std::string Numbered(const char* format, int i) {
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

// The address of a value that lives until the end of the full expression it is made in.
const Formats::Palette* Pointer(const Formats::Palette& palette) {
    return &palette;
}

Formats::Palette AsPalette(const FallPalette& palette) {
    Formats::Palette p;
    std::copy_n(palette.Base.begin(), p.Rgba.size(), p.Rgba.begin());
    // copy_n takes only as many Base entries as the palette holds.
    return p;
}

const Formats::Texture& Required(const Formats::TextureArchive& textures, const std::string& name) {
    const auto* texture = textures.Textures.find(name);
    // A missing or empty entry throws KeyNotFoundError naming the texture.
    if (!texture || !*texture)
        throw Engine::KeyNotFoundError(Engine::Cat("The fall's texture archive has no texture ", name));
    return **texture;
}

// Finds the missile model's vertices with the least and greatest x; their offsets from the
// midpoint give the trail's edges in QueueTrails. Without the model or any vertex, the span is
// (-1, 0, 0) to (1, 0, 0).
std::pair<Vector3, Vector3> MissileSpan(FallModels& models) {
    const Formats::Model* missile = models.Get("MISSILE");
    std::optional<std::pair<Vector3, Vector3>> span;
    if (missile)
        for (const auto& part : missile->Parts)
            for (const Vector3& v : *part.Vertices) {
                // The first vertex seeds both ends. Later vertices replace an end only on a
                // strictly smaller or larger x, so a tie keeps the first one found.
                if (!span) span = {v, v};
                if (v.X < span->first.X) span->first = v;
                if (v.X > span->second.X) span->second = v;
            }
    return span ? *span : std::pair<Vector3, Vector3>{{-1, 0, 0}, {1, 0, 0}};
}

// A flat material of one frame: texture, palette and colour, the rest zero.
Material Flat(int texture, int palette, Vector4 colour, Pass pass, int frames = 1) {
    Material m;
    m.Texture = texture;
    m.Palette = palette;
    m.Colour = colour;
    m.FrameCount = frames;
    m.Pass = pass;
    return m;
}

std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    // Red goes in the lowest byte and alpha in the highest: Rgba(255, 255, 255, 215) is
    // 0xD7FFFFFF.
    return r | (g << 8) | (b << 16) | (a << 24);
}

Vector3 Rows(Vector3 v, const Matrix4x4& m) {
    return Engine::TransformNormal(v, m);
}

} // namespace

// C++ builds members in declaration order, so Palette must come before PaletteTexture and Models,
// and Ground before GroundTexture. Names count falls from 1: index 2 loads "FALLP3", "LEVEL3" and
// "POD3".
FallView::FallView(Engine::Render::Renderer& renderer, Formats::Bni& archive, const Formats::TextureArchive& textures,
                   std::int32_t index, const Formats::Fti& fti, Mods::ModImages* mods)
    : Renderer(&renderer), Index(index),
      Palette(PaletteOf(archive, "FALLP" + std::to_string(index + 1)).Rgba),
      PaletteTexture(renderer.CreatePaletteTexture(std::span<const std::uint8_t>(Palette.Pixels))),
      SpaceTexture(renderer.CreatePaletteTexture(std::span<const std::uint8_t>(PaletteOf(archive, "SPACEPAL").Rgba))),
      WhiteTexture(renderer.CreatePaletteTexture(std::span<const std::uint8_t>(std::vector<std::uint8_t>(1024, 255)))),
      Models(renderer, archive, textures, Palette, PaletteTexture), MissileLeft(MissileSpan(Models).first),
      MissileRight(MissileSpan(Models).second),
      Hud(renderer, archive, PaletteTexture, fti, Pointer(AsPalette(Palette)), mods),
      Ground(Required(textures, "LEVEL" + std::to_string(index + 1)),
             Required(textures, "POD" + std::to_string(index + 1))),
      GroundTexture(renderer.CreateIndexTexture(FallGround::Size, FallGround::Size,
                                                std::span<const std::uint8_t>(Ground.Pixels))) {
    const int n = index + 1;
    // Missing crawler frames from "L<n>_C0001" to "L<n>_C0008" are skipped, so CrawlerFrames may
    // be short or empty; QueueGround handles both.
    for (int i = 1; i <= 8; ++i) {
        const auto* frame = textures.Textures.find("L" + std::to_string(n) + Numbered("_C%04d", i));
        if (frame && *frame) CrawlerFrames.push_back(Image(**frame));
    }
    SpaceImage = Image(*archive.GetImage("SPACE"));
    MoonImage = Image(*archive.GetImage("MOON"));
    EarthImage = Image(*archive.GetImage("EARTH"));
    const Formats::Fall3d hazes(archive.Index);
    // Sixteen haze frames are loaded, one for each FallSim::HazeFrame value from 0 to 15.
    for (int i = 0; i < 16; ++i) HazeTextures.push_back(HazeTexture(hazes.Haze(Numbered("ZOOM%04d", i))));
    // Capacities are fixed here; Quad stops adding once QuadCapacity would be passed.
    QuadMesh = renderer.CreateDynamicMesh(QuadCapacity);
    RadarMesh = renderer.CreateDynamicMesh(RadarVertices);
    TrailMesh = renderer.CreateDynamicMesh(TrailCapacity);
}

Formats::Palette FallView::PaletteOf(Formats::Bni& archive, const std::string& name) {
    const auto& entry = archive.Index.Get(name);
    const Formats::Bytes data(*archive.Index.Data);
    // Check guards the 768 bytes, 256 RGB triples, before they are sliced.
    Formats::Bin::Check(data, entry.Offset, 768);
    return Formats::Palette::FromRgb(data.subspan(static_cast<std::size_t>(entry.Offset), 768));
}

FallView::Picture FallView::Image(const Formats::Texture& texture) {
    const std::size_t frame = static_cast<std::size_t>(std::max(0, texture.Width)) *
                              static_cast<std::size_t>(std::max(0, texture.Height));
    // Only width x height bytes are uploaded, never more than the texture holds, and a negative
    // size counts as 0.
    const std::span<const std::uint8_t> pixels(texture.Pixels.data(), std::min(frame, texture.Pixels.size()));
    return {Renderer->CreateIndexTexture(texture.Width, texture.Height, pixels),
            {static_cast<float>(texture.Width), static_cast<float>(texture.Height)}};
}

// Splits one haze frame into HazeLayers masks stacked top to bottom in one texture. Layer k holds
// 1 where the frame's byte is k + 1 and 0 elsewhere, so a byte of 3 shows only in the third layer.
// QueueGround picks the layer through the material's frame.
int FallView::HazeTexture(const std::vector<std::uint8_t>& haze) {
    constexpr std::size_t frame = std::size_t{Formats::Fall3d::HazeRowBytes} * Formats::Fall3d::HazeRows;
    std::vector<std::uint8_t> frames(frame * HazeLayers);
    const std::size_t size = std::min(frame, haze.size());
    for (std::size_t k = 0; k < static_cast<std::size_t>(HazeLayers); ++k)
        for (std::size_t i = 0; i < size; ++i) frames[k * frame + i] = haze[i] == k + 1 ? 1 : 0;
    return Renderer->CreateIndexTexture(Formats::Fall3d::HazeRowBytes, Formats::Fall3d::HazeRows * HazeLayers,
                                        std::span<const std::uint8_t>(frames));
}

float FallView::FieldOfView() const {
    // 2 atan(0.72) is about 71.5 degrees of vertical view, so at CanvasDistance the view is 2 x
    // 0.72 x 250 = 360 high, exactly CanvasHeight.
    const float a = 2 * std::atan(0.72f);
    const float degrees = a * 180 / Engine::Pi;
    const float kept = Player::CameraMath::KeepWidth(degrees, Renderer->AspectRatio());
    // When KeepWidth leaves the angle unchanged, the exact radians are returned without a round
    // trip through degrees.
    return kept == degrees ? a : kept * Engine::Pi / 180;
}

// Returns the canvas rectangle the camera sees at CanvasDistance. With the unchanged angle this is
// the whole canvas, y from 0 to 360 and as wide as width; a changed angle grows or shrinks it
// about the canvas centre.
CanvasRect FallView::ViewArea(float width) const {
    const float t = std::tan(FieldOfView() / 2);
    const Vector2 h{t * Renderer->AspectRatio() * CanvasDistance, t * CanvasDistance};
    return {width / 2 - h.X, CanvasHeight / 2 - h.Y, 2 * h.X, 2 * h.Y};
}

Engine::Render::View FallView::Draw(const FallSim& sim) {
    // The palette is updated before anything is queued, so every material drawn this frame shows
    // the same fade.
    SetEffects(sim);
    const float width = CanvasHeight * Renderer->AspectRatio();
    const Vector3 camera = sim.Camera;
    // Canvas quads are rebuilt each frame and uploaded in one UpdateMesh, then each QuadEntry
    // becomes its own six-vertex command with its own material.
    Vertices.clear();
    Quads.clear();
    if (sim.IntroTicks > 0)
        QueueIntro(sim, camera, width);
    else
        QueueGround(sim, camera, width, ViewArea(width));
    Renderer->UpdateMesh(QuadMesh, Vertices);
    auto& queue = Renderer->Queue();
    for (const QuadEntry& q : Quads) queue.push_back(Command(QuadMesh, q.First, 6, q.Material, q.Frame));
    QueueModels(sim);
    QueueRadar(sim);
    QueueTrails(sim);

    const float degrees = FieldOfView() * 180 / Engine::Pi;
    // The camera looks straight down (-z) with +y up the screen, which matches Quad's flip of
    // canvas y.
    Engine::Render::View view = Player::CameraMath::View(camera, {0, 0, -1}, {0, 1, 0}, degrees,
                                                         Renderer->AspectRatio(), NearPlane, FarPlane);
    // The fall draws no sky.
    view.ClipToDirection = Matrix4x4::Identity();
    return view;
}

void FallView::SetEffects(const FallSim& sim) {
    // During the intro the palette stays at full level, and the fades come from DrawEffects'
    // overlays.
    const float level = sim.IntroTicks > 0 ? 1.0f : sim.White;
    // The palette uses Zero::Whiten until the fall's first second has passed, then Zero::Keep.
    const FallPalette::Zero zero = sim.Time >= 1 ? FallPalette::Zero::Keep : FallPalette::Zero::Whiten;
    // The texture is re-uploaded only on frames where Set returns true.
    if (Palette.Set(level, sim.Red, zero)) Renderer->UpdateTexture(PaletteTexture, 256, 1, Palette.Pixels);
}

void FallView::Quad(Vector3 camera, float width, const CanvasRect& rect, float depth, const Material& material,
                    std::optional<CanvasRect> source, int frame) {
    // When fewer than six vertex slots remain, the quad is dropped whole rather than in part.
    if (Vertices.size() > static_cast<std::size_t>(QuadCapacity - 6)) return;
    const CanvasRect uv = source.value_or(CanvasRect{0, 0, 1, 1});
    // Canvas units scale by depth / CanvasDistance, so a quad keeps its canvas size on screen at
    // any depth; at 7000 one canvas unit spans 28 world units. Canvas y grows downward and world y
    // upward, hence the minus sign.
    const float k = depth / CanvasDistance;
    const auto corner = [&](float x, float y, float u, float v) {
        Vertex vertex;
        vertex.Position = {camera.X + (x - width / 2) * k, camera.Y - (y - CanvasHeight / 2) * k, camera.Z - depth};
        vertex.TexCoord = {u, v};
        vertex.Colour = WhiteVertex;
        Vertices.push_back(vertex);
    };
    const float x0 = rect.X, y0 = rect.Y, x1 = rect.X + rect.Width, y1 = rect.Y + rect.Height;
    const float u0 = uv.X, v0 = uv.Y, u1 = uv.X + uv.Width, v1 = uv.Y + uv.Height;
    const int first = static_cast<int>(Vertices.size());
    corner(x0, y0, u0, v0);
    corner(x1, y0, u1, v0);
    corner(x1, y1, u1, v1);
    corner(x0, y0, u0, v0);
    corner(x1, y1, u1, v1);
    corner(x0, y1, u0, v1);
    // The entry records where its six vertices start, so Draw can queue only them.
    Quads.push_back({first, frame, material});
}

void FallView::Sprite(Vector3 camera, float width, const Picture& image, Vector2 centre, Vector2 scale, float depth,
                      int palette) {
    // The sprite is the image's pixel size times scale, centred on the given canvas point.
    const Vector2 size{image.Size.X * scale.X, image.Size.Y * scale.Y};
    Quad(camera, width, {centre.X - size.X / 2, centre.Y - size.Y / 2, size.X, size.Y}, depth,
         Flat(image.Texture, palette, White, Pass::DoubleSided), std::nullopt, 0);
}

void FallView::QueueIntro(const FallSim& sim, Vector3 camera, float width) {
    // f runs from 0 with 150 intro ticks left to 1 when the intro ends.
    const float f = 1 - static_cast<float>(std::max(sim.IntroTicks, 0)) / 150;
    // The backdrop is centred across the canvas width, and the moon and earth are placed from the
    // same left edge.
    const float left = (width - SpaceSize.X) / 2;
    // Depth orders the layers: space at 7000 lies behind the moon at 6990 and the earth at 6980.
    Quad(camera, width, {left, 0, SpaceSize.X, SpaceSize.Y}, 7000,
         Flat(SpaceImage.Texture, SpaceTexture, White, Pass::DoubleSided), std::nullopt, 0);
    // Scales are in 256ths. As f goes from 0 to 1, the moon moves 90 canvas units up the screen
    // and the earth 224, and both change size.
    const float moon = (MoonScale.X + MoonScale.Y * f) / 256;
    Sprite(camera, width, MoonImage, {MoonAt.X + left, MoonAt.Y - 90 * f}, {moon, moon}, 6990, SpaceTexture);
    Sprite(camera, width, EarthImage, {EarthAt.X + left, EarthAt.Y - 224 * f},
           {(EarthScaleX.X + EarthScaleX.Y * f) / 256, (EarthScaleY.X + EarthScaleY.Y * f) / 256}, 6980, SpaceTexture);
}

void FallView::QueueGround(const FallSim& sim, Vector3 camera, float width, const CanvasRect& area) {
    const float row = FallGround::CentreRow(sim.Time);
    // The ground texture is re-uploaded only when UpdateTrack returns true for this Time's centre
    // row.
    if (Ground.UpdateTrack(row))
        Renderer->UpdateTexture(GroundTexture, FallGround::Size, FallGround::Size, Ground.Pixels);
    const auto [screen, source] = FallGround::Visible(camera, row, area);
    if (screen.Width > 0) {
        // Visible returns the source in texels, and dividing by Size turns it into texture
        // coordinates.
        const float s = 1.0f / FallGround::Size;
        Quad(camera, width, screen, 7000, Flat(GroundTexture, PaletteTexture, White, Pass::DoubleSided),
             CanvasRect{source.X * s, source.Y * s, source.Width * s, source.Height * s}, 0);
    }
    if (!CrawlerFrames.empty()) {
        const auto [position, scale] = FallGround::Crawler(camera, width);
        const auto count = static_cast<std::int32_t>(CrawlerFrames.size());
        // The crawler's frame wraps over however many frames were loaded.
        const std::int32_t frame = Engine::PositiveMod(Engine::SaturatingInt(sim.CrawlerFrame), count);
        Sprite(camera, width, CrawlerFrames[static_cast<std::size_t>(frame)], position, {scale, scale}, 6970,
               PaletteTexture);
    }
    // Wind in 256 steps, from 0 to 12, shifts which HazeAlpha entry each layer uses. With no wind,
    // layer i takes entry i - 1; as steps + i grows past the table's size, it is held at the last
    // entry.
    const std::int32_t steps = sim.Wind / 256;
    // The clamp keeps HazeFrame inside the loaded haze textures.
    const int hazeFrame = std::clamp(sim.HazeFrame, 0, static_cast<int>(HazeTextures.size()) - 1);
    for (std::int32_t i = 1; i <= HazeLayers; ++i) {
        const std::int32_t step = std::clamp(steps + i, 1, static_cast<std::int32_t>(HazeAlpha.size()));
        const float alpha = static_cast<float>(HazeAlpha[static_cast<std::size_t>(step - 1)]) / 256;
        // A layer with zero alpha adds no quad. Haze at 6990 lies in front of the ground and
        // behind the crawler at 6970.
        if (alpha > 0)
            Quad(camera, width, area, 6990,
                 Flat(HazeTextures[static_cast<std::size_t>(hazeFrame)], WhiteTexture, {1, 1, 1, alpha}, Pass::Blended,
                      HazeLayers),
                 std::nullopt, i - 1);
    }
}

void FallView::QueueModels(const FallSim& sim) {
    const Vector3 camera = sim.Camera;
    // Missiles and pickups within NearCut of the camera or above it are skipped; Vuzo and Bones
    // are always drawn.
    const float cut = camera.Z - NearCut;
    if (sim.VuzoVisible)
        Models.Draw("VUZO", ModelTurn * Matrix4x4::CreateTranslation(sim.VuzoPosition),
                    sim.VuzoClip == 1 ? "VUZO_HIT" : "KURTANIM", Engine::SaturatingInt(sim.VuzoFrame), 0,
                    Pass::DoubleSided);
    if (sim.BonesPosition)
        Models.Draw("BONES", ModelTurn * Matrix4x4::CreateTranslation(*sim.BonesPosition), "BONESANM",
                    Engine::SaturatingInt(sim.BonesFrame), 0, Pass::DoubleSided);
    for (const FallMissile& missile : sim.Missiles) {
        if (missile.Position.Z > cut) continue;
        Models.Draw("MISSILE", Orient(missile.Velocity) * Matrix4x4::CreateTranslation(missile.Position), "", 0, 0,
                    Pass::DoubleSided);
    }
    for (const FallSim::Pickup& pickup : sim.Drops) {
        if (pickup.Position.Z > cut) continue;
        const Matrix4x4 spin = Matrix4x4::CreateRotationZ(Engine::Radians(pickup.Spin));
        Models.Draw(pickup.Name, spin * Matrix4x4::CreateTranslation(pickup.Position), "", 0, 0, Pass::DoubleSided);
        // The chute is drawn 2 units above its pickup and is cut on its own height.
        if (pickup.ChuteOpen && pickup.Position.Z + 2 < cut)
            Models.Draw("CHUTE", spin * Matrix4x4::CreateTranslation(pickup.Position + Vector3{0, 0, 2}), "", 0, 0,
                        Pass::DoubleSided);
    }
    for (const FallSim::Explosion& explosion : sim.Explosions) {
        const std::int32_t age = Engine::SaturatingInt(explosion.Age);
        // Grows with its age: a float division, so it swells tick by tick.
        const float s = std::max(0.01f, static_cast<float>(age) * 2 / 26);
        // Scale and turn apply about the model's origin, before the random spin and the move to
        // the stored hit spot and height.
        const Matrix4x4 world = Matrix4x4::CreateScale(s) * ExplosionTurn *
                                Matrix4x4::CreateRotationZ(explosion.Angle) *
                                Matrix4x4::CreateTranslation(explosion.Where.X, explosion.Where.Y, explosion.Height);
        // The explosion's age also serves as the frame passed to Models.Draw.
        Models.Draw("EXPLODE", world, "", 0, age, Pass::OnTop);
    }
}

// The rows are right, forward and up: the model's y axis points along the direction, and its z
// stays as near world up as it can.
Matrix4x4 FallView::Orient(Vector3 direction) {
    const Vector3 forward = Vector3::Normalize(direction);
    Vector3 right = Vector3::Cross(forward, {0, 0, 1});
    // A vertical direction has no sideways part, so world x is taken as right and the rows still
    // form a rotation.
    right = right.LengthSquared() < 1e-12f ? Vector3{1, 0, 0} : Vector3::Normalize(right);
    const Vector3 up = Vector3::Cross(right, forward);
    return {right.X, right.Y, right.Z, 0, forward.X, forward.Y, forward.Z, 0, up.X, up.Y, up.Z, 0, 0, 0, 0, 1};
}

void FallView::QueueRadar(const FallSim& sim) {
    if (!sim.RadarActive) return;
    // The beam's foot sits at ground height, offset by four times the camera's sideways offset in
    // the opposite direction.
    const Vector3 base{-4 * sim.Camera.X, -4 * sim.Camera.Y, 0};
    const Vector3 end = sim.BeamEnd;
    const float r = sim.BeamWidth;
    // Four hexagonal rings lie at these fractions of the way from foot to end. Each has radius
    // BeamWidth times its fraction, so the beam narrows toward the foot.
    constexpr std::array<float, 4> fractions = {0.5f, 0.75f, 0.875f, 1};
    std::array<std::array<Vector3, 6>, 4> rings{};
    for (std::size_t k = 0; k < 4; ++k) {
        const float f = fractions[k];
        const Vector3 centre = base + (end - base) * f;
        for (std::size_t j = 0; j < 6; ++j) {
            const float angle = Engine::Radians(static_cast<float>(j + 1) * 60);
            rings[k][j] = centre + Vector3{std::cos(angle) * r * f, std::sin(angle) * r * f, 0};
        }
    }
    std::vector<Vertex>& vertices = radar_;
    vertices.clear();
    const auto add = [&](Vector3 a, Vector3 b, Vector3 c) {
        for (const Vector3& p : {a, b, c}) vertices.push_back({p, {0, 0}, WhiteVertex});
    };
    // The triangle counts set the sections below: 6 from the foot to the first ring (18 vertices),
    // 12 per band for three bands (ending at 54, 90 and 126), and 4 closing the last ring (12
    // more).
    for (std::size_t j = 0; j < 6; ++j) add(base, rings[0][j], rings[0][(j + 1) % 6]);
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t j = 0; j < 6; ++j) {
            const std::size_t next = (j + 1) % 6;
            add(rings[k][j], rings[k][next], rings[k + 1][j]);
            add(rings[k][next], rings[k + 1][next], rings[k + 1][j]);
        }
    // The cap fans out from the last ring's first corner across the other five.
    for (std::size_t j = 1; j <= 4; ++j) add(rings[3][0], rings[3][j], rings[3][j + 1]);
    Renderer->UpdateMesh(RadarMesh, vertices);
    constexpr std::array<int, 6> sections = {0, 18, 54, 90, 126, RadarVertices};
    auto& queue = Renderer->Queue();
    // Each section is drawn on its own in green, at its RadarAlpha level over 256, through
    // Palette.Apply as the trails are.
    for (std::size_t k = 0; k < RadarAlpha.size(); ++k) {
        const Vector4 colour = Palette.Apply({0, 1, 0, static_cast<float>(RadarAlpha[k]) / 256});
        queue.push_back(Command(RadarMesh, sections[k], sections[k + 1] - sections[k],
                                Flat(-1, -1, colour, Pass::Blended), 0));
    }
}

void FallView::QueueTrails(const FallSim& sim) {
    // m is the midpoint of the missile's x extremes, and the ribbon's edges are offsets from it.
    const Vector3 m = (MissileLeft + MissileRight) * 0.5f;
    const float cut = sim.Camera.Z - NearCut;
    std::vector<Vertex>& vertices = trails_;
    vertices.clear();
    std::array<Vector3, FallMissile::TrailLength> left{}, right{};
    // Only the first TrailMissiles missiles get trails.
    const std::size_t missiles = std::min(sim.Missiles.size(), TrailMissiles);
    for (std::size_t n = 0; n < missiles; ++n) {
        const FallMissile& missile = sim.Missiles[n];
        const std::size_t count =
            std::min({missile.Trail.size(), missile.TrailVelocity.size(), FallMissile::TrailLength});
        for (std::size_t o = 0; o < count; ++o) {
            // Each trail point is turned by the velocity recorded with it, so the ribbon follows
            // the missile's turns.
            const Matrix4x4 rotation = Orient(missile.TrailVelocity[o]);
            const Vector3 centre = Rows(m, rotation) + missile.Trail[o];
            // Width is counted back from the end of the trail, so the last point gets
            // TrailWidth(0).
            const float w = TrailWidth(static_cast<std::int32_t>(count - o - 1));
            left[o] = Rows(MissileLeft - m, rotation) * w + centre;
            right[o] = Rows(MissileRight - m, rotation) * w + centre;
        }
        for (std::size_t i = 1; i < count; ++i) {
            // A segment is skipped when either end is within NearCut of the camera or above it.
            if (missile.Trail[i - 1].Z > cut || missile.Trail[i].Z > cut) continue;
            const std::uint32_t colour =
                TrailColour(static_cast<std::int32_t>(i), static_cast<std::int32_t>(count));
            const std::array<Vector3, 4> corners = {left[i - 1], right[i - 1], right[i], left[i]};
            // Each segment is two triangles that share corners 0 and 2.
            for (int c : {0, 1, 2, 0, 2, 3})
                vertices.push_back({corners[static_cast<std::size_t>(c)], {0, 0}, colour});
        }
    }
    // With no segments, nothing is uploaded or queued.
    if (vertices.empty()) return;
    Renderer->UpdateMesh(TrailMesh, vertices);
    Renderer->Queue().push_back(Command(TrailMesh, 0, static_cast<int>(vertices.size()),
                                        Flat(-1, -1, Palette.Apply(White), Pass::Blended), 0));
}

float FallView::TrailWidth(std::int32_t k) {
    // Past the table, width falls by 1/26 per point from 1 at k 6: it is 0.5 at k 19 and 0 at k
    // 32.
    if (k >= 0 && k < static_cast<std::int32_t>(TrailWidths.size())) return TrailWidths[static_cast<std::size_t>(k)];
    // Tapers toward the oldest point: a float division, or the ribbon would not taper at all.
    return 1 - static_cast<float>(k - 6) / 26;
}

std::uint32_t FallView::TrailColour(std::int32_t i, std::int32_t count) {
    // t marks the last eight segments, with i = count - 1 giving 7. Older segments are white at
    // alpha 215; from t 0 to 7, blue falls from 255 to 31 and alpha rises from 215 to 250, so
    // segments nearest the end turn yellow and more opaque.
    const std::int32_t t = i - count + 8;
    if (t < 0) return Rgba(255, 255, 255, 215);
    const auto blue = static_cast<std::uint32_t>((2040 - 255 * t) >> 3);
    const auto alpha = static_cast<std::uint32_t>((255 * t + 215 * (8 - t)) >> 3);
    return Rgba(255, 255, blue, alpha);
}

void FallView::DrawEffects(const FallSim& sim) {
    const float w = CanvasHeight * Renderer->AspectRatio();
    // The white overlay is drawn only in the intro; after that, White reaches the screen through
    // the palette level set in SetEffects.
    if (sim.IntroTicks > 0 && sim.White < 1)
        Renderer->AddQuad({0, 0, w, CanvasHeight}, {0, 0}, {1, 1}, Flat(-1, -1, {1, 1, 1, 1 - sim.White}, Pass::Overlay));
    // Black applies in both the intro and the fall, with overlay opacity 1 - Black.
    if (sim.Black < 1)
        Renderer->AddQuad({0, 0, w, CanvasHeight}, {0, 0}, {1, 1}, Flat(-1, -1, {0, 0, 0, 1 - sim.Black}, Pass::Overlay));
}

DrawCommand FallView::Command(int mesh, int first, int count, const Material& material, int frame) const {
    DrawCommand c;
    c.Mesh = mesh;
    c.First = first;
    c.Count = count;
    c.Material = material;
    c.Frame = frame;
    // The vertices are already in world space, so the command uses the identity.
    c.World = Matrix4x4::Identity();
    c.Primitive = Engine::Render::Primitive::Triangles;
    // Band is copied from the renderer as it stands when the command is made.
    c.Band = Renderer->Band;
    return c;
}

} // namespace Qel::Game::Flow
