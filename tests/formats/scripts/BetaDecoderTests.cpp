// The beta demo's bytecode decoded into retail instructions, and the walk that lists the
// paths its scripts follow.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Numbers.h"
#include "formats/Cmi.h"
#include "formats/scripts/BetaOpcodes.h"
#include "formats/scripts/ScriptDecoder.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel::Formats;
using Qel::Tests::ScriptAssembler;

namespace {

// Operands as compact text: 7, 2.5f, "NAME", var(2,5), Goto@40, Return, None#254, _ (empty),
// [groups].
std::string Show(const Operand& operand);

// A None action shows its raw byte, so the cases can tell which byte was kept. Every other kind
// except Return shows its name and target, and adds the Else target only when it is non-zero.
std::string Show(const BranchAction& a) {
    switch (a.Type) {
    case BranchAction::Kind::None: return "None#" + std::to_string(a.Raw);
    case BranchAction::Kind::Return: return "Return";
    default:
        return std::string(BranchAction::KindName(a.Type)) + "@" + std::to_string(a.Target) +
               (a.Else != 0 ? "/" + std::to_string(a.Else) : "");
    }
}

std::string Show(const OperandGroup& group) {
    std::string out = "[";
    for (std::size_t i = 0; i < group.size(); ++i) out += (i ? ", " : "") + Show(group[i]);
    return out + "]";
}

// Each alternative is tried in turn. Anything not matched by then is read as a group, so the last
// line assumes OperandGroup.
std::string Show(const Operand& operand) {
    if (operand.IsEmpty()) return "_";
    if (const auto* i = operand.If<std::int32_t>()) return std::to_string(*i);
    if (const auto* f = operand.If<float>()) return Qel::Engine::FormatFloat(*f) + "f";
    if (const auto* s = operand.If<std::string>()) return "\"" + *s + "\"";
    if (const auto* v = operand.If<Variable>()) return "var(" + std::to_string(v->Kind) + "," + std::to_string(v->Index) + ")";
    if (const auto* a = operand.If<BranchAction>()) return Show(*a);
    return Show(operand.As<OperandGroup>());
}

// One beta instruction: Code writes its bytes. The expected values are its retail opcode, its
// operands as Show text, its byte length (the Next offset minus the Pc) and its action text.
struct Case {
    const char* What;
    std::function<void(ScriptAssembler&)> Code;
    int Opcode;
    const char* Operands;
    int Next;
    const char* Action; // "" when the instruction has none
};

// Stored offsets below are v, decoding to v + 4.
const std::vector<Case>& Cases() {
    // Worked traces: in "goto 12", Stored32(16) decodes to 20 and the length is 6 (opcode, count
    // byte, 4-byte offset). In "follow a converted path", 96 decodes to 100, which the decoder's
    // path map turns into 500, while 196 decodes to 200, has no entry and gives 0. In both path
    // cases the length is 5, so the trailing U8(1) is left unread. In "if_anim_frame" the stored
    // byte 5 shows as 6. Some operands, such as -2 and 1, are fixed and read from no bytes.
    static const std::vector<Case> cases = {
        {"gosub 240 repeats code offsets", [](auto& a) { a.Op(240).U8(2).Stored32(36).Stored32(0); }, 252,
         "[[[40], [0]]]", 10, ""},
        {"return 241", [](auto& a) { a.Op(241).U8(7); }, 253, "[]", 1, ""},
        {"goto 12", [](auto& a) { a.Op(12).U8(1).Stored32(16); }, 12, "[[[20]]]", 6, ""},
        {"path_stop_at reads nothing", [](auto& a) { a.Op(21).U8(99).U8(98); }, 21, "[-2]", 1, ""},
        {"set_flag148_1 reads nothing", [](auto& a) { a.Op(23).U8(5); }, 23, "[1]", 1, ""},
        {"debug_msg upper-cased", [](auto& a) { a.Op(77).Pstr("hello"); }, 77, "[1, \"HELLO\"]", 7, ""},
        {"push_hit_dir", [](auto& a) { a.Op(81).Value(2.5f); }, 81, "[0, 2.5f]", 6, ""},
        {"push_hit_dir variable", [](auto& a) { a.Op(81).Var(2, 5); }, 81, "[0, var(2,5)]", 3, ""},
        {"play_sound", [](auto& a) { a.Op(89).Pstr("Boom"); }, 89, "[0, _, \"BOOM\"]", 6, ""},
        {"if_anim_frame counts from 1", [](auto& a) { a.Op(92).U8(5).U8(12).Stored32(36); }, 92,
         "[6, Goto@40]", 7, "Goto@40"},
        {"blow_off_parts", [](auto& a) { a.Op(129).U8(2).Pstr("arm").Pstr("Leg"); }, 129,
         "[0, [\"ARM\", \"LEG\"]]", 10, ""},
        {"set_parts_mask repeats strings", [](auto& a) { a.Op(31).U8(1).Pstr("Head"); }, 31, "[[[\"HEAD\"]]]", 7,
         ""},
        {"if_count_objects with beta gosub to none", [](auto& a) { a.Op(10).Pstr("guard").U8(3).U8(240).Stored32(0); },
         10, "[\"GUARD\", 3, Gosub@0]", 13, "Gosub@0"},
        {"beta 5 with a return action", [](auto& a) { a.Op(5).U8(241); }, 305, "[Return]", 2, "Return"},
        {"beta 28", [](auto& a) { a.Op(28).U8(12).Stored32(96); }, 328, "[Goto@100]", 6, "Goto@100"},
        {"action 254 is no two-target action", [](auto& a) { a.Op(13).U8(254).U8(0xAA).U8(0xBB); }, 13,
         "[None#254]", 2, "None#254"},
        {"action 252 is a plain byte", [](auto& a) { a.Op(22).U8(252); }, 22, "[None#252]", 2, "None#252"},
        {"beta 41", [](auto& a) { a.Op(41); }, 300, "[]", 1, ""},
        {"beta 90", [](auto& a) { a.Op(90).Pstr("tune").U8(1); }, 300, "[\"TUNE\", 1]", 7, ""},
        {"set_var as retail", [](auto& a) { a.Op(65).U8(2).U8(1).F32(2.5f); }, 65, "[2, 1, 2.5f]", 7, ""},
        {"if_vel_z cond", [](auto& a) { a.Op(38).Cond(8, 1, 2).U8(241); }, 38, "[[8, 1f, 2f], Return]", 11,
         "Return"},
        {"spawn", [](auto& a) { a.Op(86).Floats({1, 2, 3}).Pstr("Crate").Stored32(96); }, 86,
         "[1f, 2f, 3f, \"CRATE\", 100]", 23, ""},
        {"end of frame", [](auto& a) { a.Op(255).U8(1); }, 255, "[]", 1, ""},
        {"follow a converted path", [](auto& a) { a.Op(2).Stored32(96).U8(1); }, 302, "[500]", 5, ""},
        {"follow a path that was not converted", [](auto& a) { a.Op(2).Stored32(196); }, 302, "[0]", 5, ""},
        {"command with an action and a name", [](auto& a) { a.Op(4).U8(7).U8(12).Stored32(36).U8(2).Pstr("door"); },
         4, "[7, Goto@40, 2, [\"DOOR\"]]", 13, "Goto@40"},
        {"command 43 selector 5", [](auto& a) { a.Op(4).U8(43).Floats({1.5f, 2}).U8(5).Pstr("lift").U8(9); }, 4,
         "[43, [1.5f, 2f], 5, [\"LIFT\", 9]]", 17, ""},
        {"command selector 6 reads nothing", [](auto& a) { a.Op(4).U8(1).U8(6).U8(3); }, 4, "[1, _, 6, []]", 3, ""},
        {"fire from a named origin", [](auto& a) { a.Op(61).U8(1).Pstr("gun").U8(2).Floats({1, 2, 3}); }, 361,
         "[[1, \"GUN\"], 2, 1f, 2f, 3f]", 19, ""},
        {"fire from a numbered origin", [](auto& a) { a.Op(61).U8(0).U8(9).U8(0).Floats({0, 0, -1}); }, 361,
         "[[0, 9], 0, 0f, 0f, -1f]", 16, ""},
    };
    return cases;
}

} // namespace

