// What level play relies on of the data formats and no reader test pins: a doorway record's
// direction code lies in the bits of its angle, kept as they were stored.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "formats/Dti.h"
#include "tests/fixtures/LevelFiles.h"

using namespace Qel;

TEST(Dti, ADoorwayAngleHoldingAnIntegerReadsBackBitForBit) {
    Tests::DtiSpec spec;
    Tests::DtiRecordSpec doorway;
    doorway.Type = 6;
    doorway.Id = 4;
    doorway.Angle = std::bit_cast<float>(std::uint32_t{7}); // a denormal as a float
    doorway.Position = {1, 2, 3};
    doorway.BoxEnd = {4, 5, 6};
    spec.Arenas.push_back({"ROOM", 0, {doorway}});
    const auto dti = Formats::Dti::Parse(Tests::DtiFile(spec));
    ASSERT_EQ(dti.Arenas.size(), 1u);
    ASSERT_EQ(dti.Arenas[0].Records.size(), 1u);
    const auto& r = dti.Arenas[0].Records[0];
    EXPECT_EQ(r.Type, 6u);
    EXPECT_EQ(r.Id, 4);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.Angle), 7u);
    EXPECT_GT(r.Angle, 0.0f);
    EXPECT_LT(r.Angle, 1e-40f);
}
