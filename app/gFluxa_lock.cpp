// While the Input tab's image list is being edited nothing else may change
// the step under the list editor: the explorer pane, the other tabs, the
// image-set box and the folder bar, undo/redo/restore and the menus wait.

#include "app/gFluxa.h"

#include "gui/TabAreaWidget.h"
#include "tabs/input/Input_Tab_tools.h"
#include "ui_gFluxa.h"

void gFluxa::disableTab_ImTree(bool Flag) {
    if (Flag) {
        if (!imageListLock_.isEmpty()) return;
        QList<QWidget*> parts{ui->w_Managing_Tabs, ui->menubar, w_Input_->button_back(), w_Input_->button_forward(),
                              ui->button_restore_undo};
        // The tabs made so far; one built while the lock holds joins it.
        for (int k = 0; k < tabWidgets_.size(); ++k)
            if (gFluxa_Tab* tab = tabWidgets_.made(k); tab && tab != w_Input_ && tab != ui->tabAreaWidget) parts << tab;
        for (const char* name : {"CollapBox_ImSet", "w_InputFold_Button"})
            if (auto* w = w_Input_->findChild<QWidget*>(QString::fromLatin1(name))) parts << w;
        // Only what is enabled now is given back at the end.
        for (QWidget* w : parts)
            if (w && w->isEnabled()) {
                imageListLock_ << QPointer<QWidget>(w);
                w->setEnabled(false);
            }
        return;
    }
    for (const QPointer<QWidget>& w : std::as_const(imageListLock_))
        if (w) w->setEnabled(true);
    imageListLock_.clear();
    // The undo bar takes the state of the step's history again.
    ui->tabAreaWidget->display_controls();
}

void gFluxa::joinImageListLock(gFluxa_Tab* tab) {
    if (imageListLock_.isEmpty() || !tab || tab == w_Input_ || tab == ui->tabAreaWidget || !tab->isEnabled()) return;
    imageListLock_ << QPointer<QWidget>(tab);
    tab->setEnabled(false);
}

void gFluxa::installImageListLock(ImageTreeWidget* tree) {
    if (!tree) return;
    QPointer<ImageTreeWidget> guarded(tree);
    tree->disableTab = [this, guarded](bool Flag) {
        disableTab_ImTree(Flag);
        if (guarded) guarded->disableTab_panel(Flag);
    };
}
