/*
 * Pairs two fact lists by position and reports each value or text that differs, naming the fact
 * and both sides.
 */
#include "tests/sdl_abi/SdlAbi.h"

#include <gtest/gtest.h>

namespace Qel::Tests::SdlAbi {

void ExpectSameFacts(const AbiFacts& ours, const AbiFacts& real) {
    ASSERT_EQ(ours.size(), real.size()) << "the two evaluations of one list differ in length";
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const AbiFact& o = ours[i];
        const AbiFact& r = real[i];
        // Facts are paired by position, so a name mismatch ends the comparison; later pairs may
        // not describe the same fact.
        ASSERT_EQ(o.Name, r.Name);
        EXPECT_EQ(o.Value, r.Value) << o.Name << ": ours " << o.Value << ", SDL " << r.Value;
        EXPECT_EQ(o.Text, r.Text) << o.Name << ": ours \"" << o.Text << "\", SDL \"" << r.Text << "\"";
    }
}

} // namespace Qel::Tests::SdlAbi
