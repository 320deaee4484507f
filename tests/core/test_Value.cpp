/*
 * Checks the Value type that record fields are stored in: equality, the stricter sameData,
 * copying, arrays, printing, conversion errors and maps. The two comparison suites share one case
 * type and run each pair in both orders, so a rule that holds on one side only is found. The
 * remaining tests build small nested values, change a copy and look at the original, or feed in
 * values that must be refused.
 */
#include "core/TabTools.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct EqualityCase {
    const char* what;
    Value a;
    Value b;
    // The expected answer of the function under test: operator== in the first suite, sameData in
    // the second. The same pair can therefore carry different answers in the two tables.
    bool equal;
};

class ValueEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ValueEquality, ComparesByValue) {
    const auto& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
}

// Bools, integers and reals compare as numbers, while text and null equal no number. NaN equals
// itself here, also inside a list, unlike in plain C++. Map keys keep their kind, so 1 and "1" are
// two keys.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueEquality,
    ::testing::Values(
        EqualityCase{"int and real", Value(1), Value(1.0), true},
        EqualityCase{"bool and int", Value(true), Value(1), true},
        EqualityCase{"bool and real", Value(true), Value(1.0), true},
        EqualityCase{"false and zero", Value(false), Value(0), true},
        EqualityCase{"NaN equals NaN", Value(kNaN), Value(kNaN), true},
        EqualityCase{"NaN in lists", Value::listOf({1, kNaN}), Value::listOf({1.0, kNaN}), true},
        EqualityCase{"text and number", Value("1"), Value(1), false},
        EqualityCase{"null and zero", Value(), Value(0), false},
        EqualityCase{"null and null", Value(), Value(), true},
        EqualityCase{"list lengths", Value::listOf({1, 2}), Value::listOf({1}), false},
        EqualityCase{"nested lists", Value::listOf({Value::listOf({1, 2})}), Value::listOf({Value::listOf({1, 2.0})}),
                     true},
        EqualityCase{"maps ignore order", Value(ValueMap{{"a", 1}, {"b", 2}}), Value(ValueMap{{"b", 2}, {"a", 1}}),
                     true},
        EqualityCase{"map int key is not text key", Value(ValueMap{{1, 1}}), Value(ValueMap{{"1", 1}}), false},
        EqualityCase{"map values", Value(ValueMap{{"a", 1}}), Value(ValueMap{{"a", 2}}), false}));

// Data a copy would leave as it is; whatever a copy would change (a kind,
// a null text, the sign of a zero) or cannot be told without a copy's own
// rules (records, maps, arrays) is different.
class ValueSameData : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ValueSameData, SaysWhatACopyWouldChange) {
    const auto& c = GetParam();
    EXPECT_EQ(c.a.sameData(c.b), c.equal) << c.what;
    EXPECT_EQ(c.b.sameData(c.a), c.equal) << c.what << " (swapped)";
}

// The first row joins its text at run time, so equality cannot rest on both sides sharing one
// literal. Several pairs that operator== calls equal are different here, such as true and 1, 1 and
// 1.0, and two equal maps.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueSameData,
    ::testing::Values(
        EqualityCase{"equal texts", Value(QString("a") + "b"), Value("ab"), true},
        EqualityCase{"null and empty text", Value(QString()), Value(QString("")), false},
        EqualityCase{"bool and int", Value(true), Value(1), false},
        EqualityCase{"int and real", Value(1), Value(1.0), false},
        EqualityCase{"zero and minus zero", Value(0.0), Value(-0.0), false},
        EqualityCase{"NaN and NaN", Value(kNaN), Value(kNaN), true},
        EqualityCase{"nested lists", Value::listOf({Value::listOf({"a", 2})}), Value::listOf({Value::listOf({"a", 2})}),
                     true},
        EqualityCase{"list lengths", Value::listOf({1, 2}), Value::listOf({1}), false},
        EqualityCase{"a list's last text", Value::listOf({"a", "b"}), Value::listOf({"a", "c"}), false},
        EqualityCase{"maps", Value(ValueMap{{"a", 1}}), Value(ValueMap{{"a", 1}}), false},
        EqualityCase{"a record in a list", Value::listOf({Value(TABpar())}), Value::listOf({Value(TABpar())}), false}));

TEST(Value, CopyIsDeep) {
    Value a = Value::listOf({1, Value::listOf({2, 3})});
    Value b = a;
    // The write goes into the inner list, so a copy that duplicated just the outer list would
    // change a as well.
    b[1][0] = 20;
    EXPECT_EQ(a[1][0].toInt(), 2);
    EXPECT_EQ(b[1][0].toInt(), 20);
}

