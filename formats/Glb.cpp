/*
 * Reads and writes binary glTF (GLB) files as a flat Glb::Scene of meshes and materials. Read
 * splits the container into its JSON and BIN chunks and parses the JSON. A Reader then walks the
 * chosen scene's node tree depth-first, bakes each node's world matrix into the positions of every
 * primitive of the mesh it names, and decodes accessors and embedded PNG images from the BIN
 * chunk. Faults found while walking the document arrive as Broken or library exceptions and are
 * rewrapped as FormatError. Write goes the other way: a Writer appends every array to one growing
 * buffer with 4-byte alignment, records views and accessors for them, then packs the JSON text and
 * buffer into a GLB container.
 */
#include "formats/Glb.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

namespace Qel::Formats {

using Engine::Cat;
using Engine::FormatError;
using Engine::Matrix4x4;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;

namespace {

constexpr std::uint32_t Magic = 0x46546C67;     // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t BinChunk = 0x004E4942;  // "BIN\0"

// Little-endian 32-bit read; the caller must keep at + 3 inside the span, which Chunks ensures by
// checking the remaining size before each read.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Element type with its count, as in "Vector3[5]", so the ToString methods below show sizes rather
// than contents.
std::string Count(const char* type, std::size_t n) {
    return Cat(type, "[", n, "]");
}

std::string ColourText(const Vector4& c) {
    return Cat("<", c.X, ", ", c.Y, ", ", c.Z, ", ", c.W, ">");
}

} // namespace

std::string Glb::Primitive::ToString() const {
    return Cat("Primitive { Positions = ", Count("Vector3", Positions.size()), ", Uvs = ", Count("Vector2", Uvs.size()),
               ", Indices = ", Count("Int32", Indices.size()), ", Material = ", Material, " }");
}

std::string Glb::Mesh::ToString() const {
    return Cat("Mesh { Name = ", Name, ", Primitives = ", Count("Primitive", Primitives.size()), " }");
}

std::string Glb::Material::ToString() const {
    // An absent PNG prints as nothing after "Png = ", while a present one prints its byte count.
    return Cat("Material { Name = ", Name, ", Colour = ", ColourText(Colour),
               ", Png = ", Png ? Count("Byte", Png->size()) : std::string(), " }");
}

std::string Glb::Scene::ToString() const {
    return Cat("Scene { Meshes = ", Count("Mesh", Meshes.size()), ", Materials = ", Count("Material", Materials.size()),
               " }");
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

using Json = nlohmann::json;

// A structural fault of the document; Read reports it as "Broken glTF: " and its text.
class Broken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Views into the caller's bytes, not copies, so the file's buffer must outlive anything read
// through them; a missing BIN chunk leaves Bin empty.
struct ChunkSet {
    std::span<const std::uint8_t> Json;
    std::span<const std::uint8_t> Bin;
    bool HasJson = false;
};

// Walks the chunk list after the 12-byte header by each chunk's own length and stops once fewer
// than 8 bytes (one chunk header) remain. Unknown chunk types are skipped, and a repeated JSON or
// BIN chunk replaces the earlier one.
ChunkSet Chunks(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || U32(bytes, 0) != Magic) throw FormatError("Not a glTF binary file");
    if (U32(bytes, 4) != 2) throw FormatError("Not glTF 2.0");
    ChunkSet chunks;
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        // Read as signed so that a length of 2^31 or more turns negative and is refused along with
        // other overlong lengths; comparing against the remaining size rather than adding to at
        // keeps the check from overflowing.
        const auto length = static_cast<std::int32_t>(U32(bytes, at));
        const std::uint32_t type = U32(bytes, at + 4);
        if (length < 0 || static_cast<std::size_t>(length) > bytes.size() - at - 8)
            throw FormatError("glTF chunk past the end");
        auto data = bytes.subspan(at + 8, static_cast<std::size_t>(length));
        if (type == JsonChunk) {
            chunks.Json = data;
            chunks.HasJson = true;
        } else if (type == BinChunk) {
            chunks.Bin = data;
        }
        at += 8 + static_cast<std::size_t>(length);
    }
    // A file holding only the header, or only a BIN chunk, ends here.
    if (!chunks.HasJson) throw FormatError("glTF without JSON");
    return chunks;
}

