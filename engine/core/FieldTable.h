#pragma once
// Records whose public fields are enumerated by name (snapshots): the fields are listed once
// in an X-macro list, which both declares the members and yields the table of names, member
// pointers and read-only marks in declaration order. A list takes two entry forms: X for a
// field that a snapshot sets, R for a read-only one (set once by the record's constructor).
//
//   #define PLAYER_FIELDS(X, R) R(std::string, Name, "") X(int, Health, 100) X(Vector3, Position, {})
//   struct Player {
//       QEL_FIELDS(Player, PLAYER_FIELDS)
//   };
//
//   Player::FieldCount                       -> 3
//   Player::FieldNames()                     -> {"Name", "Health", "Position"}
//   Player::FieldReadOnly()                  -> {true, false, false}
//   Player::VisitFields([](const char* name, auto Player::*member) { ... });
//   Player::VisitFields([](const char* name, auto Player::*member, auto readOnly) {
//       if constexpr (readOnly) { ... }    // readOnly is std::true_type or std::false_type
//   });
//
// The initialiser may contain commas (it is the macro's variadic tail).
#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Qel::Engine::detail {
// Calls the visitor with the read-only mark when it takes one.
template <bool ReadOnly, class Visit, class Member> void VisitField(Visit& visit, const char* name, Member member) {
    if constexpr (std::is_invocable_v<Visit&, const char*, Member, std::bool_constant<ReadOnly>>)
        visit(name, member, std::bool_constant<ReadOnly>{});
    else
        visit(name, member);
}
} // namespace Qel::Engine::detail

#define QEL_FIELD_DECLARE(type, name, ...) type name = __VA_ARGS__;
#define QEL_FIELD_VISIT(type, name, ...) ::Qel::Engine::detail::VisitField<false>(visit, #name, &QelFieldSelf::name);
#define QEL_FIELD_VISIT_READONLY(type, name, ...)                                                          \
    ::Qel::Engine::detail::VisitField<true>(visit, #name, &QelFieldSelf::name);
#define QEL_FIELD_NAME(type, name, ...) std::string_view(#name),
#define QEL_FIELD_WRITABLE(type, name, ...) false,
#define QEL_FIELD_READONLY(type, name, ...) true,
#define QEL_FIELD_ONE(type, name, ...) +1

#define QEL_FIELDS(Self, LIST)                                                                                 \
    LIST(QEL_FIELD_DECLARE, QEL_FIELD_DECLARE)                                                                 \
    static constexpr std::size_t FieldCount = 0 LIST(QEL_FIELD_ONE, QEL_FIELD_ONE);                            \
    static constexpr std::array<std::string_view, FieldCount> FieldNames() {                                   \
        return {LIST(QEL_FIELD_NAME, QEL_FIELD_NAME)};                                                         \
    }                                                                                                          \
    static constexpr std::array<bool, FieldCount> FieldReadOnly() {                                            \
        return {LIST(QEL_FIELD_WRITABLE, QEL_FIELD_READONLY)};                                                 \
    }                                                                                                          \
    template <class Visit> static void VisitFields(Visit&& visit) {                                            \
        using QelFieldSelf = Self;                                                                             \
        LIST(QEL_FIELD_VISIT, QEL_FIELD_VISIT_READONLY)                                                        \
    }
