/*
 * Checks the functions that insert, pop, copy, expand and measure nested Value lists at a given
 * depth, where depth 0 is the outer list. Each test builds a small list, calls the function and
 * compares the edited list or the returned value with the expected one. Tests that look at
 * messages hold a CodingOn, which captures the printed text and keeps Coding messages on until the
 * test ends.
 */
#include "PrintCapture.h"

#include "core/TabTools.h"
#include "core/listLib.h"

#include <gtest/gtest.h>

namespace {
Value L(std::initializer_list<Value> items) { return Value::listOf(items); }

// Makes Coding messages visible for the duration of a test.
struct CodingOn {
    // Built before the constructor body raises the level and destroyed after the destructor body
    // lowers it, so the capture covers the whole time that Coding messages are on.
    PrintCapture cap;
    CodingOn() { pri.Coding.setPrio(PrintQZPriority::medium); }
    ~CodingOn() { pri.Coding.setPrio(PrintQZPriority::never); }
};

struct InsertCase {
    const char* what;
    Value lst;
    int depth;
    Value indexes;
    Value values;
    Value expected;
    // Checked both ways: a case with false fails if the call prints a warning.
    bool warns;
};

class InsertAtDepth : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertAtDepth, InsertsInOrder) {
    const auto& c = GetParam();
    CodingOn on;
    Value lst = c.lst;
    insert_at_depth(lst, c.depth, c.indexes, c.values);
    EXPECT_EQ(lst, c.expected) << c.what << ": " << lst.str().toStdString();
    EXPECT_EQ(on.cap.contains("Warning [insert_at_depth]"), c.warns) << c.what << on.cap.all();
}

// An index list counts positions in the list as it was before the call: {0, 2} on a, b, c puts x
// before a and y before c, giving x, a, b, y, c. A whole number inserts the values as one block.
// -1 on three items resolves to 2, -9 stops at the front without a warning, and 5 goes to the end
// with one.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertAtDepth,
    ::testing::Values(
        InsertCase{"index list", L({"a", "b", "c"}), 0, L({0, 2}), L({"x", "y"}), L({"x", "a", "b", "y", "c"}), false},
        InsertCase{"equal indexes keep a reverse order", L({"a", "b"}), 0, L({1, 1}), L({"x", "y"}),
                   L({"a", "y", "x", "b"}), false},
        InsertCase{"index list beyond the end", L({"a"}), 0, L({5}), L({"x"}), L({"a", "x"}), true},
        InsertCase{"whole number", L({"a", "b", "c"}), 0, Value(1), L({"x", "y"}), L({"a", "x", "y", "b", "c"}), false},
        InsertCase{"whole number past the end", L({"a", "b", "c"}), 0, Value(5), L({"x", "y"}),
                   L({"a", "b", "c", "x", "y"}), true},
        // A negative position is resolved once, so the values stay in order.
        InsertCase{"negative whole number", L({"a", "b", "c"}), 0, Value(-1), L({"x", "y"}),
                   L({"a", "b", "x", "y", "c"}), false},
        InsertCase{"very negative whole number", L({"a", "b"}), 0, Value(-9), L({"x", "y"}), L({"x", "y", "a", "b"}),
                   false},
        InsertCase{"depth 1 in every branch", L({L({"a", "b"}), L({"c", "d"})}), 1, Value(0),
                   L({L({"x"}), L({"y"})}), L({L({"x", "a", "b"}), L({"y", "c", "d"})}), false}));

TEST(ListLib, PopReturnsInIncreasingOrder) {
    Value lst = L({"a", "b", "c", "d"});
    // The result follows the order in the list, not the order of the request: {2, 0} gives a, c.
    Value out = pop_at_depth(lst, 0, {2, 0});
    EXPECT_EQ(lst, L({"b", "d"}));
    EXPECT_EQ(out, L({"a", "c"}));
}

TEST(ListLib, PopAtDepthActsOnEveryBranch) {
    Value lst = L({L({"a", "b"}), L({"c", "d"})});
    // The negative index is resolved in each branch, and the result keeps the nesting, one inner
    // list per branch.
    Value out = pop_at_depth(lst, 1, {-1});
    EXPECT_EQ(lst, L({L({"a"}), L({"c"})}));
    EXPECT_EQ(out, L({L({"b"}), L({"d"})}));
}

TEST(ListLib, PopOutOfRangeWarnsAndRemovesTheRest) {
    CodingOn on;
    Value lst = L({"a", "b", "c"});
    // Index 7 is reported and skipped, while index 1 is still removed.
    Value out = pop_at_depth(lst, 0, {1, 7});
    EXPECT_EQ(lst, L({"a", "c"}));
    EXPECT_EQ(out, L({"b"}));
    EXPECT_TRUE(on.cap.contains("Warning [pop_at_depth]: Index 7 out of range for list at depth 0.")) << on.cap.all();
}

