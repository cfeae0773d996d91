/*
 * Turns script animation operands, which are byte offsets into the script program, into shared
 * animation references. GetAnimation treats zero as no animation. Otherwise it reads the word at
 * the offset, or uses the beta lookup when Program.Beta is set. A nonzero word means an animation
 * embedded in the program, named "CMI_" plus the offset in hex. A zero word means an 8-character
 * name, which is looked up in the object's arena on every call and never cached.
 * FindAnimationNamed reverses the naming: HexOffset turns a "CMI_" name back into the offset, and
 * other names go to the owner's arena and then to Items.
 */
#include <iostream>
#include <limits>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "formats/Arena.h"
#include "formats/Bin.h"
#include "formats/Cmi.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Scripts {
namespace {

// Gives lowercase digits with no prefix or leading zeros. A negative value prints as its unsigned
// 32-bit form, so -1 gives "ffffffff" and 255 gives "ff". The do-while makes 0 give "0".
std::string Hex(std::int32_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    auto u = static_cast<std::uint32_t>(v);
    std::string out;
    do {
        out.insert(out.begin(), digits[u % 16]);
        u /= 16;
    } while (u != 0);
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The program offset written after "CMI_" in a saved animation name.
std::int32_t HexOffset(const std::string& name, std::size_t from) {
    std::uint64_t v = 0;
    // An empty tail fails at once. The loop stops at the first bad digit or once the running value
    // passes INT32_MAX, so the 64-bit sum cannot overflow: "7fffffff" gives 2147483647, while
    // "80000000" throws.
    bool ok = from < name.size();
    for (std::size_t i = from; ok && i < name.size(); ++i) {
        int d = HexDigit(name[i]);
        ok = d >= 0 && (v = v * 16 + static_cast<std::uint64_t>(d)) <=
                           static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    }
    if (!ok) throw Engine::FormatError(Engine::Cat("Animation name ", name, ": not a hexadecimal program offset"));
    return static_cast<std::int32_t>(v);
}

} // namespace

QelObject::AnimationRef ScriptRuntime::GetAnimation(const QelObject& obj, std::int32_t operand) {
    // Zero is never cached and always means no animation.
    if (operand == 0) return nullptr;
    // The cache also holds null for offsets that failed before, so each bad offset is reported
    // only once.
    if (auto it = ScriptAnimations.find(operand); it != ScriptAnimations.end()) return it->second;
    QelObject::AnimationRef animation;
    const Formats::Bytes data(*Program.Data);
    try {
        // The check is done in 64 bits so an offset near INT32_MAX cannot wrap; the leading 4-byte
        // word must fit inside the program.
        if (operand < 0 || static_cast<std::uint64_t>(operand) + 4 > data.size())
            throw std::out_of_range(Engine::Cat("offset past the program's ", data.size(), " bytes"));
        if (Program.Beta) {
            animation = Program.GetBetaAnimation(operand);
        } else if (Formats::Bin::U32(data, operand) == 0) {
            // A name: looked up each time, as the object's arena decides.
            return FindArenaAnimation(obj.Arena, Formats::Bin::Ascii(data, std::int64_t{operand} + 4, 8));
        } else {
            // The "CMI_" + hex name is the one HexOffset decodes back to this same operand in
            // FindAnimationNamed.
            animation = std::make_shared<const Formats::ModelAnimation>(
                Formats::ModelAnimation::Parse("CMI_" + Hex(operand), Program.Data, operand));
        }
    } catch (const std::out_of_range& e) {
        // Both kinds of error are logged and then fall through, so a null animation is cached for
        // this offset.
        std::cerr << "script animation at 0x" << Hex(operand) << ": " << e.what() << "\n";
    } catch (const Engine::FormatError& e) {
        std::cerr << "script animation at 0x" << Hex(operand) << ": " << e.what() << "\n";
    }
    ScriptAnimations.emplace(operand, animation);
    return animation;
}

QelObject::AnimationRef ScriptRuntime::FindArenaAnimation(const std::string& arena, const std::string& name) const {
    const Formats::Arena* a = Level.ArenaNamed(arena);
    if (!a) return nullptr;
    const auto* found = a->Animations.find(name);
    return found ? *found : nullptr;
}

QelObject::AnimationRef ScriptRuntime::FindAnimationNamed(QelObject* owner, const std::string& name) {
    // A name of exactly "CMI_" or one with a bad hex tail makes HexOffset throw FormatError out of
    // this method. Without an owner, even "CMI_" names go straight to Items.
    if (owner && name.size() > 3 && name.compare(0, 4, "CMI_") == 0) return GetAnimation(*owner, HexOffset(name, 4));
    if (owner)
        if (auto animation = FindArenaAnimation(owner->Arena, name)) return animation;
    return Items.GetAnimation(name);
}

} // namespace Qel::Game::Scripts
