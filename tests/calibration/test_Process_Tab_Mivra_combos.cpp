// Calibration process tab: whatever the procedure and the camera model, the
// combos offer only the tab's own items, never the form's.

#include "calibration/Process_Tab_Mivra.h"

#include "core/procTools.h"
#include "tests/calibration/CalibrationTestTools.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Entries in list order; the prefix comparison in the test relies on that.
QStringList itemsOf(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Walks the 20 pairs of procedure and model, including ones a user could not pick because the
// procedure dictates the model.
TEST(ProcessMivraCombos, OnlyTheTabsItemsForEveryProcedureAndModel) {
    Process_Tab_Mivra tab;
    tab.show();
    openStep(tab, 0, ProcessTypes::cal, StepTypes::cal);
    auto* corr = child<QComboBox>(tab, "combo_CorrMod");
    auto* cyl = child<QComboBox>(tab, "combo_CorrMod_Cyl");
    EXPECT_EQ(cyl->itemText(2), "c: b + refractive index (n) ratio");
    for (int proc = 0; proc < 4; ++proc)
        for (int model = 0; model < 5; ++model) {
            SCOPED_TRACE(QStringLiteral("procedure %1, model %2").arg(proc).arg(model).toStdString());
            // The values go straight into the record, past the edit functions, so the lists come
            // from what setTABpar makes of the record.
            tab.pro()["CalibProcType"] = proc;
            tab.pro()["CamMod"] = model;
            tab.pro()["FlagPinhole"] = true;
            tab.setTABpar(true, false);
            const QStringList items = itemsOf(corr);
            EXPECT_FALSE(items.contains("h: g + refractive index ratio"));
            // contains compares whole strings, so the trailing blank is part of the text searched
            // for.
            EXPECT_FALSE(items.contains("a: no correction (DLT) "));
            // An empty list is accepted. A filled one must be the first 3 or the first 7 entries
            // of the table, so that a position in the combo equals the index in the record.
            if (!items.isEmpty()) {
                EXPECT_TRUE(items.size() == 3 || items.size() == 7) << items.size();
                EXPECT_EQ(items, Process_Tab_Mivra::CorrMod_items.mid(0, items.size()));
            }
        }
}

} // namespace
