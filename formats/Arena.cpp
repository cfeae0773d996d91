/*
 * Parses an arena record from a shared file image: a header of three offsets points at the model
 * tables, the colours and the BSP world, whose nodes, triangles and vertices become flat arrays.
 * ParseWorld reads the world and then checks it, throwing FormatError on a child, triangle range
 * or vertex index outside its array or on a cycle of child links; MendWorld repairs the same
 * faults in place instead. Both find cycles with WalkChildLinks, whose callback receives the
 * offending link.
 */
#include "formats/Arena.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "formats/BinReader.h"

namespace Qel::Formats {
namespace {

// The product is taken in 64 bits, so a count near 2^32 times a 24-byte record cannot wrap; the
// check runs before any reserve sizes memory from the count.
void CheckCount(const BinReader& r, std::uint32_t count, std::int64_t size) {
    Bin::Check(r.Data, r.Position, static_cast<std::int64_t>(count) * size);
}


// A depth-first walk over the nodes' child links from every root, iterative so that a deep
// world cannot exhaust the stack. A link to a node still on the current path closes a cycle:
// it is handed to onCycle (which may throw, or cut the link) and not followed.
template <class NodeList, class OnCycle> void WalkChildLinks(NodeList& nodes, OnCycle&& onCycle) {
    // Unseen nodes are unvisited, OnPath nodes lie on the current chain from the root, Done nodes
    // have had both children walked.
    enum : std::uint8_t { Unseen, OnPath, Done };
    const auto nodeCount = static_cast<std::int32_t>(nodes.size());
    std::vector<std::uint8_t> state(nodes.size(), Unseen);
    std::vector<std::pair<std::int32_t, int>> stack; // node, next child to visit (0, 1, 2 = done)
    for (std::int32_t root = 0; root < nodeCount; ++root) {
        // Nodes already reached from an earlier root are skipped, so each node is walked once over
        // all roots.
        if (state[static_cast<std::size_t>(root)] != Unseen) continue;
        stack.emplace_back(root, 0);
        state[static_cast<std::size_t>(root)] = OnPath;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == 2) {
                state[static_cast<std::size_t>(node)] = Done;
                stack.pop_back();
                continue;
            }
            auto& n = nodes[static_cast<std::size_t>(node)];
            // next 0 takes Negative and 1 Positive; child is a reference into the node, so onCycle
            // can rewrite the link in place.
            auto& child = next++ == 0 ? n.Negative : n.Positive;
            if (child == BspNode::None) continue;
            // state is indexed by the child, so every link must already be None or a valid index;
            // both callers ensure this before walking.
            auto& s = state[static_cast<std::size_t>(child)];
            // Only an OnPath child closes a cycle; a Done child shared by two parents is no loop
            // and is not walked again. With 0 -> 1 and 1 -> 0, the walk from 0 meets 0 OnPath and
            // calls onCycle.
            if (s == OnPath) {
                onCycle(child);
            } else if (s == Unseen) {
                s = OnPath;
                stack.emplace_back(child, 0);
            }
        }
    }
}
} // namespace

// The three header words are offsets relative to the record's start p, like the texture table at p
// + 16.
Arena Arena::Parse(std::string name, const SharedBytes& bytes, std::uint32_t storedOffset) {
    const Bytes data(*bytes);
    const std::int64_t p = Bin::FileOffset(storedOffset);
    Arena arena;
    arena.Name = std::move(name);
    const std::uint32_t models = Bin::U32(data, p);
    const std::uint32_t colours = Bin::U32(data, p + 4);
    const std::uint32_t world = Bin::U32(data, p + 8);

    Bin::Check(data, p + colours, ColourBytes);
    auto first = data.begin() + (p + colours);
    arena.Colours.assign(first, first + ColourBytes);
    arena.Textures = TextureArchive::Parse(data, p + 16, 16, false, true);
    arena.ParseWorld(data, p + world, NameLength, NodeSize);
    arena.ParseModels(bytes, p + models + 4);
    return arena;
}

void Arena::ParseWorld(Bytes bytes, std::int64_t position, std::int32_t nameLength, std::int32_t nodeSize) {
    // Validation runs on the freshly read arrays; if it throws, Parse's arena is discarded with
    // them.
    ReadWorld(bytes, position, nameLength, nodeSize);
    ValidateWorld();
}

