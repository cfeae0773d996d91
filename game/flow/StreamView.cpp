/*
 * Turns a Flight into queued draw commands for one frame of the stream sequence. Draw runs its
 * steps in a fixed order: background, models, tube, sprites, health panel, then fades. The
 * background, tube and sprites share the Vertices list. Each of those steps clears it, fills it
 * and uploads it into its own dynamic mesh before the next step clears it again, so every upload
 * has to stay ahead of the following clear. Models pass through three caches: parsed models and
 * animations by name, baked poses per model and animation, and one static mesh per model,
 * animation and frame, built on first draw and kept for the view's life.
 */
#include "game/flow/StreamView.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Dti.h"
#include "formats/TextureArchive.h"
#include "game/play/player/CameraMath.h"
#include "game/tools/mods/CanvasImages.h"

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

constexpr std::uint32_t WhiteVertex = 0xFFFFFFFFu;
constexpr Vector4 White{1, 1, 1, 1};
// The health panel's place from the canvas's right and bottom edges, and the digit cells.
constexpr float PanelRight = 16, PanelBottom = 10;
constexpr int DigitWidth = 8;
constexpr int HealthShown = 999;
constexpr int LowHealth = 20, BlinkTick = 16;

Material Flat(int texture, int palette, Vector4 colour, Pass pass, Engine::Render::Blend blend) {
    Material m;
    m.Texture = texture;
    m.Palette = palette;
    m.Colour = colour;
    m.Pass = pass;
    m.Blend = blend;
    return m;
}

// R goes into the lowest byte and A into the highest, e.g. {255, 0, 0, 90} packs to 0x5A0000FF.
std::uint32_t Packed(const std::array<std::uint8_t, 4>& rgba) {
    return std::uint32_t{rgba[0]} | (std::uint32_t{rgba[1]} << 8) | (std::uint32_t{rgba[2]} << 16) |
           (std::uint32_t{rgba[3]} << 24);
}

} // namespace

// The palette texture is made in the initialiser list because every Load call in the body passes
// it on. The material resolver gets an empty Dti and the original shading.
StreamView::StreamView(Engine::Render::Renderer& renderer, Formats::Bni& archive, const Formats::Palette& palette,
                       const Formats::TextureArchive& textures, Mods::ModImages* mods)
    : Renderer(&renderer), Archive(&archive), Palette(&palette), Textures{&textures}, Mods(mods),
      Resolver(renderer, Formats::Dti{}, Engine::Render::Shading::Original, nullptr),
      PaletteTexture(renderer.CreatePaletteTexture(std::span<const std::uint8_t>(palette.Rgba))) {
    Background = Load("BG");
    Light = Load("LIGHT");
    Planet = Load("PLANET");
    Panel = Load("SC_STAT");
    Digits = Load("SNIP_TXT");
    TubeMesh = renderer.CreateDynamicMesh(TubeCapacity);
    SpriteMesh = renderer.CreateDynamicMesh(SpriteCapacity);
    BackgroundMesh = renderer.CreateDynamicMesh(BackgroundVertices);
    // TubeVertices holds only one segment at a time, so a small reserve is enough. Vertices is
    // reserved for the largest of the three dynamic meshes (3072 against 1536 and 6).
    TubeVertices.reserve(256);
    Vertices.reserve(TubeCapacity);
}

StreamView::Image StreamView::Load(const std::string& name) {
    const std::shared_ptr<const Formats::Texture> texture = Archive->GetImage(name);
    // The size is taken from the archive picture, not from the handle Create returns, so a
    // replacing mod image is laid out over the archive picture's pixel extent.
    return {Mods::CanvasImages::Create(*Renderer, Mods, name, *texture, *Palette, PaletteTexture),
            {static_cast<float>(texture->Width), static_cast<float>(texture->Height)}};
}

float StreamView::CanvasWidth() const { return CanvasHeight * Renderer->AspectRatio(); }

// --- Caches ---

