/*
 * Exercises ScriptDecoder over retail script bytes. Decode turns the bytes at a program counter
 * into an Instruction: its opcode, operand tree, the offset of the next instruction and an
 * optional branch action. Results are cached by offset, and an opcode without a layout decodes to
 * null. Targets lists the code offsets an instruction can jump to, and Preload follows those
 * targets and fall-through from entry points to count the reachable instructions. The table-driven
 * cases are written with ScriptAssembler and checked for exact operand trees and lengths, and for
 * out_of_range on every shorter prefix. PrintTo lets gtest print operand trees in failure
 * messages.
 */
#include "formats/scripts/ScriptDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/Cmi.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/ScriptAssembler.h"

namespace Qel::Formats {

// Operand trees in failure messages.
void PrintTo(const Operand& operand, std::ostream* os) {
    // Emptiness is tested before the variant alternatives, so an empty operand prints as "empty".
    // Groups recurse, so nested groups print as nested brackets.
    const Operand::Value& v = operand.Get();
    if (operand.IsEmpty()) {
        *os << "empty";
    } else if (const auto* i = std::get_if<std::int32_t>(&v)) {
        *os << *i;
    } else if (const auto* f = std::get_if<float>(&v)) {
        *os << *f << "f";
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        *os << '"' << *s << '"';
    } else if (const auto* var = std::get_if<Variable>(&v)) {
        *os << var->ToString();
    } else if (const auto* action = std::get_if<BranchAction>(&v)) {
        *os << action->ToString();
    } else if (const auto* group = std::get_if<OperandGroup>(&v)) {
        *os << "[";
        for (std::size_t k = 0; k < group->size(); ++k) {
            if (k) *os << ", ";
            PrintTo((*group)[k], os);
        }
        *os << "]";
    }
}

// gtest finds PrintTo by argument-dependent lookup, which is why both overloads sit in
// Qel::Formats. This one makes failing comparisons of optional actions readable.
void PrintTo(const BranchAction& action, std::ostream* os) {
    *os << action.ToString();
}

} // namespace Qel::Formats

using namespace Qel::Formats;
using Qel::Tests::ScriptAssembler;
using G = OperandGroup;
using Kind = BranchAction::Kind;