// The member of an object, or nothing (also when `o` is not an object).
const Json* Get(const Json* o, const char* name) {
    // The result points into the document, so it is valid only while that JSON value lives; Get on
    // a null result stays null, which lets Read chain asset.version in one expression.
    if (o == nullptr || !o->is_object()) return nullptr;
    auto found = o->find(name);
    return found == o->end() ? nullptr : &*found;
}

// The member when it is an array, else nothing.
const Json* Array(const Json* o, const char* name) {
    const Json* m = Get(o, name);
    return m != nullptr && m->is_array() ? m : nullptr;
}

std::size_t Size(const Json* array) {
    return array == nullptr ? 0 : array->size();
}

// Booleans and floating-point numbers are not integers to the library, so they reach the last
// throw: the JSON 2.0 is a float and is refused although its value is whole, while 3000000000
// fails the range check instead.
std::int32_t ToInt(const Json& v) {
    if (v.is_number_integer()) {
        // Signed and unsigned integers both land here.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return static_cast<std::int32_t>(u);
        } else {
            auto s = v.get<std::int64_t>();
            if (s >= std::numeric_limits<std::int32_t>::min() && s <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(s);
        }
        throw Broken(Cat("the number ", v.dump(), " is not a 32-bit integer"));
    }
    throw Broken(Cat("a ", v.type_name(), " where a 32-bit integer is read: ", v.dump()));
}

// Present only when the member is a number.
std::optional<std::int32_t> Int(const Json* o, const char* name) {
    // A string or null member counts as absent, but a non-integral number still goes to ToInt and
    // throws.
    const Json* m = Get(o, name);
    if (m == nullptr || !m->is_number()) return std::nullopt;
    return ToInt(*m);
}

// Doubles outside float range saturate to a signed infinity instead of being cast, e.g. 1e39
// becomes +inf; values within range are rounded to the nearest float.
float ToFloat(const Json& v) {
    if (!v.is_number()) throw Broken(Cat("a ", v.type_name(), " where a number is read"));
    const double d = v.get<double>();
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The numbers of an array member; none when it is absent or not an array.
std::optional<std::vector<float>> Floats(const Json* o, const char* name) {
    const Json* m = Array(o, name);
    if (m == nullptr) return std::nullopt;
    std::vector<float> out;
    out.reserve(m->size());
    for (const Json& e : *m) out.push_back(ToFloat(e));
    return out;
}

// Takes a 64-bit index so negative values from the document fail the same check; a null array has
// count 0, so any index into a missing array throws.
const Json& Element(const Json* array, std::int64_t index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= Size(array))
        throw Broken(Cat(what, " index ", index, " is not below their count ", Size(array)));
    return (*array)[static_cast<std::size_t>(index)];
}

// Byte offset and length of a buffer view inside the BIN chunk, and its stride, where 0 means
// tightly packed.
struct ViewRange {
    std::int64_t Offset, Length, Stride;
};

class Reader {
public:
    // Keeps a pointer to the document and a view of the BIN chunk; both must outlive the Reader.
    Reader(const Json& document, std::span<const std::uint8_t> bin) : bin_(bin), root_(&document) {}

