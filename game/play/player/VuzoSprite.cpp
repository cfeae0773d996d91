/*
 * Draws Vuzo as a camera-facing sprite and loads what that needs. The constructor fetches every
 * animation named by the state table plus the chute sway, muzzle flash and backing-up animations,
 * then prepares their materials and any mod replacement images. Each frame, Pick turns his state,
 * frame and pose override into an animation name and frame. Draw sizes a quad so that one sprite
 * pixel spans 1/360 of the view height and probes the floor between the eye and the sprite. It
 * then writes the body and muzzle triangles into their own dynamic meshes, pulling vertices toward
 * the eye so that floors in front do not cut the sprite. Animations passed to Add take precedence
 * over the archive's of the same name, and frame textures are cached per name and frame.
 */
#include "game/play/player/VuzoSprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Arena.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/SpriteAnimation.h"
#include "formats/Texture.h"
#include "game/tools/mods/ModImages.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"

namespace Qel::Game::Player {

using Engine::Vector2;
using Engine::Vector3;
using Engine::Render::Material;
using Engine::Render::Vertex;
using Formats::SpriteAnimation;

namespace {

// Full intensity on every channel, so the texture colours pass through unchanged.
constexpr std::uint32_t White = 0xFFFFFFFFu;

// The names the constructor collects from the archive: the state table's and the three
// further ones, each once.
std::vector<std::string> Collected() {
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    };
    for (std::string_view name : VuzoSprite::StateAnimations) add(name);
    add(VuzoSprite::ChuteSway);
    add(VuzoSprite::MuzzleFlash);
    add(VuzoSprite::BackingUp);
    return names;
}

} // namespace

VuzoSprite::VuzoSprite(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
                       Engine::Render::Shading shading, Mods::ModImages* mods)
    : renderer_(&renderer), sprites_(&sprites), palette_(&palette), shading_(shading), mods_(mods) {
    // The buffers and meshes have fixed capacities, and DrawFrame never writes more vertices than
    // these.
    Body.reserve(BodyCapacity);
    Muzzle.reserve(MuzzleCapacity);
    PaletteTexture = renderer.CreatePaletteTexture(std::span<const std::uint8_t>(palette.Rgba));
    BodyMesh = renderer.CreateDynamicMesh(BodyCapacity);
    MuzzleMesh = renderer.CreateDynamicMesh(MuzzleCapacity);
    // An animation the archive lists but cannot read fails here, with the reader's error.
    std::vector<std::shared_ptr<SpriteAnimation>> animations;
    // Only names the archive indexes or has already loaded are fetched. Any other name is skipped,
    // and its frame count later reads as 0.
    for (const std::string& name : Collected())
        if (sprites.Index.Entries.contains(name) || sprites.Animations.contains(name))
            animations.push_back(sprites.GetAnimation(name));
    // All frames are prefetched in one batch before any of them is preloaded.
    Prefetch(animations);
    for (const auto& animation : animations) Preload(*animation);
}

// Adds the SniList names to the collected ones, each name once.
std::vector<std::string> VuzoSprite::Drawn() {
    std::vector<std::string> names = Collected();
    for (std::string_view name : SniList)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    return names;
}

// Example: ("K_CHUTE", 7) gives "K_CHUTE_7", the name used to look up mod images.
std::string VuzoSprite::FrameName(std::string_view name, std::int32_t i) {
    return std::string(name) + "_" + std::to_string(i);
}

// A later Add with the same name replaces the earlier one.
void VuzoSprite::Add(std::shared_ptr<SpriteAnimation> animation) {
    if (!animation) return;
    const std::string name = animation->Name;
    added_[name] = animation;
    Prefetch({animation});
    Preload(*animation);
}

std::int32_t VuzoSprite::FrameCount(const std::string& name) const {
    const auto animation = Animation(name);
    // A missing animation, or a negative count, reads as 0 frames.
    return animation ? std::max(animation->FrameCount, 0) : 0;
}

std::int32_t VuzoSprite::FrameCount(Vuzo::State state) const {
    const auto index = static_cast<std::size_t>(state);
    if (index >= StateAnimations.size()) return 0;
    return FrameCount(std::string(StateAnimations[index]));
}

std::shared_ptr<SpriteAnimation> VuzoSprite::Animation(const std::string& name) const {
    if (auto it = added_.find(name); it != added_.end()) return it->second;
    return sprites_->FindAnimation(name);
}