namespace {

using Code = std::vector<std::uint8_t>;

// Wraps the bytes in a shared const buffer. No dialect or path map is passed.
ScriptDecoder DecoderOver(Code bytes) {
    return ScriptDecoder(std::make_shared<const Code>(std::move(bytes)));
}

ScriptAssembler A() {
    return ScriptAssembler();
}

// Empty is what a conditional operand holds when its branch reads nothing. NoneRaw0 is the None
// action with raw byte 0, which NoAction() writes when given no byte.
const Operand Empty{};
const BranchAction NoneRaw0{};

// One instruction's bytes in, its operand tree, action and end out. The bytes are exactly the
// instruction, so Next is their length.
struct OperandCase {
    const char* Name;
    Code Bytes;
    G Operands;
    // Defaults to none, so cases without an action byte expect Instruction::Action to be empty.
    std::optional<BranchAction> Action = std::nullopt;
};

// Branching opcodes read different operands depending on earlier ones. In op2, the origin floats
// are read only when the fifth operand is 0. In op89, flag 0x10 is checked before 0x20, and 0x20
// before 0x40, so 0x30 reads three floats and 0x60 reads one byte. Each branch has a case, so
// EveryTruncatedInstructionIsOutOfRange covers every path.
std::vector<OperandCase> OperandCases() {
    // A None action that keeps its raw byte 7.
    const BranchAction raw7{Kind::None, 0, 0, 7};
    // Worked traces: the raw set_var float bytes 00 00 20 40 are 2.5f in little-endian IEEE 754.
    // In the raw goto, 12 is the goto action byte and 0x10 = 16 decodes to 20. A u32 of 0x80000001
    // is stored as int32 min + 1. A pstr whose length byte is 4 stops at its NUL as "AB" yet still
    // consumes all four bytes. A stored 0 stays 0 and is not shifted by 4.
    return {
        // Generic kinds.
        {"set_var from the raw bytes", {65, 2, 1, 0x00, 0x00, 0x20, 0x40}, G{2, 1, 2.5f}},
        {"goto action from the raw bytes", {13, 12, 0x10, 0, 0, 0}, G{BranchAction{Kind::Goto, 20, 0, 0}},
         BranchAction{Kind::Goto, 20, 0, 0}},
        {"opcode without operands", A().Op(1).Finish(), G{}},
        {"end_frame", A().Op(255).Finish(), G{}},
        {"s8 negative", A().Op(195).S8(-3).NoAction(7).Finish(), G{-3, raw7}, raw7},
        {"s16 negative", A().Op(8).S16(-2).Finish(), G{-2}},
        {"u16 top", A().Op(16).U16(65535).Finish(), G{65535}},
        {"u32 with the high bit comes out negative", A().Op(111).U32(0x80000001u).Finish(),
         G{std::numeric_limits<std::int32_t>::min() + 1}},
        {"s32", A().Op(21).S32(-5).Finish(), G{-5}},
        {"pstr cut before its NUL, every byte consumed", A().Op(25).Bytes({4, 'A', 'B', 0, 'C'}).Finish(), G{"AB"}},
        {"pstr byte above 127", A().Op(25).Bytes({3, 'A', 0xC1, 'B'}).Finish(), G{"A?B"}},
        {"pstr empty", A().Op(25).Pstr("").Finish(), G{""}},
        {"code32 none and stored 16", A().Op(227).Stored32(0).Stored32(16).Finish(), G{0, 20}},
        {"data32", A().Op(3).Stored32(96).Finish(), G{100}},
        {"value float", A().Op(39).Value(1.5f).Finish(), G{1.5f}},
        {"value variable", A().Op(39).Var(2, 5).Finish(), G{Variable{2, 5}}},
        {"value variable of scope 0", A().Op(39).Var(0, 9).Finish(), G{Variable{0, 9}}},
        {"cond 8 reads two floats", A().Op(38).Cond(8, 1, 2).NoAction().Finish(), G{G{8, 1.0f, 2.0f}, NoneRaw0},
         NoneRaw0},
        {"cond 7 reads two floats", A().Op(38).Cond(7, 1, 2).NoAction().Finish(), G{G{7, 1.0f, 2.0f}, NoneRaw0},
         NoneRaw0},
        {"cond 1 reads one float", A().Op(38).Cond(1, 3).NoAction().Finish(), G{G{1, 3.0f}, NoneRaw0}, NoneRaw0},
        {"repeat:code32", A().Op(12).U8(2).Stored32(16).Stored32(0).Finish(), G{G{G{20}, G{0}}}},
        {"repeat:code32 of none", A().Op(12).U8(0).Finish(), G{G{}}},
        {"repeat:pstr", A().Op(31).U8(2).Pstr("HEAD").Pstr("").Finish(), G{G{G{"HEAD"}, G{""}}}},
        {"repeat:u8,code32", A().Op(94).U8(2).U8(30).Stored32(16).U8(70).Stored32(32).Finish(),
         G{G{G{30, 20}, G{70, 36}}}},

        // Action bytes.
        {"action goto", A().Op(13).U8(12).Stored32(16).Finish(), G{BranchAction{Kind::Goto, 20, 0, 0}},
         BranchAction{Kind::Goto, 20, 0, 0}},
        {"action goto none", A().Op(13).GotoNone().Finish(), G{BranchAction{Kind::Goto, 0, 0, 0}},
         BranchAction{Kind::Goto, 0, 0, 0}},
        {"action gosub", A().Op(13).U8(252).Stored32(36).Finish(), G{BranchAction{Kind::Gosub, 40, 0, 0}},
         BranchAction{Kind::Gosub, 40, 0, 0}},
        {"action return", A().Op(13).Return().Finish(), G{BranchAction{Kind::Return, 0, 0, 0}},
         BranchAction{Kind::Return, 0, 0, 0}},
        {"action gosub-else", A().Op(13).U8(254).Stored32(16).Stored32(32).Finish(),
         G{BranchAction{Kind::GosubElse, 20, 36, 0}}, BranchAction{Kind::GosubElse, 20, 36, 0}},
        {"action none keeps its byte", A().Op(13).NoAction(7).Finish(), G{raw7}, raw7},

        // Kinds of single opcodes, each branch.
        {"op2_origin read when operand 4 is 0", A().Op(2).Stored32(0).U8(1).U8(2).U16(3).U8(0).Floats({1, 2, 3}).Finish(),
         G{0, 1, 2, 3, 0, G{1.0f, 2.0f, 3.0f}}},
        {"op2_origin empty otherwise", A().Op(2).Stored32(0).U8(1).U8(2).U16(3).U8(5).Finish(), G{0, 1, 2, 3, 5, Empty}},
        {"op4 command 7 reads an action", A().Op(4).U8(7).U8(12).Stored32(16).U8(0).Finish(),
         G{7, BranchAction{Kind::Goto, 20, 0, 0}, 0, G{}}, BranchAction{Kind::Goto, 20, 0, 0}},
        {"op4 command 43 reads two floats", A().Op(4).U8(43).Floats({1, 2}).U8(1).Finish(),
         G{43, G{1.0f, 2.0f}, 1, G{}}},
        {"op4 other command reads nothing", A().Op(4).U8(3).U8(0).Finish(), G{3, Empty, 0, G{}}},
        {"op4 selector 2: a string", A().Op(4).U8(0).U8(2).Pstr("GUARD").Finish(), G{0, Empty, 2, G{"GUARD"}}},
        {"op4 selector 4: a string", A().Op(4).U8(0).U8(4).Pstr("G").Finish(), G{0, Empty, 4, G{"G"}}},
        {"op4 selector 7: a string", A().Op(4).U8(0).U8(7).Pstr("G").Finish(), G{0, Empty, 7, G{"G"}}},
        {"op4 selector 5: a string and a u32", A().Op(4).U8(0).U8(5).Pstr("B").U32(7).Finish(),
         G{0, Empty, 5, G{"B", 7}}},
        {"op4 selector 6: a float and a string", A().Op(4).U8(0).U8(6).F32(1.5f).Pstr("A").Finish(),
         G{0, Empty, 6, G{1.5f, "A"}}},
        {"op4 selector 10: a float and a string", A().Op(4).U8(0).U8(10).F32(2).Pstr("").Finish(),
         G{0, Empty, 10, G{2.0f, ""}}},
        {"op42 part name", A().Op(42).Pstr("ARM").NoAction().Finish(), G{"ARM", NoneRaw0}, NoneRaw0},
        {"op42 empty name then a second", A().Op(42).Pstr("").Pstr("LEG").NoAction().Finish(),
         G{G{"", "LEG"}, NoneRaw0}, NoneRaw0},
        {"op61 origin by name", A().Op(61).U8(1).Pstr("GUN").Pstr("SHOT").Stored32(0).Finish(),
         G{G{1, "GUN"}, "SHOT", 0}},
        {"op61 origin by number", A().Op(61).U8(0).U8(9).Pstr("SHOT").Stored32(16).Finish(),
         G{G{0, 9}, "SHOT", 20}},
        {"op83 marker 255 then two floats", A().Op(83).U8(255).Floats({1, 2}).Finish(), G{G{1.0f, 2.0f}}},
        {"op83 value float", A().Op(83).Value(0.5f).Finish(), G{0.5f}},
        {"op83 value variable", A().Op(83).Var(1, 4).Finish(), G{Variable{1, 4}}},
        {"op89 flag 0x10: three floats", A().Op(89).U8(0x10).Floats({1, 2, 3}).Pstr("BANG").Finish(),
         G{0x10, G{1.0f, 2.0f, 3.0f}, "BANG"}},
        {"op89 flag 0x10 wins over 0x20", A().Op(89).U8(0x30).Floats({1, 2, 3}).Pstr("BANG").Finish(),
         G{0x30, G{1.0f, 2.0f, 3.0f}, "BANG"}},
        {"op89 flag 0x20: a byte", A().Op(89).U8(0x20).U8(6).Pstr("BANG").Finish(), G{0x20, 6, "BANG"}},
        {"op89 flag 0x20 wins over 0x40", A().Op(89).U8(0x60).U8(6).Pstr("BANG").Finish(), G{0x60, 6, "BANG"}},
        {"op89 flag 0x40: three floats", A().Op(89).U8(0x40).Floats({1, 2, 3}).Pstr("").Finish(),
         G{0x40, G{1.0f, 2.0f, 3.0f}, ""}},
        {"op89 no flag: nothing", A().Op(89).U8(0x01).Pstr("BANG").Finish(), G{0x01, Empty, "BANG"}},
        {"op129 parts when operand 0 is at most 2", A().Op(129).U8(2).U8(2).Pstr("A").Pstr("B").Finish(),
         G{2, G{"A", "B"}}},
        {"op129 nothing above 2", A().Op(129).U8(3).Finish(), G{3, Empty}},
        {"op132 position when operand 1 is 255", A().Op(132).U8(0).U8(255).Floats({1, 2, 3}).Finish(),
         G{0, 255, G{1.0f, 2.0f, 3.0f}}},
        {"op132 nothing otherwise", A().Op(132).U8(0).U8(1).Finish(), G{0, 1, Empty}},
        {"op158 hit target with flag 0x2", A().Op(158).U8(1).U16(10).U32(3).Stored32(16).Finish(), G{1, 10, 3, 20}},
        {"op158 nothing without it", A().Op(158).U8(1).U16(10).U32(1).Finish(), G{1, 10, 1, Empty}},
        {"op159 mode 1: three floats", A().Op(159).U8(1).Floats({1, 2, 3}).Floats({4, 5, 6}).Pstr("BOX").Stored32(0).Finish(),
         G{G{1, 1.0f, 2.0f, 3.0f}, 4.0f, 5.0f, 6.0f, "BOX", 0}},
        {"op159 mode 2: three floats", A().Op(159).U8(2).Floats({1, 2, 3}).Floats({4, 5, 6}).Pstr("BOX").Stored32(0).Finish(),
         G{G{2, 1.0f, 2.0f, 3.0f}, 4.0f, 5.0f, 6.0f, "BOX", 0}},
        {"op159 other mode: none", A().Op(159).U8(3).Floats({4, 5, 6}).Pstr("BOX").Stored32(0).Finish(),
         G{G{3}, 4.0f, 5.0f, 6.0f, "BOX", 0}},
        {"op164 params when operand 0 is set", A().Op(164).U8(1).Floats({1, 2, 3, 4}).Finish(),
         G{1, G{1.0f, 2.0f, 3.0f, 4.0f}}},
        {"op164 nothing when 0", A().Op(164).U8(0).Finish(), G{0, Empty}},
        {"op172 mode 3: a byte", A().Op(172).U8(3).U8(7).F32(2).Finish(), G{G{3, 7}, 2.0f}},
        {"op172 other mode: three floats", A().Op(172).U8(1).Floats({1, 2, 3}).F32(2).Finish(),
         G{G{1, 1.0f, 2.0f, 3.0f}, 2.0f}},
        {"op178 mode 3: a byte", A().Op(178).U8(3).U8(7).Floats({1, 2, 3}).U8(4).Finish(),
         G{G{3, 7}, 1.0f, 2.0f, 3.0f, 4}},
        {"op178 other mode: three floats", A().Op(178).U8(0).Floats({1, 2, 3}).Floats({4, 5, 6}).U8(4).Finish(),
         G{G{0, 1.0f, 2.0f, 3.0f}, 4.0f, 5.0f, 6.0f, 4}},
        {"op173 target by name", A().Op(173).Pstr("ROOM").Finish(), G{G{"ROOM"}}},
        {"op173 empty name, second name and four floats",
         A().Op(173).Pstr("").Pstr("HALL").Floats({1, 2, 3, 4}).Finish(),
         G{G{"", "HALL", 1.0f, 2.0f, 3.0f, 4.0f}}},
        {"op174 b when operand 1 is 7", A().Op(174).U8(1).U8(7).F32(1).F32(2).NoAction().Finish(),
         G{1, 7, 1.0f, 2.0f, NoneRaw0}, NoneRaw0},
        {"op174 b when operand 1 is 8", A().Op(174).U8(1).U8(8).F32(1).F32(2).NoAction().Finish(),
         G{1, 8, 1.0f, 2.0f, NoneRaw0}, NoneRaw0},
        {"op174 no b otherwise", A().Op(174).U8(1).U8(2).F32(1).NoAction().Finish(), G{1, 2, 1.0f, Empty, NoneRaw0},
         NoneRaw0},
        {"op175 b when operand 1 is 7", A().Op(175).U8(1).U8(7).F32(1).F32(2).NoAction().Finish(),
         G{1, 7, 1.0f, 2.0f, NoneRaw0}, NoneRaw0},
        {"op175 no b otherwise", A().Op(175).U8(1).U8(0).F32(1).NoAction().Finish(), G{1, 0, 1.0f, Empty, NoneRaw0},
         NoneRaw0},
        {"op180 mode 0: no floats", A().Op(180).U8(0).Finish(), G{G{0}}},
        {"op180 other mode: three floats", A().Op(180).U8(2).Floats({1, 2, 3}).Finish(), G{G{2, 1.0f, 2.0f, 3.0f}}},
        {"op181 mode 0: a byte and a u32", A().Op(181).U8(0).U8(5).U32(9).Finish(), G{G{0, 5, 9}}},
        {"op181 mode 1: a byte, two floats and a u32", A().Op(181).U8(1).U8(5).Floats({1, 2}).U32(9).Finish(),
         G{G{1, 5, 1.0f, 2.0f, 9}}},
        {"op181 other mode: nothing more", A().Op(181).U8(2).Finish(), G{G{2}}},
        {"op189 mode 0: two floats", A().Op(189).U8(0).Floats({1, 2}).Finish(), G{G{0, 1.0f, 2.0f}}},
        {"op189 mode 1: one float", A().Op(189).U8(1).F32(1).Finish(), G{G{1, 1.0f}}},
        {"op189 other mode: none", A().Op(189).U8(2).Finish(), G{G{2}}},
        {"op193 mode 3: a string", A().Op(193).U8(3).Pstr("X").Finish(), G{G{3, "X"}}},
        {"op193 other mode", A().Op(193).U8(1).Finish(), G{G{1}}},
        {"op203 mode 1: one float", A().Op(203).U8(1).F32(4).Finish(), G{G{1, 4.0f}}},
        {"op203 other mode: none", A().Op(203).U8(0).Finish(), G{G{0}}},
        {"op224 mode 0: none", A().Op(224).U8(0).Finish(), G{G{0}}},
        {"op224 other mode: two floats", A().Op(224).U8(1).Floats({1, 2}).Finish(), G{G{1, 1.0f, 2.0f}}},
        {"op228 type name", A().Op(228).Pstr("TANK").Finish(), G{"TANK"}},
        {"op228 zero byte then a byte", A().Op(228).U8(0).U8(6).Finish(), G{G{"", 6}}},
        {"op242 mode 0: none", A().Op(242).U8(0).Finish(), G{G{0}}},
        {"op242 other mode: twelve floats", A().Op(242).U8(1).Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).Finish(),
         G{G{1, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f}}},
        {"op245 a string", A().Op(245).Pstr("BOSS").Finish(), G{G{"BOSS"}}},
        {"op245 zero byte, a byte and a string", A().Op(245).U8(0).U8(2).Pstr("BOSS").Finish(), G{G{2, "BOSS"}}},
        {"op248 mode 0: two more floats", A().Op(248).U8(0).Floats({1, 2, 3}).Finish(), G{G{0, 1.0f, 2.0f, 3.0f}}},
        {"op248 other mode: one more float", A().Op(248).U8(1).Floats({1, 2}).Finish(), G{G{1, 1.0f, 2.0f}}},
        {"op249 sound when operand 0 is 1", A().Op(249).U8(1).NoAction().Pstr("HUM").Finish(), G{1, NoneRaw0, "HUM"},
         NoneRaw0},
        {"op249 nothing otherwise", A().Op(249).U8(0).NoAction().Finish(), G{0, NoneRaw0, Empty}, NoneRaw0},
        {"op250 type name when operand 0 is 255, four floats when operand 2 is 2",
         A().Op(250).U8(255).Pstr("JEEP").U8(2).Floats({1, 2, 3, 4}).NoAction().Finish(),
         G{255, "JEEP", 2, G{1.0f, 2.0f, 3.0f, 4.0f}, NoneRaw0}, NoneRaw0},
        {"op250 no type name, six floats otherwise", A().Op(250).U8(0).U8(1).Floats({1, 2, 3, 4, 5, 6}).NoAction().Finish(),
         G{0, Empty, 1, G{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, NoneRaw0}, NoneRaw0},
    };
}

} // namespace

