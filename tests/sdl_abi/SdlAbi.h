#pragma once
// Compares the binding's own SDL3 declarations (engine/platform/Sdl*.h) with the headers of a
// real SDL3. Each area has one file here that lists its facts once and evaluates the list
// twice: first against our declarations, then, after including <SDL3/SDL.h>, against SDL's:
//
//   #define AREA_FACTS(FN) QEL_ABI_SIZE(SDL_Rect) QEL_ABI_FIELD(SDL_Rect, w) FN(SDL_Init) ...
//   namespace ours { using namespace Qel::Engine::Sdl; AbiFacts Facts() { return
//   {AREA_FACTS(QEL_ABI_OUR_FN)}; } } #include <SDL3/SDL.h> namespace real { AbiFacts Facts() { return
//   {AREA_FACTS(QEL_ABI_REAL_FN)}; } } TEST(SdlAbi, Area) { ExpectSameFacts(ours::Facts(), real::Facts()); }
//
// Our declarations must be evaluated before SDL's headers are included: SDL's constants are
// macros that would replace our names.
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Qel::Tests::SdlAbi {

struct AbiFact {
    std::string Name;
    long long Value = 0;
    std::string Text;
};
using AbiFacts = std::vector<AbiFact>;

// One failure per fact that differs (or is missing on one side).
void ExpectSameFacts(const AbiFacts& ours, const AbiFacts& real);

// The calling shape of a function: the kind and size of its result and of each parameter
// ("p8(p8,i4,i4,i8)"); kinds are v void, b bool, i integer or enumeration, f floating point,
// p pointer.
template <class T> std::string KindOf() {
    if constexpr (std::is_void_v<T>)
        return "v0";
    else {
        const char* kind = std::is_same_v<T, bool>                      ? "b"
                           : std::is_floating_point_v<T>                ? "f"
                           : std::is_pointer_v<T>                       ? "p"
                           : std::is_integral_v<T> || std::is_enum_v<T> ? "i"
                                                                        : "?";
        return kind + std::to_string(sizeof(T));
    }
}
template <class R, class... A> std::string ShapeOf(R (*)(A...)) {
    std::string s = KindOf<R>() + "(";
    bool first = true;
    ((s += (first ? "" : ","), s += KindOf<A>(), first = false), ...);
    return s + ")";
}

} // namespace Qel::Tests::SdlAbi

#define QEL_ABI_SIZE(T)                                                                                      \
    ::Qel::Tests::SdlAbi::AbiFact{"sizeof(" #T ")", static_cast<long long>(sizeof(T)), {}},                  \
        ::Qel::Tests::SdlAbi::AbiFact{"alignof(" #T ")", static_cast<long long>(alignof(T)), {}},
#define QEL_ABI_FIELD(T, f)                                                                                  \
    ::Qel::Tests::SdlAbi::AbiFact{"offsetof(" #T ", " #f ")", static_cast<long long>(offsetof(T, f)), {}},   \
        ::Qel::Tests::SdlAbi::AbiFact{                                                                       \
            "sizeof(" #T "::" #f ")", static_cast<long long>(sizeof(std::declval<T&>().f)), {}},
#define QEL_ABI_CONST(c) ::Qel::Tests::SdlAbi::AbiFact{#c, static_cast<long long>(c), {}},
#define QEL_ABI_TEXT(c) ::Qel::Tests::SdlAbi::AbiFact{#c, 0, std::string(c)},
#define QEL_ABI_OUR_FN(name)                                                                                 \
    ::Qel::Tests::SdlAbi::AbiFact{#name "()", 0,                                                             \
                                  ::Qel::Tests::SdlAbi::ShapeOf(static_cast<decltype(Api::name)>(nullptr))},
#define QEL_ABI_REAL_FN(name)                                                                                \
    ::Qel::Tests::SdlAbi::AbiFact{#name "()", 0, ::Qel::Tests::SdlAbi::ShapeOf(&::name)},
