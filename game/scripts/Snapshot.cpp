/*
 * Converts script-runtime records (QelObject, ArenaState and GameStats) to and from JSON. Pack
 * walks a record's fields through its VisitFields and writes each one with Encode. Unpack walks
 * the same fields, reads them back with Decode and DecodeList, and throws FormatError naming the
 * field and describing the node it found. Object pointers become {"#obj": index} into the
 * constructor's object list or {"#fixed": name}, and animations become {"#anim": name}, resolved
 * through the finder with the owning object. Floats are written so they read back to the same
 * bits, and the explicit instantiations at the end fix which value and record types can be used.
 */
#include "game/scripts/Snapshot.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Sha256.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/GameStats.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {
namespace {

using Json = Snapshot::Json;
using Objects::QelObject;
using AnimationRef = QelObject::AnimationRef;

// These traits detect std::array and std::vector, so that list types are encoded and decoded item
// by item.
template <class T> struct IsStdArray : std::false_type {};
template <class T, std::size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> constexpr bool IsList = IsStdArray<T>::value || IsVector<T>::value;

// The types with a JSON form that reads back.
template <class V> constexpr bool IsLeaf =
    std::is_same_v<V, std::int32_t> || std::is_same_v<V, float> || std::is_same_v<V, bool> ||
    std::is_same_v<V, std::string> || std::is_same_v<V, Engine::Vector2> || std::is_same_v<V, Engine::Vector3> ||
    std::is_same_v<V, Engine::Matrix4x4> || std::is_same_v<V, QelObject::IntPair> || std::is_same_v<V, QelObject*> ||
    std::is_same_v<V, AnimationRef>;
// A list counts as decodable only when its items are leaves, so a list of lists is not; Unpack
// passes over such fields.
template <class V> constexpr bool IsDecodable() {
    if constexpr (IsList<V>) return IsLeaf<typename V::value_type>;
    else return IsLeaf<V>;
}

// A short account of a node for error texts.
std::string Describe(const Json& node) {
    // Any number type falls through to the default case and is shown by its dump. A string over 40
    // characters shows its first 40 followed by "...".
    switch (node.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return node.get<bool>() ? "true" : "false";
    case Json::value_t::string: {
        const auto& s = node.get_ref<const std::string&>();
        constexpr std::size_t most = 40;
        return Engine::Cat("string \"", s.size() > most ? s.substr(0, most) + "..." : s, "\"");
    }
    case Json::value_t::array: return Engine::Cat("an array of ", node.size(), " items");
    case Json::value_t::object: return "an object";
    default: return Engine::Cat("number ", node.dump());
    }
}

// Always throws, with a message such as: Snapshot field Speed: expected a number, found string
// "abc".
[[noreturn]] void Wrong(std::string_view what, std::string_view expected, const Json& node) {
    throw Engine::FormatError(Engine::Cat("Snapshot field ", what, ": expected ", expected, ", found ", Describe(node)));
}

std::string Item(std::string_view what, std::size_t i) {
    return Engine::Cat(what, "[", i, "]");
}

// Only JSON integers within int32 range pass. Unsigned values are checked against the maximum
// alone, signed ones against both bounds. A float such as 3.0 or a value such as 3000000000
// reaches Wrong.
std::int32_t Integer(const Json& node, std::string_view what) {
    if (node.is_number_unsigned()) {
        auto v = node.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int32_t>(v);
    } else if (node.is_number_integer()) {
        auto v = node.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(v);
    }
    Wrong(what, "an integer", node);
}

// The nearest float, with the IEEE rounding at the top of the range (no undefined cast).
float Narrow(double d) {
    // The negated test lets NaN and every in-range value through to the plain cast. Halfway is
    // 2^128 − 2^103, midway between FLT_MAX (2^128 − 2^104) and 2^128. Magnitudes from FLT_MAX up
    // to just below that value become FLT_MAX; from it upward they become infinity, as the tie
    // goes to the even side. The sign is restored afterwards.
    if (!(std::fabs(d) > FLT_MAX)) return static_cast<float>(d);
    // Halfway between FLT_MAX and the next power of two rounds to infinity (FLT_MAX is odd).
    const double halfway = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    float magnitude = std::fabs(d) >= halfway ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return d < 0 ? -magnitude : magnitude;
}

// The node must be an array of at least count items; extra items are allowed, so [1,2,3] decodes
// as a Vector2 with the 3 ignored. The caller keeps i below count.
const Json& Element(const Json& node, std::size_t count, std::size_t i, std::string_view what,
                    std::string_view expected) {
    if (!node.is_array() || node.size() < count) Wrong(what, expected, node);
    return node[i];
}

} // namespace

