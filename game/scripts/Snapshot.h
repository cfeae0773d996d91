#pragma once
// The field codec of the level snapshot: the public fields of the runtime's records become
// the keys of a JSON object, each value in its fixed form, and back. One codec serves one
// capture or one restore: it knows the objects that {"#obj": i} refers to, the fixed objects
// by name ({"#fixed": name}) and how to find an animation by name ({"#anim": name}).
//
// Records are walked through their field table (engine/core/FieldTable.h); the value forms
// are chosen at compile time by the field's type: std::int32_t, float, bool, std::string,
// Vector2, Vector3, Matrix4x4 (16 numbers, row by row), QelObject::IntPair, std::array and
// std::vector of those, QelObject* (a reference), QelObject::AnimationRef; a QelObject that a
// record holds as its own (an arena's controller) is written as a reference to it and never
// replaced; any other type (QelObject::ModelRef among them) is written as null and never read.
//
// Bad input never crashes: a value of the wrong kind is a FormatError that names the field
// and what was found; a reference past the list or to an unknown name is none.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/OrderedMap.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

class Snapshot {
public:
    using Json = nlohmann::ordered_json;
    using QelObject = Objects::QelObject;
    using AnimationRef = QelObject::AnimationRef;
    // (owner or none, name) -> the animation of that name, or none. May throw FormatError for
    // a name that cannot be a valid one.
    using AnimationFinder = std::function<AnimationRef(QelObject* owner, const std::string& name)>;
    using FixedObjects = Engine::OrderedMap<std::string, QelObject*>;

    // Fields of any record that are never written or read.
    static constexpr std::array<std::string_view, 3> Skipped = {"Model", "LoopSound", "TrackedVoice"};

    // objects: the saved objects, nullptr for a gap; when one object is listed twice, the
    // later index is the one written. fixed: names of objects outside the list; when one
    // object has two names, the later one is written.
    Snapshot(std::vector<QelObject*> objects, const FixedObjects& fixed, AnimationFinder animations);

    const std::vector<QelObject*>& Objects() const { return objects_; }

    // The field names of the record type in declaration order, less the skipped ones.
    template <class T> static std::vector<std::string_view> Fields() {
        std::vector<std::string_view> out;
        for (std::string_view name : T::FieldNames())
            if (!IsSkipped(name)) out.push_back(name);
        return out;
    }
    static bool IsSkipped(std::string_view name) {
        for (std::string_view s : Skipped)
            if (s == name) return true;
        return false;
    }

    // The JSON form of a value; null for a type without one.
    template <class V> Json Encode(const V& value) const;
    // A finite float as a number (an integer when integral and below 2^53 in size, else the
    // double that reads back from its shortest text, so that a compact dump writes "0.1",
    // never 0.10000000149011612 or 1.0); NaN and the infinities as "NaN", "Infinity",
    // "-Infinity". Every snapshot writer puts its floats into documents through this.
    static Json Number(float v);
    // One key per field of Fields<T>, in order, with its encoded value.
    template <class T> Json Pack(const T& record) const;

    // The value of type V from the node. A null node is none for a reference or an
    // animation; for every other type it is a wrong kind (Unpack gives a read-only array's
    // null its own meaning). what names the value in errors.
    template <class V> V Decode(const Json& node, QelObject* owner, std::string_view what = "value") const;
    // A number, or a string read with ParseFloatGrouped ("NaN", "Infinity", "-Infinity",
    // "1,234.5", " -2e3 "). Anything else is a FormatError.
    static float Float(const Json& node, std::string_view what = "value");
    // {"#obj": i} -> objects[i] (none for a gap or an index outside the list), {"#fixed":
    // name} -> that fixed object or none, any other object -> none. A "#obj" that is no
    // integer or a "#fixed" that is no string is a FormatError.
    QelObject* Reference(const Json& node, std::string_view what = "value") const;
    // The array node as a list or array of V's items (a std::array needs exactly its length).
    template <class List> List DecodeList(const Json& node, QelObject* owner, std::string_view what = "value") const;

    // Reads the record's fields from the object: a missing key keeps the field; a read-only
    // field keeps its value, except that an array takes the first min(lengths) saved items in
    // place (null gives none: the array stays as it is). owner defaults to the target when it is a QelObject. Each value is decoded whole
    // before its field is set; an error leaves the later fields as they were.
    //
    // For a QelObject, the saved fixed-size arrays must have their own lengths,
    // GosubReturns and GosubRestarts equal lengths of at most MaxGosubDepth, and
    // PartMaxHealth at least the length of PartHealth (these are checked before any field
    // changes).
    template <class T> void Unpack(T& target, const Json& object, QelObject* owner = nullptr) const;

    static constexpr std::size_t MaxGosubDepth = 4;

    // The first 16 lower-case hex digits of the SHA-256 digest of the text's UTF-8 bytes: the
    // short name of a snapshot that the play screen logs after saving and restoring.
    static std::string Hash(std::string_view text);

private:
    std::vector<QelObject*> objects_;
    std::unordered_map<const QelObject*, std::int64_t> indexes_;
    std::unordered_map<std::string, QelObject*> fixed_;
    std::unordered_map<const QelObject*, std::string> fixedNames_;
    AnimationFinder animations_;
};

} // namespace Qel::Game::Scripts
