#include "engine/core/Random.h"

#include <gtest/gtest.h>

using Qel::Engine::Random;

// Expected values worked through the subtractive generator's seeding and draw steps by hand
// (a separate script of the same steps, not this code).
TEST(Random, SeedOneFirstDraws) {
    Random r(1);
    EXPECT_EQ(r.Next(), 534011718);
    EXPECT_EQ(r.Next(), 237820880);
    EXPECT_EQ(r.Next(), 1002897798);

    Random h(1);
    EXPECT_EQ(h.Next(100), 24);
    EXPECT_EQ(h.Next(100), 11);
    EXPECT_EQ(h.Next(100), 46);

    Random d(1);
    EXPECT_DOUBLE_EQ(d.NextDouble(), 0.24866858415709278);
    EXPECT_DOUBLE_EQ(d.NextDouble(), 0.11074397718102856);
}

TEST(Random, SeedFortyTwoFirstDraws) {
    Random r(42);
    EXPECT_EQ(r.Next(), 1434747710);
    EXPECT_EQ(r.Next(), 302596119);
    EXPECT_EQ(r.Next(), 269548474);

    Random h(42);
    EXPECT_EQ(h.Next(100), 66);
    EXPECT_EQ(h.Next(100), 14);
    EXPECT_EQ(h.Next(100), 12);

    Random d(42);
    EXPECT_DOUBLE_EQ(d.NextDouble(), 0.6681064659115423);
    EXPECT_DOUBLE_EQ(d.NextDouble(), 0.14090729837348093);

    Random range(42);
    EXPECT_EQ(range.Next(-10, 20), 10);
    EXPECT_EQ(range.Next(-10, 20), -6);
    EXPECT_EQ(range.Next(-10, 20), -7);
}

TEST(Random, EqualSeedsRepeatAndNegativeSeedsMirror) {
    Random a(12345), b(12345), neg(-12345), other(12346);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        int x = a.Next();
        EXPECT_EQ(x, b.Next());
        EXPECT_EQ(x, neg.Next());
        differs |= x != other.Next();
    }
    EXPECT_TRUE(differs);
    // The minimum seed counts as the modulus and must not overflow.
    Random lowest(INT32_MIN);
    EXPECT_GE(lowest.Next(), 0);
}

TEST(Random, UnseededStaysInRange) {
    Random r;
    for (int i = 0; i < 1000; ++i) {
        double d = r.NextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
        int n = r.Next(7);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 7);
        int m = r.Next(-3, 3);
        EXPECT_GE(m, -3);
        EXPECT_LT(m, 3);
    }
    EXPECT_EQ(r.Next(0), 0);
    EXPECT_EQ(r.Next(5, 5), 5);
}
