/*
 * Two table-driven tests: one turns seconds into a duration text, the other turns a core count, an
 * image count and a factor into a pair of ints.
 */
#include "core/runStats.h"

#include <gtest/gtest.h>

namespace {
TEST(DeltaTime2String, Texts) {
    struct Case {
        double dt;
        bool ms;
        const char* text;
    };
    // Halves round to the even second, so 1.5 and 2.5 both show 2. Rounding carries into the
    // minutes: 59.9996 gives 0:01:00.000.
    const Case cases[] = {
        {0.5, false, "0:00:00"},          {1.5, false, "0:00:02"},          {2.5, false, "0:00:02"},
        {3725.4, false, "1:02:05"},       {3725.4, true, "1:02:05.400"},    {90000, false, "1 day, 1:00:00"},
        {2 * 86400 + 61, false, "2 days, 0:01:01"}, {59.9996, true, "0:01:00.000"}, {0, true, "0:00:00.000"},
        {59.4, false, "0:00:59"},
        // A hand-edited time beyond any run stops at the longest one shown.
        {1e300, false, "999999999 days, 23:59:59"}, {1e300, true, "999999999 days, 23:59:59.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(deltaTime2String(c.dt, c.ms), c.text) << c.dt << " " << c.ms;
}

TEST(OptimalPivCores, Table) {
    struct Case {
        int totCore, nImgs;
        double pen;
        std::pair<int, int> expected;
    };
    // The pair's product may stay below totCore: 16 cores and 10 images give 3 times 5. Zero cores
    // or zero images still give {1, 1}.
    const Case cases[] = {
        {8, 100, 0.95, {2, 4}}, {8, 7, 0.95, {1, 8}}, {8, 7, 1.0, {8, 1}}, {8, 9, 0.95, {8, 1}},
        {16, 10, 0.95, {3, 5}}, {1, 5, 0.95, {1, 1}}, {8, 0, 0.95, {1, 1}}, {0, 3, 0.95, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optimalPivCores(c.totCore, c.nImgs, c.pen), c.expected) << c.totCore << " " << c.nImgs << " " << c.pen;
}
} // namespace