void Arena::ReadWorld(Bytes bytes, std::int64_t position, std::int32_t nameLength, std::int32_t nodeSize) {
    BinReader r(bytes);
    r.Seek(position);

    const std::uint32_t nameCount = r.U32();
    CheckCount(r, nameCount, nameLength);
    MaterialNames.clear();
    MaterialNames.reserve(nameCount);
    for (std::uint32_t i = 0; i < nameCount; ++i) MaterialNames.push_back(r.Name(nameLength));
    // The name table is padded to a 4-byte boundary: 3 names of 10 bytes end 30 bytes in, and 2
    // bytes are skipped to reach 32.
    if ((static_cast<std::int64_t>(nameLength) * nameCount) % 4 != 0) r.Skip(2);

    const std::uint32_t nodeCount = r.U32();
    CheckCount(r, nodeCount, nodeSize);
    Nodes.clear();
    Nodes.reserve(nodeCount);
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        const std::int64_t start = r.Position;
        BspNode node;
        node.Normal = r.Vec3();
        node.D = r.F32();
        node.Negative = r.S16();
        node.Positive = r.S16();
        node.FrontCount = r.U16();
        node.FrontFirst = r.S16();
        node.BackCount = r.U16();
        node.BackFirst = r.S16();
        // The fields read take 28 bytes (12 normal, 4 D, six 16-bit values); seeking by nodeSize
        // steps over any bytes after them.
        r.Seek(start + nodeSize);
        Nodes.push_back(node);
    }

    const std::uint32_t triangleCount = r.U32();
    CheckCount(r, triangleCount, TriangleSize);
    Indices.clear();
    Materials.clear();
    Uvs.clear();
    TriangleFlags.clear();
    Indices.reserve(std::size_t{3} * triangleCount);
    Materials.reserve(triangleCount);
    Uvs.reserve(std::size_t{3} * triangleCount);
    TriangleFlags.reserve(triangleCount);
    // Each triangle reads 36 bytes: three 16-bit corner indices, a 16-bit material, three (u, v)
    // float pairs and a 32-bit flag word.
    for (std::uint32_t i = 0; i < triangleCount; ++i) {
        for (int k = 0; k < 3; ++k) Indices.push_back(r.S16());
        Materials.push_back(r.S16());
        for (int k = 0; k < 3; ++k) {
            float u = r.F32();
            float v = r.F32();
            Uvs.emplace_back(u, v);
        }
        TriangleFlags.push_back(r.U32());
    }

    const std::uint32_t vertexCount = r.U32();
    CheckCount(r, vertexCount, 12);
    Vertices.clear();
    Vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) Vertices.push_back(r.Vec3());
}

void Arena::ValidateWorld() const {
    const auto bad = [this](auto&&... what) {
        throw Engine::FormatError(Engine::Cat("Arena ", Name, ": ", what...));
    };
    const auto nodeCount = static_cast<std::int64_t>(Nodes.size());
    const auto triangleCount = static_cast<std::int64_t>(TriangleFlags.size());
    const auto vertexCount = static_cast<std::int64_t>(Vertices.size());
    const auto inRange = [](std::int64_t first, std::int64_t count, std::int64_t size) {
        // An empty range passes whatever its first index, e.g. first -1 with count 0.
        return count == 0 || (first >= 0 && count >= 0 && first + count <= size);
    };
    for (std::int64_t i = 0; i < nodeCount; ++i) {
        const BspNode& n = Nodes[static_cast<std::size_t>(i)];
        for (std::int32_t child : {n.Negative, n.Positive}) {
            if (child != BspNode::None && (child < 0 || child >= nodeCount)) {
                bad("node ", i, " has child ", child, " of ", nodeCount, " nodes.");
            }
        }
        if (!inRange(n.FrontFirst, n.FrontCount, triangleCount) || !inRange(n.BackFirst, n.BackCount, triangleCount)) {
            bad("node ", i, " holds triangles outside the ", triangleCount, " triangles.");
        }
    }
    for (std::size_t k = 0; k < Indices.size(); ++k) {
        if (Indices[k] < 0 || Indices[k] >= vertexCount) {
            bad("triangle ", k / 3, " uses vertex ", Indices[k], " of ", vertexCount, " vertices.");
        }
    }

    // No node reachable from itself: a depth-first walk over the child links that meets a
    // node still on its path has found a cycle. Iterative, so a deep world cannot exhaust
    // the stack here.
    WalkChildLinks(Nodes, [&](std::int32_t child) { bad("node ", child, " is reachable from itself."); });
}

