/*
 * Pins the catalogue of processes and steps: their order, names, icons, parents and tabs, together
 * with the file extensions, type names and status bits tied to their codes. The tests read
 * processData and stepData, two maps keyed by code whose rows are maps themselves, and compare
 * them with literal values. A change to a row, a code or the order of the keys therefore shows up
 * here.
 */
#include "core/procTools.h"

#include <gtest/gtest.h>

namespace {
// Lists the steps of a process in the order of its children map, each name looked up in stepData
// and followed by + if the step starts active or - if not. A code absent from either map makes
// at() fail.
QStringList stepNames(int processCode) {
    QStringList names;
    for (const auto& [step, active] : processData().at(processCode).map().at("children").map())
        names << stepData().at(step).map().at("name").toText() + (active.toBool() ? "+" : "-");
    return names;
}

TEST(Catalogue, StepsOfEachProcess) {
    EXPECT_EQ(stepNames(ProcessTypes::spiv),
              QStringList({"Camera calibration+", "Image pre-processing-", "Disparity correction+",
                           "Stereoscopic PIV analysis+"}));
    EXPECT_EQ(stepNames(ProcessTypes::piv), QStringList({"Image pre-processing-", "PIV analysis+"}));
    EXPECT_EQ(stepNames(ProcessTypes::min), QStringList({"Image pre-processing+"}));
    EXPECT_EQ(stepNames(ProcessTypes::cal), QStringList({"Camera calibration+"}));
    EXPECT_EQ(processData().at(ProcessTypes::spiv).map().at("mandatory"), Value::listOf({StepTypes::cal}));
    EXPECT_EQ(processData().at(ProcessTypes::piv).map().at("mandatory"), Value::listOf({StepTypes::piv}));
}

TEST(Catalogue, OrderOfButtons) {
    std::vector<int> processOrder, stepOrder;
    for (const auto& k : processData().keys()) processOrder.push_back(int(k.toInt()));
    for (const auto& k : stepData().keys()) stepOrder.push_back(int(k.toInt()));
    // The keys keep the order of the table instead of being sorted: code 10 stands before 2 among
    // the processes and first among the steps.
    EXPECT_EQ(processOrder, (std::vector<int>{0, 1, 10, 2}));
    EXPECT_EQ(stepOrder, (std::vector<int>{10, 0, 1, 11, 2}));
}

TEST(Catalogue, StepRows) {
    const ValueMap& spiv = stepData().at(StepTypes::spiv).map();
    EXPECT_EQ(spiv.at("icon").toText(), "piv_step.png");
    // The stereoscopic step depends on calibration and disparity, and disparity in turn on
    // calibration.
    EXPECT_EQ(spiv.at("parents"), Value::listOf({StepTypes::cal, StepTypes::disp}));
    EXPECT_EQ(stepData().at(StepTypes::disp).map().at("parents"), Value::listOf({StepTypes::cal}));
    EXPECT_EQ(stepData().at(StepTypes::cal).map().at("tabs").toTextList(),
              QStringList({"Calibration", "Input_Mivra", "Process_Mivra", "Vis_Mivra"}));
    EXPECT_EQ(stepData().at(StepTypes::min).map().at("class").toInt(), 1);
}

TEST(Codes, ExtensionsAndNames) {
    EXPECT_EQ(processExt(ProcessTypes::spiv), ".fluxa_spiv");
    EXPECT_EQ(stepExt(StepTypes::disp), ".fluxa_disp");
    EXPECT_EQ(processExt(ProcessTypes::min), ".fluxa_min");
    // TPIV has a name in process_items but no extension, so callers must expect an empty text.
    EXPECT_TRUE(processExt(ProcessTypes::tpiv).isEmpty());
    EXPECT_EQ(processTypeName(ProcessTypes::null), "null");
    EXPECT_EQ(stepTypeName(11), "disp");
    EXPECT_EQ(process(ProcessTypes::spiv), "SPIV");
    EXPECT_EQ(process_items(), QStringList({"-", "minimum", "PIV", "SPIV", "TPIV", "calibration"}));
    EXPECT_EQ(outExt::table().size(), 13u);
    EXPECT_TRUE(isIn(ProcessTypes::piv, ProcessTypes::singleCamera));
    EXPECT_FALSE(isIn(ProcessTypes::null, ProcessTypes::threeCameras));
}

TEST(Codes, StatusBits) {
    // The second entry is the first moved up by eight bits: 5 is 4 + 1 and 1280 is 1024 + 256;
    // likewise 9 becomes 2304. The AB values join one bit of each half without the error bits:
    // 1028 is 1024 + 4 and 2056 is 2048 + 8.
    EXPECT_EQ(FLAG_PROC_OR_ERR[0], 5);
    EXPECT_EQ(FLAG_PROC_OR_ERR[1], 1280);
    EXPECT_EQ(FLAG_FINALIZED_OR_ERR[0], 9);
    EXPECT_EQ(FLAG_FINALIZED_OR_ERR[1], 2304);
    EXPECT_EQ(FLAG_PROC_AB, 1028);
    EXPECT_EQ(FLAG_FINALIZED_AB, 2056);
}
} // namespace