    // Materials are read first and keep document order, so a primitive's material index names the
    // same position in scene.Materials.
    Glb::Scene Read() {
        const Json* version = Get(Get(root_, "asset"), "version");
        // Only the version prefix is checked: "2.1" passes, while "1.0" or a numeric version does
        // not.
        if (!root_->is_object() || version == nullptr || !version->is_string() ||
            !version->get_ref<const std::string&>().starts_with("2."))
            throw FormatError("Not glTF 2.0");

        Glb::Scene scene;
        if (const Json* materials = Array(root_, "materials"))
            for (const Json& m : *materials) scene.Materials.push_back(Material(m));

        const Json* meshes = Array(root_, "meshes");
        // One output mesh per visited node that names a mesh, so a mesh used by two nodes appears
        // twice, each copy with its own world transform baked into its positions.
        Nodes([&](const Json& node, const Matrix4x4& world) {
            std::optional<std::int32_t> index = Int(&node, "mesh");
            if (!index) return;
            // An out-of-range mesh index throws here; a node whose mesh member is missing or not a
            // number only passes its transform on to its children.
            const Json& mesh = Element(meshes, *index, "mesh");
            Glb::Mesh out;
            const Json* nodeName = Get(&node, "name");
            const Json* meshName = Get(&mesh, "name");
            // Name preference: the node's name, then the mesh's, then a generated "mesh" plus
            // index such as "mesh3".
            if (nodeName != nullptr && nodeName->is_string()) out.Name = nodeName->get<std::string>();
            else if (meshName != nullptr && meshName->is_string()) out.Name = meshName->get<std::string>();
            else out.Name = Cat("mesh", *index);
            if (const Json* primitives = Array(&mesh, "primitives"))
                for (const Json& p : *primitives) out.Primitives.push_back(Primitive(p, world));
            scene.Meshes.push_back(std::move(out));
        });
        return scene;
    }

private:
    // Root node indices of the scene to draw. With a non-empty scenes array, the scene member
    // picks one, defaulting to 0 and clamped into range, so scene 5 with two scenes picks scene 1.
    // Without scenes, every node not listed as some node's child is a root.
    std::vector<std::int32_t> Roots() {
        std::vector<std::int32_t> roots;
        const Json* scenes = Array(root_, "scenes");
        if (Size(scenes) > 0) {
            std::int64_t chosen = Int(root_, "scene").value_or(0);
            chosen = Engine::Clamp<std::int64_t>(chosen, 0, static_cast<std::int64_t>(scenes->size()) - 1);
            if (const Json* nodes = Array(&(*scenes)[static_cast<std::size_t>(chosen)], "nodes"))
                for (const Json& n : *nodes) roots.push_back(ToInt(n));
            return roots;
        }
        const Json* nodes = Array(root_, "nodes");
        std::vector<bool> child(Size(nodes), false);
        if (nodes != nullptr)
            for (const Json& node : *nodes)
                if (const Json* children = Array(&node, "children"))
                    for (const Json& c : *children) {
                        std::int32_t i = ToInt(c);
                        // Child indices outside the node list are ignored here rather than thrown.
                        if (i >= 0 && static_cast<std::size_t>(i) < child.size()) child[static_cast<std::size_t>(i)] = true;
                    }
        for (std::size_t i = 0; i < child.size(); ++i)
            if (!child[i]) roots.push_back(static_cast<std::int32_t>(i));
        return roots;
    }

    // Every node reachable from the roots once, depth-first in pre-order, with its world
    // matrix (its own transform first, then its parents').
    template <class F> void Nodes(F&& yield) {
        const Json* nodes = Array(root_, "nodes");
        const std::size_t count = Size(nodes);
        std::vector<bool> visited(count, false);
        std::vector<std::pair<std::int32_t, Matrix4x4>> stack;
        std::vector<std::int32_t> roots = Roots();
        // Pushed in reverse so the first root is popped first, giving document order.
        for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.emplace_back(*r, Matrix4x4::Identity());
        while (!stack.empty()) {
            auto [index, parent] = stack.back();
            stack.pop_back();
            // Out-of-range indices are skipped silently, and the visited flags make a node shared
            // by two parents, or reached through a cycle, yield only once, under the first parent
            // popped.
            if (index < 0 || static_cast<std::size_t>(index) >= count || visited[static_cast<std::size_t>(index)]) continue;
            visited[static_cast<std::size_t>(index)] = true;
            const Json& node = (*nodes)[static_cast<std::size_t>(index)];
            // Own transform times the accumulated parent matrix; roots start from the identity.
            const Matrix4x4 world = Local(node) * parent;
            yield(node, world);
            if (const Json* children = Array(&node, "children")) {
                std::vector<std::int32_t> list;
                for (const Json& c : *children) list.push_back(ToInt(c));
                // Reversed again so children are visited in their listed order, each carrying this
                // node's world matrix.
                for (auto c = list.rbegin(); c != list.rend(); ++c) stack.emplace_back(*c, world);
            }
        }
    }

