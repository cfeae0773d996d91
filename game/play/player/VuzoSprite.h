#pragma once
// The player character drawn as the game's sprite animations: camera-facing quads of the
// palette-indexed frames of the sprite archive (and of the animations the level's sound tables
// add), one sprite pixel to 1/360 of the view's height whatever his distance, pulled toward the
// camera so that the floor he stands on never cuts them, with the chain gun's muzzle flash as a
// second quad. Every frame's texture is made when the level loads, so drawing makes nothing;
// the two dynamic meshes are refilled every frame.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "formats/SpriteAnimation.h"
#include "game/play/player/Vuzo.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Palette;
class Texture;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Player {

class VuzoSprite {
public:
    // How a state's animation plays on: the last frame holds, or it wraps.
    enum class Repeat : std::int32_t { Once = 0, Loop = 1 };

    // Where a frame is drawn: the origin (his feet, or the muzzle flash's origin) and the world
    // vectors of one sprite pixel to the right and one up on screen.
    struct Quad {
        Engine::Vector3 Origin;
        Engine::Vector3 XAxis;
        Engine::Vector3 YAxis;
    };
    // How a frame is pulled toward the eye: the rows above the cut by one factor, the rows from
    // the cut down by the other; the cut in sprite pixels above the feet row.
    struct Pull {
        Engine::Vector3 Eye;
        float Above = 1;
        float Below = 1;
        float Cut = 0;
    };

    // The animations the play screen looks up in the level's sound tables and hands to Add.
    static constexpr std::array<std::string_view, 6> SniList{"K_SURF",   "K_SURFJ",  "K_SLIP",
                                                             "K_SLIDE",  "K_FSLIDE", "K_BSLIDE"};
    // The animation of each state, indexed by the state, and how it plays on.
    static constexpr std::array<std::string_view, 26> StateAnimations{
        "K_STILL", "K_IDLE",  "K_RUN",   "K_SIDE",   "K_TRN45", "K_JUMP",   "K_RJMP",  "K_FALL",  "K_CHUTE",
        "K_LAND",  "K_SHOT",  "K_RUNFIR", "K_SPWEP", "K_BANG",  "K_BFLIP",  "K_BANG",  "K_SLIP",  "K_SLIDE",
        "K_FSLIDE", "K_BSLIDE", "K_HANG", "K_CRASHL", "K_ROLLL", "K_ROLLR", "K_HELM",  "K_HELM"};
    static constexpr std::array<Repeat, 26> StateRepeats{
        Repeat::Once, Repeat::Once, Repeat::Loop, Repeat::Loop, Repeat::Loop, Repeat::Once, Repeat::Once,
        Repeat::Loop, Repeat::Once, Repeat::Once, Repeat::Loop, Repeat::Loop, Repeat::Once, Repeat::Once,
        Repeat::Once, Repeat::Once, Repeat::Once, Repeat::Loop, Repeat::Loop, Repeat::Once, Repeat::Once,
        Repeat::Once, Repeat::Once, Repeat::Once, Repeat::Once, Repeat::Once};
    // The open chute's sway, the muzzle flash and running backwards (demo levels only).
    static constexpr std::string_view ChuteSway = "K_CHUTEC";
    static constexpr std::string_view MuzzleFlash = "K_MUZZF";
    static constexpr std::string_view BackingUp = "K_BCKUP";
    // His feet lie this many rows below a frame's hotspot.
    static constexpr std::int32_t FeetRows = 101;
    static constexpr int BodyCapacity = 12;
    static constexpr int MuzzleCapacity = 6;

    // Makes the palette texture and the two meshes and prepares every frame of the animations
    // the archive holds of the state table and the three further names. The archive and the
    // palette must outlive the sprite. A frame that does not decode is the reader's error.
    VuzoSprite(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
               Engine::Render::Shading shading, Mods::ModImages* mods);

    // Every animation name the sprite may draw, each once: the state table's in state order,
    // the three further names, then the sound tables' list.
    static std::vector<std::string> Drawn();
    // The name of frame i in mods and exports: "K_RUN_3".
    static std::string FrameName(std::string_view name, std::int32_t i);

