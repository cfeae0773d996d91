/*
 * Checks that ListText puts items in brackets and joins them with ", ": an empty string keeps its
 * slot, and floats print in short form, so 0.1 and 2.0 become 0.1 and 2.
 */
#include "engine/core/Format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Qel::Engine {
namespace {

TEST(Format, ListTextJoinsItemsInTheirCatForms) {
    EXPECT_EQ(ListText(std::vector<std::string>{}), "[]");
    EXPECT_EQ(ListText(std::vector<std::string>{"a"}), "[a]");
    EXPECT_EQ(ListText(std::vector<std::string>{"a", "", "b"}), "[a, , b]");
    EXPECT_EQ(ListText(std::vector<int>{1, -2}), "[1, -2]");
    EXPECT_EQ(ListText(std::vector<float>{0.1f, 2.0f}), "[0.1, 2]");
}

} // namespace
} // namespace Qel::Engine
