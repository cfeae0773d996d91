// Random bytes as a model followed by an animation: the first byte gives where the
// animation starts; the model parses with every corner inside its part or fails as a read
// past the end or as bad data, and the animation bakes on it or fails the same ways.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"

using namespace Qel::Formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto bytes = ShareBytes(std::vector<std::uint8_t>(data + 1, data + size));
    const std::int64_t animationAt = data[0];
    Model model;
    try {
        model = Model::Parse("M", *bytes, 0);
        for (const Model::Part& part : model.Parts) {
            for (std::int32_t corner : part.Indices)
                if (corner < 0 || static_cast<std::size_t>(corner) >= part.Vertices->size()) __builtin_trap();
        }
    } catch (const std::out_of_range&) {
    } catch (const Qel::Engine::FormatError&) {
    }
    try {
        auto animation = ModelAnimation::Parse("A", bytes, animationAt);
        // Give the model a part for every track too, so that the tracks are decoded.
        for (const auto& [name, position] : animation.Tracks) {
            Model::Part part;
            part.Name = name;
            part.Vertices = ShareVertices(VertexArray(static_cast<std::size_t>(position % 8)));
            model.Parts.push_back(part);
        }
        auto poses = animation.Bake(model);
        if (poses.size() != static_cast<std::size_t>(animation.FrameCount)) __builtin_trap();
        for (const auto& pose : poses) {
            if (pose.size() != model.Parts.size()) __builtin_trap();
            for (std::size_t p = 0; p < pose.size(); ++p) {
                if (!pose[p] || pose[p]->size() != model.Parts[p].Vertices->size()) __builtin_trap();
            }
        }
    } catch (const std::out_of_range&) {
    } catch (const Qel::Engine::FormatError&) {
    }
    return 0;
}