    // Keeps the animation under its name, replacing an earlier one, and prepares its frames;
    // none is ignored.
    void Add(std::shared_ptr<Formats::SpriteAnimation> animation);
    // The added animation's frame count, else the archive's, else 0.
    std::int32_t FrameCount(const std::string& name) const;
    // The frame count of the state's animation (the function handed to the player character).
    std::int32_t FrameCount(Vuzo::State state) const;
    // The added animation, else the archive's; none when neither has it.
    std::shared_ptr<Formats::SpriteAnimation> Animation(const std::string& name) const;
    // The animation and frame that show the player character now. An animation without
    // frames gives frame 0, which draws nothing.
    std::pair<std::string, std::int32_t> Pick(const Vuzo& vuzo) const;

    // Queues the player character at his blended feet position as the scene's camera (eye,
    // forward, up, vertical field of view in degrees) sees him; nothing in sniper mode, while
    // he is not visible or behind the camera.
    void Draw(const Vuzo& vuzo, Engine::Vector3 position, Engine::Vector3 eye, Engine::Vector3 forward,
              Engine::Vector3 up, float fieldOfView, Collision::ArenaSpace& space);

    // The pull toward the camera that keeps a sprite at depth d in front of the floor it
    // stands on: (floor depth / d) x 0.98 clamped to 0.1 .. 1 when a floor depth is given,
    // else 1.
    static float InFront(float depth, std::optional<float> floorDepth);
    // The pull of the feet: at least 2 units nearer than InFront, never nearer than half way.
    static float Nearer(float depth, std::optional<float> floorDepth);

    // The material of frame i of the animation, its index texture made on first use.
    Engine::Render::Material MaterialOf(const std::string& name, std::int32_t i, const Formats::Texture& image);
    // The nearest depth of a floor between the eye and the frame's 3 x 3 sample points (its
    // left edge, hotspot column and right edge; its top, cut and bottom rows) that the player
    // does not lie behind; none when no such floor is crossed.
    std::optional<float> FloorDepth(Engine::Vector3 eye, Engine::Vector3 forward, const Quad& quad,
                                    const std::string& name, std::int32_t frame, float cut,
                                    Collision::ArenaSpace& space) const;
    // Writes the frame's two bands into the vertices (none for an empty band, one band where
    // both pulls are the same) and returns how many were written; offset moves the anchor
    // (sprite pixels, the muzzle flash's place on the body).
    static int Rows(const Quad& quad, const Formats::SpriteAnimation::Frame& frame, Engine::Vector2 offset,
                    const Pull& pull, std::span<Engine::Render::Vertex> vertices);

    // What was drawn last: the body's and the muzzle flash's vertices.
    std::vector<Engine::Render::Vertex> Body;
    std::vector<Engine::Render::Vertex> Muzzle;
    int BodyMesh = 0;
    int MuzzleMesh = 0;
    int PaletteTexture = -1;
    // The index textures of the frames, by (animation name, frame).
    std::map<std::pair<std::string, std::int32_t>, int> Textures;

private:
    void Prefetch(const std::vector<std::shared_ptr<Formats::SpriteAnimation>>& animations);
    void Preload(Formats::SpriteAnimation& animation);
    // Queues one frame into the mesh; nothing for a frame the animation does not have.
    void DrawFrame(int mesh, std::vector<Engine::Render::Vertex>& vertices, int capacity, const std::string& name,
                   std::int32_t frame, const Quad& quad, Engine::Vector2 offset, const Pull& pull);
    std::int32_t TextureOf(const std::string& name, std::int32_t i, const Formats::Texture& image);

    Engine::Render::Renderer* renderer_;
    Formats::Bni* sprites_;
    const Formats::Palette* palette_;
    Engine::Render::Shading shading_;
    Mods::ModImages* mods_;
    std::unordered_map<std::string, std::shared_ptr<Formats::SpriteAnimation>> added_;
};

} // namespace Qel::Game::Player
