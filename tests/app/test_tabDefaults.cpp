// The tabs' default records through the window, as a user meets them: a new
// step is not blamed on settings it cannot judge yet, custom types keep their
// "modified" marks honest, one missing folder gives one message, and the
// calibration tool tells before it drops camera ids.

#include "JourneyFixture.h"

#include "ModalTools.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Input_Tab_Mivra_tools.h"
#include "calibration/Process_Tab_Mivra.h"
#include "core/PROpar.h"
#include "tabs/Custom_Top.h"
#include "tabs/Custom_library.h"
#include "tabs/Log_Tab.h"
#include "tabs/Output_Tab_tools.h"
#include "ui_Calibration_Tab.h"
#include "ui_Custom_Top.h"
#include "ui_Input_Tab_Mivra.h"
#include "ui_Log_Tab.h"
#include "ui_Process_Tab_Mivra.h"

#include <QTextEdit>

namespace {

using TabDefaultsTest = JourneyWindowTest;

} // namespace

// ================================================================ a new PIV step

TEST_F(TabDefaultsTest, ANewPivStepNamesTheMissingInputNotItsProcessSettings) {
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    ASSERT_EQ(shownStep()[3].toInt(), 1);
    EXPECT_EQ(process().TABpar()["OptionDone"].toInt(), 1);
    EXPECT_EQ(process().TABpar()["warningMessage"].toText(), "");
    auto* log = dynamic_cast<Log_Tab*>(window->w_Log);
    ASSERT_TRUE(log);
    const QString shown = log->logUi().log->toPlainText();
    EXPECT_TRUE(shown.contains("--- Input ---")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("--- Process ---")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("The PIV engine refuses these settings")) << shown.toStdString();
}