const Formats::ModelAnimation& StreamView::AnimationOf(const std::string& name) {
    // The lookup comes first so each entry is parsed at most once. References into a std::map stay
    // valid across later emplaces, so references returned earlier remain usable.
    if (auto found = Animations.find(name); found != Animations.end()) return found->second;
    const auto& entry = Archive->Index.Get(name);
    return Animations.emplace(name, Formats::ModelAnimation::Parse(name, Archive->Index.Data, entry.Offset))
        .first->second;
}

const Formats::Model& StreamView::ModelOf(const std::string& name) {
    if (auto found = Models.find(name); found != Models.end()) return found->second;
    const auto& entry = Archive->Index.Get(name);
    return Models.emplace(name, Formats::Model::Parse(name, *Archive->Index.Data, entry.Offset)).first->second;
}

const Formats::Pose& StreamView::Pose(const std::string& model, const std::string& animation, int frame) {
    auto found = Poses.find({model, animation});
    if (found == Poses.end()) {
        const Formats::Model& m = ModelOf(model);
        std::vector<Formats::Pose> frames = AnimationOf(animation).Bake(m);
        // An animation without frames has no pose to clamp to: the model stands at rest.
        if (frames.empty()) frames.push_back(m.RestPose());
        found = Poses.emplace(std::pair{model, animation}, std::move(frames)).first;
    }
    const auto& frames = found->second;
    // For example, frame -3 gives the first pose and a frame past the end gives the last. The
    // upper bound is never negative because an empty bake was given the rest pose above.
    return frames[static_cast<std::size_t>(std::clamp(frame, 0, static_cast<int>(frames.size()) - 1))];
}

// --- The frame ---

void StreamView::Draw(const Flight& flight, const std::string& vuzoAnimation, const std::string& otherModel,
                      const std::string& otherAnimation) {
    // Queue order is the draw order within a pass: the background goes first and the fades go
    // last, over everything else.
    DrawBackground(flight);
    const Matrix4x4 vuzo = flight.VuzoTransform();
    DrawModel("VUZO", vuzoAnimation, flight.VuzoFrame(), vuzo);
    // Bones is placed with Vuzo's transform, not with one of its own.
    if (flight.Bones) DrawModel("BONES", "BONESANIM", flight.BonesFrame(), vuzo);
    if (flight.Other)
        DrawModel(otherModel, otherAnimation, flight.OtherFrame(*flight.Other), flight.Transform(*flight.Other));
    DrawTube(flight);
    DrawSprites(flight);
    DrawHealth(flight.Health, flight.Tick);
    DrawFade(flight.Fade);
}

Engine::Render::View StreamView::ViewOf(const Flight& flight) const {
    const float aspect = Renderer->AspectRatio();
    // 2·atan(0.72) is about 71.5 degrees vertically; KeepWidth then adapts it to the aspect ratio.
    const float degrees = Engine::Degrees(2 * std::atan(ViewSlope));
    return Player::CameraMath::View(flight.CameraPosition, flight.CameraForward, flight.Up,
                                    Player::CameraMath::KeepWidth(degrees, aspect), aspect, NearPlane, FarPlane);
}

DrawCommand StreamView::Command(int mesh, int first, int count, const Material& material) const {
    DrawCommand c;
    c.Mesh = mesh;
    c.First = first;
    c.Count = count;
    c.Material = material;
    c.Frame = 0;
    // The identity world suits geometry already in world space; DrawModel overwrites it per model.
    c.World = Matrix4x4::Identity();
    c.Primitive = Engine::Render::Primitive::Triangles;
    c.Band = Renderer->Band;
    return c;
}

void StreamView::AddQuad(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, Vector2 a, Vector2 b) {
    // Corner a maps to p0 and corner b maps to p2; p1 takes b.X with a.Y, and p3 takes a.X with
    // b.Y.
    const Vertex v0{p0, {a.X, a.Y}, WhiteVertex}, v1{p1, {b.X, a.Y}, WhiteVertex}, v2{p2, {b.X, b.Y}, WhiteVertex},
        v3{p3, {a.X, b.Y}, WhiteVertex};
    Vertices.insert(Vertices.end(), {v0, v1, v2, v0, v2, v3});
}

