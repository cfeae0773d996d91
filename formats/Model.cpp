/*
 * Reads a model from a byte buffer at a given offset, in file order: a part-count flag (unless the
 * caller supplies it), the material name table, one or more parts, the overall bounds, then a list
 * of extra points. Parse drives one reader through these sections, handing each part to ParsePart
 * and each box to ReadBounds. Every counted section's size is checked against the remaining bytes
 * before anything is reserved, so a bad count fails before memory is claimed. RestPose gives each
 * part a new copy of its shared vertex array.
 */
#include "formats/Model.h"

#include "engine/core/Errors.h"
#include "engine/core/Format.h"

namespace Qel::Formats {
namespace {

// Bytes per stored triangle: three s16 corners, an s16 material, six f32 texture coordinates and
// four skipped bytes (6 + 2 + 24 + 4).
constexpr std::int64_t TriangleSize = 36;

// Throws std::out_of_range unless count items of the given size follow the reader's position.
void CheckCount(const BinReader& r, std::uint32_t count, std::int64_t size) {
    // The product is formed in 64 bits, so a count near 2^32 times 36 cannot wrap before the
    // check.
    Bin::Check(r.Data, r.Position, static_cast<std::int64_t>(count) * size);
}

} // namespace

Model Model::Parse(std::string name, Bytes bytes, std::int64_t position, bool supplyFlag, std::int32_t multi) {
    BinReader r(bytes);
    r.Seek(position);
    Model model;
    model.Name = std::move(name);
    // With supplyFlag no flag word is read, so the material count is the first value at position.
    bool multiPart = supplyFlag ? multi == 1 : r.U32() != 0;

    std::uint32_t materialCount = r.U32();
    CheckCount(r, materialCount, 16);
    model.Materials.reserve(materialCount);
    for (std::uint32_t i = 0; i < materialCount; ++i) {
        std::string material = r.Name(16);
        if (material.size() > MaterialNameLength) material.resize(MaterialNameLength);
        model.Materials.push_back(std::move(material));
    }

    // A single-part model stores no part count, and its one part has no name, pivot or bounds in
    // the file.
    std::uint32_t partCount = multiPart ? r.U32() : 1;
    for (std::uint32_t i = 0; i < partCount; ++i) model.Parts.push_back(ParsePart(r, multiPart));

    model.Bounds = ReadBounds(r);
    std::uint32_t pointCount = r.U32();
    CheckCount(r, pointCount, 12);
    model.ExtraPoints.reserve(pointCount);
    for (std::uint32_t i = 0; i < pointCount; ++i) model.ExtraPoints.push_back(r.Vec3());
    return model;
}

Model::Part Model::ParsePart(BinReader& r, bool multiPart) {
    Part part;
    if (multiPart) {
        part.Name = r.Name(12);
        part.Pivot = r.Vec3();
    }
    std::uint32_t vertexCount = r.U32();
    CheckCount(r, vertexCount, 12);
    VertexArray vertices;
    vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) vertices.push_back(r.Vec3());
    part.Vertices = ShareVertices(std::move(vertices));

    std::uint32_t triangleCount = r.U32();
    CheckCount(r, triangleCount, TriangleSize);
    part.Indices.reserve(std::size_t{3} * triangleCount);
    part.Materials.reserve(triangleCount);
    part.Uvs.reserve(std::size_t{3} * triangleCount);
    for (std::uint32_t i = 0; i < triangleCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::int16_t corner = r.S16();
            // Corners are signed 16-bit, so a part can reach at most 32767 vertices; a negative or
            // too-large corner throws, naming the triangle. Materials are not range-checked here.
            if (corner < 0 || static_cast<std::uint32_t>(corner) >= vertexCount) {
                throw Engine::FormatError(Engine::Cat("Model part \"", part.Name, "\": triangle ", i, " uses vertex ",
                                                      corner, " of ", vertexCount, " vertices."));
            }
            part.Indices.push_back(corner);
        }
        part.Materials.push_back(r.S16());
        for (int k = 0; k < 3; ++k) {
            float u = r.F32();
            float v = r.F32();
            part.Uvs.emplace_back(u, v);
        }
        r.Skip(4);
    }
    if (multiPart) part.Bounds = ReadBounds(r);
    return part;
}

Box Model::ReadBounds(BinReader& r) {
    // All 24 bytes are checked first, so a box cut by the end throws before any float is read.
    Bin::Check(r.Data, r.Position, 24);
    float minX = r.F32(), maxX = r.F32();
    float minY = r.F32(), maxY = r.F32();
    float minZ = r.F32(), maxZ = r.F32();
    return {{minX, minY, minZ}, {maxX, maxY, maxZ}};
}

Pose Model::RestPose() const {
    Pose pose;
    pose.reserve(Parts.size());
    // ShareVertices takes the dereferenced array by value, so each pose array is a new object,
    // never the part's own.
    for (const auto& part : Parts) pose.push_back(ShareVertices(*part.Vertices));
    return pose;
}

} // namespace Qel::Formats