// Checked in order: a pose override whose animation has frames, with its frame wrapped into range;
// a chute that has just closed, fixed at frame 7; then the state table. A state outside the table
// falls back to the table's first animation at frame 0.
std::pair<std::string, std::int32_t> VuzoSprite::Pick(const Vuzo& vuzo) const {
    if (vuzo.PoseOverride) {
        const std::int32_t n = FrameCount(vuzo.PoseOverride->Animation);
        if (n > 0) return {vuzo.PoseOverride->Animation, Engine::PositiveMod(vuzo.PoseOverride->Frame, n)};
    }
    if (vuzo.ChuteJustClosed) return {"K_CHUTE", 7};

    const auto index = static_cast<std::size_t>(vuzo.CurrentState);
    if (index >= StateAnimations.size()) return {std::string(StateAnimations[0]), 0};
    std::string name(StateAnimations[index]);
    const Repeat repeat = StateRepeats[index];
    // The backing-up animation replaces the state's animation, but the state's repeat mode still
    // applies.
    if (vuzo.BackingUp() && FrameCount(std::string(BackingUp)) > 0) name = BackingUp;
    const std::int32_t n = FrameCount(name);
    const std::int32_t f = Engine::SaturatingInt(std::floor(vuzo.Frame));

    if (vuzo.CurrentState == Vuzo::State::Chute && f >= 5) {
        // The open chute sways back and forth; one frame of sway holds it.
        const std::string sway(ChuteSway);
        const std::int32_t h = FrameCount(sway) - 1;
        if (h <= 0) return {sway, 0};
        // From frame 5 on, the sway plays back and forth. Example: 4 frames gives h = 3, and
        // frames 5, 6, … show 0, 1, 2, 3, 2, 1 and repeat every 6.
        const std::int32_t g = (f - 5) % (2 * h);
        return {sway, g <= h ? g : 2 * h - g};
    }
    if (n <= 0) return {name, 0};
    if (repeat == Repeat::Loop) return {name, Engine::PositiveMod(f, n)};
    // A one-shot animation holds its last frame. HelmetOff plays the same frames backward.
    const std::int32_t once = std::clamp(f, 0, n - 1);
    return {name, vuzo.CurrentState == Vuzo::State::HelmetOff ? n - 1 - once : once};
}

float VuzoSprite::InFront(float depth, std::optional<float> floorDepth) {
    if (!floorDepth) return 1.0f;
    // Returns the factor that pulls a vertex toward the eye so it sits just in front of the
    // nearest floor, clamped to 0.1–1. Example: floor at depth 8, sprite at 10, gives 0.784. No
    // floor gives 1.
    return Engine::Clamp(*floorDepth / depth * 0.98f, 0.1f, 1.0f);
}

float VuzoSprite::Nearer(float depth, std::optional<float> floorDepth) {
    // The lower band is also pulled at least 2 units nearer, but never by more than half. Example:
    // depth 10 gives at most 0.8.
    return std::min(InFront(depth, floorDepth), std::max(0.5f, (depth - 2) / depth));
}

void VuzoSprite::Draw(const Vuzo& vuzo, Vector3 position, Vector3 eye, Vector3 forward, Vector3 up,
                      float fieldOfView, Collision::ArenaSpace& space) {
    Body.clear();
    Muzzle.clear();
    // The meshes' vertex lists are cleared first, so a hidden sprite leaves no old geometry
    // behind.
    if (!vuzo.Visible || vuzo.SniperMode) return;
    const float d = Vector3::Dot(position - eye, forward);
    if (!(d > 0)) return;

    // One sprite pixel covers 1/360 of the view's height at his depth.
    const float t = std::tan(fieldOfView * Engine::Pi / 360.0f) * 2 * d / 360.0f;
    Vector3 x = Vector3::Normalize(Vector3::Cross(forward, up)) * t;
    // Flipping the horizontal axis mirrors the sprite for the left roll.
    if (vuzo.CurrentState == Vuzo::State::RollLeft) x = -x;
    const Quad quad{position, x, up * t};

    const auto [name, frame] = Pick(vuzo);
    // cut is the number of pixels in half a world unit. Rows within that distance above the feet
    // form the lower band, which is pulled harder. Example: t ≈ 0.056 gives about 9 pixels.
    const float cut = 0.5f / t;
    const std::optional<float> floor = FloorDepth(eye, forward, quad, name, frame, cut, space);
    DrawFrame(BodyMesh, Body, BodyCapacity, name, frame, quad, {}, Pull{eye, InFront(d, floor), Nearer(d, floor), cut});

    if (!vuzo.Muzzle.Shown) return;
    // The flash lies a little toward the camera, so that the body never hides it.
    const Quad flash{position - forward * 0.05f, quad.XAxis, quad.YAxis};
    // The flash is pulled by one factor with a cut of 0, so Rows draws it as a single band, offset
    // by the muzzle's pixel position.
    const float pull = InFront(d, floor);
    DrawFrame(MuzzleMesh, Muzzle, MuzzleCapacity, std::string(MuzzleFlash), vuzo.Muzzle.Frame, flash,
              {static_cast<float>(vuzo.Muzzle.X), static_cast<float>(vuzo.Muzzle.Y)}, Pull{eye, pull, pull, 0});
}

