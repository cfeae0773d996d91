/*
 * Pins Random to fixed draw sequences for seeds 1 and 42. It also checks that equal seeds repeat,
 * that a seed and its negation give the same stream, and that unseeded draws stay in range.
 * ScriptedRandom is a test double behind the same RandomSource interface: it hands out listed
 * whole numbers and fractions in order, and records a nonfatal failure when a value does not fit
 * the draw or the list runs out. Otherwise gives it fallback values.
 */
#include "engine/core/Random.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/fixtures/ScriptedRandom.h"

using Qel::Engine::Random;
using Qel::Engine::RandomSource;

// Expected values worked through the subtractive generator's seeding and draw steps by hand
// (a separate script of the same steps, not this code).
TEST(Random, SeedOneFirstDraws) {
    Random r(1);
    EXPECT_EQ(r.Next(), 534011718);
    EXPECT_EQ(r.Next(), 237820880);
    EXPECT_EQ(r.Next(), 1002897798);

    Random h(1);
    // The bounded draws match floor(NextDouble * bound) for the same seed: 0.2486... * 100 gives
    // 24.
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
    // Traced: -10 + floor(0.668... * 30) = -10 + 20 = 10, and the next draw gives -10 +
    // floor(0.1409... * 30) = -6.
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
        // Seed 12346 must produce some different draw, so nearby seeds do not collapse into one
        // stream.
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
    // An empty range returns its lower bound rather than failing.
    EXPECT_EQ(r.Next(0), 0);
    EXPECT_EQ(r.Next(5, 5), 5);
}

TEST(Random, DrawsThroughTheSourceInterfaceAreTheGeneratorsOwn) {
    Random direct(7);
    Random seeded(7);
    // Draws through the interface reference must follow the same stream as direct calls on an
    // equally seeded generator.
    RandomSource& source = seeded;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(source.Next(1000), direct.Next(1000));
        EXPECT_EQ(source.NextDouble(), direct.NextDouble());
    }
}

TEST(ScriptedRandom, HandsOutItsValuesInOrderAndFailsOnAMismatchOrWhenDry) {
    // Whole numbers and fractions share one list. Each is consumed by the matching kind of draw,
    // and Left counts what remains.
    Qel::Tests::ScriptedRandom script{3, 0.5, 0};
    RandomSource& source = script;
    EXPECT_EQ(source.Next(10), 3);
    EXPECT_EQ(source.NextDouble(), 0.5);
    EXPECT_EQ(source.Next(1), 0);
    EXPECT_EQ(script.Left(), 0u);

    struct Case {
        const char* what;
        Qel::Tests::ScriptedRandom::Value value;
        bool fraction; // draw NextDouble, else Next(4)
    };
    // A whole number must lie in [0, bound) and a fraction in [0, 1). So 4 at bound 4, -1 and a
    // fraction of 1.0 each fail, as does a value of the wrong kind. The empty pattern matches any
    // failure message.
    for (const Case& c : std::initializer_list<Case>{{"a fraction where a whole number is drawn", 0.5, false},
                                                     {"a whole number where a fraction is drawn", 1, true},
                                                     {"a whole number at the bound", 4, false},
                                                     {"a negative whole number", -1, false},
                                                     {"a fraction of 1", 1.0, true}}) {
        SCOPED_TRACE(c.what);
        Qel::Tests::ScriptedRandom wrong{c.value};
        if (c.fraction) {
            EXPECT_NONFATAL_FAILURE(EXPECT_EQ(wrong.NextDouble(), 0.0), "");
        } else {
            EXPECT_NONFATAL_FAILURE(EXPECT_EQ(wrong.Next(4), 0), "");
        }
    }
    EXPECT_NONFATAL_FAILURE(source.Next(5), "ran dry");
    EXPECT_NONFATAL_FAILURE(source.NextDouble(), "ran dry");
}

TEST(ScriptedRandom, OtherwiseTakesOverWhenTheWrittenValuesRunOut) {
    Qel::Tests::ScriptedRandom script{2, 0.25};
    script.Otherwise(31, 0.75);
    RandomSource& source = script;
    EXPECT_EQ(source.Next(10), 2);
    EXPECT_EQ(source.NextDouble(), 0.25);
    // The whole number stays below the bound.
    EXPECT_EQ(source.Next(64), 31);
    EXPECT_EQ(source.Next(7), 6);
    EXPECT_EQ(source.Next(0), 0);
    EXPECT_EQ(source.NextDouble(), 0.75);
    // Drawn counts every draw, both listed and fallback: six here.
    EXPECT_EQ(script.Drawn(), 6);
}
