#pragma once
// A renderer on NullGpu over a headless window, and a capture of the error stream.
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "engine/platform/Window.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"

namespace Qel::Tests {

struct NullRenderer {
    Engine::Window Window{Engine::WindowHeadless{}};
    Engine::Render::NullGpu* Gpu = nullptr; // owned by the renderer
    std::unique_ptr<Engine::Render::Renderer> Renderer;

    explicit NullRenderer(const std::function<void(Engine::Render::NullGpu&)>& setup = {},
                          Engine::Render::GpuBackend wish = Engine::Render::GpuBackend::Auto) {
        auto gpu = std::make_unique<Engine::Render::NullGpu>();
        Gpu = gpu.get();
        if (setup) setup(*gpu);
        Renderer = std::make_unique<Engine::Render::Renderer>(Window, wish, std::move(gpu));
    }
};

// Everything written to std::cerr while it lives.
class CaptureErrors {
public:
    CaptureErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CaptureErrors() { std::cerr.rdbuf(old_); }
    CaptureErrors(const CaptureErrors&) = delete;
    CaptureErrors& operator=(const CaptureErrors&) = delete;
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

} // namespace Qel::Tests
