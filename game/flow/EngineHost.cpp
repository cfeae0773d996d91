/*
 * Each SdlHost factory builds its engine object from the given arguments and hands back sole
 * ownership, so constructor failures reach the caller as the constructor's exception.
 */
#include "game/flow/EngineHost.h"

#include "engine/audio/AudioDevice.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

namespace Qel::Game::Flow {

std::unique_ptr<Engine::Window> SdlHost::MakeWindow(std::string_view title, int width, int height,
                                                    Engine::Visibility visibility) {
    return std::make_unique<Engine::Window>(title, width, height, visibility);
}

// The renderer is built on a window, so MakeWindow has to run first.
std::unique_ptr<Engine::Render::Renderer> SdlHost::MakeRenderer(Engine::Window& window,
                                                                Engine::Render::GpuBackend backend) {
    return std::make_unique<Engine::Render::Renderer>(window, backend);
}

std::unique_ptr<Engine::AudioDevice> SdlHost::MakeAudio(bool muted) {
    return std::make_unique<Engine::AudioDevice>(muted);
}

} // namespace Qel::Game::Flow
