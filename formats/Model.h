#pragma once
// A triangle model of named parts, as the arenas' models blocks and the level programs hold
// them. Vertex arrays are shared read-only between a model and the poses baked from it: a
// pose is one vertex array per part, and a part without an animation track poses with the
// model's own array.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/BinReader.h"
#include "formats/Box.h"

namespace Qel::Formats {

using VertexArray = std::vector<Engine::Vector3>;
using SharedVertices = std::shared_ptr<const VertexArray>;
// One vertex array per model part, in part order; never written by its users.
using Pose = std::vector<SharedVertices>;

inline SharedVertices ShareVertices(VertexArray vertices) {
    return std::make_shared<const VertexArray>(std::move(vertices));
}

class Model {
public:
    // Material names are cut to this many characters.
    static constexpr std::size_t MaterialNameLength = 10;

    struct Part {
        std::string Name; // empty for the one part of a single-part model
        Engine::Vector3 Pivot;
        SharedVertices Vertices = ShareVertices({});
        // Three vertex indices per triangle, one flat list; each below the part's vertex count
        // in a parsed model.
        std::vector<std::int32_t> Indices;
        // Per triangle an index into the model's Materials, as stored: one outside them means
        // no material (drawn untextured).
        std::vector<std::int32_t> Materials;
        // Three (u, v) pairs per triangle, one per corner, in corner order.
        std::vector<Engine::Vector2> Uvs;
        Box Bounds; // all zero for a single-part model

        std::size_t TriangleCount() const { return Materials.size(); }
    };

    std::string Name;
    std::vector<std::string> Materials;
    std::vector<Part> Parts;
    Box Bounds;
    std::vector<Engine::Vector3> ExtraPoints;

    // The model at the position. Without supplyFlag the first u32 says whether it has several
    // named parts (non-zero); with it nothing is read for that and the model has several parts
    // exactly when multi is 1. Throws std::out_of_range when it runs past the end and
    // FormatError for a triangle corner outside its part's vertices.
    static Model Parse(std::string name, Bytes bytes, std::int64_t position, bool supplyFlag = false,
                       std::int32_t multi = 0);
    static Part ParsePart(BinReader& reader, bool multiPart);
    // Six floats: minimum x, maximum x, minimum y, maximum y, minimum z, maximum z.
    static Box ReadBounds(BinReader& reader);

    // Fresh copies of every part's vertices, in part order.
    Pose RestPose() const;
};

} // namespace Qel::Formats
