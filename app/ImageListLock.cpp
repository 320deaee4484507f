// While the Input tab's image list is being edited nothing else may change
// the step under the list editor: the explorer pane, the other tabs, the
// image-set box and the folder bar, undo/redo/restore and the menus wait.

#include "app/ImageListLock.h"

#include "gui/TabAreaWidget.h"
#include "tabs/input/Input_Tab_tools.h"

#include <QPushButton>

ImageListLock::ImageListLock(Host host) : host_(std::move(host)) {}

void ImageListLock::disableTab_ImTree(bool Flag) {
    if (Flag) {
        if (!imageListLock_.isEmpty()) return;
        gFluxa_Tab* input = host_.inputTab();
        QList<QWidget*> parts{host_.managingTabs, host_.menubar, input->button_back(), input->button_forward(),
                              host_.restoreUndo};
        // The tabs made so far; one built while the lock holds joins it.
        for (gFluxa_Tab* tab : host_.madeTabs())
            if (tab && tab != input && tab != host_.tabArea) parts << tab;
        for (const char* name : {"CollapBox_ImSet", "w_InputFold_Button"})
            if (auto* w = input->findChild<QWidget*>(QString::fromLatin1(name))) parts << w;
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
    host_.tabArea->display_controls();
}

void ImageListLock::joinImageListLock(gFluxa_Tab* tab) {
    if (imageListLock_.isEmpty() || !tab || tab == host_.inputTab() || tab == host_.tabArea || !tab->isEnabled())
        return;
    imageListLock_ << QPointer<QWidget>(tab);
    tab->setEnabled(false);
}

void ImageListLock::installImageListLock(ImageTreeWidget* tree) {
    if (!tree) return;
    QPointer<ImageTreeWidget> guarded(tree);
    tree->disableTab = [this, guarded](bool Flag) {
        disableTab_ImTree(Flag);
        if (guarded) guarded->disableTab_panel(Flag);
    };
}