// Null entries keep their slot, so the index of every other object is its position in the list. A
// pointer listed twice maps to its last index. fixed_ keeps names of null objects too, but
// fixedNames_ maps back only from non-null ones, and a shared object keeps the last name iterated.
Snapshot::Snapshot(std::vector<QelObject*> objects, const FixedObjects& fixed, AnimationFinder animations)
    : objects_(std::move(objects)), animations_(std::move(animations)) {
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i]) indexes_[objects_[i]] = static_cast<std::int64_t>(i);
    for (const auto& [name, object] : fixed) {
        fixed_[name] = object;
        if (object) fixedNames_[object] = name;
    }
}

Json Snapshot::Number(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0f) return static_cast<std::int64_t>(v);
    // The shortest text reads back as the same float; as a double it dumps as that text.
    return *Engine::ParseDouble(Engine::FormatFloat(v));
}

// Strings, integers and doubles are accepted. Large integers round to the nearest float on
// conversion, and doubles go through Narrow. Booleans, null, arrays and objects reach Wrong.
float Snapshot::Float(const Json& node, std::string_view what) {
    if (node.is_string()) {
        if (auto v = Engine::ParseFloatGrouped(node.get_ref<const std::string&>())) return *v;
        Wrong(what, "a number", node);
    }
    if (node.is_number_unsigned()) return static_cast<float>(node.get<std::uint64_t>());
    if (node.is_number_integer()) return static_cast<float>(node.get<std::int64_t>());
    if (node.is_number_float()) return Narrow(node.get<double>());
    Wrong(what, "a number", node);
}

// Null gives nullptr, and so does an object with neither key. "#obj" is tried before "#fixed". An
// index that is negative or past the list, or an unknown fixed name, also gives nullptr rather
// than an error. An in-range index can still give nullptr where the list held a null.
QelObject* Snapshot::Reference(const Json& node, std::string_view what) const {
    if (node.is_null()) return nullptr;
    if (!node.is_object()) Wrong(what, "an object reference", node);
    if (auto it = node.find("#obj"); it != node.end()) {
        if (it->is_number_unsigned()) {
            auto i = it->get<std::uint64_t>();
            return i < objects_.size() ? objects_[i] : nullptr;
        }
        if (!it->is_number_integer()) Wrong(Engine::Cat(what, ".#obj"), "an integer", *it);
        auto i = it->get<std::int64_t>();
        return i >= 0 && static_cast<std::uint64_t>(i) < objects_.size() ? objects_[static_cast<std::size_t>(i)] : nullptr;
    }
    if (auto it = node.find("#fixed"); it != node.end()) {
        if (!it->is_string()) Wrong(Engine::Cat(what, ".#fixed"), "a string", *it);
        auto found = fixed_.find(it->get_ref<const std::string&>());
        return found == fixed_.end() ? nullptr : found->second;
    }
    return nullptr;
}

// Keeps the first 16 hex digits, that is 64 bits of the SHA-256 digest.
std::string Snapshot::Hash(std::string_view text) {
    return Engine::Sha256::HexOf(text).substr(0, 16);
}

