/*
 * Checks the script opcode tables against fixed expectations: which opcodes in 1 to 255 have a
 * name and an operand layout, which end a block, and how two layouts are built. It also checks
 * that every operand kind's name converts to the kind and back, and that each kind which reads an
 * earlier operand of its instruction finds an integer operand at that earlier position.
 */
#include "formats/scripts/ScriptOpcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Qel::Formats;

namespace {

// The four opcodes inside 1..255 that have neither a name nor a layout.
bool Unnamed(int opcode) {
    return opcode == 7 || opcode == 30 || opcode == 141 || opcode == 254;
}

bool IsIntegerKind(OperandKind kind) {
    return kind == OperandKind::U8 || kind == OperandKind::U16 || kind == OperandKind::U32;
}

} // namespace

TEST(ScriptOpcodes, NamesAndLayoutsCoverOneTo255ExceptTheGaps) {
    int names = 0;
    int layouts = 0;
    // Probing from -1 to 300 catches stray keys on both sides of 1..255.
    for (int op = -1; op <= 300; ++op) {
        // 255 numbers less the 4 gaps gives 251 names; end_frame (255) has no layout, which leaves
        // 250 layouts.
        const bool named = op >= 1 && op <= 255 && !Unnamed(op);
        EXPECT_EQ(ScriptOpcodes::OpcodeNames.Contains(op), named) << op;
        EXPECT_EQ(ScriptOpcodes::OperandLayouts.Contains(op), named && op != 255) << op;
        names += ScriptOpcodes::OpcodeNames.Contains(op);
        layouts += ScriptOpcodes::OperandLayouts.Contains(op);
    }
    EXPECT_EQ(names, 251);
    EXPECT_EQ(layouts, 250);
    // Count() must agree with the tally of the loop, so no key lies outside the probed range.
    EXPECT_EQ(ScriptOpcodes::OpcodeNames.Count(), 251);
    EXPECT_EQ(ScriptOpcodes::OperandLayouts.Count(), 250);
}

TEST(ScriptOpcodes, EndFrameHasANameNoLayoutAndEndsABlock) {
    EXPECT_EQ(ScriptOpcodes::OpcodeNames.Find(255), "end_frame");
    EXPECT_FALSE(ScriptOpcodes::OperandLayouts.Find(255).has_value());
    EXPECT_TRUE(ScriptOpcodes::BlockEnders.Contains(255));
}

TEST(ScriptOpcodes, BlockEndersAreExactlyTheNonFallingOpcodes) {
    const std::set<int> enders = {9, 12, 94, 110, 182, 184, 253, 255};
    for (int op = 0; op <= 300; ++op) EXPECT_EQ(ScriptOpcodes::BlockEnders.Contains(op), enders.count(op) == 1) << op;
    EXPECT_EQ(ScriptOpcodes::BlockEnders.Count(), 8);
    EXPECT_EQ(ScriptOpcodes::OpcodeNames.Find(184), "explode");
    EXPECT_EQ(ScriptOpcodes::OpcodeNames.Find(252), "gosub");
}

TEST(ScriptOpcodes, LayoutsOfSetRestartAndGotoWeighted) {
    auto setRestart = ScriptOpcodes::OperandLayouts.Find(1);
    ASSERT_TRUE(setRestart.has_value());
    EXPECT_TRUE(setRestart->empty());
    EXPECT_EQ(ScriptOpcodes::OpcodeNames.Find(1), "set_restart");

    auto weighted = ScriptOpcodes::OperandLayouts.Find(94);
    ASSERT_TRUE(weighted.has_value());
    ASSERT_EQ(weighted->size(), 1u);
    EXPECT_EQ((*weighted)[0], OperandKind::RepeatU8Code32);
    auto element = RepeatedKinds(OperandKind::RepeatU8Code32);
    EXPECT_EQ(std::vector<OperandKind>(element.begin(), element.end()),
              (std::vector<OperandKind>{OperandKind::U8, OperandKind::Code32}));
    // A kind that does not repeat has an empty element list.
    EXPECT_TRUE(RepeatedKinds(OperandKind::Code32).empty());
}

TEST(ScriptOpcodes, KindNamesRoundTripAndCompareExactly) {
    std::set<std::string_view> seen;
    // Assumes kinds are numbered from 0 to OperandKindCount - 1 with no holes.
    for (int i = 0; i < OperandKindCount; ++i) {
        auto kind = static_cast<OperandKind>(i);
        std::string_view name = KindName(kind);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(KindOf(name), kind) << name;
    }
    EXPECT_EQ(KindOf("repeat:u8,code32"), OperandKind::RepeatU8Code32);
    // KindOf matches only whole, lower-case names: wrong case, a trailing space or a partial
    // repeat name all fail.
    for (std::string_view notAKind : {"U8", "u8 ", "repeat:", "repeat:u8", "op2", ""}) {
        EXPECT_FALSE(KindOf(notAKind).has_value()) << notAKind;
    }
}

// The kinds that read by an earlier operand of the same instruction must find an integer slot
// before them.
TEST(ScriptOpcodes, DependentKindsFollowTheIntegerSlotTheyRead) {
    // Each pair is a dependent kind and the index of the earlier operand it reads.
    const std::vector<std::pair<OperandKind, std::size_t>> reads = {
        {OperandKind::Op2Origin, 4},      {OperandKind::Op4CommandArgs, 0}, {OperandKind::Op4SelectorArgs, 2},
        {OperandKind::Op89Position, 0},   {OperandKind::Op129Parts, 0},     {OperandKind::Op132Position, 1},
        {OperandKind::Op158HitTarget, 2}, {OperandKind::Op164Params, 0},    {OperandKind::Op174B, 1},
        {OperandKind::Op175B, 1},         {OperandKind::Op249Sound, 0},     {OperandKind::Op250Box, 2},
        {OperandKind::Op250TypeName, 0},
    };
    int found = 0;
    for (int op = 1; op <= 255; ++op) {
        auto layout = ScriptOpcodes::OperandLayouts.Find(op);
        if (!layout) continue;
        for (std::size_t i = 0; i < layout->size(); ++i) {
            for (auto [kind, slot] : reads) {
                if ((*layout)[i] != kind) continue;
                ++found;
                // Asserting the slot is below i also keeps the indexing on the next line inside
                // the layout.
                ASSERT_LT(slot, i) << "opcode " << op;
                EXPECT_TRUE(IsIntegerKind((*layout)[slot])) << "opcode " << op << " slot " << slot;
            }
        }
    }
    // Counts every occurrence across all layouts, so the total equals the list size only when the
    // listed kinds are all used.
    EXPECT_EQ(found, static_cast<int>(reads.size()));
}
