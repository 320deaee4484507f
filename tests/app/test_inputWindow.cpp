// The Input tab in the window: a folder typed into a PIV step is scanned and
// imported, the other tabs of the step take its folder and pairs, and the
// pair selected in the image-list panel is the one the Vis tab shows.

#include "WindowFixture.h"
#include "core/ItemAddress.h"

#include "explorer/ProcessStore.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_Input_Tab.h"

namespace {

Value pivStepOfNewProcess(gFluxa& w) {
    Value& store = w.itemList();
    const Value entries = projectEntries(TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l) store.list()[l].append(entries[l]);
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
    for (int c = 0; const ITEpar* item = itemAt(store, ItemAddress::of(0, 0, 0, c, 0)); ++c)
        if ((*item)["Step"] == Value(StepTypes::piv)) return ItemAddress::of(0, 0, 0, c, 0);
    return {};
}

} // namespace

using InputWindowTest = WindowTest;

TEST_F(InputWindowTest, TypedFolderReachesTheStepAndTheSelectedPairTheVisTab) {
    QTemporaryDir images;
    for (int i = 1; i <= 12; ++i) {
        QFile f(images.filePath(QStringLiteral("img%1.tif").arg(i, 4, 10, QLatin1Char('0'))));
        f.open(QIODevice::WriteOnly);
    }
    const QString folder = QDir(images.path()).canonicalPath() + QLatin1Char('/');

    gFluxa& w = make();
    auto* input = dynamic_cast<Input_Tab*>(w.w_Input());
    ASSERT_NE(input, nullptr);
    const Value ind = pivStepOfNewProcess(w);
    ASSERT_FALSE(ind.isNull());
    w.bridges().setTABpars_at(ind);

    input->inpUi().line_edit_path->setText(folder);
    emit input->inpUi().line_edit_path->returnPressed();
    ASSERT_TRUE(waitFor([&] { return inputImport::firstListLength(input->TABpar()["imList"]) == 6; }));
    // The panel takes the lists in a later turn of the event loop: the user
    // picks a pair once they are shown and no load is on its way.
    ASSERT_TRUE(waitFor([&] {
        return !input->imTreeWidget()->imTree->itemWorker &&
               input->imTreeWidget()->pairList()->imList() == input->TABpar()["imList"];
    }));

    EXPECT_EQ(input->TABpar()["OptionDone"].toInt(), 1);
    EXPECT_EQ(w.w_Vis()->TABpar()["path"].toText(), folder);
    EXPECT_EQ(w.w_Vis()->TABpar()["nimg"].toInt(), 6);
    EXPECT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), folder);

    input->imTreeWidget()->spin_img->setValue(4);
    EXPECT_EQ(w.w_Vis()->TABpar()["img"].toInt(), 4);
    const Value shown = input->TABpar()["ind"];
    EXPECT_EQ((*input->TABpar_at(shown))["selection"][0].toInt(), 4);
}