// Each branch has a matching branch in Decode. A pointer found in neither table is written as null
// and reads back as nullptr. Types matched by no branch are written as null.
template <class V> Json Snapshot::Encode(const V& value) const {
    if constexpr (std::is_same_v<V, std::int32_t> || std::is_same_v<V, bool> || std::is_same_v<V, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<V, float>) {
        return Number(value);
    } else if constexpr (std::is_same_v<V, Engine::Vector2>) {
        return Json::array({Number(value.X), Number(value.Y)});
    } else if constexpr (std::is_same_v<V, Engine::Vector3>) {
        return Json::array({Number(value.X), Number(value.Y), Number(value.Z)});
    } else if constexpr (std::is_same_v<V, Engine::Matrix4x4>) {
        Json out = Json::array();
        // The 16 entries are written in index order, 0 to 15, and Decode reads them back in the
        // same order.
        for (int i = 0; i < 16; ++i) out.push_back(Number(value[i]));
        return out;
    } else if constexpr (std::is_same_v<V, QelObject::IntPair>) {
        return Json::array({value.first, value.second});
    } else if constexpr (std::is_same_v<V, QelObject*> || std::is_same_v<V, QelObject>) {
        // A record's own object (an arena's controller) is written as a reference to it.
        const QelObject* object;
        if constexpr (std::is_same_v<V, QelObject>) object = &value;
        else object = value;
        if (!object) return nullptr;
        // The index table is searched first, so an object that is both listed and fixed is written
        // as "#obj".
        if (auto it = indexes_.find(object); it != indexes_.end()) return Json{{"#obj", it->second}};
        if (auto it = fixedNames_.find(object); it != fixedNames_.end()) return Json{{"#fixed", it->second}};
        return nullptr;
    } else if constexpr (std::is_same_v<V, AnimationRef>) {
        if (!value) return nullptr;
        return Json{{"#anim", value->Name}};
    } else if constexpr (IsList<V>) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(Encode(item));
        return out;
    } else {
        return nullptr;
    }
}

// The output keeps VisitFields order, and the find lambda in Unpack relies on that order to read
// each field in one step. Skipped names are left out.
template <class T> Json Snapshot::Pack(const T& record) const {
    // The field names are distinct: each is appended, not looked up first.
    Json out = Json::object();
    Json::object_t& fields = out.get_ref<Json::object_t&>();
    T::VisitFields([&](const char* name, auto member) {
        if (IsSkipped(name)) return;
        fields.emplace_back(name, Encode(record.*member));
    });
    return out;
}

// The static_assert turns a field type with no readable form into a compile error. For animations,
// null or a missing finder gives nullptr; otherwise the finder receives the owner and the saved
// name.
template <class V> V Snapshot::Decode(const Json& node, QelObject* owner, std::string_view what) const {
    static_assert(IsDecodable<V>(), "no JSON form reads back as this type");
    if constexpr (std::is_same_v<V, std::int32_t>) {
        return Integer(node, what);
    } else if constexpr (std::is_same_v<V, float>) {
        return Float(node, what);
    } else if constexpr (std::is_same_v<V, bool>) {
        if (!node.is_boolean()) Wrong(what, "true or false", node);
        return node.get<bool>();
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (!node.is_string()) Wrong(what, "a string", node);
        return node.get<std::string>();
    } else if constexpr (std::is_same_v<V, Engine::Vector2>) {
        constexpr const char* expected = "an array of 2 numbers";
        return {Float(Element(node, 2, 0, what, expected), Item(what, 0)),
                Float(Element(node, 2, 1, what, expected), Item(what, 1))};
    } else if constexpr (std::is_same_v<V, Engine::Vector3>) {
        constexpr const char* expected = "an array of 3 numbers";
        return {Float(Element(node, 3, 0, what, expected), Item(what, 0)),
                Float(Element(node, 3, 1, what, expected), Item(what, 1)),
                Float(Element(node, 3, 2, what, expected), Item(what, 2))};
    } else if constexpr (std::is_same_v<V, Engine::Matrix4x4>) {
        Engine::Matrix4x4 m;
        for (std::size_t i = 0; i < 16; ++i)
            m[static_cast<int>(i)] = Float(Element(node, 16, i, what, "an array of 16 numbers"), Item(what, i));
        return m;
    } else if constexpr (std::is_same_v<V, QelObject::IntPair>) {
        constexpr const char* expected = "an array of 2 integers";
        return {Integer(Element(node, 2, 0, what, expected), Item(what, 0)),
                Integer(Element(node, 2, 1, what, expected), Item(what, 1))};
    } else if constexpr (std::is_same_v<V, QelObject*>) {
        return Reference(node, what);
    } else if constexpr (std::is_same_v<V, AnimationRef>) {
        if (node.is_null()) return nullptr;
        if (!node.is_object()) Wrong(what, "an animation object", node);
        auto it = node.find("#anim");
        if (it == node.end()) Wrong(what, "an object with \"#anim\"", node);
        if (!it->is_string()) Wrong(Engine::Cat(what, ".#anim"), "a string", *it);
        if (!animations_) return nullptr;
        return animations_(owner, it->template get<std::string>());
    } else {
        return DecodeList<V>(node, owner, what);
    }
}

