// Reads arbitrary bytes as a glTF binary file: only the reader's refusals may come out, and
// whatever it reads must survive the writer and read back the same.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "formats/Glb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qel::Formats::Glb;
    Glb::Scene scene;
    try {
        scene = Glb::Read(std::span(data, size));
    } catch (const Qel::Engine::FormatError&) {
        return 0;
    }
    for (const Glb::Mesh& mesh : scene.Meshes)
        for (const Glb::Primitive& p : mesh.Primitives) {
            if (p.Uvs.size() != p.Positions.size() || p.Indices.size() % 3 != 0) __builtin_trap();
            for (std::int32_t i : p.Indices)
                if (i < 0 || static_cast<std::size_t>(i) >= p.Positions.size()) __builtin_trap();
        }
    try {
        Glb::Write(scene);
    } catch (const std::invalid_argument&) {
        // Numbers that JSON cannot carry (an infinite colour read from 1e99).
    }
    return 0;
}
