/*
 * Tests the numeric helpers: rounding modes, saturating float-to-integer casts, floor division and
 * positive modulus, IEEE-style remainder, NaN-propagating Min and Max, strict and digit-grouped
 * parsing, and float formatting. Parsers return std::optional and are expected to be empty for any
 * rejected text, with no partial reads. Every float must read back from FormatFloat's text
 * unchanged, which ties the formatter to ParseFloat.
 */
#include "engine/core/Numbers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace Qel::Engine;

TEST(Numbers, RoundingAndSaturation) {
    // RoundHalfEven sends ties to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2.
    // RoundHalfAway pushes ties away from zero.
    EXPECT_EQ(RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(RoundHalfEven(3.5), 4.0);
    EXPECT_EQ(RoundHalfEven(-2.5), -2.0);
    EXPECT_EQ(RoundHalfAway(2.5), 3.0);
    EXPECT_EQ(RoundHalfAway(-2.5), -3.0);

    // Out-of-range values clamp to the int32 limits, NaN becomes 0, and in-range values truncate
    // toward zero, so -7.9 gives -7. 2147483647.0 is exact in double and stays INT32_MAX.
    EXPECT_EQ(SaturatingInt(1e20), INT32_MAX);
    EXPECT_EQ(SaturatingInt(-1e20f), INT32_MIN);
    EXPECT_EQ(SaturatingInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(SaturatingInt(-7.9), -7);
    EXPECT_EQ(SaturatingInt(2147483647.0), INT32_MAX);
    // The same clamping applies to a uint8_t target: 300 gives 255 and -1 gives 0.
    EXPECT_EQ((SaturatingCast<std::uint8_t>(300.0f)), 255);
    EXPECT_EQ((SaturatingCast<std::uint8_t>(-1.0f)), 0);
}

TEST(Numbers, FloorDivisionAndRemainders) {
    // FloorDiv rounds toward negative infinity: -7/2 = -3.5 gives -4, where C++ / gives -3.
    EXPECT_EQ(FloorDiv(-7, 2), -4);
    EXPECT_EQ(FloorDiv(7, 2), 3);
    EXPECT_EQ(FloorDiv(-8, 2), -4);
    EXPECT_EQ(FloorDiv(7, -2), -4);
    // -7 = 3 * (-3) + 2, so the result is 2. The float form maps -10 degrees to 350.
    EXPECT_EQ(PositiveMod(-7, 3), 2);
    EXPECT_EQ(PositiveMod(7, 3), 1);
    EXPECT_FLOAT_EQ(PositiveMod(-10.0f, 360.0f), 350.0f);
    // Remainder rounds the quotient to the nearest integer: 5/3 is about 1.67, which rounds to 2,
    // so 5 - 6 = -1. 4/3 is about 1.33, which rounds to 1, so 4 - 3 = 1.
    EXPECT_DOUBLE_EQ(Remainder(5.0, 3.0), -1.0);
    EXPECT_DOUBLE_EQ(Remainder(4.0, 3.0), 1.0);
    float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN in either argument gives NaN. With std::min, the outcome would depend on argument order.
    EXPECT_TRUE(std::isnan(Min(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(Max(1.0f, nan)));
    EXPECT_EQ(Min(2.0f, 1.0f), 1.0f);
}

TEST(Numbers, InvariantParsing) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Spaces around the number and a leading sign are accepted. Anything past int32 range,
    // trailing letters, a lone sign, empty text and decimals are all rejected.
    for (const Case& c : std::initializer_list<Case>{{"42", 42},
                                                     {"  -17 ", -17},
                                                     {"+5", 5},
                                                     {"2147483647", INT32_MAX},
                                                     {"-2147483648", INT32_MIN},
                                                     {"2147483648", std::nullopt},
                                                     {"12a", std::nullopt},
                                                     {"", std::nullopt},
                                                     {"-", std::nullopt},
                                                     {"1.5", std::nullopt}})
        EXPECT_EQ(ParseInt(c.text), c.value) << c.text;

    // A leading '.', exponents, "NaN" and "Infinity" in full are accepted. Overflow such as 1e39,
    // beyond float's largest finite value, gives infinity rather than failing. Lowercase "inf" and
    // a decimal comma are rejected.
    EXPECT_EQ(ParseFloat("1.5"), 1.5f);
    EXPECT_EQ(ParseFloat(" -2.5e3 "), -2500.0f);
    EXPECT_EQ(ParseFloat(".5"), 0.5f);
    EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
    EXPECT_EQ(ParseFloat("Infinity"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ParseFloat("-Infinity"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(ParseFloat("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ParseDouble("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseFloat("1,5"), std::nullopt);
    EXPECT_EQ(ParseFloat("abc"), std::nullopt);
    EXPECT_EQ(ParseFloat("inf"), std::nullopt);
}

TEST(Numbers, ParseFloatGroupedTakesSeparatorsInTheIntegerPartOnly) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Commas may only follow a digit in the integer part, and group size is free: "12,3e1" reads
    // as 123e1 = 1230. "1,5" is fifteen, not a decimal. A comma first, after the point, inside the
    // exponent or after a space fails the whole parse.
    for (const Case& c : std::vector<Case>{{"1,234.5", 1234.5f},
                                           {" -2e3 ", -2000.0f},
                                           {"1,5", 15.0f},
                                           {"-1,000,000", -1e6f},
                                           {"+12,3e1", 1230.0f},
                                           {"0.1", 0.1f},
                                           {"3e38", 3e38f},
                                           {"1e39", std::numeric_limits<float>::infinity()},
                                           {"-Infinity", -std::numeric_limits<float>::infinity()},
                                           {",5", std::nullopt},
                                           {"-,5", std::nullopt},
                                           {"1.2,5", std::nullopt},
                                           {"1e1,0", std::nullopt},
                                           {"1 ,5", std::nullopt},
                                           {",", std::nullopt},
                                           {"", std::nullopt},
                                           {"1,5x", std::nullopt},
                                           {"abc", std::nullopt}})
        EXPECT_EQ(ParseFloatGrouped(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isnan(*ParseFloatGrouped(" NaN ")));
    // The strict form stays strict.
    EXPECT_EQ(ParseFloat("1,234.5"), std::nullopt);
}

TEST(Numbers, ShortestAndFixedFormats) {
    struct Case {
        float value;
        const char* text;
    };
    // Text is the shortest that reads back. Very large or small magnitudes switch to exponent form
    // with a sign and at least two exponent digits, while 0.0001 and 16777216 stay positional.
    for (const Case& c : std::initializer_list<Case>{{1.5f, "1.5"},
                                                     {0.1f, "0.1"},
                                                     {100.0f, "100"},
                                                     {-0.25f, "-0.25"},
                                                     {1e20f, "1E+20"},
                                                     {1e-7f, "1E-07"},
                                                     {0.0001f, "0.0001"},
                                                     {16777216.0f, "16777216"}})
        EXPECT_EQ(FormatFloat(c.value), c.text);
    EXPECT_EQ(FormatFloat(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(FormatFloat(-std::numeric_limits<float>::infinity()), "-Infinity");
    // Every float reads back from its text.
    for (float f : {3.14159274f, 1.0f / 3.0f, 123456.789f, 7e-10f})
        EXPECT_EQ(ParseFloat(FormatFloat(f)), f) << FormatFloat(f);

    EXPECT_EQ(FormatFixed(2.345, 2), "2.35");  // 2.345 is just above the tie in binary
    EXPECT_EQ(FormatFixed(0.125, 2), "0.13");  // an exact tie rounds away from zero
    EXPECT_EQ(FormatFixed(-0.125, 2), "-0.13");
    // Unlike RoundHalfEven, the tie 2.5 gives 3.
    EXPECT_EQ(FormatFixed(2.5, 0), "3");
    // Rounding 9.96 carries into a new digit, and the requested decimal stays.
    EXPECT_EQ(FormatFixed(9.96, 1), "10.0");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFixed(60.0, 1), "60.0");
}