std::optional<float> VuzoSprite::FloorDepth(Vector3 eye, Vector3 forward, const Quad& quad, const std::string& name,
                                            std::int32_t frame, float cut, Collision::ArenaSpace& space) const {
    const auto animation = Animation(name);
    // An animation that is missing, or a frame out of range or without an image, gives no floor,
    // and InFront then returns 1.
    if (!animation || frame < 0 || frame >= animation->FrameCount) return std::nullopt;
    const SpriteAnimation::Frame& f = animation->GetFrame(frame);
    if (!f.Image) return std::nullopt;
    const auto w = static_cast<float>(f.Image->Width);
    const auto h = static_cast<float>(f.Image->Height);
    const auto ax = static_cast<float>(f.HotspotX);
    const auto ay = static_cast<float>(f.HotspotY + FeetRows);
    const float c = std::clamp(ay - cut, 0.0f, h);
    std::optional<float> nearest;
    // Casts from the eye to 9 points on the sprite: the left edge, hotspot column and right edge,
    // each at the top, the cut row and the bottom. The nearest depth of any floor crossed is kept.
    for (float px : {0.0f, ax, w}) {
        for (float py : {0.0f, c, h}) {
            const Vector3 p = quad.Origin + quad.XAxis * (px - ax) + quad.YAxis * (ay - py);
            const auto crossing = space.FloorCrossing(eye, p);
            if (!crossing || !crossing->Bsp) continue;
            const auto& nodes = crossing->Bsp->Arena().Nodes;
            const std::int32_t node = crossing->Bsp->NodeOf(crossing->Triangle);
            if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) continue;
            // A floor he stands in front of, not one he is behind.
            if (Vector3::Dot(nodes[static_cast<std::size_t>(node)].Normal, quad.Origin - crossing->Point) < -0.5f)
                continue;
            const float depth = Vector3::Dot(crossing->Point - eye, forward);
            if (!nearest || depth < *nearest) nearest = depth;
        }
    }
    return nearest;
}

// Writes 0, 6 or 12 vertices, that is, up to two bands of two triangles each. Each vertex is moved
// toward the eye by its band's factor, and its texture coordinates are pixel positions divided by
// the image size. A band that is empty or does not fit in the span is skipped.
int VuzoSprite::Rows(const Quad& quad, const SpriteAnimation::Frame& frame, Vector2 offset, const Pull& pull,
                     std::span<Vertex> vertices) {
    if (!frame.Image) return 0;
    const auto w = static_cast<float>(frame.Image->Width);
    const auto h = static_cast<float>(frame.Image->Height);
    if (!(w > 0) || !(h > 0)) return 0;
    const float ax = static_cast<float>(frame.HotspotX) - offset.X;
    const float ay = static_cast<float>(frame.HotspotY) - offset.Y + static_cast<float>(FeetRows);
    const float c = std::clamp(ay - pull.Cut, 0.0f, h);
    int n = 0;
    auto band = [&](float top, float bottom, float factor) {
        if (!(bottom > top) || n + 6 > static_cast<int>(vertices.size())) return;
        const Vector2 corners[6] = {{0, top}, {w, top}, {w, bottom}, {0, top}, {w, bottom}, {0, bottom}};
        for (const Vector2 k : corners) {
            const Vector3 p = quad.Origin + quad.XAxis * (k.X - ax) + quad.YAxis * (ay - k.Y);
            vertices[static_cast<std::size_t>(n++)] = Vertex{pull.Eye + (p - pull.Eye) * factor, {k.X / w, k.Y / h},
                                                             White};
        }
    };
    // Two bands pulled alike are one.
    if (pull.Above == pull.Below) {
        band(0, h, pull.Above);
    } else {
        band(0, c, pull.Above);
        band(c, h, pull.Below);
    }
    return n;
}

