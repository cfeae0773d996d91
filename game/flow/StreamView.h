#pragma once
// Draws one frame of the stream sequence from the flight and its tube: the scrolling
// background picture on a quad far ahead of the camera, the animated models of Vuzo, of Bones
// when he comes and of the bonus or Zaveri, the tube as vertex-coloured translucent triangles,
// the lights (additive) and the planet (alpha) as camera-facing sprites, the health panel with
// its number, and the fades. Every pose of every model frame is built once as a static mesh in
// runs of equal materials; the tube, the sprites and the background are refilled each frame
// into three dynamic meshes of fixed size from lists kept between frames.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "formats/Palette.h"
#include "game/flow/Flight.h"
#include "game/flow/StreamTube.h"
#include "game/world/level/MaterialResolver.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class TextureArchive;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Flow {

class StreamView {
public:
    // A canvas picture: its texture handle and size in pixels.
    struct Image {
        int Texture = -1;
        Engine::Vector2 Size;
        bool operator==(const Image&) const = default;
    };
    // A run of a pose mesh's vertices drawn with one material.
    struct Batch {
        int First = 0;
        int Count = 0;
        Engine::Render::Material Material;
        bool operator==(const Batch&) const = default;
    };
    // One baked pose of one model as a static mesh.
    struct PoseMesh {
        int Mesh = -1;
        std::vector<Batch> Batches;
        bool operator==(const PoseMesh&) const = default;
    };

    static constexpr int TubeCapacity = 3072;
    static constexpr int SpriteCapacity = 1536;
    static constexpr int BackgroundVertices = 6;
    static constexpr float CanvasHeight = 360;
    static constexpr float BackgroundDistance = 900;
    // tan of half the vertical field of view.
    static constexpr float ViewSlope = 0.72f;
    static constexpr float NearPlane = 0.05f, FarPlane = 1000;
    static constexpr float PlanetScale = 0.5f, LightScale = 0.25f;

    // A missing picture fails with the archive's error. The archive, palette and textures must
    // outlive the view.
    StreamView(Engine::Render::Renderer& renderer, Formats::Bni& archive, const Formats::Palette& palette,
               const Formats::TextureArchive& textures, Mods::ModImages* mods);
    StreamView(const StreamView&) = delete;
    StreamView& operator=(const StreamView&) = delete;

    Engine::Render::Renderer* Renderer;
    Formats::Bni* Archive;
    const Formats::Palette* Palette;
    std::array<const Formats::TextureArchive*, 1> Textures;
    Mods::ModImages* Mods;
    Level::MaterialResolver Resolver;
    int PaletteTexture = -1;
    Image Background;
    Image Light;
    Image Planet;
    Image Panel;
    Image Digits;
    int TubeMesh = -1;
    int SpriteMesh = -1;
    int BackgroundMesh = -1;
    std::vector<TubeVertex> TubeVertices;
    std::vector<Engine::Render::Vertex> Vertices;
    std::map<std::string, Formats::Model> Models;
    std::map<std::string, Formats::ModelAnimation> Animations;
    std::map<std::pair<std::string, std::string>, std::vector<Formats::Pose>> Poses;
    std::map<std::tuple<std::string, std::string, int>, std::optional<PoseMesh>> PoseMeshes;

    // Queues the whole frame.
    void Draw(const Flight& flight, const std::string& vuzoAnimation, const std::string& otherModel,
              const std::string& otherAnimation);
    // The camera: 2 atan(0.72) vertically, widened on windows narrower than 4:3.
    Engine::Render::View ViewOf(const Flight& flight) const;
    // Parsed on first use; a missing entry fails with the archive's error.
    const Formats::ModelAnimation& AnimationOf(const std::string& name);
    const Formats::Model& ModelOf(const std::string& name);
    // The pose of the frame, clamped to the animation's frames; the rest pose for an animation
    // without frames.
    const Formats::Pose& Pose(const std::string& model, const std::string& animation, int frame);
    // The canvas picture of that entry, which a mod image may replace.
    Image Load(const std::string& name);
    // 360 x the aspect ratio.
    float CanvasWidth() const;

    void DrawBackground(const Flight& flight);
    // Two triangles (p0, p1, p2) and (p0, p2, p3) in white with the texture corners a and b.
    void AddQuad(Engine::Vector3 p0, Engine::Vector3 p1, Engine::Vector3 p2, Engine::Vector3 p3, Engine::Vector2 a,
                 Engine::Vector2 b);
    void DrawTube(const Flight& flight);
    void DrawSprites(const Flight& flight);
    // The vertices added for the things of that kind, within the sprite mesh's size.
    int AddSprites(const Flight& flight, StreamTube::SpawnKind kind, float scale);
    void DrawModel(const std::string& model, const std::string& animation, int frame, const Engine::Matrix4x4& world);
    // The faces that resolve to a surface, in runs of consecutive equal materials; none when
    // no face does. A face whose corner lies outside its part's pose is left out.
    std::optional<PoseMesh> Build(const Formats::Model& model, const Formats::Pose& pose);
    void DrawHealth(int health, int tick);
    void DrawImage(const Image& image, const Engine::Render::CanvasRect& source,
                   const Engine::Render::CanvasRect& destination);
    void DrawFade(const Fade& fade);

private:
    Engine::Render::DrawCommand Command(int mesh, int first, int count, const Engine::Render::Material& material) const;
};

} // namespace Qel::Game::Flow