void Arena::MendWorld() {
    const auto nodeCount = static_cast<std::int64_t>(Nodes.size());
    const auto vertexCount = static_cast<std::int64_t>(Vertices.size());

    // Triangles whose corners leave the vertices: out of every use.
    if (vertexCount == 0) {
        // With no vertices every triangle is dropped, leaving kept at 0 so every node range below
        // collapses to empty.
        Indices.clear();
        Materials.clear();
        Uvs.clear();
        TriangleFlags.clear();
    } else {
        for (std::size_t t = 0; t < TriangleFlags.size(); ++t) {
            bool bad = false;
            for (std::size_t k = 3 * t; k < 3 * t + 3; ++k) bad = bad || Indices[k] < 0 || Indices[k] >= vertexCount;
            if (!bad) continue;
            // A bad triangle stays in place with corners set to vertex 0 and marked passable, so
            // triangle numbers used by node ranges do not shift.
            for (std::size_t k = 3 * t; k < 3 * t + 3; ++k) Indices[k] = 0;
            TriangleFlags[t] |= PassableFlag;
        }
    }
    const auto kept = static_cast<std::int64_t>(TriangleFlags.size());

    // Children and ranges inside their arrays.
    const auto cutRange = [kept](std::int32_t& first, std::int32_t& count) {
        // Worked cases with kept 8: first 6, count 10 becomes 6, 2; first -5, count 10 becomes 0,
        // 5; a negative count gives 0.
        const std::int64_t from = std::clamp<std::int64_t>(first, 0, kept);
        const std::int64_t to = std::clamp<std::int64_t>(std::int64_t{first} + std::max(count, 0), from, kept);
        first = static_cast<std::int32_t>(from);
        count = static_cast<std::int32_t>(to - from);
    };
    for (BspNode& n : Nodes) {
        for (std::int32_t* child : {&n.Negative, &n.Positive}) {
            // Links below None or past the last node become None, so the cycle walk can index by
            // child.
            if (*child < BspNode::None || *child >= nodeCount) *child = BspNode::None;
        }
        cutRange(n.FrontFirst, n.FrontCount);
        cutRange(n.BackFirst, n.BackCount);
    }

    // Cycles: the link that meets a node on its path is cut.
    WalkChildLinks(Nodes, [](std::int32_t& child) { child = BspNode::None; });
}

void Arena::ParseModels(const SharedBytes& bytes, std::int64_t position) {
    const Bytes data(*bytes);
    BinReader r(data);
    r.Seek(position);
    // Three counts, then the animation, model and blob tables in that order, each bounded by
    // CheckCount before it is read.
    const std::uint32_t animationCount = r.U32();
    const std::uint32_t modelCount = r.U32();
    const std::uint32_t blobCount = r.U32();
    CheckCount(r, animationCount, 12);
    std::vector<std::pair<std::string, std::uint32_t>> animations, models;
    animations.reserve(animationCount);
    for (std::uint32_t i = 0; i < animationCount; ++i) {
        std::string name = r.Name(8);
        animations.emplace_back(std::move(name), r.U32());
    }
    CheckCount(r, modelCount, 12);
    models.reserve(modelCount);
    for (std::uint32_t i = 0; i < modelCount; ++i) {
        std::string name = r.Name(8);
        models.emplace_back(std::move(name), r.U32());
    }
    CheckCount(r, blobCount, 24);
    struct BlobEntry {
        std::string Name;
        std::uint32_t Offset, Length;
    };
    std::vector<BlobEntry> blobs;
    blobs.reserve(blobCount);
    for (std::uint32_t i = 0; i < blobCount; ++i) {
        std::string name = r.Name(12);
        // A blob record is 24 bytes: a 12-byte name, 4 bytes not read, then offset and length.
        r.Skip(4);
        std::uint32_t offset = r.U32();
        std::uint32_t length = r.U32();
        blobs.push_back({std::move(name), offset, length});
    }

    // All tables are read before any body is parsed; body offsets are relative to position, where
    // the counts start.
    for (auto& [name, offset] : animations) {
        Animations.set(name, std::make_shared<const ModelAnimation>(ModelAnimation::Parse(name, bytes, position + offset)));
    }
    for (auto& [name, offset] : models) {
        Models.set(name, std::make_shared<const Model>(Model::Parse(name, data, position + offset)));
    }
    for (auto& blob : blobs) {
        const std::int64_t at = position + blob.Offset;
        Bin::Check(data, at, blob.Length);
        auto first = data.begin() + at;
        Blobs.set(blob.Name, std::vector<std::uint8_t>(first, first + blob.Length));
    }
}

} // namespace Qel::Formats