// A std::array needs exactly its own length, while a vector takes any length, including empty.
// Item errors are reported as name[i].
template <class List> List Snapshot::DecodeList(const Json& node, QelObject* owner, std::string_view what) const {
    static_assert(IsList<List> && IsDecodable<List>());
    using Value = typename List::value_type;
    if constexpr (IsStdArray<List>::value) {
        constexpr std::size_t n = std::tuple_size_v<List>;
        if (!node.is_array() || node.size() != n) Wrong(what, Engine::Cat("an array of ", n, " items"), node);
        List out{};
        for (std::size_t i = 0; i < n; ++i) out[i] = Decode<Value>(node[i], owner, Item(what, i));
        return out;
    } else {
        if (!node.is_array()) Wrong(what, "an array", node);
        List out;
        out.reserve(node.size());
        for (std::size_t i = 0; i < node.size(); ++i) out.push_back(Decode<Value>(node[i], owner, Item(what, i)));
        return out;
    }
}

namespace {

// The saved lengths of a QelObject's lists that later code indexes by each other.
void CheckLists(const Snapshot& codec, const QelObject& target, const Json& object) {
    // An absent field falls back to the target's current list, so the checks below still compare
    // the lengths the object will end up with. The lists are decoded here only to measure them.
    auto saved = [&](const char* name, const QelObject::IntList& current) {
        auto it = object.find(name);
        return it == object.end() ? current : codec.DecodeList<QelObject::IntList>(*it, nullptr, name);
    };
    auto returns = saved("GosubReturns", target.GosubReturns);
    auto restarts = saved("GosubRestarts", target.GosubRestarts);
    auto health = saved("PartHealth", target.PartHealth);
    auto maxHealth = saved("PartMaxHealth", target.PartMaxHealth);
    // For example, 3 GosubReturns against 2 GosubRestarts throws. All three checks run before any
    // field is written, so a length mismatch leaves the target untouched.
    if (returns.size() != restarts.size())
        throw Engine::FormatError(Engine::Cat("Snapshot field GosubReturns: ", returns.size(),
                                              " items against ", restarts.size(), " in GosubRestarts"));
    if (returns.size() > Snapshot::MaxGosubDepth)
        throw Engine::FormatError(Engine::Cat("Snapshot field GosubReturns: ", returns.size(),
                                              " items, more than ", Snapshot::MaxGosubDepth));
    // PartMaxHealth may be longer than PartHealth but never shorter; the two lists of 8 that
    // set_weak_parts writes pass.
    if (maxHealth.size() < health.size())
        throw Engine::FormatError(Engine::Cat("Snapshot field PartMaxHealth: ", maxHealth.size(),
                                              " items, fewer than the ", health.size(), " of PartHealth"));
}

} // namespace

