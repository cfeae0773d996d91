/*
 * Gives the command line's enumerations their member names, and gives each field type the text and
 * comparison that GameOptions' ToString and operator== apply as Engine::FieldsText and
 * Engine::FieldsEqual walk the field list. Text picks an overload by type: numbers, booleans and
 * strings directly, lists through ListText, records through their own ToString, optionals by their
 * content and enumerations by member name. Same compares floats with FloatEq, optionals by
 * presence and then by content, and treats every function as equal.
 */
#include "game/flow/GameOptions.h"

#include <type_traits>

#include "engine/core/FieldText.h"
#include "engine/core/Format.h"
#include "engine/core/Records.h"

namespace Qel::Game::Flow {

std::string_view ToString(Start v) {
    switch (v) {
    case Start::Menu: return "Menu";
    case Start::Level: return "Level";
    case Start::Statistics: return "Statistics";
    case Start::Briefing: return "Briefing";
    case Start::EndMovie: return "EndMovie";
    case Start::Stream: return "Stream";
    case Start::Fall: return "Fall";
    }
    // A value outside the listed members gives an empty name, which Text turns into its number.
    return {};
}
std::string_view ToString(Display v) {
    switch (v) {
    case Display::Window: return "Window";
    case Display::Hidden: return "Hidden";
    }
    return {};
}
std::string_view ToString(MenuPage v) {
    switch (v) {
    case MenuPage::Main: return "Main";
    case MenuPage::Options: return "Options";
    case MenuPage::Controls: return "Controls";
    case MenuPage::Gamepad: return "Gamepad";
    case MenuPage::BetaLevels: return "BetaLevels";
    case MenuPage::TouchLayout: return "TouchLayout";
    }
    return {};
}

namespace {

// Lets Same tell an optional field from the others at compile time.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

std::string_view MemberName(Engine::Render::Stereo v) {
    using Engine::Render::Stereo;
    switch (v) {
    case Stereo::Off: return "Off";
    case Stereo::Sbs: return "Sbs";
    case Stereo::SbsFull: return "SbsFull";
    case Stereo::CrossView: return "CrossView";
    case Stereo::Interlaced: return "Interlaced";
    case Stereo::InterlacedReversed: return "InterlacedReversed";
    case Stereo::Tab: return "Tab";
    case Stereo::TabReversed: return "TabReversed";
    case Stereo::Vr: return "Vr";
    }
    return {};
}
std::string_view MemberName(Engine::Render::HiddenFrames v) {
    switch (v) {
    case Engine::Render::HiddenFrames::Offscreen: return "Offscreen";
    case Engine::Render::HiddenFrames::Swapchain: return "Swapchain";
    }
    return {};
}
std::string MemberName(Engine::Render::EffectQuality v) {
    return Engine::Render::ToString(v);
}
// Covers the enumerations of this namespace; the overloads above take precedence for Stereo,
// HiddenFrames and EffectQuality as exact non-template matches.
template <class E> std::string_view MemberName(E v) requires std::is_enum_v<E> {
    return ToString(v);
}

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
template <class T> std::string Text(const std::vector<T>& v) {
    return Engine::ListText(v);
}
template <class R> std::string Text(const R& v) requires requires { v.ToString(); } {
    return v.ToString();
}
// Only whether a callback is set shows; a function has no other text.
std::string Text(const std::function<void()>& v) {
    return v ? "callback" : "";
}
template <class E> std::string Text(E v) requires std::is_enum_v<E> {
    // Example: a Start cast from 9 has no name and prints "9".
    std::string name(MemberName(v));
    return name.empty() ? std::to_string(static_cast<int>(v)) : name;
}
// An absent optional prints as the empty string.
template <class T> std::string Text(const std::optional<T>& v) {
    return v ? Text(*v) : std::string();
}

// Recurses for optionals, so an optional float also compares through FloatEq; two absent optionals
// are equal, one absent and one present are not.
template <class T> bool Same(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, float>) return Engine::FloatEq(a, b);
    else if constexpr (IsOptional<T>::value) return a.has_value() == b.has_value() && (!a || Same(*a, *b));
    else if constexpr (std::is_same_v<T, std::function<void()>>) return true; // Import takes no part
    else return a == b;
}

} // namespace

bool GameOptions::operator==(const GameOptions& o) const {
    // The lambda is generic, so each field gets the Same that matches its own type.
    return Engine::FieldsEqual(*this, o, [](const auto& a, const auto& b) { return Same(a, b); });
}

std::string GameOptions::ToString() const {
    return Engine::FieldsText(*this, "GameOptions", [](const auto& v) { return Text(v); });
}

} // namespace Qel::Game::Flow
