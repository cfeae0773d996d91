#pragma once
// Cat(a, b, ...): the pieces joined into one string; integers as decimal text and floats in
// their shortest invariant form (FormatFloat), never through the C locale. ListText(items):
// the items in the same forms, as "[a, b]".
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Numbers.h"

namespace Qel::Engine {

namespace detail {
inline void AppendPiece(std::string& out, std::string_view s) {
    out += s;
}
inline void AppendPiece(std::string& out, const char* s) {
    out += s;
}
inline void AppendPiece(std::string& out, const std::string& s) {
    out += s;
}
inline void AppendPiece(std::string& out, char c) {
    out += c;
}
inline void AppendPiece(std::string& out, bool b) {
    out += b ? "True" : "False";
}
template <class T> void AppendPiece(std::string& out, T v) requires std::is_arithmetic_v<T> {
    if constexpr (std::is_same_v<T, float>) out += FormatFloat(v);
    else if constexpr (std::is_floating_point_v<T>) out += FormatDouble(static_cast<double>(v));
    else out += std::to_string(v);
}
} // namespace detail

template <class... T> std::string Cat(const T&... pieces) {
    std::string out;
    (detail::AppendPiece(out, pieces), ...);
    return out;
}

template <class Range> std::string ListText(const Range& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        detail::AppendPiece(out, item);
    }
    out += "]";
    return out;
}

} // namespace Qel::Engine
