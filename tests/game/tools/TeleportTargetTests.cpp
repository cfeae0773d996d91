/*
 * Tests that TeleportTarget::Parse reads comma-separated text as an arena name followed by at
 * least three numbers. Accepted text becomes a target of name and position. Anything else throws
 * std::invalid_argument, and the message quotes the input.
 */
#include "game/tools/TeleportTarget.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Qel::Game::Tools {
namespace {

// The arena is kept exactly as written, including spaces and case, and may be empty. Numbers may
// have spaces around them, a sign or an exponent, so "2e1" reads as 20.
TEST(TeleportTarget, ParseTakesTheArenaAsWrittenAndTheFirstThreeNumbers) {
    struct Case {
        const char* Text;
        TeleportTarget Target;
    };
    const std::vector<Case> cases = {
        {"CITY1,1,2,3", {"CITY1", {1, 2, 3}}},
        {"CITY1,1,2,3,4", {"CITY1", {1, 2, 3}}}, // later numbers are read and ignored
        {"city 1, -1.5 ,2e1,+0.25", {"city 1", {-1.5f, 20, 0.25f}}},
        {",0,0,0", {"", {0, 0, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TeleportTarget::Parse(c.Text), c.Target) << c.Text;
}

// Every text here must throw, and its message must contain the text itself. A bad fourth or later
// number is still refused, although extra numbers that parse are ignored.
TEST(TeleportTarget, ParseRefusesTooFewNumbersAndPartsThatDoNotParse) {
    for (const char* text : {"CITY1,1,2", "CITY1", "", "CITY1,1,,3", "CITY1,1,2,x", "CITY1,1,2,3,y", "CITY1,1.5.5,2,3",
                             "CITY1,1;2,3,4"}) {
        try {
            TeleportTarget::Parse(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace Qel::Game::Tools