TEST(ScriptDecoder, DecodesEveryLayoutOverZeros) {
    // Over 64 zero bytes, every zeroed count, mode or length takes its shortest branch. Each
    // layout must then decode without throwing, give one operand per layout field and end strictly
    // inside the buffer.
    for (int op = 1; op <= 255; ++op) {
        auto layout = ScriptOpcodes::OperandLayouts.Find(op);
        // Opcode 255 has no layout but still decodes, with no operands.
        if (!layout && op != 255) continue;
        Code bytes(64, 0);
        bytes[0] = static_cast<std::uint8_t>(op);
        ScriptDecoder decoder = DecoderOver(bytes);
        const Instruction* instruction = nullptr;
        ASSERT_NO_THROW(instruction = decoder.Decode(0)) << "opcode " << op;
        ASSERT_NE(instruction, nullptr) << "opcode " << op;
        EXPECT_EQ(instruction->Opcode, op);
        EXPECT_EQ(instruction->Operands.size(), layout ? layout->size() : 0u) << "opcode " << op;
        EXPECT_GT(instruction->Next, 0) << "opcode " << op;
        EXPECT_LT(instruction->Next, static_cast<int>(bytes.size())) << "opcode " << op;
    }
}

TEST(ScriptDecoder, OperandKindsAndActions) {
    for (const OperandCase& c : OperandCases()) {
        SCOPED_TRACE(c.Name);
        // Bytes after the instruction that must not be read.
        Code bytes = c.Bytes;
        // The 0xEE padding would show up in the operands or in Next if the decoder read beyond the
        // instruction.
        bytes.insert(bytes.end(), 8, 0xEE);
        ScriptDecoder decoder = DecoderOver(bytes);
        const Instruction* instruction = decoder.Decode(0);
        ASSERT_NE(instruction, nullptr);
        EXPECT_EQ(instruction->Pc, 0);
        EXPECT_EQ(instruction->Opcode, c.Bytes[0]);
        EXPECT_EQ(instruction->Operands, c.Operands);
        EXPECT_EQ(instruction->Next, static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(instruction->Action, c.Action);
    }
}

// Every byte of each case is needed, so every shorter prefix must fail as a read past the end,
// never yield an instruction whose Next lies past the end.
TEST(ScriptDecoder, EveryTruncatedInstructionIsOutOfRange) {
    for (const OperandCase& c : OperandCases()) {
        // The prefix runs from 0 bytes (an empty buffer) up to one byte short of the instruction.
        for (std::size_t n = 0; n < c.Bytes.size(); ++n) {
            // The cast gives the iterator offset a signed type.
            ScriptDecoder decoder = DecoderOver(Code(c.Bytes.begin(), c.Bytes.begin() + static_cast<long>(n)));
            EXPECT_THROW(decoder.Decode(0), std::out_of_range) << c.Name << ", " << n << " bytes";
        }
    }
}

TEST(ScriptDecoder, ProgramCountersOutsideTheCodeAreOutOfRange) {
    ScriptDecoder decoder = DecoderOver({1, 1, 1});
    // One before the start, exactly at the end, past it and both int extremes all throw rather
    // than giving null.
    for (int pc : {-1, 3, 4, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        EXPECT_THROW(decoder.Decode(pc), std::out_of_range) << pc;
    }
    ASSERT_NE(decoder.Decode(2), nullptr);
    // Next may equal the code size: an instruction that ends on the last byte is whole.
    EXPECT_EQ(decoder.Decode(2)->Next, 3);
}

// A string whose length runs past the end of the code fails the read instead of being clipped.
TEST(ScriptDecoder, StringPastTheEndFailsAndCachesNothing) {
    // Opcode 25 reads a pstr whose length 9 runs past the three characters present.
    auto bytes = std::make_shared<Code>(Code{25, 9, 'A', 'B', 'C'});
    ScriptDecoder decoder(bytes);
    EXPECT_THROW(decoder.Decode(0), std::out_of_range);
    // Mend the length behind the decoder's back: the failed offset was not cached.
    (*bytes)[1] = 3;
    const Instruction* instruction = decoder.Decode(0);
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(instruction->Operands, (G{"ABC"}));
    EXPECT_EQ(instruction->Next, 5);
}

TEST(ScriptDecoder, SameOffsetGivesTheSameObject) {
    // set_var fills bytes 0 to 6. Bytes 7 to 10 hold 7, 30, 141 and 254, which have no layout.
    auto bytes = std::make_shared<Code>(A().Op(65).U8(2).U8(1).F32(2.5f).Op(7).Op(30).Op(141).Op(254).Finish());
    ScriptDecoder decoder(bytes);
    const Instruction* first = decoder.Decode(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(decoder.Decode(0), first);

    // Opcodes without a layout decode to none, and none is cached: rewriting the byte behind
    // the decoder's back changes nothing.
    for (int pc = 7; pc <= 10; ++pc) {
        EXPECT_EQ(decoder.Decode(pc), nullptr) << pc;
        (*bytes)[static_cast<std::size_t>(pc)] = 1;
        EXPECT_EQ(decoder.Decode(pc), nullptr) << pc;
    }
}

TEST(ScriptDecoder, TargetsListCodeOffsetsAndActionTargetsInOrder) {
    ScriptAssembler a(0);
    // The zeros keep offset 0 out of the way. x, y and z then mark three one-byte instructions to
    // serve as targets.
    a.Zeros(8);
    auto x = a.Here();
    a.Op(1);
    auto y = a.Here();
    a.Op(1);
    auto z = a.Here();
    a.Op(1);
    struct Case {
        const char* Name;
        int Pc;
    };
    std::vector<Case> cases;
    // Each case records the current position as its Pc before its instruction is written.
    auto add = [&](const char* name) { cases.push_back({name, a.Position()}); };
    add("code32, none left out");
    a.Op(227).Code32(x).Stored32(0);
    add("repeat:code32 keeps duplicates, none left out");
    // The four offsets are y, none, x and y. Target order and duplicates are kept, and the none is
    // dropped.
    a.Op(252).U8(4).Code32(y).Stored32(0).Code32(x).Code32(y);
    add("repeat:u8,code32 takes the offsets only");
    a.Op(94).U8(2).U8(40).Code32(z).U8(60).Code32(x);
    add("switch_goto after its bytes");
    // switch_goto's code offset comes after its three bytes.
    a.Op(182).U8(1).U8(2).U8(1).Code32(z);
    add("op158 hit target");
    // The u32 value 2 sets flag 0x2, which makes op158 read its hit target.
    a.Op(158).U8(0).U16(0).U32(2).Code32(y);
    add("data32 never");
    // Data offsets are never code targets.
    a.Op(150).Data32(x).Data32(y);
    add("spawn_chain's code offset");
    a.Op(29).U8(0).Pstr("ORB").Code32(x);
    add("gosub-else: both");
    a.Op(13).GosubElse(y, z);
    add("goto none: nothing");
    a.Op(13).GotoNone();
    add("none action: nothing");
    a.Op(13).NoAction(7);
    add("if_count_objects, goto");
    a.Op(10).Pstr("GUARD").U8(1).Goto(z);
    // The rows follow the order in which the cases were added.
    const std::vector<std::vector<int>> expected = {
        {a.Offset(x)},
        {a.Offset(y), a.Offset(x), a.Offset(y)},
        {a.Offset(z), a.Offset(x)},
        {a.Offset(z)},
        {a.Offset(y)},
        {},
        {a.Offset(x)},
        {a.Offset(y), a.Offset(z)},
        {},
        {},
        {a.Offset(z)},
    };
    // Guards the pairing of cases with expected rows if one list grows without the other.
    ASSERT_EQ(cases.size(), expected.size());
    ScriptDecoder decoder(a.FinishShared());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Instruction* instruction = decoder.Decode(cases[i].Pc);
        ASSERT_NE(instruction, nullptr) << cases[i].Name;
        EXPECT_EQ(ScriptDecoder::Targets(*instruction), expected[i]) << cases[i].Name;
    }
}

TEST(ScriptDecoder, TargetsOfHandBuiltInstructions) {
    // Opcodes above 255 have no layout: only the action counts.
    Instruction beta{0, 305, {Operand(48)}, 6, BranchAction{Kind::Gosub, 40, 0, 0}};
    EXPECT_EQ(ScriptDecoder::Targets(beta), (std::vector<int>{40}));
    // The code offsets of the layout come before the action's targets.
    Instruction both{0, 76, {Operand(20)}, 5, BranchAction{Kind::GosubElse, 40, 60, 0}};
    // Opcode 76's layout treats its first operand as a code offset, so 20 comes first.
    EXPECT_EQ(ScriptDecoder::Targets(both), (std::vector<int>{20, 40, 60}));
    Instruction endFrame{0, 255, {}, 1, std::nullopt};
    EXPECT_TRUE(ScriptDecoder::Targets(endFrame).empty());
}

// Entry a runs to a goto, calling b and branching to c or d on the way; e jumps back to a; f
// is reached twice through one gosub. Entry b and a second a are already known by then.
TEST(ScriptDecoder, PreloadVisitsReachableCodeOnce) {
    ScriptAssembler s(0);
    s.Zeros(8);
    auto a = s.NewLabel(), b = s.NewLabel(), c = s.NewLabel(), d = s.NewLabel();
    auto e = s.NewLabel(), f = s.NewLabel(), data = s.NewLabel();
    s.Bind(a);
    s.Op(65).U8(0).U8(1).F32(1);                  // 1 set_var
    s.Op(13).Gosub(b);                            // 2 if_cheat_key, gosub b
    s.Op(13).GosubElse(c, d);                     // 3 if_cheat_key, gosub c else d
    s.Op(3).Data32(data);                         // 4 anim_once: a data offset, never followed
    s.Op(252).U8(2).Code32(f).Code32(f);          // 5 gosub f, f: falls through
    s.Op(12).U8(1).Code32(e);                     // 6 goto e: ends the run
    s.Op(60);                                     //   never reached
    s.Bind(b).Op(60).Op(253);                     // 7, 8 face_target, return
    s.Bind(c).Op(255).Op(60);                     // 9 end_frame ends the run
    s.Bind(d).Op(7);                              // 10 no layout: counted, ends the run
    s.Bind(e).Op(13).Goto(a).Op(13).GotoNone();   // 11, 12
    s.Op(9);                                      // 13 stop_script
    s.Bind(f).Op(1).Op(253);                      // 14, 15
    s.Bind(data).Op(60).Op(60).Op(253);           //   data: decodable, but never visited
    ScriptDecoder decoder(s.FinishShared());

    const std::vector<int> entries = {s.Offset(a), s.Offset(b), s.Offset(a)};
    // Trace: the numbered comments give 15. From a, the walk reaches 1 to 6, the gosub b (7, 8), c
    // (9, where end_frame stops before the second 60) and d (10). It then reaches e (11, 12, 13,
    // where 11 jumps back to the visited a) and f (14, 15), which is counted once although it
    // appears twice. The extra entries b and a add nothing in this call.
    EXPECT_EQ(decoder.Preload(entries), 15);
    // Entries already visited add nothing.
    EXPECT_EQ(decoder.Preload(std::vector<int>{s.Offset(b)}), 2);
    EXPECT_EQ(decoder.Preload(std::vector<int>{}), 0);
}

TEST(ScriptDecoder, PreloadFailsWhenReachableCodeRunsPastTheEnd) {
    ScriptAssembler s(0);
    s.Zeros(8);
    auto start = s.Here();
    // set_var needs seven bytes but only three remain after its opcode, and face_target falls
    // through into it.
    s.Op(60).Op(65).U8(0).U8(1); // set_var cut short
    ScriptDecoder decoder(s.FinishShared());
    EXPECT_THROW(decoder.Preload(std::vector<int>{s.Offset(start)}), std::out_of_range);
}

TEST(ScriptDecoder, ForALevelProgramDecodesItsBytesFromItsEntryPoints) {
    Qel::Tests::CmiSpec spec;
    // HALL$NOBODY has no code and adds no entry point, which leaves three: GUARD, START and the
    // arena.
    spec.First = {{"HALL$GUARD", A().Op(65).U8(0).U8(1).F32(1).Op(9).Finish()}, {"HALL$NOBODY", std::nullopt}};
    spec.Second = {{"START", A().Op(1).Op(60).Op(253).Finish()}};
    spec.Arenas = {{"HALL", true, "HALL", "TUNE", A().Op(255).Finish()}};
    Qel::Tests::CmiBytes file = Qel::Tests::CmiFile(spec);
    Cmi cmi(file.Bytes);
    ASSERT_EQ(cmi.EntryPoints.size(), 3u);

    ScriptDecoder decoder = ScriptDecoder::For(cmi);
    // The decoder shares the Cmi's buffer, the same pointer and not a copy.
    EXPECT_EQ(decoder.SharedCode(), cmi.Data);
    EXPECT_EQ(decoder.Dialect(), 0);
    EXPECT_TRUE(decoder.PathMap().empty());
    // GUARD's two instructions, START's three and the arena's single end_frame.
    EXPECT_EQ(decoder.Preload(cmi.EntryPoints), 2 + 3 + 1);
    // The first recorded position of the first list is where GUARD's code starts.
    const Instruction* guard = decoder.Decode(file.Positions[0][0]);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->Opcode, 65);
}

TEST(ScriptDecoder, ForABetaLevelProgramTakesItsPathMap) {
    Cmi cmi;
    cmi.Beta = true;
    cmi.PathMap = {{20, 40}};
    ScriptDecoder decoder = ScriptDecoder::For(cmi);
    // A beta Cmi gives dialect 1 and passes its path map through unchanged.
    EXPECT_EQ(decoder.Dialect(), 1);
    EXPECT_EQ(decoder.PathMap(), cmi.PathMap);
}

TEST(ScriptDecoder, BetaDecoderPreloadsNothing) {
    ScriptAssembler s(0);
    s.Zeros(8);
    auto start = s.Here();
    s.Op(1).Op(9);
    ScriptDecoder decoder(s.FinishShared(), 1, {{20, 40}});
    EXPECT_EQ(decoder.Dialect(), 1);
    EXPECT_EQ(decoder.PathMap().at(20), 40);
    // In the beta dialect Preload counts nothing, even though the code at the entry decodes.
    EXPECT_EQ(decoder.Preload(std::vector<int>{s.Offset(start)}), 0);
}

TEST(ScriptDecoder, RecordsPrintTheirFields) {
    EXPECT_EQ((BranchAction{Kind::GosubElse, 20, 36, 0}).ToString(),
              "BranchAction { Type = GosubElse, Target = 20, Else = 36, Raw = 0 }");
    EXPECT_EQ((Variable{2, 5}).ToString(), "Variable { Kind = 2, Index = 5 }");
    // Opcode 13 with return byte 253 takes 2 bytes, and set_var runs from 2 to 9.
    ScriptDecoder decoder = DecoderOver({13, 253, 65, 2, 1, 0, 0, 0x20, 0x40});
    // ToString shows Operands only as Operand[], without their contents.
    EXPECT_EQ(decoder.Decode(0)->ToString(),
              "Instruction { Pc = 0, Opcode = 13, Operands = Operand[], Next = 2, Action = BranchAction { Type = "
              "Return, Target = 0, Else = 0, Raw = 0 } }");
    // An absent action prints nothing after "Action = ".
    EXPECT_EQ(decoder.Decode(2)->ToString(), "Instruction { Pc = 2, Opcode = 65, Operands = Operand[], Next = 9, Action =  }");
}

TEST(ScriptDecoder, OperandsCompareByKindAndValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats compare neither by IEEE equality nor by bit pattern: NaN equals NaN, and 0 equals -0.
    EXPECT_EQ(Operand(nan), Operand(nan));
    EXPECT_EQ(Operand(0.0f), Operand(-0.0f));
    // The kind counts before the value: int 1 differs from float 1, and the empty operand differs
    // from both 0 and "".
    EXPECT_NE(Operand(1), Operand(1.0f));
    EXPECT_NE(Operand(), Operand(0));
    EXPECT_NE(Operand(""), Operand());
    EXPECT_EQ((G{1, G{nan, "A"}}), (G{1, G{nan, "A"}}));
    EXPECT_NE((G{1, G{2.0f}}), (G{1, G{2.0f, 3.0f}}));
    // Variable compares its fields in order, so swapping Kind and Index gives a different operand.
    EXPECT_NE(Operand(Variable{2, 5}), Operand(Variable{5, 2}));
}