void StreamView::DrawBackground(const Flight& flight) {
    const float w = CanvasWidth();
    // The quad sits 900 units ahead. Its half height, 360 × 1.8 = 648, equals 0.72 × 900, so its
    // top and bottom edges fall on the edges of the vertical view.
    const Vector3 t = flight.CameraPosition + flight.CameraForward * BackgroundDistance;
    const Vector3 h = flight.CameraRight * (w * 0.5f * 3.6f);
    const Vector3 v = flight.Up * (CanvasHeight * 1.8f);
    const Vector2 size = Background.Size;
    // The texture coordinates cover a canvas-sized window of the picture starting at Scroll. For
    // example, Scroll.X 100 with w 640 on a picture 1280 wide gives u from 0.078 to 0.578.
    const Vector2 from{flight.Scroll.X / size.X, flight.Scroll.Y / size.Y};
    const Vector2 to{(flight.Scroll.X + w) / size.X, (flight.Scroll.Y + CanvasHeight) / size.Y};
    Vertices.clear();
    AddQuad(t - h + v, t + h + v, t + h - v, t - h - v, from, to);
    Renderer->UpdateMesh(BackgroundMesh, Vertices);
    // The count is always the six vertices that the single AddQuad above wrote.
    Renderer->Queue().push_back(Command(BackgroundMesh, 0, BackgroundVertices,
                                        Flat(Background.Texture, PaletteTexture, White, Pass::DoubleSided,
                                             Engine::Render::Blend::Alpha)));
}

void StreamView::DrawTube(const Flight& flight) {
    Vertices.clear();
    const StreamTube& tube = flight.Tube;
    // Segments come far to near, so within this single draw the nearer translucent triangles
    // follow the farther ones in vertex order.
    for (const int segment : tube.DrawnSegments()) {
        TubeVertices.clear();
        tube.AddTriangles(segment, flight.CameraPosition, TubeVertices);
        for (const TubeVertex& t : TubeVertices) {
            // 3072 is 1024 × 3, so the cap falls on a triangle boundary. Once the cap is reached,
            // the remaining segments still build their triangles but add none.
            if (Vertices.size() >= static_cast<std::size_t>(TubeCapacity)) break;
            Vertices.push_back({t.Position, {0, 0}, Packed(tube.Rgba(t))});
        }
    }
    // When no triangle faces the eye, nothing is uploaded and no command is queued.
    if (Vertices.empty()) return;
    Renderer->UpdateMesh(TubeMesh, Vertices);
    Renderer->Queue().push_back(Command(TubeMesh, 0, static_cast<int>(Vertices.size()),
                                        Flat(-1, -1, White, Pass::Blended, Engine::Render::Blend::Alpha)));
}

int StreamView::AddSprites(const Flight& flight, StreamTube::SpawnKind kind, float scale) {
    const std::size_t before = Vertices.size();
    for (const auto& [spawn, thing] : flight.Things) {
        if (spawn.Kind != kind) continue;
        // The check runs before each six-vertex quad, and 1536 is 256 × 6, so the mesh holds at
        // most 256 sprites across both kinds. Planets take their share first.
        if (Vertices.size() >= static_cast<std::size_t>(SpriteCapacity)) break;
        const Vector3 c = flight.Tube.Place(thing.T, thing.X, thing.Z);
        // h is half the quad's side: a planet of Size 100 at PlanetScale 0.5 gives h = 25, a
        // square 50 units wide.
        const float h = scale * spawn.Size * 0.5f;
        // Spanning the quad with the camera's right and up vectors keeps the sprite facing the
        // camera.
        const Vector3 r = flight.CameraRight * h, u = flight.Up * h;
        AddQuad(c - r + u, c + r + u, c + r - u, c - r - u, {0, 0}, {1, 1});
    }
    return static_cast<int>(Vertices.size() - before);
}

