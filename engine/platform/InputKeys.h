#pragma once
// The game's input vocabulary: actions, menu keys, raw keys, pointer, mouse and pad buttons,
// and a small set type for them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace Qel::Engine {

// Game actions (values as stored in the settings).
enum class Key : int {
    Forward = 0,
    Back = 1,
    StrafeLeft = 2,
    StrafeRight = 3,
    TurnLeft = 4,
    TurnRight = 5,
    Jump = 6,
    Turbo = 7,
    Fire = 8,
    UseItem = 9,
    ItemNext = 10,
    ItemPrevious = 11,
    Item1 = 12,
    Item2 = 13,
    Item3 = 14,
    Item4 = 15,
    Item5 = 16,
    Up = 17,
    Down = 18,
    Escape = 19,
    Screenshot = 20,
    Fly = 21,
    Sniper = 22,
    ZoomIn = 23,
    ZoomOut = 24,
    RollLeft = 25,
    RollRight = 26,
    Teleport = 27,
    QuickSave = 28,
    QuickLoad = 29,
    AlwaysRun = 30,
};
inline constexpr int KeyCount = 31;

enum class MenuKey : int {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    Accept = 4,
    Back = 5,
    Backspace = 6,
    Delete = 7,
    Home = 8,
    End = 9,
};
inline constexpr int MenuKeyCount = 10;

// Keys for the console and tools, whatever the bindings.
enum class RawKey : int {
    Grave = 0,
    F3 = 1,
    Tab = 2,
    Enter = 3,
    Backspace = 4,
    Up = 5,
    Down = 6,
    PageUp = 7,
    PageDown = 8,
    Escape = 9,
};
inline constexpr int RawKeyCount = 10;

enum class Pointer : int { Left = 0, Right = 1 };
inline constexpr int PointerCount = 2;

// SDL's mouse button numbers (any number from 1 to 255 is a button); the wheel directions
// have numbers of their own so that they can be bound like buttons.
enum class MouseButton : int {
    Left = 1,
    Middle = 2,
    Right = 3,
    Back = 4,
    Forward = 5,
    WheelUp = 256,
    WheelDown = 257,
};

enum class PadButton : int {
    South = 0,
    East = 1,
    West = 2,
    North = 3,
    Back = 4,
    Start = 5,
    LeftStick = 6,
    RightStick = 7,
    LeftShoulder = 8,
    RightShoulder = 9,
    DpadUp = 10,
    DpadDown = 11,
    DpadLeft = 12,
    DpadRight = 13,
    LeftTrigger = 14,
    RightTrigger = 15,
};
inline constexpr int PadButtonCount = 16;

// A set of members of an enumeration whose values are 0 .. 63; iterates in value order.
template <class E> class EnumSet {
public:
    constexpr bool contains(E e) const { return (bits_ & Bit(e)) != 0; }
    // True when the member was not in the set before.
    constexpr bool insert(E e) {
        bool added = !contains(e);
        bits_ |= Bit(e);
        return added;
    }
    // True when the member was in the set.
    constexpr bool erase(E e) {
        bool had = contains(e);
        bits_ &= ~Bit(e);
        return had;
    }
    constexpr void clear() { bits_ = 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr int size() const { return std::popcount(bits_); }
    constexpr bool operator==(const EnumSet&) const = default;

    class iterator {
    public:
        using value_type = E;
        using difference_type = std::ptrdiff_t;
        constexpr iterator() = default;
        constexpr explicit iterator(std::uint64_t rest) : rest_(rest) {}
        constexpr E operator*() const { return static_cast<E>(std::countr_zero(rest_)); }
        constexpr iterator& operator++() {
            rest_ &= rest_ - 1;
            return *this;
        }
        constexpr iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        constexpr bool operator==(const iterator&) const = default;

    private:
        std::uint64_t rest_ = 0;
    };
    constexpr iterator begin() const { return iterator(bits_); }
    constexpr iterator end() const { return iterator(0); }

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<int>(e); }
    std::uint64_t bits_ = 0;
};

} // namespace Qel::Engine

namespace Qel::Engine {

// The member name of a game action ("Forward", "ZoomIn", ...); "" for a value that is none.
constexpr std::string_view ToString(Key key) {
    constexpr std::string_view names[KeyCount] = {
        "Forward", "Back",     "StrafeLeft", "StrafeRight",  "TurnLeft",   "TurnRight", "Jump",      "Turbo",
        "Fire",    "UseItem",  "ItemNext",   "ItemPrevious", "Item1",      "Item2",     "Item3",     "Item4",
        "Item5",   "Up",       "Down",       "Escape",       "Screenshot", "Fly",       "Sniper",    "ZoomIn",
        "ZoomOut", "RollLeft", "RollRight",  "Teleport",     "QuickSave",  "QuickLoad", "AlwaysRun",
    };
    int i = static_cast<int>(key);
    return i >= 0 && i < KeyCount ? names[i] : std::string_view();
}

} // namespace Qel::Engine
