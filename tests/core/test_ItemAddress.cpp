/*
 * Checks the five-part item address, a plain list of numbers ending in step and version, through
 * the functions that build, alter and compare it. They have to cope with lists that are too short
 * and values that are no list.
 */
#include "core/ItemAddress.h"

#include <gtest/gtest.h>

namespace {

const Value kStep = ItemAddress::of(1, 2, 3, 4, 5);

TEST(ItemAddress, BuildersKeepTheOtherPartsAndFillMissingOnes) {
    struct Case {
        const char* what;
        Value built;
        Value expected;
    };
    // Has two of the five parts. ofStep fills the missing third with -1, giving 7, 8, -1, 1, 0,
    // whereas moved sets missing step and version to 0.
    const Value shortInd = Value::listOf({7, 8});
    const Case cases[] = {
        {"of", kStep, Value::listOf({1, 2, 3, 4, 5})},
        {"ofStep", ItemAddress::ofStep(kStep, 0, -1), Value::listOf({1, 2, 3, 0, -1})},
        {"ofStep of a short address", ItemAddress::ofStep(shortInd, 1, 0), Value::listOf({7, 8, -1, 1, 0})},
        {"moved", ItemAddress::moved(kStep, 0, 0, 9), Value::listOf({0, 0, 9, 4, 5})},
        {"moved without step and version", ItemAddress::moved(shortInd, 0, 1, 2), Value::listOf({0, 1, 2, 0, 0})},
        {"withoutVersion", ItemAddress::withoutVersion(kStep), Value::listOf({1, 2, 3, 4})},
        {"withoutVersion of an empty list", ItemAddress::withoutVersion(Value(Value::List{})), Value(Value::List{})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(ItemAddress, PartsAndComparisonsTolerateShortOrForeignValues) {
    EXPECT_EQ(ItemAddress::part(kStep, ItemAddress::Version), 5);
    // Missing parts give -1 unless the caller passes another fallback.
    EXPECT_EQ(ItemAddress::part(Value("text"), ItemAddress::Project), -1);
    EXPECT_EQ(ItemAddress::part(Value::listOf({1}), ItemAddress::Step, 0), 0);
    EXPECT_TRUE(ItemAddress::sameStep(kStep, ItemAddress::ofStep(kStep, 4, 0)));
    EXPECT_FALSE(ItemAddress::sameStep(kStep, ItemAddress::ofStep(kStep, 3, 5)));
    EXPECT_FALSE(ItemAddress::sameStep(kStep, Value::listOf({1, 2, 3})));
    // The moved address is 1, 2, 0, 4, 5, so it agrees with kStep in two leading parts but not in
    // three.
    EXPECT_TRUE(ItemAddress::samePrefix(kStep, ItemAddress::moved(kStep, 1, 2, 0), 2));
    EXPECT_FALSE(ItemAddress::samePrefix(kStep, ItemAddress::moved(kStep, 1, 2, 0), 3));
}

} // namespace