TEST(BetaOpcodes, TableShape) {
    // Bytes 2, 4 and 61 have no row, yet the cases decode them (to 302, 4 and 361). The decoder
    // therefore handles them apart from the table.
    EXPECT_EQ(BetaOpcodes::Rows.Count(), 90);
    for (int b : {2, 4, 61, 7, 30, 33, 55, 56, 93, 127, 132, 239, 242, 254, 255, 0}) {
        EXPECT_FALSE(BetaOpcodes::Rows.Contains(b)) << b;
    }
    // Beta bytes 90 and 41 share retail 300. Beta gosub 240 and return 241 take the retail opcodes
    // 252 and 253.
    EXPECT_EQ(BetaOpcodes::Rows.Find(90)->Retail, 300);
    EXPECT_EQ(BetaOpcodes::Rows.Find(41)->Retail, 300);
    EXPECT_EQ(BetaOpcodes::Rows.Find(5)->Retail, 305);
    EXPECT_EQ(BetaOpcodes::Rows.Find(28)->Retail, 328);
    EXPECT_EQ(BetaOpcodes::Rows.Find(240)->Retail, 252);
    EXPECT_EQ(BetaOpcodes::Rows.Find(241)->Retail, 253);
    for (int b = 0; b < 256; ++b) {
        // Exactly these four bytes end a block; every other byte from 0 to 255 must not.
        const bool ender = b == 255 || b == 9 || b == 12 || b == 241;
        EXPECT_EQ(BetaOpcodes::BlockEnders.Contains(b), ender) << b;
    }
}

