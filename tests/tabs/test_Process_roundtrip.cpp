// A configuration file exported by the Process tab and imported as a custom
// type gives the record back.

#include "tabs/process/Custom_Top.h"
#include "tabs/process/Process_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "processing/Fluxa_PIV.h"
#include "tabs/process/Custom_library.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProcessRoundTrip, ExportThenImportOfARectangularAdaptiveRecord) {
    installCfgWriter();
    QDir(pro_path()).removeRecursively();
    QTemporaryDir dir;
    const ProcStep ps{ProcessTypes::piv, StepTypes::piv};
    PROpar rec(6, {96, 48, 32}, {48, 24, 16}, ps);
    rec["Vect"] = Value::listOf({Value::listOf({96, 48, 32}), Value::listOf({48, 24, 16}), Value::listOf({64, 32, 24}),
                                 Value::listOf({32, 16, 12})});
    rec["flag_rect_wind"] = true;
    rec["vFlagWindowing"] = Value::listOf({2, 7, 135, 135});
    rec["vFlagCalcVel"] = Value::listOf({0, 23, 2, 2});
    rec["vMaxDisp"] = Value::listOf({-3, 12, -4, -4});
    rec["vSemiDimCalcVel"] = Value::listOf({0, 4, 1, 16});
    rec["vDC"] = Value::listOf({0, 1, 1, 1});
    rec["FlagSNTest"] = 1;
    rec["SogliaSN"] = 1.75;
    rec["IntCorr"] = 1;

    Process_Tab tab(nullptr, true);
    tab.pro().copyfrom(&rec, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
    const PROpar shown = tab.pro();
    const QString file = dir.filePath("case.cfg");
    tab.exportCfg(file);

    Custom_Top dialog;
    dialog.importFile(file);
    ASSERT_EQ(dialog.custom_list, QStringList{"case"});
    const auto back = CustomLibrary::readType(CustomLibrary::typeFile("case"));
    // What the file does not carry: the type of process, the step and the
    // names; FlagDirectCorr comes back as the last row's DC. The tab's own
    // state (reset flags, remembered kernels, selection) is not compared.
    const QStringList notInTheFile{"Process", "Step", "top",  "prev_top",      "custom_top_name",
                                   "tip",     "name", "mode", "FlagDirectCorr"};
    EXPECT_TRUE(back->isEqualTo(shown, notInTheFile, {}, false, false))
        << back->printDifferences(shown, notInTheFile, {}, false).join(", ").toStdString();
    EXPECT_TRUE((*back)["flag_rect_wind"].toBool());
    QDir(pro_path()).removeRecursively();
}
