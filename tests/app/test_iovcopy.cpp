// "Copy input/output data from..." and the window lock while the image
// list is being edited.

#include "WindowFixture.h"
#include "app/StepCopyLink.h"
#include "core/ItemAddress.h"

#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

namespace {

// One project with one PIV process: pre-processing (0) and PIV (1).
void pivProcess(gFluxa& w) {
    Value& store = w.itemList();
    const Value entries = projectEntries(TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l)
        store.list()[l].append(entries[l]);
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
}

int versionsOf(gFluxa_Tab* tab, const Value& ind) {
    const Value* v = tab->TABpar_prev_at(ind);
    return v ? int(v->size()) : -1;
}

// An edit as a tab's edit path makes it: set with the bridge, then one new version.
void edit(gFluxa& w, gFluxa_Tab* tab, const char* field, const QString& value) {
    Q_UNUSED(w);
    tab->TABpar()[QString::fromLatin1(field)] = value;
    tab->setTABpar(true, true, true);
    tab->add_TABpar(QStringLiteral("edit"));
}

} // namespace

using IovCopyTest = WindowTest;

TEST_F(IovCopyTest, CopyInputOutputDataFromAnotherStepOfTheProcess) {
    gFluxa& w = make();
    pivProcess(w);
    const Value pre = ItemAddress::of(0, 0, 0, 0, -1), piv = ItemAddress::of(0, 0, 0, 1, -1);
    ITEpar* preItem = itemAt(w.itemList(), pre);
    ASSERT_TRUE(preItem);
    // The pre-processing step is off: nothing to copy from. The PIV step
    // gets a folder of its own, so it is no longer seeded.
    (*preItem)["active"] = false;
    w.bridges().setTABpars_at(piv);
    EXPECT_TRUE(w.IOVheritableSteps().empty());
    edit(w, w.w_Input(), "path", "/piv/");

    // On, with a folder and an output of its own.
    (*preItem)["active"] = true;
    w.bridges().setTABpars_at(pre);
    edit(w, w.w_Input(), "path", "/pre/");
    edit(w, w.w_Output(), "root", "run7");
    w.bridges().setTABpars_at(piv);
    ASSERT_EQ(w.w_Input()->TABpar()["path"].toText(), "/piv/");
    const int before = versionsOf(w.w_Input(), piv);
    const ValueMap candidates = w.IOVheritableSteps();
    ASSERT_EQ(candidates.size(), 1u);
    const Value* entry = candidates.find((*preItem)["name"].toText());
    ASSERT_TRUE(entry && entry->isMap());
    EXPECT_EQ(*entry->map().find("ind"), (*preItem)["ind"]);
    EXPECT_EQ(*entry->map().find("icon"), (*preItem)["icon"]);

    // Through the step command's popup, choosing the pre-processing step.
    QString title;
    w.stepCopyLink().chooseStep = [&title](const QString& menuTitle, const QIcon&,
                                           const ValueMap& offered) -> std::optional<QString> {
        title = menuTitle;
        return offered.begin()->first.text();
    };
    w.stepCopyLink().button_step_inherit_action();
    EXPECT_EQ(title, "Copy input/output data from...");
    EXPECT_EQ(versionsOf(w.w_Input(), piv), before + 1);
    EXPECT_EQ(versionsOf(w.w_Process(), piv), before + 1);
    const ::TABpar* input = w.w_Input()->TABpar_at(piv);
    ASSERT_TRUE(input);
    EXPECT_EQ((*input)["path"].toText(), "/pre/");
    EXPECT_EQ((*input)["tip"].toText(), "Copy input/output data from step");
    // The copy keeps the target's own kind and address.
    EXPECT_EQ((*input)["Step"], Value(StepTypes::piv));
    EXPECT_EQ((*input)["ind"][3].toInt(), 1);
    EXPECT_EQ((*w.w_Output()->TABpar_at(piv))["root"].toText(), "run7");
    // The shown step shows the copy, and the other tabs follow it.
    EXPECT_EQ(w.w_Input()->TABpar()["path"].toText(), "/pre/");
    EXPECT_EQ(w.w_Output()->TABpar()["inputPath"].toText(), "/pre/");

    // Copying again what the step already holds adds no version.
    w.bridges().IOVcopy(piv, (*preItem)["ind"]);
    EXPECT_EQ(versionsOf(w.w_Input(), piv), before + 1);
    // From the pre-processing step, the PIV step is the candidate.
    w.bridges().setTABpars_at(pre);
    const ValueMap back = w.IOVheritableSteps();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back.find((*itemAt(w.itemList(), piv))["name"].toText()));
}

TEST_F(IovCopyTest, EditingTheImageListLocksTheRestOfTheWindow) {
    gFluxa& w = make();
    w.show();
    Ui_gFluxa& f = w.form();
    auto* input = dynamic_cast<Input_Tab*>(w.w_Input());
    ASSERT_TRUE(input);
    ImageTreeWidget* tree = input->imTreeWidget();
    QWidget* imageSet = input->findChild<QWidget*>("CollapBox_ImSet");
    QWidget* folderBar = input->findChild<QWidget*>("w_InputFold_Button");
    ASSERT_TRUE(imageSet && folderBar);
    // A tab disabled for its own reasons stays so afterwards.
    w.w_Process_Min()->setEnabled(false);
    const QList<QWidget*> locked{f.w_Managing_Tabs, f.menubar, w.w_Output(), w.w_Process(), w.w_Vis(), w.w_Log(),
                                 imageSet, folderBar, w.w_Input()->button_back(), w.w_Input()->button_forward(),
                                 f.button_restore_undo};
    QMap<QWidget*, bool> before;
    for (QWidget* x : locked)
        before[x] = x->isEnabled();

    tree->disableTab(true);
    for (QWidget* x : locked)
        EXPECT_FALSE(x->isEnabled()) << x->objectName().toStdString();
    EXPECT_TRUE(w.w_Input()->isEnabled());
    EXPECT_TRUE(f.tabAreaWidget->isEnabled());
    // The list editor itself stays usable, apart from what its own lock holds.
    EXPECT_TRUE(tree->isEnabled());

    tree->disableTab(false);
    for (QWidget* x : locked)
        if (x != w.w_Input()->button_back() && x != w.w_Input()->button_forward() && x != f.button_restore_undo) {
            EXPECT_EQ(x->isEnabled(), before[x]) << x->objectName().toStdString();
        }
    EXPECT_TRUE(f.w_Managing_Tabs->isEnabled());
    EXPECT_TRUE(f.menubar->isEnabled());
    EXPECT_FALSE(w.w_Process_Min()->isEnabled());
    EXPECT_TRUE(tree->isEnabled());
}
