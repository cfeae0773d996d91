#pragma once
// Records whose public fields are enumerated by name (snapshots): the fields are listed once
// in an X-macro list, which both declares the members and yields the table of names and
// member pointers in declaration order.
//
//   #define PLAYER_FIELDS(X) X(int, Health, 100) X(Vector3, Position, {}) X(std::string, Name, "")
//   struct Player {
//       QEL_FIELDS(Player, PLAYER_FIELDS)
//   };
//
//   Player::FieldCount                       -> 3
//   Player::FieldNames()                     -> {"Health", "Position", "Name"}
//   Player::VisitFields([](const char* name, auto Player::*member) { ... });
//
// The initialiser may contain commas (it is the macro's variadic tail).
#include <array>
#include <cstddef>
#include <string_view>

#define QEL_FIELD_DECLARE(type, name, ...) type name = __VA_ARGS__;
#define QEL_FIELD_VISIT(type, name, ...) visit(#name, &QelFieldSelf::name);
#define QEL_FIELD_NAME(type, name, ...) std::string_view(#name),
#define QEL_FIELD_ONE(type, name, ...) +1

#define QEL_FIELDS(Self, LIST)                                                                                 \
    LIST(QEL_FIELD_DECLARE)                                                                                    \
    static constexpr std::size_t FieldCount = 0 LIST(QEL_FIELD_ONE);                                           \
    static constexpr std::array<std::string_view, FieldCount> FieldNames() { return {LIST(QEL_FIELD_NAME)}; } \
    template <class Visit> static void VisitFields(Visit&& visit) {                                            \
        using QelFieldSelf = Self;                                                                             \
        LIST(QEL_FIELD_VISIT)                                                                                  \
    }