void StreamView::DrawSprites(const Flight& flight) {
    Vertices.clear();
    // Planets fill vertices 0 to planets − 1, so the lights' command below starts at offset
    // planets.
    const int planets = AddSprites(flight, StreamTube::SpawnKind::Planet, PlanetScale);
    const int lights = AddSprites(flight, StreamTube::SpawnKind::Light, LightScale);
    if (planets == 0 && lights == 0) return;
    Renderer->UpdateMesh(SpriteMesh, Vertices);
    auto& queue = Renderer->Queue();
    if (planets > 0)
        queue.push_back(Command(SpriteMesh, 0, planets,
                                Flat(Planet.Texture, PaletteTexture, White, Pass::DoubleSided,
                                     Engine::Render::Blend::Alpha)));
    if (lights > 0)
        queue.push_back(Command(SpriteMesh, planets, lights,
                                Flat(Light.Texture, PaletteTexture, White, Pass::Blended, Engine::Render::Blend::Add)));
}

// --- Models ---

void StreamView::DrawModel(const std::string& model, const std::string& animation, int frame, const Matrix4x4& world) {
    // The frame is part of the key, so each frame of an animation gets its own static mesh.
    auto key = std::tuple{model, animation, frame};
    auto found = PoseMeshes.find(key);
    if (found == PoseMeshes.end()) {
        std::optional<PoseMesh> built = Build(ModelOf(model), Pose(model, animation, frame));
        found = PoseMeshes.emplace(std::move(key), std::move(built)).first;
    }
    // An empty build is cached as nullopt, so a pose with no drawable faces is not rebuilt every
    // frame; it just draws nothing.
    if (!found->second) return;
    const PoseMesh& mesh = *found->second;
    auto& queue = Renderer->Queue();
    for (const Batch& batch : mesh.Batches) {
        DrawCommand c = Command(mesh.Mesh, batch.First, batch.Count, batch.Material);
        // The world matrix is set per call, so one cached mesh serves every placement of the
        // model.
        c.World = world;
        queue.push_back(c);
    }
}

std::optional<StreamView::PoseMesh> StreamView::Build(const Formats::Model& model, const Formats::Pose& pose) {
    PoseMesh mesh;
    std::vector<Vertex> vertices;
    for (std::size_t i = 0; i < model.Parts.size(); ++i) {
        // A pose baked on another model may have fewer parts: those draw nothing.
        if (i >= pose.size() || !pose[i]) continue;
        const Formats::VertexArray& positions = *pose[i];
        const Formats::Model::Part& part = model.Parts[i];
        for (std::size_t j = 0; j < part.TriangleCount(); ++j) {
            // Faces are read in order, so once one lacks its three indices or UVs, so do all the
            // later ones; the part stops there.
            if (part.Indices.size() < 3 * j + 3 || part.Uvs.size() < 3 * j + 3) break;
            const auto corners = std::span(part.Indices).subspan(3 * j, 3);
            if (std::any_of(corners.begin(), corners.end(), [&](std::int32_t c) {
                    return c < 0 || static_cast<std::size_t>(c) >= positions.size();
                }))
                continue;
            const std::optional<Level::MaterialResolver::Surface> surface =
                Resolver.Resolve(part.Materials[j], model.Materials, *Palette, Textures, Pass::DoubleSided);
            // Faces whose material does not resolve are left out of the mesh.
            if (!surface) continue;
            Vector2 scale{0, 0};
            // UVs are divided by the texture size, e.g. u 32 on a texture 64 wide becomes 0.5.
            // Without a sized texture the scale stays 0 and every UV becomes 0.
            if (surface->Texture && surface->Texture->Width > 0 && surface->Texture->Height > 0)
                scale = {1.0f / static_cast<float>(surface->Texture->Width),
                         1.0f / static_cast<float>(surface->Texture->Height)};
            const int first = static_cast<int>(vertices.size());
            for (std::size_t k = 0; k < 3; ++k) {
                const Vector2 uv = part.Uvs[3 * j + k];
                vertices.push_back({positions[static_cast<std::size_t>(corners[k])], {uv.X * scale.X, uv.Y * scale.Y},
                                    WhiteVertex});
            }
            // Only the previous batch is checked, so materials A, A, B, A make three batches, not
            // two.
            if (!mesh.Batches.empty() && mesh.Batches.back().Material == surface->Material)
                mesh.Batches.back().Count += 3;
            else
                mesh.Batches.push_back({first, 3, surface->Material});
        }
    }
    // A mesh is only created when at least one face survived.
    if (vertices.empty()) return std::nullopt;
    mesh.Mesh = Renderer->CreateMesh(vertices);
    return mesh;
}