TEST(Value, ArraysShareUntilWritten) {
    NdArray arr(NdArray::DType::Float32, {2, 3});
    // Index 4 is a flat position among the 2 x 3 = 6 elements. 2.5 and 7.0 are exact in Float32,
    // so they can be compared without a tolerance.
    arr.set(4, 2.5);
    Value a(arr);
    Value b = a;
    EXPECT_EQ(a.array().bytes(), b.array().bytes());
    // Writing through b must first give b its own data; otherwise a would read 7.0 too.
    b.array().set(4, 7.0);
    EXPECT_EQ(a.array().at(4), 2.5);
    EXPECT_EQ(b.array().at(4), 7.0);
    EXPECT_FALSE(a == b);
}

TEST(Value, ArrayEqualityIsByShapeAndElements) {
    std::vector<double> d{1, 2, 3, 4};
    std::vector<float> f{1, 2, 3, 4};
    Value a(NdArray::fromVector<double>({2, 2}, d));
    Value b(NdArray::fromVector<float>({2, 2}, f));
    Value c(NdArray::fromVector<double>({4}, d));
    EXPECT_TRUE(a == b);
    // The same four numbers in the same order, but shape {4} is not {2, 2}. The element type
    // alone, double against float, makes no difference.
    EXPECT_FALSE(a == c);
}

TEST(Value, ArrayLikeEqualAcceptsNumbersListsAndArrays) {
    std::vector<double> d{1, 2};
    Value arr(NdArray::fromVector<double>({2}, d));
    EXPECT_TRUE(arrayLikeEqual(arr, Value::listOf({1, 2})));
    EXPECT_TRUE(arrayLikeEqual(Value(3), Value(3.0)));
    // A single number is not spread over the array: {1, 2} against 1 is unequal, not compared
    // element by element.
    EXPECT_FALSE(arrayLikeEqual(arr, Value(1)));
}

TEST(Value, PrintableTexts) {
    // A whole real keeps its ".0", so it can be told from an integer.
    EXPECT_EQ(Value(1.0).str(), "1.0");
    EXPECT_EQ(Value(0.1).str(), "0.1");
    EXPECT_EQ(Value(kNaN).str(), "nan");
    EXPECT_EQ(Value(true).str(), "True");
    EXPECT_EQ(Value().str(), "None");
    EXPECT_EQ(Value("abc").str(), "abc");
    // Text inside a list or map gets single quotes, whereas text on its own is printed bare.
    EXPECT_EQ(Value::listOf({1, "a", 2.5}).str(), "[1, 'a', 2.5]");
    EXPECT_EQ(Value(ValueMap{{"a", 1}, {2, "b"}}).str(), "{'a': 1, 2: 'b'}");
}

TEST(Value, WrongKindThrows) {
    EXPECT_THROW(Value("x").toInt(), std::runtime_error);
    EXPECT_THROW(Value(1).list(), std::runtime_error);
    EXPECT_THROW(Value().toText(), std::runtime_error);
    // None of these fits a 64-bit integer; -1e19 lies just below the smallest, about -9.22e18.
    // Converting such a double is undefined in C++, so the range has to be tested before the cast.
    for (double d : {kNaN, double(INFINITY), 1e300, -1e19}) EXPECT_THROW(Value(d).toInt64(), std::runtime_error) << d;
    EXPECT_EQ(Value(-2.7).toInt64(), -2);
    // Lists and sizes read from hand-edited files can be anything.
    const Value one = Value::listOf({1});
    EXPECT_THROW(one[1], std::out_of_range);
    // The element count is 2^30 * 2^30 * 2^4 = 2^64, which wraps to 0 in 64 bits. Without an
    // overflow check this huge shape would pass for an empty array.
    EXPECT_THROW(NdArray(NdArray::DType::Float32, {1 << 30, 1 << 30, 16}), std::invalid_argument);
}

TEST(Value, MapKeepsInsertionOrderAndReplacesInPlace) {
    ValueMap m{{"b", 1}, {"a", 2}};
    // "b" exists already, so its value is replaced and it stays first; the order after both
    // inserts is b, a, c.
    m.insert("b", 3);
    m.insert("c", 4);
    // Must stop the test on failure, since keys()[2] below needs three entries.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.keys()[0].text(), "b");
    EXPECT_EQ(m.at("b").toInt(), 3);
    EXPECT_EQ(m.keys()[2].text(), "c");
    EXPECT_TRUE(m.remove("a"));
    EXPECT_FALSE(m.contains("a"));
}

TEST(Value, DuplicatedResetsTipOfNestedRecords) {
    TABpar r("n", "s");
    r["tip"] = "changed";
    Value v = Value::listOf({Value(r)});
    EXPECT_EQ(v[0].record()["tip"].toText(), "changed"); // plain copy is exact
    // duplicated() goes through the list and treats the record in it as TABpar's duplicate()
    // would, resetting its tip.
    Value d = v.duplicated();
    EXPECT_EQ(d[0].record()["tip"].toText(), "...");
}
} // namespace