void VuzoSprite::DrawFrame(int mesh, std::vector<Vertex>& vertices, int capacity, const std::string& name,
                           std::int32_t frame, const Quad& quad, Vector2 offset, const Pull& pull) {
    vertices.clear();
    const auto animation = Animation(name);
    if (!animation || frame < 0 || frame >= animation->FrameCount) return;
    const SpriteAnimation::Frame& f = animation->GetFrame(frame);
    if (!f.Image) return;
    // The buffer is grown to full capacity for Rows to write into, then cut back to the count
    // written. A missing animation or image leaves it empty and queues no draw.
    vertices.resize(static_cast<std::size_t>(capacity));
    const int n = Rows(quad, f, offset, pull, vertices);
    vertices.resize(static_cast<std::size_t>(n));
    if (n == 0) return;
    renderer_->UpdateMesh(mesh, vertices);
    Engine::Render::DrawCommand command;
    command.Mesh = mesh;
    command.First = 0;
    command.Count = n;
    command.Material = MaterialOf(name, frame, *f.Image);
    command.World = Engine::Matrix4x4::Identity();
    command.Primitive = Engine::Render::Primitive::Triangles;
    // Each command takes the renderer's current band.
    command.Band = renderer_->Band;
    renderer_->Queue().push_back(command);
}

Material VuzoSprite::MaterialOf(const std::string& name, std::int32_t i, const Formats::Texture& image) {
    Material material;
    // All frames share the palette texture and draw double-sided with alpha blending.
    material.Texture = TextureOf(name, i, image);
    material.Palette = PaletteTexture;
    material.Colour = {1, 1, 1, 1};
    material.FrameCount = 1;
    material.Pass = Engine::Render::Pass::DoubleSided;
    material.RowShift = 0;
    material.Shading = shading_;
    material.Blend = Engine::Render::Blend::Alpha;
    material.DepthLayer = 0;
    return material;
}

std::int32_t VuzoSprite::TextureOf(const std::string& name, std::int32_t i, const Formats::Texture& image) {
    const auto key = std::make_pair(name, i);
    // A texture is created once per name and frame. Later calls with the same key return it
    // without reading image.
    if (auto it = Textures.find(key); it != Textures.end()) return it->second;
    const int texture = renderer_->CreateIndexTexture(image.Width, image.Height, image.Pixels);
    Textures.emplace(key, texture);
    return texture;
}

void VuzoSprite::Prefetch(const std::vector<std::shared_ptr<SpriteAnimation>>& animations) {
    // Prefetching happens only in sprite shading with mod images present. Frames without an image
    // are passed on as null pointers.
    if (shading_ != Engine::Render::Shading::Sprite || !mods_) return;
    std::vector<std::pair<std::string, const Formats::Texture*>> frames;
    for (const auto& animation : animations)
        for (std::int32_t i = 0; i < animation->FrameCount; ++i)
            frames.emplace_back(FrameName(animation->Name, i), animation->GetFrame(i).Image.get());
    mods_->Prefetch(frames, *palette_);
}

void VuzoSprite::Preload(SpriteAnimation& animation) {
    const bool mods = shading_ == Engine::Render::Shading::Sprite && mods_;
    bool replaced = false;
    for (std::int32_t i = 0; i < animation.FrameCount; ++i) {
        const SpriteAnimation::Frame& frame = animation.GetFrame(i);
        if (!frame.Image) continue;
        const Material material = MaterialOf(animation.Name, i, *frame.Image);
        // Preparing each frame's material also creates its texture through TextureOf, whether or
        // not a mod image later replaces it.
        renderer_->Prepare(material);
        if (!mods) continue;
        const auto image = mods_->Find(Mods::ModImages::Kind::Textures, FrameName(animation.Name, i), *frame.Image,
                                       *palette_);
        // A replacement of another shape than one frame's pixels is left out.
        if (!image || !image->Rgba || image->Width <= 0 || image->Height <= 0 ||
            image->Rgba->size() != static_cast<std::size_t>(image->Width) * static_cast<std::size_t>(image->Height) * 4)
            continue;
        // The replacement is keyed by the frame's material, so draws of that frame use the mod
        // image.
        renderer_->Replace(Engine::Render::Renderer::KeyOf(material), image->Width, image->Height, image->Rgba);
        replaced = true;
    }
    // Stale renderer resources are released once, after every frame of the animation has been
    // handled, and only if something was replaced.
    if (replaced) renderer_->ReleaseStale();
}

} // namespace Qel::Game::Player