// --- The canvas ---

void StreamView::DrawImage(const Image& image, const CanvasRect& source, const CanvasRect& destination) {
    Renderer->DrawImage(image.Texture, PaletteTexture, image.Size, source, destination, White);
}

void StreamView::DrawHealth(int health, int tick) {
    const auto panelWidth = static_cast<int>(Panel.Size.X), panelHeight = static_cast<int>(Panel.Size.Y);
    const float px = CanvasWidth() - (Panel.Size.X + PanelRight);
    const float py = CanvasHeight - (Panel.Size.Y + PanelBottom);
    DrawImage(Panel, {0, 0, Panel.Size.X, Panel.Size.Y}, {px, py, Panel.Size.X, Panel.Size.Y});
    // At 20 health or less, the number is hidden while tick is 16 or more; the panel itself is
    // still drawn.
    if (health <= LowHealth && tick >= BlinkTick) return;

    // The number is capped at 999, so at most three digits are drawn.
    const std::string text = std::to_string(std::min(health, HealthShown));
    const auto h = static_cast<int>(Digits.Size.Y);
    // The digits are centred vertically in the panel; the floor keeps them on a whole pixel.
    const float y = py + std::floor(static_cast<float>(panelHeight - h) / 2);
    // Each character moves the start left by half a digit width, e.g. "120" is 24 pixels wide and
    // starts 12 pixels left of the panel's centre.
    float x = px + static_cast<float>(panelWidth / 2) - static_cast<float>(4 * text.size());
    const Material digits = Flat(Digits.Texture, PaletteTexture, White, Pass::Overlay, Engine::Render::Blend::Alpha);
    for (const char c : text) {
        // The character code times the cell width, less 384, gives the cell's left pixel in the
        // digit strip, e.g. '7' (code 55) gives 55 × 8 − 384 = 56.
        const float u = static_cast<float>(static_cast<int>(c) * DigitWidth - 384);
        Renderer->AddQuad({x, y, static_cast<float>(DigitWidth), static_cast<float>(h)}, {u / Digits.Size.X, 0},
                          {(u + DigitWidth) / Digits.Size.X, 1}, digits);
        x += DigitWidth;
    }
}

void StreamView::DrawFade(const Fade& fade) {
    const CanvasRect all{0, 0, CanvasWidth(), CanvasHeight};
    // Red adds at its own strength, so 0 draws nothing. White and black use 1 − value, so 1 means
    // no overlay and 0 a full cover. Black is queued last and covers the other two.
    if (fade.Red > 0)
        Renderer->AddQuad(all, {0, 0}, {1, 1},
                          Flat(-1, -1, {1, 0, 0, fade.Red}, Pass::Overlay, Engine::Render::Blend::Add));
    if (fade.White < 1)
        Renderer->AddQuad(all, {0, 0}, {1, 1},
                          Flat(-1, -1, {1, 1, 1, 1 - fade.White}, Pass::Overlay, Engine::Render::Blend::Alpha));
    if (fade.Black < 1)
        Renderer->AddQuad(all, {0, 0}, {1, 1},
                          Flat(-1, -1, {0, 0, 0, 1 - fade.Black}, Pass::Overlay, Engine::Render::Blend::Alpha));
}

} // namespace Qel::Game::Flow
