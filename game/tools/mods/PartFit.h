#pragma once
// The least-squares fit of one model part: built once from the part's rest vertices and
// triangles, it gives for any pose of the part the 4 x 4 matrix (row vectors) that carries
// the rest part onto it, so that a replacement mesh made in rest space follows the game's
// vertex animation.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Model.h"

namespace Qel::Game::Mods {

class PartFit {
public:
    PartFit(Formats::SharedVertices rest, std::span<const std::int32_t> triangles);

    std::vector<std::int32_t> Triangles;        // three vertex indices per triangle
    Formats::SharedVertices Rest;               // the rest array as passed in, to recognise it
    std::int32_t VertexCount = 0;
    std::vector<Engine::Vector3> RestPoints;    // the fit's rest points minus RestCentre
    std::vector<Engine::Vector3> Posed;         // scratch for the posed points
    Engine::Vector3 RestCentre;
    bool Valid = false;                         // whether a linear fit can be made
    Engine::Matrix4x4 Inverse;                  // the inverse scatter matrix of RestPoints

    // The matrix that carries the rest part onto the given vertices: the identity for the
    // rest array itself or an array of another length, a translation when the rest points
    // admit no linear fit.
    Engine::Matrix4x4 Fit(const Formats::VertexArray& vertices);

    // The vertices followed by one point per triangle, set off its centroid along its normal
    // by the square root of twice its area. Triangles with an index outside the vertices
    // add no point.
    static void Points(std::span<const Engine::Vector3> vertices, std::span<const std::int32_t> triangles,
                       std::vector<Engine::Vector3>& points);
    // The mean of the points; zero for none.
    static Engine::Vector3 Centre(std::span<const Engine::Vector3> points);
    // The 3 x 3 outer product u^T v in the upper block, zeros elsewhere.
    static Engine::Matrix4x4 Outer(Engine::Vector3 u, Engine::Vector3 v);
};

} // namespace Qel::Game::Mods
