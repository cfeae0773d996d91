/*
 * Gives the options struct its text form, its equality and its hash by handing each field to an
 * overload chosen by the field's type. The Text overloads turn any field into a string, and enums
 * turn into their ToString names. Same compares floats and the sniper pair with FloatEq, and
 * optionals by presence and then by value. HashOfField folds vectors, enums, string lists and
 * optionals into one number. The three members at the end walk the field list in order through the
 * engine's field helpers, using lambdas that call these overloads.
 */
#include "game/play/ViewerOptions.h"

#include <type_traits>

#include "engine/core/FieldText.h"
#include "engine/core/Format.h"
#include "engine/core/Records.h"
#include "formats/BspNode.h"

namespace Qel::Game::Play {

std::string_view ToString(SoundMode v) {
    switch (v) {
    case SoundMode::On: return "On";
    case SoundMode::Muted: return "Muted";
    }
    // A value outside the listed ones gives an empty view, which the enum Text overload turns into
    // its number.
    return {};
}
std::string_view ToString(SoakRoute v) {
    switch (v) {
    case SoakRoute::Stay: return "Stay";
    case SoakRoute::Tour: return "Tour";
    }
    return {};
}
std::string_view ToString(BomberTest v) {
    switch (v) {
    case BomberTest::Ride: return "Ride";
    case BomberTest::Drop: return "Drop";
    }
    return {};
}
std::string_view ToString(BetaRoll v) {
    switch (v) {
    case BetaRoll::Left: return "Left";
    case BetaRoll::Right: return "Right";
    }
    return {};
}

namespace {

// Picks out std::optional field types so that Same and HashOfField can unwrap them under if
// constexpr.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// ---- Text ----

std::string Text(std::int32_t v) {
    return Engine::Cat(v);
}
std::string Text(float v) {
    return Engine::Cat(v);
}
std::string Text(bool v) {
    return Engine::Cat(v);
}
std::string Text(const std::string& v) {
    return v;
}
std::string Text(const Engine::Vector3& v) {
    return Formats::VectorText(v);
}
std::string Text(const SniperSetup& v) {
    return Engine::Cat("(", v.first, ", ", v.second, ")");
}
std::string Text(const std::vector<std::string>& v) {
    return Engine::ListText(v);
}
std::string Text(const Tools::TeleportTarget& v) {
    return v.ToString();
}
std::string Text(const Tools::FrameDump& v) {
    return v.ToString();
}
// The using line adds Scripts::ToString for the strike plane, and argument lookup finds this
// namespace's overloads. An empty name falls back to the integer, so a stray SoundMode of 5 prints
// "5".
template <class E> std::string Text(E v) requires std::is_enum_v<E> {
    using Scripts::ToString;
    std::string_view name = ToString(v);
    return name.empty() ? std::to_string(static_cast<int>(v)) : std::string(name);
}
template <class T> std::string Text(const std::optional<T>& v) {
    // An absent optional gives an empty string, which is why the text form shows "Field = " with
    // nothing after it.
    return v ? Text(*v) : std::string();
}

// ---- Equality ----

template <class T> bool Same(const T& a, const T& b) {
    // An optional recurses, so an optional float or sniper pair is compared with FloatEq too. Two
    // absent optionals are equal, while an absent one and a present one are not.
    if constexpr (std::is_same_v<T, float>) return Engine::FloatEq(a, b);
    else if constexpr (std::is_same_v<T, SniperSetup>) return Engine::FloatEq(a.first, b.first) && Engine::FloatEq(a.second, b.second);
    else if constexpr (IsOptional<T>::value) return a.has_value() == b.has_value() && (!a || Same(*a, *b));
    else return a == b;
}

// ---- Hash ----

template <class T> std::size_t HashOfField(const T& v) {
    // An absent optional hashes to 0, and a present one to its value's hash plus 1.
    if constexpr (std::is_same_v<T, Engine::Vector3>) return Engine::HashAll(v.X, v.Y, v.Z);
    else if constexpr (std::is_same_v<T, SniperSetup>) return Engine::HashAll(v.first, v.second);
    else if constexpr (std::is_enum_v<T>) return std::hash<int>{}(static_cast<int>(v));
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        // Seeding with the count and then combining each string in turn makes both the length and
        // the order of the list count.
        std::size_t seed = v.size();
        for (const auto& s : v)
            Engine::HashCombine(seed, std::hash<std::string>{}(s));
        return seed;
    } else if constexpr (IsOptional<T>::value) return v ? HashOfField(*v) + 1 : 0;
    else return Engine::HashOf(v);
}

} // namespace

bool ViewerOptions::operator==(const ViewerOptions& o) const {
    // Each field is compared with Same, so floats that FloatEq accepts count as equal.
    return Engine::FieldsEqual(*this, o, [](const auto& a, const auto& b) { return Same(a, b); });
}

std::string ViewerOptions::ToString() const {
    return Engine::FieldsText(*this, "ViewerOptions", [](const auto& v) { return Text(v); });
}

std::size_t ViewerOptions::Hash() const {
    std::size_t seed = 0;
    // Each field's hash is combined, in declaration order, into a seed that starts at 0. The field
    // name is ignored, and member is a pointer to member read from this.
    VisitFields([&](const char*, auto member) { Engine::HashCombine(seed, HashOfField(this->*member)); });
    return seed;
}

} // namespace Qel::Game::Play