    // A matrix member of exactly 16 numbers wins and is copied element for element in file order.
    // Otherwise scale, rotation and translation are multiplied onto m in that order, and any part
    // that is absent or of the wrong length is left out of the product.
    static Matrix4x4 Local(const Json& node) {
        std::optional<std::vector<float>> matrix = Floats(&node, "matrix");
        Matrix4x4 m;
        if (matrix && matrix->size() == 16) {
            for (int i = 0; i < 16; ++i) m[i] = (*matrix)[static_cast<std::size_t>(i)];
            return m;
        }
        std::optional<std::vector<float>> s = Floats(&node, "scale");
        std::optional<std::vector<float>> r = Floats(&node, "rotation");
        std::optional<std::vector<float>> t = Floats(&node, "translation");
        if (s && s->size() == 3) m = Matrix4x4::CreateScale((*s)[0], (*s)[1], (*s)[2]);
        if (r && r->size() == 4) {
            const float x = (*r)[0], y = (*r)[1], z = (*r)[2], w = (*r)[3];
            // Rotation matrix built from the quaternion (x, y, z, w) as stored in the node, used
            // as given without normalising.
            const Matrix4x4 rotation(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                                     2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                                     2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
                                     0, 0, 0, 1);
            m = m * rotation;
        }
        if (t && t->size() == 3) m = m * Matrix4x4::CreateTranslation((*t)[0], (*t)[1], (*t)[2]);
        return m;
    }

    // Reads one primitive into world space. Only triangle lists are accepted, with an absent mode
    // treated as triangles; POSITION is required and fixes the vertex count that UVs and indices
    // are held to.
    Glb::Primitive Primitive(const Json& element, const Matrix4x4& world) {
        std::optional<std::int32_t> mode = Int(&element, "mode");
        if (mode && *mode != 4) throw FormatError("glTF primitive not of triangles");
        const Json* attributes = Get(&element, "attributes");
        std::optional<std::int32_t> position = Int(attributes, "POSITION");
        if (!position) throw FormatError("glTF primitive without POSITION");

        Glb::Primitive out;
        std::vector<float> p = Vectors(*position, 3);
        const std::size_t count = p.size() / 3;
        out.Positions.reserve(count);
        for (std::size_t k = 0; k < count; ++k)
            out.Positions.push_back(Engine::Transform(Vector3(p[3 * k], p[3 * k + 1], p[3 * k + 2]), world));

        // UVs default to (0, 0) per vertex; a TEXCOORD_0 accessor shorter than the positions fills
        // only its first entries, and a longer one is cut to the position count.
        out.Uvs.assign(count, Vector2(0, 0));
        if (std::optional<std::int32_t> uv = Int(attributes, "TEXCOORD_0")) {
            std::vector<float> t = Vectors(*uv, 2);
            const std::size_t n = std::min(t.size() / 2, count);
            for (std::size_t k = 0; k < n; ++k) out.Uvs[k] = Vector2(t[2 * k], t[2 * k + 1]);
        }

        if (std::optional<std::int32_t> indices = Int(&element, "indices")) {
            std::vector<float> i = Vectors(*indices, 1);
            out.Indices.reserve(i.size());
            // Accessor values arrive as floats, so indices go through SaturatingInt before the
            // range check below.
            for (float v : i) out.Indices.push_back(Engine::SaturatingInt(v));
        } else {
            // Without an indices accessor the vertices are taken in order: 0, 1, 2, up to count -
            // 1.
            out.Indices.resize(count);
            for (std::size_t k = 0; k < count; ++k) out.Indices[k] = static_cast<std::int32_t>(k);
        }
        // The triangle-count rule and the bounds rule share one message; e.g. 7 indices, or an
        // index 5 with 5 vertices, both fail here.
        if (out.Indices.size() % 3 != 0) throw FormatError("glTF indices out of range");
        for (std::int32_t i : out.Indices)
            if (i < 0 || static_cast<std::size_t>(i) >= count) throw FormatError("glTF indices out of range");

        // -1 marks a primitive without a material, and Writer::Primitive omits the member for any
        // negative value.
        out.Material = Int(&element, "material").value_or(-1);
        return out;
    }

