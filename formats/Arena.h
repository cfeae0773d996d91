#pragma once
// One arena of a level: its 112 colours, texture table, BSP world and models block. The world
// is checked as it is read, so that every child, triangle range and vertex index points inside
// its arrays and no node can be reached from itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/OrderedMap.h"
#include "formats/BspNode.h"
#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "formats/SharedBytes.h"
#include "formats/TextureArchive.h"

namespace Qel::Formats {

class Arena {
public:
    static constexpr std::int32_t ColourBytes = 336; // 112 RGB triples, palette colours 64..175
    static constexpr std::int32_t NameLength = 10;   // material names of the game's worlds
    static constexpr std::int32_t NodeSize = 44;     // nodes of the game's worlds
    static constexpr std::int32_t TriangleSize = 36;
    // The triangle flag of triangles without collision.
    static constexpr std::uint32_t PassableFlag = 0x20;

    std::string Name;
    std::vector<std::uint8_t> Colours;
    TextureArchive Textures;
    Engine::OrderedMap<std::string, std::shared_ptr<const Model>> Models;
    Engine::OrderedMap<std::string, std::shared_ptr<const ModelAnimation>> Animations;
    Engine::OrderedMap<std::string, std::vector<std::uint8_t>> Blobs;

    // The world.
    std::vector<std::string> MaterialNames;
    std::vector<BspNode> Nodes; // node 0 is the root
    std::vector<std::int32_t> Indices;        // three vertex indices per triangle
    std::vector<std::int32_t> Materials;      // per triangle, an index into MaterialNames
    std::vector<Engine::Vector2> Uvs;         // three (u, v) per triangle, in corner order
    std::vector<std::uint32_t> TriangleFlags; // per triangle, as stored
    std::vector<Engine::Vector3> Vertices;
    // Triangle flag bits that hide a triangle (0 for the game's arenas).
    std::uint32_t HiddenMask = 0;
    // For a beta demo world, the nodes that did not hold as the file stored them (counted as
    // BetaDemo::CheckNodes counts, before MendWorld); 0 for the game's arenas.
    std::int32_t StoredBadNodes = 0;

    std::int32_t TriangleCount() const { return static_cast<std::int32_t>(Materials.size()); }

    // The arena whose block starts at the stored offset + 4: colours, texture table, world and
    // models block, in that order. Throws std::out_of_range when a read runs past the end and
    // FormatError for a world whose indices point outside it.
    static Arena Parse(std::string name, const SharedBytes& bytes, std::uint32_t storedOffset);
    // A beta demo world file from byte 0 (16-byte material names, 36-byte nodes), its material
    // names in upper case. Its bad nodes are counted into StoredBadNodes and mended (MendWorld)
    // rather than refused; only a read past the end fails.
    static Arena ParseBetaWorld(std::string name, Bytes bytes);
    // Reads the world at the position into this arena and checks it (ValidateWorld).
    void ParseWorld(Bytes bytes, std::int64_t position, std::int32_t nameLength, std::int32_t nodeSize);
    // Reads the world at the position into this arena as stored, unchecked.
    void ReadWorld(Bytes bytes, std::int64_t position, std::int32_t nameLength, std::int32_t nodeSize);
    // Makes any world pass ValidateWorld with the least change: a child outside -1 .. count - 1
    // becomes -1; a triangle range is cut to the triangle list; a triangle with a corner
    // outside the vertices is taken out of use (its corners become vertex 0 and it is made
    // passable; without vertices every triangle goes and every range is emptied); then a
    // child that closes a cycle (met in the order ValidateWorld walks) becomes -1.
    void MendWorld();
    // Reads the models block at the position; its entries' offsets count from it.
    void ParseModels(const SharedBytes& bytes, std::int64_t position);
    // Throws FormatError unless every child is -1 or a node index, every node's triangle
    // ranges lie inside the triangle list, every triangle's vertex indices inside the vertex
    // list, and no node is reachable from itself.
    void ValidateWorld() const;
};

} // namespace Qel::Formats
