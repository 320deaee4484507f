/*
 * Checks the process parameter record: what each preset number sets, how the window lists shape
 * the per-row vectors, and what survives a change of preset. A table of expected values serves
 * both newly built records and records switched by change_top, so the two ways must agree. The
 * remaining tests cover rejected window lists, field groups and comparison. Records are read by
 * field name, and the class-wide mode is shared between tests.
 */
#include "RecordCheck.h"

#include "core/PROpar.h"
#include "core/procTools.h"

namespace {

Value ints(std::initializer_list<int> l) {
    Value::List out;
    for (int v : l) out.emplace_back(v);
    return Value(std::move(out));
}

// Expected values of one preset. The v vectors have one entry per window row, and the adaptive
// preset 6 adds a fourth.
struct PresetCase {
    int top;
    int IntIniz, IntFin, IntVel, NIterazioni, FlagAdaptative;
    Value vFlagCalcVel, vSemiDimCalcVel, vMaxDisp, vDC;
};

// Three window rows, the default windows.
const PresetCase kPresets[] = {
    {0, 53, 53, 52, 2, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {1, 3, 3, 1, 0, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {2, 1, 1, 1, 1, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {3, 53, 53, 52, 2, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {4, 57, 57, 53, 2, 0, ints({2, 2, 2}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {5, 57, 57, 53, 10, 0, ints({2, 2, 2}), ints({3, 3, 3}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {6, 57, 57, 53, 20, 1, ints({2, 2, 2, 2}), ints({3, 3, 3, 16}), ints({-4, -4, -4, -4}), ints({0, 0, 1, 1})},
    {7, 1, 1, 1, 0, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
    {-1, 1, 1, 1, 0, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})},
};

// vFlagCalcVel also serves as the expectation for vFlagWindowing, and the scalar fields are
// compared with the first entry of their vector. Nit stays 3 for preset 6 too, so it does not
// count the adaptive row. The trace names the preset in any failure.
void expectPreset(const TABpar& r, const PresetCase& c) {
    SCOPED_TRACE("top " + std::to_string(c.top));
    EXPECT_EQ(r["top"].toInt(), c.top);
    EXPECT_EQ(r["prev_top"].toInt(), c.top);
    EXPECT_EQ(r["IntIniz"].toInt(), c.IntIniz);
    EXPECT_EQ(r["IntFin"].toInt(), c.IntFin);
    EXPECT_EQ(r["IntVel"].toInt(), c.IntVel);
    EXPECT_EQ(r["NIterazioni"].toInt(), c.NIterazioni);
    EXPECT_EQ(r["FlagAdaptative"].toInt(), c.FlagAdaptative);
    EXPECT_TRUE(sameDefault(r["vFlagCalcVel"], c.vFlagCalcVel));
    EXPECT_TRUE(sameDefault(r["vFlagWindowing"], c.vFlagCalcVel));
    EXPECT_TRUE(sameDefault(r["vSemiDimCalcVel"], c.vSemiDimCalcVel));
    EXPECT_TRUE(sameDefault(r["vMaxDisp"], c.vMaxDisp));
    EXPECT_TRUE(sameDefault(r["vDC"], c.vDC));
    EXPECT_EQ(r["FlagCalcVel"], c.vFlagCalcVel[0]);
    EXPECT_EQ(r["FlagWindowing"], c.vFlagCalcVel[0]);
    EXPECT_EQ(r["SemiDimCalcVel"], c.vSemiDimCalcVel[0]);
    EXPECT_EQ(r["MaxDisp"].toInt(), -4);
    EXPECT_EQ(r["FlagDC_it"].toInt(), 0);
    EXPECT_EQ(r["Nit"].toInt(), 3);
    EXPECT_TRUE(sameDefault(r["Vect"], Value::listOf({ints({128, 64, 32}), ints({64, 16, 8}), ints({128, 64, 32}),
                                                      ints({64, 16, 8})})));
}

TEST(PROpar, Presets) {
    for (const PresetCase& c : kPresets) expectPreset(PROpar(c.top), c);
}

TEST(PROpar, WindowListsAreSeparateCopies) {
    std::vector<int> sizes{96, 48};
    PROpar r(3, sizes, {48, 24});
    // Vect holds the sizes and spacings twice, so entry 2 starts with the same numbers as entry 0.
    // Writing 7 into one must change neither the other nor the caller's vector.
    r["Vect"][0][0] = 7;
    EXPECT_EQ(r["Vect"][2][0].toInt(), 96);
    EXPECT_EQ(sizes[0], 96);
    EXPECT_EQ(r["Nit"].toInt(), 2);
    EXPECT_TRUE(sameDefault(r["vDC"], ints({0, 1})));
}

TEST(PROpar, OneRowHasNoFinalDirectCorrelationEntry) {
    PROpar r(3, {64}, {32});
    // With two rows vDC is 0, 1, the last row being marked; a single row stays 0 although
    // FlagDirectCorr is 1.
    EXPECT_TRUE(sameDefault(r["vDC"], ints({0})));
    EXPECT_EQ(r["FlagDirectCorr"].toInt(), 1);
}

TEST(PROpar, UnusableWindowListsAreRejected) {
    struct Case {
        std::vector<int> WSize, WSpac;
    };
    // No rows at all, too few spacings and too many spacings.
    for (const Case& c : {Case{{}, {}}, Case{{64, 32}, {32}}, Case{{64}, {32, 16}}}) {
        try {
            PROpar r(3, c.WSize, c.WSpac);
            ADD_FAILURE() << "accepted " << c.WSize.size() << " sizes and " << c.WSpac.size() << " spacings";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(QString(e.what()).contains("one grid spacing per window size")) << e.what();
        }
    }
}

TEST(PROpar, NewRecordModeIgnoresTheClassMode) {
    PROpar::mode = 2;
    EXPECT_EQ(PROpar()["mode"].toInt(), 0);
    // The mode is static, so it is put back for the tests that follow.
    PROpar::mode = PROpar::mode_init;
}

TEST(PROpar, GroupsAreFieldRunsAndCountedWithoutFieldLists) {
    PROpar r;
    QStringList grouped;
    for (const char* g : {"base_fields", "IW_fields", "FinalIt_fields", "Int_fields", "Validation_fields", "Wind_fields"})
        grouped += r[g].toTextList();
    // Joined in this order, the groups must reproduce the first 55 interface fields, so moving a
    // field between groups or reordering it breaks the match.
    EXPECT_EQ(grouped, r["uiFields"].toTextList().mid(0, 55));
    // Only "a" and "b" count; the group name and the name with a leading underscore are skipped.
    EXPECT_EQ(cont_fields({"a", "base_fields", "_hidden", "b"}), 2);
}

TEST(PROpar, ChangeTopKeepsWindowsAndIdentity) {
    PROpar r(1, {96, 48}, {48, 24}, {.Process = ProcessTypes::piv, .Step = StepTypes::piv});
    r["flag_rect_wind"] = true;
    // Makes the third list differ from the first, so the later comparison would notice if Vect
    // were rebuilt from the first two lists.
    r["Vect"][2] = ints({128, 64});
    r["FlagBordo"] = 0;
    r["FlagCustom"] = true;
    r["FlagInterp_reset"] = true;
    r["mode"] = 2;
    r["custom_top_name"] = "mine";
    r["row"] = 1;
    r["SogliaMed"] = 9.0;
    r["ind"] = ints({1, 0, 2, 3, 4});
    r["flagRun"] = -1;
    r["parentTab"] = "Process";
    r["tip"] = "Type of process";
    r["OptionDone"] = -1;
    r["warningMessage"] = "check";
    const Value Vect = r["Vect"];

    // Windows, border flag, address, run flag, parent tab and process type must survive. Preset
    // values, the custom marks, mode, row, tip and messages go back to what a new record of preset
    // 5 has. The vectors get two entries, matching the two window rows.
    r.change_top(5);

    EXPECT_EQ(r["Vect"], Vect);
    EXPECT_TRUE(r["flag_rect_wind"].toBool());
    EXPECT_EQ(r["FlagBordo"].toInt(), 0);
    EXPECT_EQ(r["Nit"].toInt(), 2);
    EXPECT_EQ(r["top"].toInt(), 5);
    EXPECT_EQ(r["prev_top"].toInt(), 5);
    EXPECT_EQ(r["NIterazioni"].toInt(), 10);
    EXPECT_TRUE(sameDefault(r["vSemiDimCalcVel"], ints({3, 3})));
    EXPECT_TRUE(sameDefault(r["vFlagCalcVel"], ints({2, 2})));
    EXPECT_FALSE(r["FlagCustom"].toBool());
    EXPECT_FALSE(r["FlagInterp_reset"].toBool());
    EXPECT_EQ(r["mode"].toInt(), 0);
    EXPECT_EQ(r["custom_top_name"].toText(), "");
    EXPECT_EQ(r["row"].toInt(), 0);
    EXPECT_EQ(r["SogliaMed"].toDouble(), 2.0);
    EXPECT_EQ(r["ind"], ints({1, 0, 2, 3, 4}));
    EXPECT_EQ(r["flagRun"].toInt(), -1);
    EXPECT_EQ(r["parentTab"].toText(), "Process");
    EXPECT_EQ(r["Process"].toInt(), ProcessTypes::piv);
    EXPECT_EQ(r["tip"].toText(), "...");
    EXPECT_EQ(r["OptionDone"].toInt(), 1);
    EXPECT_EQ(r["warningMessage"].toText(), "");
}

TEST(PROpar, ChangeTopToAdaptativeAddsTheAdaptiveRow) {
    PROpar r;
    r.change_top(6);
    EXPECT_EQ(r["Nit"].toInt(), 3);
    expectPreset(r, kPresets[6]);
    // An unknown number is kept as top but gets the same values as -1. Coming from preset 6, the
    // vectors also have to shrink from four entries back to three.
    r.change_top(42);
    expectPreset(r, {42, 1, 1, 1, 0, 0, ints({0, 0, 0}), ints({0, 0, 0}), ints({-4, -4, -4}), ints({0, 0, 1})});
}

TEST(PROpar, ChangeTopRefusesBrokenWindowsAndLeavesTheRecord) {
    PROpar r;
    // Three broken shapes follow: one spacing for three sizes, both lists empty, and no lists at
    // all. The exception has to come before top is altered.
    r["Vect"][1] = ints({16});
    const auto before = r.duplicate();
    EXPECT_THROW(r.change_top(1), std::invalid_argument);
    r["Vect"][0] = ints({});
    r["Vect"][1] = ints({});
    EXPECT_THROW(r.change_top(1), std::invalid_argument);
    r["Vect"] = ints({});
    EXPECT_THROW(r.change_top(1), std::invalid_argument);
    EXPECT_EQ(r["top"].toInt(), (*before)["top"].toInt());
}

TEST(PROpar_Disp, FlatVectIsComparedEntryByEntry) {
    PROpar_Disp a, b;
    EXPECT_TRUE(a.isEqualTo(b));
    // Here Vect is a flat list of numbers, so entry 3 is a number itself, and changing it alone
    // must make the records differ.
    b["Vect"][3] = 64;
    EXPECT_TRUE(a.isDifferentFrom(b, {}, {}, false, false));
}

} // namespace