    // count x n floats of an accessor, element after element.
    std::vector<float> Vectors(std::int32_t index, int n) {
        // Decodes accessor elements as little-endian values straight from the BIN chunk.
        // componentType defaults to 5126, read as IEEE floats, count defaults to 0, and normalized
        // changes only the byte and 16-bit cases.
        const Json& accessor = Element(Array(root_, "accessors"), index, "accessor");
        if (Get(&accessor, "sparse") != nullptr) throw FormatError("glTF sparse accessors aren't read");
        const std::int64_t count = Int(&accessor, "count").value_or(0);
        const std::int32_t type = Int(&accessor, "componentType").value_or(5126);
        const Json* normalizedMember = Get(&accessor, "normalized");
        const bool normalized = normalizedMember != nullptr && normalizedMember->is_boolean() && normalizedMember->get<bool>();
        std::int64_t size;
        switch (type) {
        // Byte width of one component for the four types read; any other component type is
        // refused.
        case 5121: size = 1; break;
        case 5123: size = 2; break;
        case 5125:
        case 5126: size = 4; break;
        default: throw FormatError(Cat("glTF component type ", type));
        }

        std::int64_t offset = 0, stride = 0;
        if (std::optional<std::int32_t> view = Int(&accessor, "bufferView")) {
            ViewRange range = View(*view);
            offset = range.Offset;
            stride = range.Stride;
        }
        // The accessor's own byteOffset is added to its view's; without a bufferView the offset
        // counts from the start of the BIN chunk and the stride falls back to packed.
        offset += Int(&accessor, "byteOffset").value_or(0);
        if (offset > std::numeric_limits<std::int32_t>::max() || offset < std::numeric_limits<std::int32_t>::min())
            throw Broken("the accessor's byte offset overflows");
        // Stride 0, from an absent view or a view without byteStride, means elements lie back to
        // back: n times the component size.
        if (stride == 0) stride = n * size;
        if (count < 0 || offset < 0 || stride < 0) throw FormatError("glTF accessor past the end");
        // The last element ends at stride*(count-1) + n*size past the offset; e.g. 3 packed VEC3
        // floats from offset 8 have stride 12 and end at 12*2 + 12 + 8 = 44, so the BIN chunk must
        // hold at least 44 bytes. The check is against the whole chunk, not the view's length.
        if (count > 0 && stride * (count - 1) + n * size + offset > static_cast<std::int64_t>(bin_.size()))
            throw FormatError("glTF accessor past the end");

        std::vector<float> out(static_cast<std::size_t>(count) * static_cast<std::size_t>(n));
        for (std::int64_t k = 0; k < count; ++k)
            for (int j = 0; j < n; ++j) {
                const std::uint8_t* at = bin_.data() + offset + stride * k + size * j;
                float v;
                switch (type) {
                // Normalised unsigned bytes map 0..255 onto 0..1; plain ones keep their integer
                // value.
                case 5121: v = normalized ? at[0] / 255.0f : at[0]; break;
                case 5123: {
                    const auto u = static_cast<std::uint16_t>(at[0] | at[1] << 8);
                    v = normalized ? u / 65535.0f : u;
                    break;
                }
                // Unsigned 32-bit integers are converted to float by value, while the default case
                // reinterprets the same four bytes as an IEEE float.
                case 5125: v = static_cast<float>(U32(std::span(at, 4), 0)); break;
                default: v = std::bit_cast<float>(U32(std::span(at, 4), 0)); break;
                }
                out[static_cast<std::size_t>(k) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] = v;
            }
        return out;
    }

    // Only buffer 0, the GLB's own BIN chunk, is accepted, and an absent buffer member counts as
    // 0. Offset and length default to 0 and must fit inside the chunk.
    ViewRange View(std::int32_t index) {
        const Json& view = Element(Array(root_, "bufferViews"), index, "buffer view");
        if (Int(&view, "buffer").value_or(0) != 0) throw FormatError("glTF data outside the GLB's buffer");
        const std::int64_t offset = Int(&view, "byteOffset").value_or(0);
        const std::int64_t length = Int(&view, "byteLength").value_or(0);
        if (offset < 0 || length < 0 || offset + length > static_cast<std::int64_t>(bin_.size()))
            throw FormatError("glTF buffer view past the end");
        return {offset, length, Int(&view, "byteStride").value_or(0)};
    }

