// What the play screen draws each frame and prepares for drawing while it loads. Only the
// frame's clear colour and the sky panorama are built so far: the scene itself and the
// preloading come with the scene drawing.
#include <algorithm>

#include "engine/render/Renderer.h"
#include "formats/Dti.h"
#include "formats/Texture.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/SkyModes.h"

namespace Qel::Game::Play {

Engine::Render::View Viewer::DrawScene(float) {
    return SceneView();
}

Engine::Render::View Viewer::SceneView() {
    return Engine::Render::View{};
}

Engine::Vector4 Viewer::Background() {
    Ui.Renderer.Backdrop = Level::SkyModes::BackdropOf(Runtime->SkyMode);
    if (Runtime->SkyMode == 1) return {0, 0, 0, 1};
    const auto& rgba = Level->Dti.Palette.Rgba;
    const std::size_t i = 4 * std::min<std::size_t>(Level->Dti.TopColour, 255);
    return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1.0f};
}

void Viewer::Preload(Level::MaterialResolver&, Level::LevelData&) {}

void Viewer::PreloadModels(Level::LevelData&) {}

Engine::Render::Panorama Viewer::CreatePanorama(Engine::Render::Renderer& renderer, const Formats::Dti& dti) {
    Engine::Render::Panorama panorama;
    const Formats::Texture& sky = *dti.Sky;
    panorama.Sky = renderer.CreateIndexTexture(sky.Width, sky.Height, sky.Pixels);
    panorama.MirrorSky = dti.MirrorSky == dti.Sky ? panorama.Sky
                                                  : renderer.CreateIndexTexture(dti.MirrorSky->Width,
                                                                                dti.MirrorSky->Height,
                                                                                dti.MirrorSky->Pixels);
    panorama.Palette = renderer.CreatePaletteTexture(std::span<const std::uint8_t>(dti.Palette.Rgba));
    panorama.WrapWidth = static_cast<float>(dti.WrapWidth);
    panorama.HorizonRow = static_cast<float>(dti.HorizonRow);
    panorama.Offset = static_cast<float>(dti.SkyOffset);
    panorama.Height = static_cast<float>(sky.Height);
    panorama.TopColour = static_cast<std::int32_t>(dti.TopColour);
    panorama.BottomColour = static_cast<std::int32_t>(dti.BottomColour);
    panorama.Sampling = Engine::Render::Sampling::Nearest;
    return panorama;
}

} // namespace Qel::Game::Play