TEST(ListLib, CopyOutOfRangeGivesEmptyBranchAndLeavesTheList) {
    CodingOn on;
    Value lst = L({"a", "b", "c"});
    Value out = copy_at_depth(lst, 0, Value(7));
    EXPECT_EQ(out, L({}));
    EXPECT_EQ(lst, L({"a", "b", "c"}));
    EXPECT_TRUE(on.cap.contains("Warning [copy_at_depth]: Index 7 out of range for list at depth 0."));
}

TEST(ListLib, CopyAtDepthDuplicatesRecords) {
    TABpar r("r", "s");
    r["tip"] = "labelled";
    Value lst = L({L({Value(r), "x"}), L({"y", "z"})});
    // Unlike popping, copying keeps the requested order, so {1, 0} reverses both branches. The
    // record in the copy has the tip "..." because a record's tip is not carried over.
    Value out = copy_at_depth(lst, 1, L({1, 0}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0][0], Value("x"));
    EXPECT_EQ(out[0][1].record()["tip"].toText(), "...");
    EXPECT_EQ(out[1], L({"z", "y"}));
}

TEST(ListLib, CannotGoDeeperIsAnErrorPrintedOnce) {
    CodingOn on;
    Value lst = L({"a", "b"});
    // The items at depth 0 are texts, so there is no level to descend into and the result is null,
    // not an empty list.
    Value out = copy_at_depth(lst, 2, Value(0));
    EXPECT_TRUE(out.isNull());
    EXPECT_TRUE(on.cap.contains("Error [copy_at_depth]: Cannot go deeper into list structure at depth 0."));
    on.cap.clear();
    EXPECT_TRUE(pop_at_depth(lst, -1, {0}).isNull());
    EXPECT_TRUE(on.cap.contains("Error [pop_at_depth]: Depth cannot be negative."));
}

TEST(ListLib, EmptyListsOfDimension) {
    EXPECT_EQ(create_empty_list_of_dimension(1), L({}));
    const Value three = create_empty_list_of_dimension(3);
    // The dimension counts the nested lists, the empty innermost one included, so dimension 3 has
    // length 1 at depth 0 and length 0 at depth 2.
    EXPECT_EQ(three, L({L({L({})})}));
    EXPECT_EQ(list_dimension(three), 3);
    EXPECT_EQ(measure_depth_length(three, 2), 0);
    EXPECT_EQ(measure_depth_length(three, 0), 1);
    CodingOn on;
    EXPECT_TRUE(create_empty_list_of_dimension(0).isNull());
    EXPECT_TRUE(on.cap.contains("Error [create_empty_list]: Dimension cannot be zero or negative."));
}

TEST(ListLib, MeasureDepthLength) {
    const Value lst = L({L({1, 2, 3}), L({1}), 5});
    EXPECT_EQ(measure_depth_length(lst, 0), 3);
    // Depth 1 gives 3, the length of the first branch, which is also the longest; the plain 5 does
    // not disturb it. Depth 2 holds only numbers, hence 0.
    EXPECT_EQ(measure_depth_length(lst, 1), 3);
    EXPECT_EQ(measure_depth_length(lst, 2), 0);
}

TEST(ListLib, ExpandLevelAppendsIndependentCopies) {
    Value lst = L({L({"x"})});
    expand_level(lst, 0, 3);
    EXPECT_EQ(lst, L({L({"x"}), L({"x"}), L({"x"})}));
    // Changing one copy must leave its neighbours alone, which fails if the appended branches
    // share storage.
    lst[1][0] = "changed";
    EXPECT_EQ(lst[0][0], Value("x"));
    EXPECT_EQ(lst[2][0], Value("x"));
}

TEST(ListLib, ExpandLevelWarnsOnce) {
    CodingOn on;
    Value lst = L({L({1, 2}), L({3, 4})});
    expand_level(lst, 1, 1);
    // Both inner lists have length 2 and are too long for the target 1, yet only one line may be
    // printed.
    EXPECT_EQ(on.cap.lines().size(), 1u) << on.cap.all();
    EXPECT_TRUE(on.cap.contains("Warning [expand_to_length]: Target length (1) is lower than or equal to current length "
                                "(2) of the list at the target level (1)."));
    on.cap.clear();
    expand_level(lst, 5, 3);
    EXPECT_TRUE(on.cap.contains("Warning [expand_level]: Target level exceeds current depth of the list."));
    EXPECT_EQ(lst, L({L({1, 2}), L({3, 4})}));
}

TEST(ListLib, DeepDuplicateGivesNewEqualRecords) {
    TABpar r("r", "s");
    Value lst = L({Value(r), L({Value(r)})});
    Value d = deep_duplicate(lst);
    EXPECT_EQ(d, lst);
    // Equality alone would also hold for a shared record, so the addresses are compared too.
    EXPECT_NE(&d[0].record(), &lst[0].record());
}
} // namespace