TEST(ScriptDecoder, BetaInstructionsDecodeToTheRetailForm) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.What);
        ScriptAssembler a(0);
        // Eight leading zeros keep the instruction off offset 0, so its Pc and targets stay
        // distinct from the 0 that stands for no offset.
        a.Zeros(8);
        const int pc = a.Position();
        c.Code(a);
        a.Zeros(4); // nothing may read into these
        // Dialect 1 selects the beta bytecode, and the path map sends the decoded path offset 100
        // to 500.
        ScriptDecoder decoder(a.FinishShared(), 1, {{100, 500}});
        const Instruction* instruction = decoder.Decode(pc);
        ASSERT_NE(instruction, nullptr);
        EXPECT_EQ(instruction->Pc, pc);
        EXPECT_EQ(instruction->Opcode, c.Opcode);
        EXPECT_EQ(Show(instruction->Operands), c.Operands);
        EXPECT_EQ(instruction->Next, pc + c.Next);
        EXPECT_EQ(instruction->Action ? Show(*instruction->Action) : "", c.Action);
        // A second decode at the same offset returns the cached object, not a new one.
        EXPECT_EQ(decoder.Decode(pc), instruction);
    }
}

TEST(ScriptDecoder, BetaTargetsFollowTheRetailLayouts) {
    ScriptAssembler a(0);
    a.Zeros(8);
    const int gosub = a.Position();
    a.Op(240).U8(2).Stored32(36).Stored32(0);
    const int spawn = a.Position();
    a.Op(29).U8(1).Pstr("x").Stored32(60);
    const int test = a.Position();
    a.Op(17).U8(240).Stored32(80);
    const int play = a.Position();
    a.Op(90).Pstr("t").U8(0);
    ScriptDecoder decoder(a.FinishShared(), 1);
    // The gosub's second stored offset is 0, so only 36 + 4 = 40 is a target.
    EXPECT_EQ(ScriptDecoder::Targets(*decoder.Decode(gosub)), (std::vector<int>{40}));
    // Beta 29 carries a code offset: 60 decodes to 64. Beta 17 carries action byte 240, a gosub,
    // whose target 80 decodes to 84.
    EXPECT_EQ(ScriptDecoder::Targets(*decoder.Decode(spawn)), (std::vector<int>{64}));
    EXPECT_EQ(ScriptDecoder::Targets(*decoder.Decode(test)), (std::vector<int>{84}));
    EXPECT_TRUE(ScriptDecoder::Targets(*decoder.Decode(play)).empty());
}