// A non-object node throws. For a QelObject, the owner defaults to the target itself, so its
// animations are looked up for that object.
template <class T> void Snapshot::Unpack(T& target, const Json& object, QelObject* owner) const {
    if (!object.is_object()) Wrong("record", "an object", object);
    if constexpr (std::is_same_v<T, QelObject>) {
        if (!owner) owner = &target;
        CheckLists(*this, target, object);
    }
    // A packed record lists its fields in the order visited: each is looked for where the
    // last one found was followed, before the whole record is searched.
    auto next = object.begin();
    // Suppose the fields A, B and C are visited but B was not saved. Finding A matches next and
    // moves it to C. Finding B misses both next and the full search, so next stays at C. Finding C
    // then matches next directly.
    auto find = [&](const char* name) {
        if (next != object.end() && next.key() == name) return next++;
        auto it = object.find(name);
        if (it != object.end()) next = std::next(it);
        return it;
    };
    // Here VisitFields passes a third argument, readOnly, whose ::value marks fields that the
    // unpacking does not assign.
    T::VisitFields([&](const char* name, auto member, auto readOnly) {
        using V = std::remove_cvref_t<decltype(target.*member)>;
        if (IsSkipped(name)) return;
        if constexpr (IsDecodable<V>()) {
            auto it = find(name);
            if (it == object.end()) return;
            // Writable fields are replaced whole. A read-only field that is not a list is still
            // decoded, so a malformed value throws, but the result is discarded.
            if constexpr (!decltype(readOnly)::value) {
                target.*member = Decode<V>(*it, owner, name);
            } else if constexpr (IsList<V>) {
                // Read-only arrays keep their length: the saved items fill them from the front;
                // null gives none, and the array stays as it is.
                if (it->is_null()) return;
                // For a read-only array of 4, two saved items replace entries 0 and 1 and leave 2
                // and 3 as they are; six saved items fill all 4 and the last two are dropped.
                auto saved = DecodeList<std::vector<typename V::value_type>>(*it, owner, name);
                auto& current = target.*member;
                for (std::size_t i = 0; i < saved.size() && i < current.size(); ++i) current[i] = std::move(saved[i]);
            } else {
                (void)Decode<V>(*it, owner, name);
            }
        } else if constexpr (std::is_same_v<V, QelObject> && decltype(readOnly)::value) {
            // A record's own object never changes; its saved reference is still checked.
            if (auto it = find(name); it != object.end()) (void)Reference(*it, name);
        }
    });
}

// The value types of the records the snapshot carries, and the records themselves.
#define QEL_SNAPSHOT_VALUE(V)                                                                                  \
    template Json Snapshot::Encode<V>(V const&) const;                                                        \
    template V Snapshot::Decode<V>(const Json&, QelObject*, std::string_view) const;
// Lists also need DecodeList instantiated, because CheckLists and Unpack call it directly.
#define QEL_SNAPSHOT_LIST(V)                                                                                   \
    QEL_SNAPSHOT_VALUE(V)                                                                                      \
    template V Snapshot::DecodeList<V>(const Json&, QelObject*, std::string_view) const;
// Records get Pack and Unpack; each record's fields must already have their value types listed
// below.
#define QEL_SNAPSHOT_RECORD(T)                                                                                 \
    template Json Snapshot::Pack<T>(T const&) const;                                                          \
    template void Snapshot::Unpack<T>(T&, const Json&, QelObject*) const;

// Explicit instantiations let other files call these templates, which are defined only here. A
// type left off this list fails to link.
QEL_SNAPSHOT_VALUE(std::int32_t)
QEL_SNAPSHOT_VALUE(float)
QEL_SNAPSHOT_VALUE(bool)
QEL_SNAPSHOT_VALUE(std::string)
QEL_SNAPSHOT_VALUE(Engine::Vector2)
QEL_SNAPSHOT_VALUE(Engine::Vector3)
QEL_SNAPSHOT_VALUE(Engine::Matrix4x4)
QEL_SNAPSHOT_VALUE(QelObject::IntPair)
QEL_SNAPSHOT_VALUE(QelObject*)
QEL_SNAPSHOT_VALUE(AnimationRef)
QEL_SNAPSHOT_LIST(QelObject::Floats4)
QEL_SNAPSHOT_LIST(QelObject::Floats5)
QEL_SNAPSHOT_LIST(QelObject::IntList)
QEL_SNAPSHOT_LIST(QelObject::Ints2)
QEL_SNAPSHOT_LIST(QelObject::Vectors4)
QEL_SNAPSHOT_LIST(QelObject::Texts2)
QEL_SNAPSHOT_LIST(QelObject::Texts4)
QEL_SNAPSHOT_LIST(std::vector<float>)
QEL_SNAPSHOT_LIST(std::vector<std::string>)
QEL_SNAPSHOT_LIST(std::vector<Engine::Vector3>)
QEL_SNAPSHOT_LIST(ScriptRuntime::ArenaState::Groups16)
QEL_SNAPSHOT_RECORD(QelObject)
QEL_SNAPSHOT_RECORD(ScriptRuntime::ArenaState)
QEL_SNAPSHOT_RECORD(GameStats)

} // namespace Qel::Game::Scripts