    // A baseColorFactor is used only when it has exactly four numbers; otherwise Colour keeps its
    // default. The texture chain runs from the material's texture index to textures[i].source to
    // images[source]; a texture without a source leaves Png empty, but a bad index at either step
    // throws.
    Glb::Material Material(const Json& element) {
        Glb::Material out;
        const Json* pbr = Get(&element, "pbrMetallicRoughness");
        std::optional<std::vector<float>> colour = Floats(pbr, "baseColorFactor");
        if (colour && colour->size() == 4) out.Colour = Vector4((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
        if (std::optional<std::int32_t> t = Int(Get(pbr, "baseColorTexture"), "index")) {
            const Json& texture = Element(Array(root_, "textures"), *t, "texture");
            if (std::optional<std::int32_t> s = Int(&texture, "source"))
                out.Png = Image(Element(Array(root_, "images"), *s, "image"));
        }
        const Json* name = Get(&element, "name");
        if (name != nullptr && name->is_string()) out.Name = name->get<std::string>();
        return out;
    }

    // Only images embedded through a buffer view are read. A missing mimeType is accepted, and a
    // present one must be the string image/png. The view's bytes are copied out, so the result
    // does not depend on the file buffer.
    std::vector<std::uint8_t> Image(const Json& element) {
        std::optional<std::int32_t> view = Int(&element, "bufferView");
        if (!view) throw FormatError("glTF image not embedded");
        if (const Json* mime = Get(&element, "mimeType")) {
            if (!mime->is_string()) throw Broken(Cat("a ", mime->type_name(), " as an image's mimeType"));
            const auto& type = mime->get_ref<const std::string&>();
            if (type != "image/png") throw FormatError(Cat("glTF image of ", type, ", not PNG"));
        }
        ViewRange range = View(*view);
        auto bytes = bin_.subspan(static_cast<std::size_t>(range.Offset), static_cast<std::size_t>(range.Length));
        return {bytes.begin(), bytes.end()};
    }

    std::span<const std::uint8_t> bin_;
    const Json* root_;
};

} // namespace

Glb::Scene Glb::Read(std::span<const std::uint8_t> bytes) {
    // Header and chunk faults come out of Chunks as FormatError directly.
    ChunkSet chunks = Chunks(bytes);
    Json document;
    try {
        document = Json::parse(chunks.Json.begin(), chunks.Json.end());
    } catch (const Json::exception& e) {
        // Not only syntax errors: a number beyond double range is the library's out_of_range.
        throw FormatError(Cat("glTF JSON: ", e.what()));
    }
    // A FormatError thrown inside the Reader passes through unchanged; only Broken and library
    // errors, such as a get on the wrong JSON type, are prefixed with "Broken glTF: ".
    try {
        return Reader(document, chunks.Bin).Read();
    } catch (const Broken& e) {
        throw FormatError(Cat("Broken glTF: ", e.what()));
    } catch (const Json::exception& e) {
        throw FormatError(Cat("Broken glTF: ", e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

using OrderedJson = nlohmann::ordered_json;

// A JSON number for a float: integral values as integers, others as the double that carries
// the float's shortest round-trip digits, so that the text is that short form.
OrderedJson Number(float v) {
    // Non-finite values cannot be written as JSON numbers, so they are refused with
    // invalid_argument, which Write lets reach its caller.
    if (!std::isfinite(v)) throw std::invalid_argument(Cat("glTF numbers must be finite, not ", v));
    // Whole values below 9e15 in magnitude become integers, e.g. 2.0f writes as 2; negative zero
    // is kept out so its sign survives through the double path below.
    if (v == std::trunc(v) && std::fabs(v) < 9.0e15f && !(v == 0 && std::signbit(v)))
        return static_cast<std::int64_t>(v);
    char text[32];
    // to_chars gives the float's shortest round-trip text, e.g. "0.1" for 0.1f; parsing that text
    // as a double makes the dumped number 0.1 rather than the float's full double expansion.
    auto written = std::to_chars(text, text + sizeof text, v);
    double d = 0;
    std::from_chars(text, written.ptr, d);
    return d;
}

OrderedJson Numbers(const Vector3& v) {
    return OrderedJson::array({Number(v.X), Number(v.Y), Number(v.Z)});
}

// Little-endian, the byte order U32 reads back.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class Writer {
public:
    // Builds the JSON in insertion order while the helper calls fill bin_, views_ and accessors_.
    // Those arrays are written only after every primitive and image has been added, so their
    // indices are final. Each mesh gets one node with no transform, and scene 0 lists all of them.
    std::vector<std::uint8_t> Write(const Glb::Scene& scene) {
        OrderedJson root;
        root["asset"] = {{"version", "2.0"}, {"generator", "qel-sdl"}};
        root["scene"] = 0;
        OrderedJson sceneNodes = OrderedJson::array();
        for (std::size_t i = 0; i < scene.Meshes.size(); ++i) sceneNodes.push_back(i);
        root["scenes"] = OrderedJson::array({{{"nodes", sceneNodes}}});
        OrderedJson nodes = OrderedJson::array();
        for (std::size_t i = 0; i < scene.Meshes.size(); ++i)
            nodes.push_back({{"name", scene.Meshes[i].Name}, {"mesh", i}});
        root["nodes"] = nodes;

        OrderedJson meshes = OrderedJson::array();
        for (const Glb::Mesh& mesh : scene.Meshes) {
            OrderedJson primitives = OrderedJson::array();
            for (const Glb::Primitive& p : mesh.Primitives) primitives.push_back(Primitive(p));
            meshes.push_back({{"name", mesh.Name}, {"primitives", primitives}});
        }
        root["meshes"] = meshes;

        OrderedJson materials = OrderedJson::array();
        for (const Glb::Material& m : scene.Materials) {
            OrderedJson pbr;
            pbr["baseColorFactor"] = {Number(m.Colour.X), Number(m.Colour.Y), Number(m.Colour.Z), Number(m.Colour.W)};
            if (m.Png) {
                // Texture, image and view lists share one index per PNG: the i-th PNG becomes
                // texture i and image i, with its view recorded in imageViews_[i].
                pbr["baseColorTexture"] = {{"index", imageViews_.size()}};
                imageViews_.push_back(AddView(*m.Png, std::nullopt));
            }
            // Fixed factors for every material: not metallic, fully rough.
            pbr["metallicFactor"] = 0;
            pbr["roughnessFactor"] = 1;
            materials.push_back({{"name", m.Name}, {"doubleSided", true}, {"pbrMetallicRoughness", pbr}});
        }
        root["materials"] = materials;

        if (!imageViews_.empty()) {
            OrderedJson textures = OrderedJson::array(), images = OrderedJson::array();
            for (std::size_t i = 0; i < imageViews_.size(); ++i) {
                textures.push_back({{"source", i}});
                images.push_back({{"bufferView", imageViews_[i]}, {"mimeType", "image/png"}});
            }
            root["textures"] = textures;
            root["images"] = images;
        }

        OrderedJson accessors = OrderedJson::array();
        for (const Accessor& a : accessors_) {
            OrderedJson o = {{"bufferView", a.View}, {"componentType", a.ComponentType}, {"count", a.Count},
                             {"type", a.Type}};
            // Only position accessors are given bounds.
            if (a.Min && a.Max) {
                o["min"] = Numbers(*a.Min);
                o["max"] = Numbers(*a.Max);
            }
            accessors.push_back(o);
        }
        root["accessors"] = accessors;

        while (bin_.size() % 4 != 0) bin_.push_back(0);
        OrderedJson views = OrderedJson::array();
        for (const View& v : views_) {
            OrderedJson o = {{"buffer", 0}, {"byteOffset", v.Offset}, {"byteLength", v.Length}};
            if (v.Target) o["target"] = *v.Target;
            views.push_back(o);
        }
        root["bufferViews"] = views;
        // bin_ was padded to a multiple of 4 just above, so this length equals the BIN chunk
        // length that Pack writes.
        root["buffers"] = OrderedJson::array({{{"byteLength", bin_.size()}}});

        // error_handler_t::replace substitutes invalid UTF-8 in names instead of letting dump
        // throw.
        return Pack(root.dump(-1, ' ', false, OrderedJson::error_handler_t::replace), bin_);
    }

private:
    // A byte range of bin_ and its optional target code.
    struct View {
        std::size_t Offset, Length;
        std::optional<int> Target;
    };
    struct Accessor {
        std::size_t View;
        int ComponentType;
        std::size_t Count;
        const char* Type;
        std::optional<Vector3> Min, Max;
    };

    // Pads bin_ to a 4-byte boundary before each view so every view offset is aligned; e.g. after
    // 10 bytes two zero bytes are added and the new view starts at 12. Returns the new view's
    // index.
    std::size_t AddView(std::span<const std::uint8_t> bytes, std::optional<int> target) {
        while (bin_.size() % 4 != 0) bin_.push_back(0);
        views_.push_back({bin_.size(), bytes.size(), target});
        bin_.insert(bin_.end(), bytes.begin(), bytes.end());
        return views_.size() - 1;
    }

    // Each accessor gets its own new view, so accessors and views grow together in order of
    // addition.
    std::size_t AddAccessor(std::span<const std::uint8_t> bytes, std::size_t count, int componentType, const char* type,
                            std::optional<int> target, std::optional<Vector3> min = std::nullopt,
                            std::optional<Vector3> max = std::nullopt) {
        accessors_.push_back({AddView(bytes, target), componentType, count, type, min, max});
        return accessors_.size() - 1;
    }

    // Raw float bits, four little-endian bytes per value.
    static std::vector<std::uint8_t> Bytes(std::span<const float> values) {
        std::vector<std::uint8_t> out;
        out.reserve(values.size() * 4);
        for (float v : values) AppendU32(out, std::bit_cast<std::uint32_t>(v));
        return out;
    }
    // int32 values are written as their two's-complement bit pattern, stored under the unsigned
    // 32-bit component type 5125.
    static std::vector<std::uint8_t> Bytes(std::span<const std::int32_t> values) {
        std::vector<std::uint8_t> out;
        out.reserve(values.size() * 4);
        for (std::int32_t v : values) AppendU32(out, static_cast<std::uint32_t>(v));
        return out;
    }

    // Writes positions with min and max bounds, then UVs, then indices, as three new accessors.
    // Positions must be finite; for an empty position list the bounds stay (0, 0, 0) and are still
    // written.
    OrderedJson Primitive(const Glb::Primitive& p) {
        std::vector<float> positions;
        positions.reserve(p.Positions.size() * 3);
        Vector3 min(0, 0, 0), max(0, 0, 0);
        for (std::size_t i = 0; i < p.Positions.size(); ++i) {
            const Vector3& v = p.Positions[i];
            if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z))
                throw std::invalid_argument(Cat("glTF numbers must be finite: position ", i, " is (", v.X, ", ", v.Y,
                                                ", ", v.Z, ")"));
            // The first vertex seeds the bounds, so the starting zeros never widen them.
            min = i == 0 ? v : Vector3::Min(min, v);
            max = i == 0 ? v : Vector3::Max(max, v);
            positions.insert(positions.end(), {v.X, v.Y, v.Z});
        }
        std::vector<float> uvs;
        uvs.reserve(p.Uvs.size() * 2);
        for (const Vector2& uv : p.Uvs) uvs.insert(uvs.end(), {uv.X, uv.Y});

        const std::size_t position = AddAccessor(Bytes(positions), p.Positions.size(), 5126, "VEC3", 34962, min, max);
        const std::size_t uv = AddAccessor(Bytes(uvs), p.Uvs.size(), 5126, "VEC2", 34962);
        const std::size_t indices = AddAccessor(Bytes(p.Indices), p.Indices.size(), 5125, "SCALAR", 34963);

        OrderedJson o;
        o["attributes"] = {{"POSITION", position}, {"TEXCOORD_0", uv}};
        o["indices"] = indices;
        // A negative material, such as the -1 Reader uses, leaves the member out.
        if (p.Material >= 0) o["material"] = p.Material;
        o["mode"] = 4;
        return o;
    }

    // Lays out the 12-byte header, the JSON chunk padded with spaces to a multiple of 4, and the
    // BIN chunk only when bin is non-empty. E.g. 37 bytes of JSON and 48 of binary give j = 40 and
    // a total length of 12 + 8 + 40 + 48 + 8 = 116.
    static std::vector<std::uint8_t> Pack(const std::string& json, const std::vector<std::uint8_t>& bin) {
        const std::size_t j = (json.size() + 3) / 4 * 4;
        const std::size_t b = bin.size();
        std::vector<std::uint8_t> out;
        out.reserve(20 + j + (b > 0 ? 8 + b : 0));
        AppendU32(out, Magic);
        AppendU32(out, 2);
        AppendU32(out, static_cast<std::uint32_t>(12 + 8 + j + (b > 0 ? b + 8 : 0)));
        AppendU32(out, static_cast<std::uint32_t>(j));
        AppendU32(out, JsonChunk);
        out.insert(out.end(), json.begin(), json.end());
        // Spaces pad the JSON chunk because they are JSON whitespace and leave the text parseable.
        out.resize(20 + j, ' ');
        if (b > 0) {
            AppendU32(out, static_cast<std::uint32_t>(b));
            AppendU32(out, BinChunk);
            out.insert(out.end(), bin.begin(), bin.end());
        }
        return out;
    }

    std::vector<std::uint8_t> bin_;
    std::vector<View> views_;
    std::vector<Accessor> accessors_;
    std::vector<std::size_t> imageViews_;
};

} // namespace

std::vector<std::uint8_t> Glb::Write(const Scene& scene) {
    return Writer().Write(scene);
}

} // namespace Qel::Formats