TEST(ScriptDecoder, UnknownBetaOpcodesAndShortCode) {
    ScriptAssembler a(0);
    a.Zeros(8);
    const int seven = a.Position();
    // Beta 7 and 30 have no row, and retail 252 is not a beta byte, so all three decode to null.
    a.Op(7);
    const int thirty = a.Position();
    a.Op(30);
    const int retailOnly = a.Position();
    a.Op(252).U8(0);
    const int cut = a.Position();
    // The string claims 5 characters, but only 2 bytes follow.
    a.Op(77).U8(5).Bytes({'a', 'b'});
    ScriptDecoder decoder(a.FinishShared(), 1);
    EXPECT_EQ(decoder.Decode(seven), nullptr);
    EXPECT_EQ(decoder.Decode(thirty), nullptr);
    EXPECT_EQ(decoder.Decode(retailOnly), nullptr);
    EXPECT_EQ(decoder.Decode(seven), nullptr);
    // A string cut by the end fails every time: nothing was cached for it.
    EXPECT_THROW(decoder.Decode(cut), std::out_of_range);
    EXPECT_THROW(decoder.Decode(cut), std::out_of_range);
    // An offset past the end throws like the cut string; it does not return null.
    EXPECT_THROW(decoder.Decode(cut + 100), std::out_of_range);
}

TEST(ScriptDecoder, BetaPathsWalksReachableCodeOnce) {
    ScriptAssembler a(0);
    a.Zeros(8);
    auto path1 = a.NewLabel(), path2 = a.NewLabel(), path3 = a.NewLabel(), path4 = a.NewLabel();
    auto sub = a.NewLabel(), far = a.NewLabel();
    const int entryA = a.Position();
    a.Op(2).Data32(path1);
    a.Op(13).U8(240).Code32(sub);
    a.Op(9);
    a.Op(2).Data32(path3); // after the block's end: never reached
    a.Bind(sub);
    a.Op(2).Data32(path1);
    a.Op(2).Data32(path2);
    a.Op(241);
    const int entryC = a.Position();
    a.Op(12).U8(1).Code32(far);
    a.Op(2).Data32(path3); // after a goto: never reached
    a.Bind(far);
    a.Op(2).Data32(path4);
    // A stored 0 names no path, so nothing is added to the result.
    a.Op(2).Stored32(0); // no path
    a.Op(255);
    for (auto label : {path1, path2, path3, path4}) {
        a.Bind(label);
        a.Zeros(4);
    }
    Cmi cmi;
    cmi.Beta = true;
    cmi.Data = a.FinishShared();
    cmi.EntryPoints = {entryA, 0, entryC};
    // The last entry is walked first.
    EXPECT_EQ(ScriptDecoder::BetaPaths(cmi), (std::vector<int>{a.Offset(path4), a.Offset(path1), a.Offset(path2)}));

    cmi.EntryPoints = {0};
    EXPECT_TRUE(ScriptDecoder::BetaPaths(cmi).empty());
    // Entries at or past the end give an empty list, while reachable code that runs past the end
    // throws.
    cmi.EntryPoints = {static_cast<int>(cmi.Data->size()), 1 << 30};
    EXPECT_TRUE(ScriptDecoder::BetaPaths(cmi).empty());
}

TEST(ScriptDecoder, BetaPathsFailsOnReachableCodePastTheEnd) {
    ScriptAssembler a(0);
    a.Zeros(8);
    const int entry = a.Position();
    // Op(2) needs a 4-byte path offset but only two bytes follow. The entry reaches it, so the
    // walk throws.
    a.Op(1).Op(2).Bytes({1, 0});
    Cmi cmi;
    cmi.Beta = true;
    cmi.Data = a.FinishShared();
    cmi.EntryPoints = {entry};
    EXPECT_THROW(ScriptDecoder::BetaPaths(cmi), std::out_of_range);
}
