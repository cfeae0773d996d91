#pragma once
// Where the Game gets its window, renderer and audio device. The program's host makes the SDL
// ones; tests hand in a host that makes headless ones, so that the whole game runs and steps
// without a display, a GPU or a sound card.
#include <memory>
#include <string_view>

namespace Qel::Engine {
class AudioDevice;
class Window;
enum class Visibility;
namespace Render {
class Renderer;
enum class GpuBackend : int;
} // namespace Render
} // namespace Qel::Engine

namespace Qel::Game::Flow {

class EngineHost {
public:
    virtual ~EngineHost() = default;
    // Failures throw the error naming the failed call, as the constructors do.
    virtual std::unique_ptr<Engine::Window> MakeWindow(std::string_view title, int width, int height,
                                                       Engine::Visibility visibility) = 0;
    virtual std::unique_ptr<Engine::Render::Renderer> MakeRenderer(Engine::Window& window,
                                                                   Engine::Render::GpuBackend backend) = 0;
    virtual std::unique_ptr<Engine::AudioDevice> MakeAudio(bool muted) = 0;
};

// The program's host: SDL3 loaded by name, the GPU device on the window, SDL's audio.
class SdlHost final : public EngineHost {
public:
    std::unique_ptr<Engine::Window> MakeWindow(std::string_view title, int width, int height,
                                               Engine::Visibility visibility) override;
    std::unique_ptr<Engine::Render::Renderer> MakeRenderer(Engine::Window& window,
                                                           Engine::Render::GpuBackend backend) override;
    std::unique_ptr<Engine::AudioDevice> MakeAudio(bool muted) override;
};

} // namespace Qel::Game::Flow
